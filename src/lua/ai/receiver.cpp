// The mail receiver: reads the game's connection once per update, cuts
// mails and hands them out (entries 8 to 10 of "libai"): updates to the
// remote timers registered for them, attacks to the enemy they hit, every
// other mail to the script's callback.
#include <cmath>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "lua/ai/connection.hpp"
#include "lua/ai/link.hpp"
#include "lua/ai/remote.hpp"
#include "vx/core/aa.hpp"
#include "vx/net/socket.hpp"
#include "zarv/lua.hpp"
#include "zarv/lua_args.hpp"
#include "zarv/mail/mail.hpp"

namespace {

using libai::RemoteTimer;

// What a hit from another game may do at most.
constexpr float MAX_PAUSE = 300.0f;        // frames of hit-stop
constexpr float MAX_VELOCITY = 10000.0f;  // knock-back, units per second

bool finite(const Vector3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

bool finite(const RemoteState& s) {
    return finite(s.position) && std::isfinite(s.angle) && std::isfinite(s.time.time) && finite(s.axis);
}

bool finite(const AttackMailContent& a) {
    return finite(a.point) && std::isfinite(a.angle) && std::isfinite(a.velocity) && std::isfinite(a.pause);
}

// Whether a mail of this type may have this size; any other is dropped.
bool sizeFits(uint32_t type, uint32_t size) {
    switch (type) {
        case MailHeader::ATTACK:
            return size == sizeof(AttackMail);
        case MailHeader::UPDATE_PLAYER:
        case MailHeader::UPDATE_ENEMY:
            return size == sizeof(PlayerUpdateMail);
        case MailHeader::UNLOAD_ENEMY:
            return size == sizeof(EnemyMail);
        case MailHeader::LOAD_ENEMY:
            return size >= LOAD_ENEMY_MIN_SIZE;
        default:
            return size >= sizeof(MailHeader);
    }
}

// The text of a mail from `offset`, up to its zero byte and never beyond
// the mail.
std::string textOf(const unsigned char* mail, size_t size, size_t offset) {
    const char* p = reinterpret_cast<const char*>(mail) + offset;
    return std::string(p, strnlen(p, size - offset));
}

class MailReceiver : public NodeAnimator {
public:
    // The callback is the function on top of L's stack (taken and popped).
    MailReceiver(std::shared_ptr<TCPClient> s, std::shared_ptr<MailBuffer> b, lua_State* L)
        : socket(std::move(s)), buffer(std::move(b)), callback(L), link(libai::Link::of(socket, buffer)) {}

    ExecuteResult execute(const Event& event) override;

    void addUpdater(const std::shared_ptr<RemoteTimer>& timer, int id, bool player) {
        (player ? players : enemies).add(id, Registration{timer, NO_OWNER});
    }
    void removeUpdater(int id, bool player) { (player ? players : enemies).remove(id); }

private:
    static constexpr int64_t NO_OWNER = -1;
    struct Registration {
        std::shared_ptr<RemoteTimer> timer;
        // The game whose UPDATE_ENEMY was first taken since registration;
        // enemy updates from any other game are dropped.
        int64_t owner;
    };

    std::shared_ptr<TCPClient> socket;
    std::shared_ptr<MailBuffer> buffer;
    LuaValue callback;
    std::shared_ptr<libai::Link> link;
    VxGAA<int, Registration> players, enemies;

    // Hands out a whole mail (taken off the buffer or the held mails).
    void dispatch(const std::vector<unsigned char>& mail);
    void update(uint32_t from, int id, bool player, const RemoteState& state);
    void attack(const AttackMail& mail);
    void call(uint32_t type, int64_t from, const std::string* text, const int32_t* enemyID);
};

Animator::ExecuteResult MailReceiver::execute(const Event& event) {
    if (event.type != Event::UPDATE) return CONTINUE;
    // A callback may run another receiver over the same buffer: every mail
    // is taken off before it is handed out, so none is seen twice. What was
    // read while the game waited came first.
    std::vector<unsigned char> mail;
    while (link->takeHeld(mail)) dispatch(mail);
    const std::string read = link->read();
    while (const MailHeader* m = buffer->get()) {
        const unsigned char* bytes = reinterpret_cast<const unsigned char*>(m);
        mail.assign(bytes, bytes + m->size);
        buffer->pop();
        dispatch(mail);
    }
    // The mails that came before the end have been handed out; the game
    // goes on offline.
    const std::string lost = link->endAfter(read);
    if (!lost.empty()) libai::endConnection(*socket, lost);
    // However it ended (here, while the game waited, or a send that
    // failed), the script hears it once, in leaves: this game's own (-1
    // before the greeting), then every other game's.
    if (!socket->isOpen())
        for (int64_t id : link->session.end()) call(MailHeader::LEAVE, id, nullptr, nullptr);
    return CONTINUE;
}

void MailReceiver::dispatch(const std::vector<unsigned char>& mail) {
    MailHeader m;
    std::memcpy(&m, mail.data(), sizeof m);
    const uint32_t type = m.type, size = m.size, from = m.from;
    const unsigned char* bytes = mail.data();
    if (!sizeFits(type, size)) return;
    // Fixed layouts are copied out (a state holds a double), texts read
    // within the mail.
    switch (type) {
        case MailHeader::UPDATE_PLAYER: {
            PlayerUpdateMail u;
            std::memcpy(&u, bytes, sizeof u);
            update(from, int(from), true, u.state);
            return;
        }
        case MailHeader::UPDATE_ENEMY: {
            EnemyUpdateMail u;
            std::memcpy(&u, bytes, sizeof u);
            update(from, u.super.enemyID, false, u.state);
            return;
        }
        case MailHeader::ATTACK: {
            AttackMail a;
            std::memcpy(&a, bytes, sizeof a);
            attack(a);
            return;
        }
        case MailHeader::UNLOAD_ENEMY: {
            EnemyMail e;
            std::memcpy(&e, bytes, sizeof e);
            call(type, from, nullptr, &e.enemyID);
            return;
        }
        case MailHeader::LOAD_ENEMY: {
            EnemyMail e;
            std::memcpy(&e, bytes, sizeof e);
            const std::string text = textOf(bytes, size, sizeof e);
            call(type, from, &text, &e.enemyID);
            return;
        }
        default: {
            const bool hasText = size > sizeof(MailHeader);
            const std::string text = hasText ? textOf(bytes, size, sizeof(MailHeader)) : std::string();
            link->session.note(type, from);
            call(type, from, hasText ? &text : nullptr, nullptr);
            return;
        }
    }
}

void MailReceiver::update(uint32_t from, int id, bool player, const RemoteState& state) {
    if (!finite(state)) return;
    Registration* r = (player ? players : enemies)[id];
    if (!r) return;
    if (!player) {
        if (r->owner != NO_OWNER && r->owner != int64_t(from)) return;
        r->owner = from;
    }
    // Held: the timer stays alive even if it is unregistered meanwhile.
    const std::shared_ptr<RemoteTimer> timer = r->timer;
    timer->add(state);
}

void MailReceiver::attack(const AttackMail& mail) {
    AttackMailContent hit = mail.event;
    if (!finite(hit)) return;
    if (hit.damage < 0) hit.damage = 0;
    hit.pause = std::fmin(std::fmax(hit.pause, 0.0f), MAX_PAUSE);
    hit.velocity = std::fmin(std::fmax(hit.velocity, -MAX_VELOCITY), MAX_VELOCITY);

    NodeAnimator& top = root();
    std::shared_ptr<NodeAnimator> group;
    try {
        group = top.enemies();
    } catch (const std::logic_error&) {
        return;  // not under an action scene
    }
    if (!group) return;
    std::shared_ptr<NodeAnimator> target;
    for (const std::shared_ptr<NodeAnimator>& child : group->children) {
        if (child->getID() == mail.super.enemyID) {
            target = child;
            break;
        }
    }
    if (!target) return;
    Event e(Event::REMOTE_RECEIVE);
    e.remoteReceive = &hit;
    target->execute(e);
}

void MailReceiver::call(uint32_t type, int64_t from, const std::string* text, const int32_t* enemyID) {
    callback.call(
        1,
        [&](Lua& lua) {
            lua_State* L = lua.get();
            lua_pushinteger(L, lua_Integer(type));
            lua_pushinteger(L, lua_Integer(from));
            if (text) lua.push(*text);
            if (enemyID) lua_pushinteger(L, lua_Integer(*enemyID));
        },
        [](Lua&, int) {});
}

// ---- Lua functions --------------------------------------------------------

MailReceiver& receiverArgument(lua_State* L, int i) {
    auto* receiver = dynamic_cast<MailReceiver*>(Lua(L).geta(i).get());
    if (!receiver) luaL_argerror(L, i, "mail receiver expected");
    return *receiver;
}

bool playerArgument(lua_State* L, int i) {
    luaargs::checkType(L, i, LUA_TBOOLEAN);
    return lua_toboolean(L, i) != 0;
}

int idArgument(lua_State* L, int i) {
    return int(luaargs::rangedInteger(L, i, INT32_MIN, INT32_MAX, "32-bit integer expected"));
}

int createMailReceiver(lua_State* L) {
    Lua lua(L);
    std::shared_ptr<TCPClient> client = lua.getShared<TCPClient>(1);
    std::shared_ptr<MailBuffer> buffer = lua.getShared<MailBuffer>(2);
    luaargs::checkType(L, 3, LUA_TFUNCTION);
    lua_settop(L, 3);
    std::shared_ptr<NodeAnimator> receiver = std::make_shared<MailReceiver>(client, buffer, L);
    lua.push(receiver);
    return 1;
}

int addUpdaterToReceiver(lua_State* L) {
    const bool player = playerArgument(L, 4);
    const int id = idArgument(L, 3);
    auto timer = std::dynamic_pointer_cast<RemoteTimer>(Lua(L).getc(2));
    if (!timer) luaL_argerror(L, 2, "remote timer expected");
    receiverArgument(L, 1).addUpdater(timer, id, player);
    return 0;
}

int removeUpdaterFromReceiver(lua_State* L) {
    const bool player = playerArgument(L, 3);
    const int id = idArgument(L, 2);
    receiverArgument(L, 1).removeUpdater(id, player);
    return 0;
}

}  // namespace

namespace libai {

extern const luaL_Reg receiver[] = {
    ZARV_LUA_FUNCTION(createMailReceiver),
    ZARV_LUA_FUNCTION(addUpdaterToReceiver),
    ZARV_LUA_FUNCTION(removeUpdaterFromReceiver),
    {nullptr, nullptr},
};

}  // namespace libai
