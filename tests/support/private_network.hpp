// A network of a test's own, for tests that lose packets on purpose.
#pragma once

#include <unistd.h>

#include <string>
#include <vector>

namespace testsupport {

// Moves the process, and the threads and programs it starts from then on,
// into a network namespace of its own with its loopback up, so firewall
// rules there touch no other test. It makes a user namespace for it first,
// where the process holds the rights over that network that the firewall
// needs, so it needs no root; that works only while the process has one
// thread (root goes on without one where it cannot be made). In there the
// user is root, so XDG_CACHE_HOME is set to the user's own cache where it
// is not set (libraries would look for root's and say they cannot make
// it). "" when done, else why not.
std::string enterPrivateNetwork();

// In a GoogleTest test: enters a network of the test's own, or skips the
// test where the system lets no user but root make one (unprivileged user
// namespaces turned off).
#define ENTER_PRIVATE_NETWORK()                                                         \
    do {                                                                                \
        const std::string whyNot = ::testsupport::enterPrivateNetwork();                \
        if (!whyNot.empty() && ::geteuid() != 0)                                        \
            GTEST_SKIP() << "no network of its own: " << whyNot;                        \
        ASSERT_EQ(whyNot, "");                                                          \
    } while (0)

// Runs iptables with the arguments (no shell) in the calling thread's
// network; "" when it succeeded, else its error output.
std::string iptables(const std::vector<std::string>& args);

// Drops the packets of the TCP connection with the local port `port` on
// 127.0.0.1 (in the INPUT chain, so they are lost on their way as on a
// dead network): those it sends, those sent to it, or both. A rule stays
// until removed with `undo` true; "" when done, else why not.
enum class Direction { FROM_PORT, TO_PORT, BOTH };
std::string dropPackets(int port, Direction which, bool undo = false);

}  // namespace testsupport
