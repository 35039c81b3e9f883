// Relay throughput and latency: 32 clients send 72-byte mails stamped with
// their send time, through zarvik-server and through a minimal forwarder
// (poll, read, write to the others, no mail logic) measured in the same run.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "support/loopback.hpp"
#include "support/mail_builder.hpp"
#include "support/process.hpp"
#include "support/tempdir.hpp"

namespace {

using namespace testsupport;
using Clock = std::chrono::steady_clock;

// With 32 clients, each mail should reach the other 31. Complete delivery is therefore sent × 31.
constexpr int kClients = 32;
// Receivers count only frames of exactly this size. The forwarder relays only whole multiples of
// it.
constexpr size_t kMail = 72;

// Games and the relay send small mails without Nagle's coalescing; the
// forwarder and the clients here do the same, so latencies compare.
int noDelay(int fd) {
    // Returns fd so the call can wrap accept4 inline. The result of setsockopt is not checked.
    int on = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    return fd;
}

int64_t nowNs() {
    // A monotonic clock. Senders and the receiver are threads of this one process, so the embedded
    // timestamps compare directly.
    return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count();
}

// The minimal forwarder: whole 72-byte units from one client go to all others.
class Forwarder {
public:
    // port is declared before listener, so its default 0 is set first and then filled by
    // listenLoopback. The port is valid before the thread starts and once the constructor returns.
    Forwarder() : listener(listenLoopback(&port)) {
        thread = std::thread([this] { run(); });
    }
    ~Forwarder() { stopNow(); }
    void stopNow() {
        // The loop checks this flag each pass. poll waits at most 50 ms, so join returns soon
        // after, unless a write is in progress. A second call does nothing because the thread is
        // no longer joinable.
        stop = true;
        if (thread.joinable()) thread.join();
    }
    uint16_t port = 0;
    std::atomic<int> accepted{0};
    // CPU time the forwarder's thread used, known once it has stopped.
    double cpuSeconds() {
        // cpu is written by the forwarder thread only after its loop ends. Joining first makes
        // that value visible here.
        stopNow();
        return cpu;
    }

private:
    Fd listener;
    std::atomic<bool> stop{false};
    std::thread thread;
    double cpu = 0;

    void run() {
        runLoop();
        timespec t{};
        // CLOCK_THREAD_CPUTIME_ID reports the calling thread's CPU time, so this has to run on the
        // forwarder's own thread, after the loop.
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
        cpu = double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
    }

    void runLoop() {
        std::vector<Fd> clients;
        std::vector<std::string> rest;
        while (!stop) {
            // The poll set is rebuilt each pass. Index 0 is the listener and index i is
            // clients[i-1], hence the i - 1 used for rest and clients below.
            std::vector<pollfd> fds{{listener.get(), POLLIN, 0}};
            for (auto& c : clients) fds.push_back({c.get(), POLLIN, 0});
            // A timeout or error just returns to the stop check.
            if (poll(fds.data(), fds.size(), 50) <= 0) continue;
            if (fds[0].revents & POLLIN) {
                // One connection is accepted per pass. rest gains an empty buffer for it, so the
                // two vectors stay the same length. The new client is not in fds until the next
                // pass.
                clients.push_back(Fd(noDelay(accept4(listener.get(), nullptr, nullptr, SOCK_CLOEXEC))));
                rest.emplace_back();
                ++accepted;
            }
            for (size_t i = 1; i < fds.size(); ++i) {
                // HUP and ERR also lead to recv, which then returns 0 or -1 and the client is
                // skipped. Closed clients stay in the list.
                if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
                char buf[4096];
                ssize_t n = recv(fds[i].fd, buf, sizeof buf, 0);
                if (n <= 0) continue;
                std::string& r = rest[i - 1];
                r.append(buf, size_t(n));
                // Rounds down to whole mails. For example, 200 buffered bytes give whole = 144:
                // two mails go out and 56 bytes wait for the next read.
                size_t whole = r.size() / kMail * kMail;
                for (size_t k = 0; k < clients.size(); ++k)
                    if (k != i - 1) writeAll(clients[k].get(), r.substr(0, whole), 1000);
                r.erase(0, whole);
            }
        }
    }
};

// zarvik-server copied without its game (it says so and runs on: the first
// client hosts).
class ServerProcess {
public:
    ServerProcess() {
        // Runs a copy from a temporary directory. The child receives the arguments "bench" and the
        // chosen port.
        copyExecutable(SERVER_EXE, dir.file("zarvik-server"));
        port = freePort();
        std::string exe = dir.file("zarvik-server"), p = std::to_string(port);
        pid = fork();
        if (pid == 0) {
            // In the child, stdout and stderr go to /dev/null so the server's output does not mix
            // with the benchmark report.
            int null = open("/dev/null", O_WRONLY);
            dup2(null, 1);
            dup2(null, 2);
            char* argv[] = {const_cast<char*>(exe.c_str()), const_cast<char*>("bench"), const_cast<char*>(p.c_str()),
                            nullptr};
            execv(argv[0], argv);
            // Reached only if execv failed. _exit skips the atexit handlers and destructors the
            // child inherited through fork.
            _exit(127);
        }
    }
    ~ServerProcess() { cpuSeconds(); }
    // CPU time the server used, known once it has been stopped.
    double cpuSeconds() {
        if (pid > 0) {
            // SIGKILL, then wait4 reaps the child and fills in its resource usage. Setting pid to
            // -1 makes later calls, including the destructor's, just return the stored value.
            kill(pid, SIGKILL);
            rusage ru{};
            wait4(pid, nullptr, 0, &ru);
            pid = -1;
            // Seconds and microseconds are summed separately. For example, 1 s + 600000 µs user
            // and 0 s + 500000 µs system give 1 + 1.1 = 2.1 s.
            cpu = double(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) +
                  double(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) * 1e-6;
        }
        return cpu;
    }
    double cpu = 0;
    TempDir dir;
    uint16_t port = 0;
    pid_t pid = -1;
};

struct Result {
    double mailsPerSecond = 0, p50us = 0, p99us = 0;
    long received = 0, lost = 0;
    double cpuNsPerMail = 0;  // relaying CPU time per delivered mail
};

// Each client sends `count` mails (rate mails per second, 0 = as fast as
// possible); received until every mail has come or progress stops.
Result drive(uint16_t port, bool relay, int rate, long count, std::atomic<int>* accepted) {
    std::vector<Fd> clients;
    for (int i = 0; i < kClients; ++i) {
        clients.push_back(connectLoopbackRetry(port, 5000));
        noDelay(clients.back().get());
        if (relay) {  // CONNECT first: then every earlier client is in the list
            std::string m;
            // The server's first 12 bytes to each client are read and discarded before the next
            // client connects.
            readExactly(clients.back().get(), 12, m, 5000);
        }
    }
    while (accepted && *accepted < kClients) std::this_thread::sleep_for(std::chrono::milliseconds(1));

    std::atomic<long> sent{0};
    std::atomic<int> running{kClients};
    bool sending = true;
    std::vector<std::thread> senders;
    // A single shared start schedules mail k at start + k / rate seconds, so lateness does not
    // accumulate. For example, at rate 30, mail 3 is due 0.1 s in.
    const auto start = Clock::now();
    for (int c = 0; c < kClients; ++c) {
        senders.emplace_back([&, c] {
            mail::RemoteState s;
            s.index = c;
            for (long k = 0; k < count; ++k) {
                if (rate > 0) std::this_thread::sleep_until(start + std::chrono::duration<double>(double(k) / rate));
                std::string m = mail::playerUpdate(s);
                int64_t t = nowNs();
                // Bytes 16 to 23 of the built mail are overwritten with the send time. The
                // receiver reads it back from the same offset.
                std::memcpy(&m[16], &t, sizeof t);
                // A failed write ends this sender without decrementing running. The main loop then
                // ends only through the 3-second no-progress rule.
                if (!writeAll(clients[size_t(c)].get(), m, 2000)) return;
                ++sent;
            }
            --running;
        });
    }

    std::vector<double> latencies;
    long received = 0;
    std::vector<std::string> pending(kClients);
    auto lastProgress = Clock::now();
    for (;;) {
        // Done only when sending has stopped and every sent mail has reached all 31 others. For
        // example, 32 × 90 = 2880 sent at 30 per second needs 89280 received.
        bool done = !sending && received >= sent * (kClients - 1);
        // More than 3 s without received data also ends the run. Any shortfall then shows up as
        // lost.
        if (done || Clock::now() - lastProgress > std::chrono::seconds(3)) break;
        // Joining here, after each sender has finished, makes sent final before done can become
        // true.
        if (sending && running == 0) {
            for (auto& t : senders) t.join();
            sending = false;
        }
        std::vector<pollfd> fds;
        for (auto& c : clients) fds.push_back({c.get(), POLLIN, 0});
        if (poll(fds.data(), fds.size(), 20) <= 0) continue;
        for (size_t i = 0; i < fds.size(); ++i) {
            if (!(fds[i].revents & POLLIN)) continue;
            char buf[65536];
            ssize_t n = recv(fds[i].fd, buf, sizeof buf, MSG_DONTWAIT);
            if (n <= 0) continue;
            // One receive time stamps every mail in this read.
            int64_t now = nowNs();
            lastProgress = Clock::now();
            std::string& p = pending[i];
            p.append(buf, size_t(n));
            size_t off = 0;
            // Each frame starts with a 32-bit size covering the whole frame. A size below 12 stops
            // parsing this buffer, and an incomplete frame waits for more data. Frames of any size
            // other than 72 are skipped without being counted.
            while (p.size() - off >= 12) {
                uint32_t size = mail::getU32(p, off);
                if (size < 12 || p.size() - off < size) break;
                if (size == kMail) {
                    int64_t t;
                    std::memcpy(&t, &p[off + 16], sizeof t);
                    latencies.push_back(double(now - t) / 1000.0);
                    ++received;
                }
                off += size;
            }
            // Consumed bytes are dropped; a partial frame stays at the front.
            p.erase(0, off);
        }
    }
    // If the stall rule ended the loop while senders were still running, they are joined here.
    if (sending) {
        sending = false;
        for (auto& t : senders) t.join();
    }
    const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
    Result r;
    // The rate is taken over the whole run since start, including the final waiting.
    r.mailsPerSecond = double(received) / elapsed;
    r.received = received;
    r.lost = sent * (kClients - 1) - received;
    if (!latencies.empty()) {
        std::sort(latencies.begin(), latencies.end());
        // Both are indices into the sorted list: size / 2 for p50 and size × 99 / 100, capped at
        // the last element, for p99. For example, 1000 samples give indices 500 and 990.
        r.p50us = latencies[latencies.size() / 2];
        r.p99us = latencies[std::min(latencies.size() - 1, latencies.size() * 99 / 100)];
    }
    return r;
}

void relayVsForwarder(benchmark::State& state, int rate, long count) {
    // With SIGPIPE ignored, writing to a closed socket returns an error instead of ending the
    // process.
    signal(SIGPIPE, SIG_IGN);
    Result base, relay;
    for (auto _ : state) {
        {
            // Each side runs in its own scope, so the forwarder or the server is stopped and its
            // CPU time read before the next one starts.
            Forwarder f;
            base = drive(f.port, false, rate, count, &f.accepted);
            // The max with 1 avoids dividing by zero when nothing arrived.
            base.cpuNsPerMail = f.cpuSeconds() * 1e9 / double(std::max(base.received, 1L));
        }
        {
            ServerProcess s;
            relay = drive(s.port, true, rate, count, nullptr);
            relay.cpuNsPerMail = s.cpuSeconds() * 1e9 / double(std::max(relay.received, 1L));
        }
    }
    // The counters hold the values of the last iteration, and with Iterations(1) that is the only
    // one.
    state.counters["relay_mails_per_s"] = relay.mailsPerSecond;
    state.counters["relay_p50_us"] = relay.p50us;
    state.counters["relay_p99_us"] = relay.p99us;
    state.counters["relay_lost"] = double(relay.lost);
    state.counters["base_mails_per_s"] = base.mailsPerSecond;
    state.counters["base_p50_us"] = base.p50us;
    state.counters["base_p99_us"] = base.p99us;
    // Each ratio is relay over baseline and is 0 when the baseline value is 0. Above 1, relay
    // latency or CPU is higher, or relay throughput is higher.
    state.counters["p50_ratio"] = base.p50us > 0 ? relay.p50us / base.p50us : 0;
    state.counters["throughput_ratio"] = base.mailsPerSecond > 0 ? relay.mailsPerSecond / base.mailsPerSecond : 0;
    state.counters["p99_ratio"] = base.p99us > 0 ? relay.p99us / base.p99us : 0;
    // CPU per delivered mail does not depend on what else the machine runs.
    state.counters["relay_cpu_ns_per_mail"] = relay.cpuNsPerMail;
    state.counters["base_cpu_ns_per_mail"] = base.cpuNsPerMail;
    state.counters["cpu_ratio"] = base.cpuNsPerMail > 0 ? relay.cpuNsPerMail / base.cpuNsPerMail : 0;
}

// 32 clients at 30 mails per second each, as in a game.
void BM_Relay30PerSecond(benchmark::State& state) { relayVsForwarder(state, 30, 90); }
// 32 clients sending as fast as they can.
void BM_RelayFullSpeed(benchmark::State& state) { relayVsForwarder(state, 0, 2000); }

// A single iteration timed in real time, since the work blocks on sockets and runs in other
// threads and processes.
BENCHMARK(BM_Relay30PerSecond)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RelayFullSpeed)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
