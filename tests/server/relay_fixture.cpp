#include "relay_fixture.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "support/mail_builder.hpp"
#include "support/process.hpp"

namespace relaytest {

using namespace testsupport;
using Clock = std::chrono::steady_clock;

RelayServer::RelayServer(bool withGame, const std::string& name, int fdLimit) {
    copyExecutable(SERVER_EXE, dir.file(name));
    if (withGame) copyExecutable(FAKE_GAME, dir.file("zarvik"));
    port = freePort();
    int pipeFd[2];
    if (pipe2(pipeFd, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    std::string exe = dir.file(name), portText = std::to_string(port), errFile = dir.file("stderr.txt");
    pid = fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    if (pid == 0) {
        dup2(pipeFd[1], 1);
        int e = open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (e >= 0) dup2(e, 2);
        signal(SIGPIPE, SIG_DFL);
        for (int fd = 3; fd < 1024; ++fd) close(fd);  // nothing of the test's leaks in
        if (fdLimit > 0) {
            rlimit l{rlim_t(fdLimit), rlim_t(fdLimit)};
            setrlimit(RLIMIT_NOFILE, &l);
        }
        char* argv[] = {const_cast<char*>(exe.c_str()), const_cast<char*>("Mr.X"),
                        const_cast<char*>(portText.c_str()), nullptr};
        execv(argv[0], argv);
        _exit(127);
    }
    close(pipeFd[1]);
    out = pipeFd[0];
    // The first line comes once the listener is open.
    auto deadline = Clock::now() + std::chrono::seconds(10);
    while (seen.empty() && !exited && Clock::now() < deadline) readSome(100);
}

RelayServer::~RelayServer() {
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
            status = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
        }
    }
    if (out < 0) return;
    pollfd p{out, POLLIN, 0};
    if (poll(&p, 1, timeoutMs) <= 0) return;
    char buf[4096];
    ssize_t n = read(out, buf, sizeof buf);
    if (n <= 0) {
        close(out);
        out = -1;
        return;
    }
    pending.append(buf, size_t(n));
    for (size_t nl; (nl = pending.find('\n')) != std::string::npos;) {
        seen.push_back(pending.substr(0, nl));
        pending.erase(0, nl + 1);
    }
}

bool RelayServer::waitLines(const std::string& line, int n, int timeoutMs) {
    auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        int count = 0;
        for (auto& l : seen) count += l == line;
        if (count >= n) return true;
        if (Clock::now() >= deadline) return false;
        if (out < 0 && exited) return false;
        readSome(50);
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

long RelayServer::cpuTicks() const {
    std::ifstream f("/proc/" + std::to_string(pid) + "/stat");
    std::string s((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    size_t close = s.rfind(')');
    if (close == std::string::npos) return -1;
    std::istringstream in(s.substr(close + 2));
    std::string field;
    long utime = 0, stime = 0;
    // Fields after the name: state is 3rd overall; utime 14th, stime 15th.
    for (int i = 3; i <= 15 && (in >> field); ++i) {
        if (i == 14) utime = std::stol(field);
        if (i == 15) stime = std::stol(field);
    }
    return utime + stime;
}

bool Peer::send(const std::string& mail) { return writeAll(fd.get(), mail, 10000); }

std::string Peer::next(int timeoutMs) {
    std::string header, rest;
    if (!readExactly(fd.get(), 12, header, timeoutMs)) return "";
    uint32_t size = mail::sizeOf(header);
    if (size < 12 || size > 65536) return "";
    if (size > 12 && !readExactly(fd.get(), size - 12, rest, timeoutMs)) return "";
    return header + rest;
}

std::string Peer::nextNotEnter(int timeoutMs) {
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
