// Mail senders (entries 11 to 13 of "libai"): text mails from scripts, the
// node that mirrors a character to the other games, and the command that
// reports hits on a character to the game that owns it.
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "lua/ai/connection.hpp"
#include "lua/ai/remote.hpp"
#include "vx/net/socket.hpp"
#include "zarv/animator.hpp"
#include "zarv/input.hpp"
#include "zarv/lua.hpp"
#include "zarv/lua_args.hpp"
#include "zarv/mail/mail.hpp"

namespace {

// A text mail: the header (and for LOAD_ENEMY the character's id), the
// text, one zero byte. The text holds no zero byte.
std::vector<unsigned char> textMail(uint32_t type, const std::string& text, int32_t enemyID) {
    const size_t head = type == MailHeader::LOAD_ENEMY ? sizeof(EnemyMail) : sizeof(MailHeader);
    std::vector<unsigned char> mail(head + text.size() + 1, 0);
    EnemyMail e{MailHeader{uint32_t(mail.size()), MailHeader::Type(type), 0}, enemyID};
    std::memcpy(mail.data(), &e, head);
    std::memcpy(mail.data() + head, text.data(), text.size());
    return mail;
}

// The text up to its first zero byte.
std::string textUpToZero(const char* text, size_t length) { return std::string(text, strnlen(text, length)); }

Vector3 toFloats(const Vector3d& v) { return Vector3(float(v.x), float(v.y), float(v.z)); }

// Mirrors its parent, a character: announces it on ENTER (its load text as
// LOAD_ENEMY, then its state), sends its state on every UPDATE and
// withdraws it on LEAVE.
class UpdateMailSender : public NodeAnimator {
public:
    UpdateMailSender(std::shared_ptr<TCPClient> s, std::string load)
        : socket(std::move(s)), loadDataMail(std::move(load)) {}

    ExecuteResult execute(const Event& event) override {
        // Without a character there is nothing to mirror.
        if (!parent) return CONTINUE;
        const NodeAnimator& p = *parent;
        switch (event.type) {
            case Event::ENTER:
                // The state follows at once, so the mirror made from the
                // announcement has a place before it is first drawn.
                if (!loadDataMail.empty()) {
                    send(textMail(MailHeader::LOAD_ENEMY, loadDataMail, p.getID()));
                    sendUpdate(p);
                }
                break;
            case Event::UPDATE:
                sendUpdate(p);
                break;
            case Event::LEAVE:
                if (!isPlayer(p)) {
                    EnemyMail m{MailHeader{sizeof(EnemyMail), MailHeader::UNLOAD_ENEMY, 0}, p.getID()};
                    libai::send(*socket, &m, sizeof m);
                }
                break;
            default:
                break;
        }
        return CONTINUE;
    }

private:
    std::shared_ptr<TCPClient> socket;
    std::string loadDataMail;

    static bool isPlayer(const NodeAnimator& p) { return (p.getGroup() & GROUP_PLAYER) != 0; }

    void send(const std::vector<unsigned char>& mail) { libai::send(*socket, mail.data(), mail.size()); }

    static RemoteState createRemoteState(const NodeAnimator& p) {
        RemoteState s{};
        s.position = toFloats(p.getPosition());
        s.angle = float(p.getAngle()());
        s.time = p.getTimer().getCurrent();
        // A character without a status sends life 0.
        const CharacterStatus* status = p.getCharacterStatus();
        s.life = status ? status->receive.life : 0;
        const Input& input = p.getInput();
        s.axis = toFloats(input.getAxis(Input::AXES_ACTION));
        s.buttons = (input.getButton(Input::BUTTONS_ATTACK) ? 1u : 0u) |
                    (input.getButton(Input::BUTTONS_SPECIAL) ? 2u : 0u) |
                    (input.getButton(Input::BUTTONS_AVOID) ? 4u : 0u);
        return s;
    }

    void sendUpdate(const NodeAnimator& p) {
        const RemoteState state = createRemoteState(p);
        if (isPlayer(p)) {
            PlayerUpdateMail m{MailHeader{sizeof(PlayerUpdateMail), MailHeader::UPDATE_PLAYER, 0}, 0, state};
            libai::send(*socket, &m, sizeof m);
        } else {
            EnemyUpdateMail m{EnemyMail{MailHeader{sizeof(EnemyUpdateMail), MailHeader::UPDATE_ENEMY, 0}, p.getID()},
                              state};
            libai::send(*socket, &m, sizeof m);
        }
    }
};

// Whether the blow of `attacker` is another game's: the attacker, or a node
// it is below, is a character that another game moves (its clock or input
// is a remote timer). That game deals the blow in its own tree, and the
// host hears of the hit from there, if at all.
bool struckByAnotherGame(const NodeAnimator* attacker) {
    for (const NodeAnimator* n = attacker; n; n = n->parent) {
        for (const Animator::Type role : {Animator::TIMER, Animator::INPUT})
            if (dynamic_cast<const libai::RemoteTimer*>(n->find(role))) return true;
    }
    return false;
}

// Reports the hits on its node (RECEIVE) to the game that owns the node:
// those dealt by this game's own characters. A blow of a mirror or of a
// remote player is left out: its own game deals it there (the host's enemy
// hits the host's enemy in the host's game), and a report would count it
// twice.
class AttackMailSender : public Command {
public:
    explicit AttackMailSender(std::shared_ptr<TCPClient> s) : socket(std::move(s)) {}

    ExecuteResult executeCommand(NodeAnimator& node, const Event& event) override {
        if (event.type != Event::RECEIVE) return CONTINUE;
        const Event::Collision& c = event.collision;
        if (struckByAnotherGame(c.attacker)) return CONTINUE;
        const Vector3d v = node.getVelocity();
        AttackMail m{EnemyMail{MailHeader{sizeof(AttackMail), MailHeader::ATTACK, 0}, node.getID()},
                     AttackMailContent{c.damage, c.point ? toFloats(*c.point) : Vector3(), float(c.angle),
                                       float(std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z)), float(c.pause)}};
        libai::send(*socket, &m, sizeof m);
        return CONTINUE;
    }

private:
    std::shared_ptr<TCPClient> socket;
};

// ---- Lua functions --------------------------------------------------------

std::shared_ptr<TCPClient>& clientArgument(lua_State* L, int i) { return Lua(L).getShared<TCPClient>(i); }

int sendMail(lua_State* L) {
    size_t length = 0;
    const char* s = luaargs::string(L, 3, &length);
    const std::string text = textUpToZero(s, length);
    const lua_Number t = std::nearbyint(luaargs::number(L, 2));
    if (!(t >= 0 && t <= lua_Number(UINT32_MAX))) luaL_argerror(L, 2, "mail type 0..4294967295 expected");
    const uint32_t type = uint32_t(t);
    TCPClient& client = *clientArgument(L, 1);
    int32_t enemyID = -1;
    if (type == MailHeader::LOAD_ENEMY && !lua_isnoneornil(L, 4))
        enemyID = int32_t(luaargs::rangedInteger(L, 4, INT32_MIN, INT32_MAX, "32-bit integer expected"));
    const std::vector<unsigned char> mail = textMail(type, text, enemyID);
    // The relay server cuts off a game that sends a longer mail.
    if (mail.size() > MailBuffer::MAX_SIZE) luaL_argerror(L, 3, "text too long: a mail holds at most 65536 bytes");
    libai::send(client, mail.data(), mail.size());
    return 0;
}

int createUpdateMailSender(lua_State* L) {
    std::shared_ptr<TCPClient> client = clientArgument(L, 1);
    size_t length = 0;
    const char* load = luaargs::string(L, 2, &length);
    std::shared_ptr<NodeAnimator> sender = std::make_shared<UpdateMailSender>(client, textUpToZero(load, length));
    Lua(L).push(sender);
    return 1;
}

int createAttackMailSender(lua_State* L) {
    std::shared_ptr<Command> sender = std::make_shared<AttackMailSender>(clientArgument(L, 1));
    Lua(L).push(sender);
    return 1;
}

}  // namespace

namespace libai {

extern const luaL_Reg senders[] = {
    ZARV_LUA_FUNCTION(createUpdateMailSender),
    ZARV_LUA_FUNCTION(createAttackMailSender),
    ZARV_LUA_FUNCTION(sendMail),
    {nullptr, nullptr},
};

}  // namespace libai
