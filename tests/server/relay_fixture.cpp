/*
 * Runs a copy of the relay server as a child process in a temporary folder, optionally beside a
 * fake game, and follows its standard output line by line. The constructor prepares the folder and
 * a hand-over socket; start() then forks, execs the server on a fresh port and waits for its first
 * line. readSome() is the one place that reaps the child and splits pipe bytes into lines, and the
 * wait methods loop on it until a line, an exit or a deadline. host() releases the fake game and
 * receives the connection it passes over the local socket, and Peer reads and writes size-prefixed
 * mails.
 */
#include "relay_fixture.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <stdexcept>

#include "hand_over.hpp"
#include "support/mail_builder.hpp"
#include "support/process.hpp"

namespace relaytest {

using namespace testsupport;
using Clock = std::chrono::steady_clock;

RelayServer::RelayServer(Game game, const std::string& name, int fdLimit) {
    copyExecutable(SERVER_EXE, dir.file(name));
    if (game != Game::NONE) copyExecutable(FAKE_GAME, dir.file("zarvik"));
    // The fake game waits while "late" exists, so LATE and ENDS games hold off until
    // letTheGameGoOn() removes it.
    if (game == Game::LATE || game == Game::ENDS) writeFile(dir.file("late"), "");
    // Only these get a listening host.sock. An ENDS game finds none and ends without using its
    // connection.
    if (game == Game::HANDS_OVER || game == Game::LATE) {
        handOver = Fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const std::string path = dir.file("host.sock");
        // sun_path needs room for the terminating zero; the zero-filled address supplies it after
        // the memcpy.
        if (path.size() >= sizeof address.sun_path) throw std::runtime_error("folder path too long for a socket");
        std::memcpy(address.sun_path, path.c_str(), path.size());
        if (::bind(handOver.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(handOver.get(), 4) != 0)
            throw std::runtime_error("hand-over socket failed");
    }
    // The server takes its port from the command line, so a free port is
    // picked first; a test beside this one may take it before the server
    // binds it, and then the server is started again on another one.
    for (int attempt = 0; attempt < 10; ++attempt) {
        start(name, fdLimit);
        // Only a server that exited with stderr starting "couldn't bind()" is retried. Any other
        // outcome, including a running server, goes back to the test, and after ten attempts the
        // last outcome stands.
        if (!exited || errorText().rfind("couldn't bind()", 0) != 0) return;
        // Clears the failed run's pipe and lines so the next start is judged fresh.
        if (out >= 0) close(out);
        out = -1;
        exited = false;
        seen.clear();
        pending.clear();
    }
}

void RelayServer::start(const std::string& name, int fdLimit) {
    port = freePort();
    int pipeFd[2];
    // Both ends are close-on-exec; dup2 onto descriptor 1 clears that flag, so only standard
    // output reaches the server.
    if (pipe2(pipeFd, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    std::string exe = dir.file(name), portText = std::to_string(port), errFile = dir.file("stderr.txt");
    pid = fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    if (pid == 0) {
        dup2(pipeFd[1], 1);
        int e = open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (e >= 0) dup2(e, 2);
        // An ignored SIGPIPE survives exec, so its default action is restored for the server.
        signal(SIGPIPE, SIG_DFL);
        for (int fd = 3; fd < 1024; ++fd) close(fd);  // nothing of the test's leaks in
        if (fdLimit > 0) {
            // Soft and hard limits are both lowered, so the server cannot raise them back.
            rlimit l{rlim_t(fdLimit), rlim_t(fdLimit)};
            setrlimit(RLIMIT_NOFILE, &l);
        }
        char* argv[] = {const_cast<char*>(exe.c_str()), const_cast<char*>("Mr.X"),
                        const_cast<char*>(portText.c_str()), nullptr};
        execv(argv[0], argv);
        // _exit with 127 when exec fails, without running the test process's exit handlers in the
        // child.
        _exit(127);
    }
    // The parent drops its write end so that reads see end of file once the server closes its
    // output.
    close(pipeFd[1]);
    out = pipeFd[0];
    // The first line comes once the listener is open; a server that could
    // not bind ends with nothing on standard output.
    auto deadline = Clock::now() + std::chrono::seconds(10);
    while (seen.empty() && !exited && Clock::now() < deadline) readSome(100);
    // With no line after 10 s, this waits up to 10 s more for an exit, so the bind check above can
    // see it.
    if (seen.empty()) waitExit(10000);
}

RelayServer::~RelayServer() {
    // Kills only a child not yet reaped; a reaped pid could belong to another process.
    if (!exited && pid > 0) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
    if (out >= 0) close(out);
}

void RelayServer::readSome(int timeoutMs) {
    if (!exited && pid > 0) {
        int st;
        if (waitpid(pid, &st, WNOHANG) == pid) {
            exited = true;
            // Death by a signal is reported as 128 plus its number, so SIGKILL gives 137.
            status = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
        }
    }
    if (out < 0) return;
    pollfd p{out, POLLIN, 0};
    if (poll(&p, 1, timeoutMs) <= 0) return;
    char buf[4096];
    ssize_t n = read(out, buf, sizeof buf);
    // End of file or a read error closes the pipe; out = -1 tells callers that nothing more will
    // come.
    if (n <= 0) {
        close(out);
        out = -1;
        return;
    }
    // A partial line waits in pending: "ab\ncd" adds "ab" to seen and keeps "cd".
    pending.append(buf, size_t(n));
    for (size_t nl; (nl = pending.find('\n')) != std::string::npos;) {
        seen.push_back(pending.substr(0, nl));
        pending.erase(0, nl + 1);
    }
}

void RelayServer::takeOutput() {
    // Reads without waiting until a pass changes nothing. before starts at the maximum so the
    // first pass always runs.
    for (size_t before = ~size_t(0); out >= 0 && pending.size() + seen.size() != before;) {
        before = pending.size() + seen.size();
        readSome(0);
    }
}

bool RelayServer::waitLines(const std::string& line, int n, int timeoutMs) {
    auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        int count = 0;
        for (auto& l : seen) count += l == line;
        if (count >= n) return true;
        if (Clock::now() >= deadline) return false;
        // Output closed and child reaped: no further line can come.
        if (out < 0 && exited) return false;
        readSome(50);
        // With the pipe closed but the child not reaped, readSome returns at once, so the sleep
        // keeps this loop from spinning.
        if (out < 0 && !exited) usleep(10000);
    }
}

int RelayServer::waitExit(int timeoutMs) {
    auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!exited && Clock::now() < deadline) {
        readSome(50);
        if (out < 0 && !exited) usleep(10000);
    }
    while (out >= 0 && exited) readSome(0);  // the rest of the output
    return exited ? status : -1;
}

std::string RelayServer::errorText() const { return readFile(dir.file("stderr.txt")); }

bool RelayServer::waitsForEvents() const {
    std::ifstream f("/proc/" + std::to_string(pid) + "/syscall");
    long number = -1;
    // A blocked process shows its system call's number and arguments;
    // "running" otherwise.
    if (!(f >> number) || (number != SYS_poll && number != SYS_ppoll)) return false;
    unsigned long fds = 0, count = 0, limit = 0;
    // The first three arguments follow in hex: the descriptors pointer, their count and the time
    // limit.
    if (!(f >> std::hex >> fds >> count >> limit)) return false;
    // Without a time limit: poll's timeout (an int) is negative, ppoll's
    // timespec pointer null.
    return number == SYS_poll ? int32_t(uint32_t(limit)) < 0 : limit == 0;
}

bool RelayServer::staysWaitingForEvents() const {
    // Settled first: the loop may still finish the work of the last event
    // and wake for the looks that follow it until what it sent is taken.
    auto deadline = Clock::now() + std::chrono::seconds(10);
    // Looks every millisecond for up to 10 s.
    while (!waitsForEvents()) {
        if (Clock::now() >= deadline) return false;
        usleep(1000);
    }
    // A loop that is woken again and again is seen running at some point.
    for (int i = 0; i < 50; ++i) {
        if (!waitsForEvents()) return false;
        usleep(2000);
    }
    return true;
}

void RelayServer::letTheGameGoOn() { ::unlink(dir.file("late").c_str()); }

Peer RelayServer::host(bool speaks) {
    letTheGameGoOn();
    // Waits up to 30 s for the released game to connect.
    Fd from = acceptOne(handOver.get(), 30000);
    if (!from.valid()) throw std::runtime_error("the game did not hand its connection on");
    const int connection = receiveDescriptor(from.get(), 10000);
    if (connection < 0) throw std::runtime_error("no connection came from the game");
    Peer host;
    host.fd = Fd(connection);
    std::string m = host.next();
    if (m.empty() || mail::typeOf(m) != mail::CONNECT) throw std::runtime_error("no CONNECT mail for the host");
    // The host's id is the sender field of its CONNECT.
    host.id = mail::fromOf(m);
    if (speaks && !host.send(mail::bare(mail::CONNECT, 0))) throw std::runtime_error("the host could not speak");
    return host;
}

bool Peer::send(const std::string& mail) { return writeAll(fd.get(), mail, 10000); }

std::string Peer::next(int timeoutMs) {
    std::string header, rest;
    // The 12-byte header carries the whole mail's size. Sizes below 12 or above 65536 end the read
    // with "", and size 12 is a mail with no body.
    if (!readExactly(fd.get(), 12, header, timeoutMs)) return "";
    uint32_t size = mail::sizeOf(header);
    if (size < 12 || size > 65536) return "";
    if (size > 12 && !readExactly(fd.get(), size - 12, rest, timeoutMs)) return "";
    return header + rest;
}

std::string Peer::nextNotEnter(int timeoutMs) {
    // At most 64 ENTERs are skipped; past that, "" is returned.
    for (int i = 0; i < 64; ++i) {
        std::string m = next(timeoutMs);
        if (m.empty() || mail::typeOf(m) != mail::ENTER) return m;
    }
    return "";
}

Peer join(uint16_t port) {
    Peer p;
    p.fd = connectLoopback(port);
    if (!p.fd.valid()) throw std::runtime_error("couldn't connect to the relay server");
    std::string m = p.next();
    if (m.empty() || mail::typeOf(m) != mail::CONNECT) throw std::runtime_error("no CONNECT mail");
    p.id = mail::fromOf(m);
    return p;
}

}  // namespace relaytest
