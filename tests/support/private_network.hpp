#pragma once

#include <string>
#include <vector>

// A network of a test's own, for tests that lose packets on purpose.
namespace testsupport {

// Moves the calling thread, and the threads and programs it starts from
// then on, into a network namespace of its own with its loopback up, so
// firewall rules there touch no other test. Needs root. "" when done, else
// why not.
std::string enterPrivateNetwork();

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
