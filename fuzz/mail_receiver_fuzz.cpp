// Fuzzes the mail receiver's dispatch: the bytes after the first one are the
// mail stream, added to the receiver's buffer in two parts (the first byte
// says where it is cut) with an update after each. Every whole mail before
// the stream breaks is handed out once, in order: updates to the remote
// timers registered for them, attacks to the enemy they hit with finite
// numbers within the game's bounds, every other mail of a size its type
// allows to the script's callback with its type, sender, text (up to its
// zero byte, never beyond the mail) and enemy id. The connection is closed,
// so the first update also tells the session's end, once.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "fuzz_support.hpp"
#include "lua/ai/libai.hpp"
#include "lua/ai/remote.hpp"
#include "support/loopback.hpp"
#include "vx/net/socket.hpp"
#include "zarv/action_scene.hpp"
#include "zarv/lua.hpp"
#include "zarv/mail/mail.hpp"

namespace {

struct Call {
    int64_t type = -1, from = -1, enemyID = -1;
    bool hasText = false, hasID = false;
    std::string text;
    bool operator==(const Call& o) const {
        return type == o.type && from == o.from && hasText == o.hasText && text == o.text && hasID == o.hasID &&
               enemyID == o.enemyID;
    }
};

std::vector<Call> calls;

// The script's callback: (type, from[, text][, enemyID]).
int record(lua_State* L) {
    Call c;
    c.type = lua_tointeger(L, 1);
    c.from = lua_tointeger(L, 2);
    for (int i = 3; i <= lua_gettop(L); ++i) {
        if (lua_type(L, i) == LUA_TSTRING) {
            size_t n;
            const char* s = lua_tolstring(L, i, &n);
            c.hasText = true;
            c.text.assign(s, n);
        } else {
            c.hasID = true;
            c.enemyID = lua_tointeger(L, i);
        }
    }
    calls.push_back(c);
    return 0;
}

constexpr int ENEMY_ID = 2;

// The enemy the attacks aim at: keeps every hit it is handed.
class Enemy : public NodeAnimator {
public:
    int getID() const override { return ENEMY_ID; }
    ExecuteResult execute(const Event& event) override {
        if (event.type == Event::REMOTE_RECEIVE) hits.push_back(*event.remoteReceive);
        return CONTINUE;
    }
    std::vector<AttackMailContent> hits;
};

bool finite(const AttackMailContent& a) {
    return std::isfinite(a.point.x) && std::isfinite(a.point.y) && std::isfinite(a.point.z) &&
           std::isfinite(a.angle) && std::isfinite(a.velocity) && std::isfinite(a.pause);
}

uint32_t u32(const uint8_t* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

std::string textAt(const uint8_t* mail, size_t size, size_t offset) {
    const char* p = reinterpret_cast<const char*>(mail) + offset;
    return std::string(p, strnlen(p, size - offset));
}

// The calls the mails of the stream make, up to where it breaks or ends.
// The connection is closed from the start, so the first update, once it
// has handed out the mails wholly within the first `cut` bytes, tells the
// end of the session: this game's leave (its id from the last connect
// mail, -1 without one), then the leave of every game that entered and
// has not left, in the order they came.
std::vector<Call> expectedCalls(const uint8_t* p, size_t size, size_t cut) {
    std::vector<Call> out;
    int64_t own = -1;
    std::vector<uint32_t> others;
    bool told = false;
    const auto tellTheEnd = [&] {
        if (told) return;
        told = true;
        Call c;
        c.type = MailHeader::LEAVE;
        c.from = own;
        out.push_back(c);
        for (uint32_t id : others) {
            c.from = id;
            out.push_back(c);
        }
    };
    for (size_t at = 0; size - at >= 4;) {
        const uint32_t n = u32(p + at);
        if (n < MailBuffer::MIN_SIZE || n > MailBuffer::MAX_SIZE || n > size - at) break;
        const uint8_t* m = p + at;
        if (at + n > cut) tellTheEnd();
        at += n;
        Call c;
        c.type = u32(m + 4);
        c.from = u32(m + 8);
        switch (c.type) {
            case MailHeader::ATTACK:
            case MailHeader::UPDATE_PLAYER:
            case MailHeader::UPDATE_ENEMY:
                continue;
            case MailHeader::UNLOAD_ENEMY:
            case MailHeader::LOAD_ENEMY:
                if (c.type == MailHeader::UNLOAD_ENEMY ? n != sizeof(EnemyMail) : n < LOAD_ENEMY_MIN_SIZE) continue;
                c.hasID = true;
                c.enemyID = int32_t(u32(m + 12));
                c.hasText = c.type == MailHeader::LOAD_ENEMY;
                if (c.hasText) c.text = textAt(m, n, sizeof(EnemyMail));
                break;
            default: {
                c.hasText = n > sizeof(MailHeader);
                if (c.hasText) c.text = textAt(m, n, sizeof(MailHeader));
                if (told) break;
                const uint32_t from = uint32_t(c.from);
                auto present = std::find(others.begin(), others.end(), from);
                if (c.type == MailHeader::CONNECT) {
                    own = from;
                } else if (c.type == MailHeader::ENTER) {
                    if (present == others.end() && int64_t(from) != own) others.push_back(from);
                } else if (c.type == MailHeader::LEAVE && present != others.end()) {
                    others.erase(present);
                }
            }
        }
        out.push_back(c);
    }
    tellTheEnd();
    return out;
}

// The hits of the attack mails on the enemy, as sent.
std::vector<AttackMailContent> attacksOnTheEnemy(const uint8_t* p, size_t size) {
    std::vector<AttackMailContent> out;
    for (size_t at = 0; size - at >= 4;) {
        const uint32_t n = u32(p + at);
        if (n < MailBuffer::MIN_SIZE || n > MailBuffer::MAX_SIZE || n > size - at) break;
        AttackMail a;
        if (n == sizeof a && u32(p + at + 4) == MailHeader::ATTACK) {
            std::memcpy(&a, p + at, sizeof a);
            if (a.super.enemyID == ENEMY_ID && finite(a.event)) out.push_back(a.event);
        }
        at += n;
    }
    return out;
}

// One Lua state with "libai" and a closed game connection for the whole run.
lua_State* state() {
    static Lua* const owner = new Lua();
    static lua_State* L = [] {
        lua_State* s = owner->get();
        lua_pushcfunction(s, luaopen_libai);
        lua_call(s, 0, 1);
        lua_setglobal(s, "ai");
        lua_pushcfunction(s, record);
        lua_setglobal(s, "record");
        uint16_t port = 0;
        const testsupport::Fd listener = testsupport::listenLoopback(&port);
        auto client = std::make_shared<TCPClient>("127.0.0.1", port);
        client->close();
        Lua(s).push(client);
        lua_setglobal(s, "client");
        return s;
    }();
    return L;
}

void run(lua_State* L, const char* chunk) {
    if (luaL_dostring(L, chunk) != 0) {
        fuzz::require(false, lua_tostring(L, -1));
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using fuzz::require;
    if (size == 0) return 0;
    lua_State* L = state();
    Lua lua(L);
    auto buffer = std::make_shared<MailBuffer>();
    auto player = std::make_shared<libai::RemoteTimer>(), enemy = std::make_shared<libai::RemoteTimer>();
    lua.push(buffer);
    lua_setglobal(L, "buffer");
    lua.push(std::shared_ptr<Command>(player));
    lua_setglobal(L, "player");
    lua.push(std::shared_ptr<Command>(enemy));
    lua_setglobal(L, "enemy");
    run(L, "r = ai.createMailReceiver(client, buffer, record)\n"
           "ai.addUpdaterToReceiver(r, player, 1, true)\n"
           "ai.addUpdaterToReceiver(r, enemy, 2, false)");
    lua_getglobal(L, "r");
    std::shared_ptr<NodeAnimator> receiver = lua.geta(-1);
    lua_pop(L, 1);
    std::shared_ptr<ActionScene> scene = ActionScene::create(640, 480);
    auto target = std::make_shared<Enemy>();
    scene->enemies()->addChild(target, 0.0);
    scene->addChild(receiver, 0.0);

    const uint8_t* stream = data + 1;
    const size_t length = size - 1;
    const size_t cut = length * data[0] / 255;
    Animator::Event update(Animator::Event::UPDATE);
    update.update.td = 1.0;
    calls.clear();
    buffer->add(stream, cut);
    receiver->execute(update);
    buffer->add(stream + cut, length - cut);
    receiver->execute(update);

    require(calls == expectedCalls(stream, length, cut),
            "every mail is handed out once, in order, as it is, and the end is told once");
    const std::vector<AttackMailContent> sent = attacksOnTheEnemy(stream, length);
    require(target->hits.size() == sent.size(), "every finite attack on the enemy reaches it");
    for (size_t i = 0; i < sent.size(); ++i) {
        const AttackMailContent& h = target->hits[i];
        require(finite(h) && h.damage >= 0 && h.pause >= 0.0f && h.pause <= 300.0f && std::fabs(h.velocity) <= 10000.0f,
                "a hit stays within the game's bounds");
        require(h.damage == (sent[i].damage < 0 ? 0 : sent[i].damage) &&
                    std::memcmp(&h.point, &sent[i].point, sizeof h.point) == 0 && h.angle == sent[i].angle,
                "a hit lands where it was aimed");
    }
    require(buffer->get() == nullptr, "an update takes every whole mail");
    require(player->queued() <= libai::RemoteTimer::MAX_STATES && enemy->queued() <= libai::RemoteTimer::MAX_STATES,
            "the timers' queues stay bounded");
    receiver.reset();
    target.reset();
    scene.reset();
    buffer.reset();
    player.reset();
    enemy.reset();
    run(L, "r, buffer, player, enemy = nil, nil, nil, nil");
    // Everything of this input goes now: libFuzzer looks for leaks whenever
    // an input leaves memory behind.
    lua_gc(L, LUA_GCCOLLECT, 0);
    return 0;
}
