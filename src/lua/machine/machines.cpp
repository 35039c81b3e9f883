// Machines: the plain, id, terrain and hit-stop machines, attaching a
// command, and the hit handling that terrain and named machines share.
#include <cmath>
#include <memory>

#include "lua/machine/machine.hpp"
#include "zarv/lua.hpp"
#include "zarv/lua_args.hpp"

namespace libmachine {

namespace {

// Answers every role with the Animator and Command defaults.
Command& dummy() {
    // Constructed on first use and shared by every machine: each cache slot that no component
    // fills points here, so there is always a command to answer.
    static Command instance;
    return instance;
}

}  // namespace

// ---- Machine --------------------------------------------------------------

Machine::Machine() {
    // Fills every slot before any command is attached, so role() can be dereferenced on a fresh
    // machine.
    for (Command*& c : cache) c = &dummy();
}

Machine::~Machine() = default;

Machine& Machine::setCommand(std::shared_ptr<Command> c) {
    command = std::move(c);
    // Rebuilds the whole cache. A null command sets every role back to the shared do-nothing
    // command.
    for (int t = 0; t < TYPE_TOTAL; ++t) {
        const Command* found = command ? command->find(Type(t)) : nullptr;
        // find() returns a const pointer, but the cache must be mutable because setters such as
        // setPosition go through role(); a role the command does not name falls back to the
        // do-nothing command.
        cache[t] = found ? const_cast<Command*>(found) : &dummy();
    }
    return *this;
}

const Command* Machine::find(Type type) const {
    // An out-of-range type gives null instead of reading past the cache; any in-range type always
    // gives a non-null command.
    return type >= 0 && type < TYPE_TOTAL ? cache[type] : nullptr;
}

Animator::ExecuteResult Machine::runCommand(const Event& event) {
    const std::shared_ptr<Command> c = command;
    // Without a command, events still run, through the do-nothing command.
    return c ? c->run(*this, event) : dummy().run(*this, event);
}

void* Machine::operator()(const Args& args, void* answer) {
    const std::shared_ptr<Command> c = command;
    // Without a command the answer is null.
    return c ? (*c)(*this, args, answer) : nullptr;
}

// ---- hit handling ---------------------------------------------------------

const AttackResult& attackResultOf(const Animator::Event& event, AttackResult& local) {
    // The attacker must be non-null here. If it has no result of its own, `local` is reset and
    // then filled by the event-taking overload of getAttackResult.
    const NodeAnimator* attacker = event.collision.attacker;
    if (const AttackResult* r = attacker->getAttackResult()) return *r;
    local = AttackResult();
    attacker->getAttackResult(event, local);
    return local;
}

double hitDirection(const Animator::Event& event, const AttackResult& result) {
    const Vector3d& p = *event.collision.point;
    const Vector3d a = event.collision.attacker->getPosition();
    // Example: attacker at (0, 0), point at (1, 1), result angle 0 gives π/4; adding the angle can
    // take the sum past π.
    return std::atan2(p.y - a.y, p.x - a.x) + result.angle;
}

void placeHitEffect(NodeAnimator& machine, const std::shared_ptr<NodeAnimator>& effect, const Vector3d& point,
                    double direction) {
    effect->setPosition(point);
    effect->setAngle(Angle(direction));
    machine.root().addChild(effect, 0.0);
}

// ---- TerrainMachine -------------------------------------------------------

Animator::ExecuteResult TerrainMachine::execute(const Event& event) {
    // Only a RECEIVE that names both an attacker and a point gets the hit handling; every other
    // event goes straight to the command.
    if (event.type != Event::RECEIVE || !event.collision.attacker || !event.collision.point)
        return runCommand(event);
    NodeAnimator* attacker = event.collision.attacker;
    // Held while the replies run, which may take it out of its tree.
    const std::shared_ptr<NodeAnimator> keep = attacker->parent ? attacker->getSharedPtr() : nullptr;
    // A local copy, which the reply points at while the replies run.
    const Vector3d point = *event.collision.point;

    AttackResult local;
    const AttackResult& r = attackResultOf(event, local);
    // The reply keeps every other field of the event, the attacker included; only the type, point,
    // angle, pause and damage change.
    Event reply = event;
    reply.type = Event::ATTACK;
    reply.collision.point = &point;
    reply.collision.angle = hitDirection(event, r);
    reply.collision.pause = 0.0;
    reply.collision.damage = 0;
    // A result without a pool, or a pool that makes nothing, shows no effect.
    if (const std::shared_ptr<AnimatorFactory> pool = r.pool) {
        if (const std::shared_ptr<NodeAnimator> effect = pool->create())
            placeHitEffect(*this, effect, point, reply.collision.angle);
    }
    // The attacker's parent answers first, then the attacker.
    if (attacker->parent) attacker->parent->execute(reply);
    attacker->execute(reply);
    // The command then sees a RECEIVE that carries the computed angle with zero damage and zero
    // pause.
    reply.type = Event::RECEIVE;
    return runCommand(reply);
}

namespace {

// ---- Lua functions --------------------------------------------------------

int pushMachine(lua_State* L, const std::shared_ptr<NodeAnimator>& m) {
    Lua(L).push(m);
    return 1;
}

int createMachine(lua_State* L) { return pushMachine(L, std::make_shared<Machine>()); }

int createIDMachine(lua_State* L) { return pushMachine(L, std::make_shared<IDMachine>(luaargs::integer(L, 1))); }

int createTerrainMachine(lua_State* L) { return pushMachine(L, std::make_shared<TerrainMachine>()); }

// A plain machine with hit-stop.
int createCollisionMachine(lua_State* L) { return pushMachine(L, std::make_shared<Pauser<Machine>>()); }

int setCommandToMachine(lua_State* L) {
    Lua lua(L);
    std::shared_ptr<Command>& c = lua.getc(2);
    // dynamic_cast gives null for a node that is not a machine, which becomes an argument error.
    auto* machine = dynamic_cast<Machine*>(lua.geta(1).get());
    if (!machine) luaL_argerror(L, 1, "machine expected");
    machine->setCommand(c);
    // Returns the machine itself, so the call can be chained.
    lua_pushvalue(L, 1);
    return 1;
}

}  // namespace

extern const luaL_Reg machines[] = {
    ZARV_LUA_FUNCTION(createMachine),
    ZARV_LUA_FUNCTION(createIDMachine),
    ZARV_LUA_FUNCTION(createTerrainMachine),
    ZARV_LUA_FUNCTION(createCollisionMachine),
    ZARV_LUA_FUNCTION(setCommandToMachine),
    {nullptr, nullptr},
};

}  // namespace libmachine
