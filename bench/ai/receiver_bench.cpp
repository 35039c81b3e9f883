// Mails through a mail receiver (32 players' updates with texts between
// them, in 4 KiB chunks, dispatched to remote timers and a Lua callback)
// against a bare add/get/pop loop of a mail buffer over the same bytes.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "lua/ai/libai.hpp"
#include "support/loopback.hpp"
#include "support/mail_builder.hpp"
#include "vx/net/socket.hpp"
#include "zarv/animator.hpp"
#include "zarv/lua.hpp"
#include "zarv/mail/mail.hpp"

namespace {

namespace mail = testsupport::mail;

using Clock = std::chrono::steady_clock;

constexpr int PLAYERS = 32;
constexpr int FRAMES = 30;
constexpr size_t CHUNK = 4096;

// One second of play: every frame an update from each player, and after
// every tenth update a text (a name, a location, a drop) of 20 to 120 bytes.
std::string secondOfPlay(size_t* mails) {
    std::string bytes;
    *mails = 0;
    for (int f = 0; f < FRAMES; ++f) {
        for (uint32_t p = 0; p < PLAYERS; ++p) {
            mail::RemoteState s;
            s.position[0] = float(f);
            s.time = f;
            s.index = 1;
            s.event = 1;
            bytes += mail::playerUpdate(s, p);
            ++*mails;
            if ((f * PLAYERS + int(p)) % 10 == 9) {
                bytes += mail::text(mail::DROP, std::string(20 + (p * 37 + uint32_t(f)) % 100, 'd'), p);
                ++*mails;
            }
        }
    }
    return bytes;
}

struct Chunks {
    std::vector<std::string> parts;
    size_t mails = 0;
    Chunks() {
        const std::string all = secondOfPlay(&mails);
        for (size_t i = 0; i < all.size(); i += CHUNK) parts.push_back(all.substr(i, CHUNK));
    }
};

const Chunks& chunks() {
    static const Chunks c;
    return c;
}

// A receiver as a script makes it, with a remote timer for every player and
// a callback that counts the texts; its connection is idle, so each update
// polls once and cuts what the chunk added to the buffer.
struct ReceiverSetup {
    uint16_t port = 0;
    testsupport::Fd listener = testsupport::listenLoopback(&port);
    std::shared_ptr<TCPClient> client = std::make_shared<TCPClient>("127.0.0.1", port);
    testsupport::Fd peer = testsupport::acceptOne(listener.get(), 5000);
    std::shared_ptr<MailBuffer> buffer = std::make_shared<MailBuffer>();
    Lua lua;
    std::shared_ptr<NodeAnimator> receiver;

    ReceiverSetup() {
        lua_State* L = lua.get();
        lua_pushcfunction(L, luaopen_libai);
        lua.call(lua_gettop(L), 1);
        lua_setglobal(L, "ai");
        lua.push(client);
        lua_setglobal(L, "client");
        lua.push(buffer);
        lua_setglobal(L, "buffer");
        if (luaL_dostring(L, R"(
                texts = 0
                r = ai.createMailReceiver(client, buffer, function(t, from, text) texts = texts + 1 end)
                for id = 0, 31 do ai.addUpdaterToReceiver(r, ai.createRemoteTimer(), id, true) end
            )") != LUA_OK)
            throw std::runtime_error(lua_tostring(L, -1));
        lua_getglobal(L, "r");
        receiver = lua.toShared<NodeAnimator>(-1, "r");
        lua_settop(L, 0);
    }
};

// Seconds for `rounds` passes of the bare loop over every chunk.
double bareSeconds(const Chunks& c, int rounds, uint64_t* sum) {
    const auto start = Clock::now();
    for (int r = 0; r < rounds; ++r) {
        MailBuffer buffer;
        for (const std::string& part : c.parts) {
            buffer.add(part.data(), part.size());
            while (const MailHeader* m = buffer.get()) {
                *sum += m->type;
                buffer.pop();
            }
        }
    }
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Seconds for `rounds` passes of the receiver: each chunk added to its
// buffer, then one update.
double receiverSeconds(const Chunks& c, int rounds, ReceiverSetup& setup) {
    Animator::Event update(Animator::Event::UPDATE);
    update.update.td = 1.0;
    const auto start = Clock::now();
    for (int r = 0; r < rounds; ++r) {
        for (const std::string& part : c.parts) {
            setup.buffer->add(part.data(), part.size());
            setup.receiver->execute(update);
        }
    }
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Both in one run, interleaved, so the ratio compares like with like.
void BM_ReceiverAgainstBareBuffer(benchmark::State& state) {
    const Chunks& c = chunks();
    ReceiverSetup setup;
    constexpr int ROUNDS = 20;
    double bare = 0, received = 0;
    uint64_t sum = 0;
    for (auto _ : state) {
        bare += bareSeconds(c, ROUNDS, &sum);
        received += receiverSeconds(c, ROUNDS, setup);
    }
    benchmark::DoNotOptimize(sum);
    const double mails = double(c.mails) * ROUNDS * double(state.iterations());
    state.counters["bare_mails_per_s"] = mails / bare;
    state.counters["receiver_mails_per_s"] = mails / received;
    state.counters["receiver_to_bare"] = bare / received;
}

BENCHMARK(BM_ReceiverAgainstBareBuffer)->Unit(benchmark::kMillisecond)->Iterations(100);

}  // namespace
