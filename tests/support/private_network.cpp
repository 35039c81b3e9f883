// A network of a test's own: a network namespace inside a user namespace,
// and firewall rules that drop a connection's packets.
#include "support/private_network.hpp"

#include <fcntl.h>
#include <net/if.h>
#include <pwd.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "support/loopback.hpp"
#include "support/process.hpp"

namespace testsupport {

namespace {

bool writeProcFile(const char* name, const std::string& text) {
    Fd f(::open(name, O_WRONLY | O_CLOEXEC));
    return f.valid() && ::write(f.get(), text.data(), text.size()) == ssize_t(text.size());
}

// Libraries that look up the user's home by user id (Mesa's shader cache)
// would find root's there, which the user may not write; they take the
// user's own cache from XDG_CACHE_HOME, where the user has not set one.
void keepOwnCache(uid_t uid) {
    if (std::getenv("XDG_CACHE_HOME")) return;
    passwd entry{}, *found = nullptr;
    char text[4096];
    if (::getpwuid_r(uid, &entry, text, sizeof text, &found) == 0 && found && found->pw_dir && *found->pw_dir)
        ::setenv("XDG_CACHE_HOME", (std::string(found->pw_dir) + "/.cache").c_str(), 1);
}

// A user namespace where this process is root (its own user and group
// mapped to 0), so it may set up the network namespace it makes next.
std::string enterUserNamespace() {
    const uid_t uid = ::geteuid();
    const gid_t gid = ::getegid();
    keepOwnCache(::getuid());
    if (::unshare(CLONE_NEWUSER) != 0)
        return std::string("unshare(CLONE_NEWUSER): ") + std::strerror(errno) +
               (errno == EINVAL ? " (the test has started threads)" : "");
    if (!writeProcFile("/proc/self/setgroups", "deny") ||
        !writeProcFile("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1\n") ||
        !writeProcFile("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1\n"))
        return std::string("user namespace mapping: ") + std::strerror(errno);
    return "";
}

}  // namespace

std::string enterPrivateNetwork() {
    // Root may go without one (a user namespace cannot be made in a chroot).
    const std::string why = enterUserNamespace();
    if (!why.empty() && ::geteuid() != 0) return why;
    if (::unshare(CLONE_NEWNET) != 0) return std::string("unshare(CLONE_NEWNET): ") + std::strerror(errno);
    Fd s(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
    ifreq request{};
    std::strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
    if (!s.valid() || ::ioctl(s.get(), SIOCGIFFLAGS, &request) != 0) return "no loopback in the new network";
    request.ifr_flags = short(request.ifr_flags | IFF_UP);
    if (::ioctl(s.get(), SIOCSIFFLAGS, &request) != 0) return std::string("loopback up: ") + std::strerror(errno);
    return "";
}

std::string iptables(const std::vector<std::string>& args) {
    std::string program;
    for (const char* dir : {"/usr/sbin/", "/sbin/", "/usr/bin/"})
        if (::access((std::string(dir) + "iptables").c_str(), X_OK) == 0) {
            program = std::string(dir) + "iptables";
            break;
        }
    if (program.empty()) return "iptables is missing (bash scripts/setup.sh installs it)";
    std::vector<std::string> argv{program};
    argv.insert(argv.end(), args.begin(), args.end());
    ProcessResult r = runProgram(argv, "", 20000);
    if (r.status == 0) return "";
    return "iptables failed (" + std::to_string(r.status) + "): " + r.err;
}

std::string dropPackets(int port, Direction which, bool undo) {
    const std::string p = std::to_string(port);
    for (const char* match : {"--sport", "--dport"}) {
        const bool from = std::strcmp(match, "--sport") == 0;
        if ((from && which == Direction::TO_PORT) || (!from && which == Direction::FROM_PORT)) continue;
        std::string why = iptables({undo ? "-D" : "-A", "INPUT", "-p", "tcp", match, p, "-j", "DROP"});
        if (!why.empty()) return why;
    }
    return "";
}

}  // namespace testsupport
