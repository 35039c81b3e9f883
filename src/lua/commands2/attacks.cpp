// Attack volumes: a sphere that follows its node and sweeps when the node
// moves fast, a capsule along the node's facing clipped by terrain, and an
// explosion that grows over its life. Each asks the world of its tree's
// root what touches it and hands the hits to the attack-collision routine;
// none of them ends its node.
//
// Groups and masks: every query uses the parent's group; the sphere the
// parent's mask, the capsule and the explosion that mask without terrain;
// the capsule's terrain rays group GROUP_PLAYER and mask GROUP_TERRAIN.
#include "lua/commands2/attacks.hpp"

#include <algorithm>
#include <memory>
#include <vector>

#include "lua/commands/commands.hpp"
#include "vx/physics/shape.hpp"
#include "zarv/attack.hpp"
#include "zarv/lua_args.hpp"

namespace libcommands2 {

namespace {

// Whose group and mask the queries of an attack use: the node's parent (the
// node itself at the top of a tree).
const NodeAnimator& holderOf(const NodeAnimator& node) { return node.parent ? *node.parent : node; }

VxDynamicsWorld& worldOf(NodeAnimator& node) { return *node.root().getWorld(); }

// The least length scale of a capsule attack's shape.
constexpr double MIN_SCALE = 1e-6;

// Whether terrain lies on the segment from a to b; `point` gets the first
// place it does. Non-finite ends ask nothing.
bool terrainBetween(NodeAnimator& node, const Vector3d& a, const Vector3d& b, Vector3d& point) {
    if (!a.isFinite() || !b.isFinite()) return false;
    VxRayResult hit(nullptr, Vector3d(), Vector3d());
    if (!worldOf(node).rayTest(a, b, Animator::GROUP_PLAYER, Animator::GROUP_TERRAIN, nullptr, hit)) return false;
    point = hit.point;
    return true;
}

// ---- SphereAttack -----------------------------------------------------------

// A sphere of half the node's larger dimension (as it was at the first
// ENTER) at the node. A move longer than the radius is swept; the first
// such move after ENTER also tests its starting point. Hits are reported
// with the node back at the position it came from.
class SphereAttack : public Command {
public:
    ExecuteResult executeCommand(NodeAnimator& node, const Event& event) override {
        if (event.type == Event::ENTER)
            enter(node);
        else if (event.type == Event::UPDATE && clsobj)
            update(node);
        return CONTINUE;
    }

private:
    void enter(NodeAnimator& node) {
        radius = 0.5 * std::max(node.getWidth(), node.getHeight());
        if (!clsobj) {
            sphere = std::make_shared<VxSphere>(radius);
            clsobj = std::make_unique<VxCollisionObject>(sphere, &node);
        }
        previousPosition = node.getPosition();
        tested = false;
    }

    void update(NodeAnimator& node) {
        const Vector3d p = node.getPosition();
        if (!p.isFinite()) return;
        if (!previousPosition.isFinite()) {
            previousPosition = p;
            return;
        }
        const NodeAnimator& holder = holderOf(node);
        const uint16_t group = holder.getGroup(), mask = holder.getMask();
        VxDynamicsWorld& world = worldOf(node);
        if ((p - previousPosition).length() <= radius) {
            clsobj->setPosition(p);
            report(node, world.contactTest(clsobj->ptr(), group, mask), p);
        } else {
            if (!tested) {
                clsobj->setPosition(previousPosition);
                report(node, world.contactTest(clsobj->ptr(), group, mask), p);
                tested = true;
            }
            report(node,
                   world.sweepTest(sphere->convex_ptr(), previousPosition, Quaternion(), p, Quaternion(), group, mask),
                   p);
        }
        previousPosition = p;
    }

    void report(NodeAnimator& node, const std::vector<VxCollisionResult>& hits, const Vector3d& p) {
        if (hits.empty()) return;
        node.setPosition(previousPosition);
        commands::onAttackCollisions(&node, hits);
        node.setPosition(p);
    }

    std::shared_ptr<VxSphere> sphere;
    std::unique_ptr<VxCollisionObject> clsobj;
    Vector3d previousPosition;
    double radius = 1.0;
    bool tested = false;
};

// ---- ExplosionAttack --------------------------------------------------------

// A sphere at the node growing from nothing towards `radius` over the life;
// inert once the life is over, until the next ENTER.
class ExplosionAttack : public SimpleLifeMultiAttack {
public:
    ExplosionAttack(double r, double life, double interval)
        : SimpleLifeMultiAttack(life, interval), sphere(std::make_shared<VxSphere>(1.0)), radius(r) {}

    ExecuteResult executeCommand(NodeAnimator& node, const Event& event) override {
        if (event.type == Event::ENTER) {
            if (!clsobj) clsobj = std::make_unique<VxCollisionObject>(sphere, &node);
            clsobj->setPosition(node.getPosition());
            restart();
        } else if (event.type == Event::UPDATE && time < life) {
            time += event.update.td;
            step(node);  // its DONE is not passed on
            if (time < life) hit(node);
        }
        return CONTINUE;
    }

private:
    void hit(NodeAnimator& node) {
        const Vector3d p = node.getPosition();
        if (!clsobj || !p.isFinite()) return;
        sphere->setRadius(radius * std::min(time / life, 1.0));
        clsobj->setPosition(p);
        const NodeAnimator& holder = holderOf(node);
        commands::onAttackCollisions(
            &node, worldOf(node).contactTest(clsobj->ptr(), holder.getGroup(), holder.getMask() & ~GROUP_TERRAIN));
    }

    std::shared_ptr<VxSphere> sphere;
    std::unique_ptr<VxCollisionObject> clsobj;
    double radius;
};

}  // namespace

// ---- CapsuleAttack ----------------------------------------------------------

CapsuleAttack::CapsuleAttack(double w, double h, int32_t t, double dh)
    : CapsuleTransform(w, h), originalHeight(h), type(t), dynamicHead(dh) {}

Animator::ExecuteResult CapsuleAttack::executeCommand(NodeAnimator& node, const Event& event) {
    if (event.type == Event::ENTER) {
        // One shape for the command's life, scaled to the current length.
        if (!clsobj)
            clsobj = std::make_unique<VxCollisionObject>(std::make_shared<VxCapsule>(width, originalHeight + width),
                                                         &node);
        if (dynamicHead > 0.0) height = 0.5 * originalHeight;
        calcTail(node, height);
    } else if (event.type == Event::UPDATE) {
        if (dynamicHead > 0.0) {
            const double t = node.getTimer().current.time;
            height = t < dynamicHead ? (t / dynamicHead + 1.0) * (originalHeight * 0.5) : originalHeight;
        }
        bool ready;
        if (!(type & (SKIP_PARENT_CHECK | NO_CLIPPING)) && planeExistsBetweenParentAnd(node)) {
            tail = position;
            ready = position.isFinite();
        } else {
            ready = calcTail(node, height);
        }
        const Vector3d n = node.getPosition();
        if (ready && clsobj && n.isFinite()) {
            const Vector3d d = tail - n;
            const double length = d.length();
            Quaternion rotation;
            if (length > 0.0)
                rotation = Quaternion(Vector4(0.0f, 1.0f, 0.0f, 0.0f), Vector4(d * (1.0 / length)));
            clsobj->setPosition((tail + n) * 0.5).setRotation(rotation);
            // Bullet's capsule finds its own size again by dividing by the
            // last scale, which therefore never reaches 0 (a capsule without
            // width shrunk to its start).
            const double scale = std::max((length + width) / (width + originalHeight), MIN_SCALE);
            clsobj->getShape()->setLocalScaling(Vector3d(1.0, scale, 1.0));
            const NodeAnimator& holder = holderOf(node);
            commands::onAttackCollisions(
                &node,
                worldOf(node).contactTest(clsobj->ptr(), holder.getGroup(), holder.getMask() & ~GROUP_TERRAIN));
        }
    }
    return CONTINUE;
}

bool CapsuleAttack::calcTail(NodeAnimator& node, double length) {
    const Vector3d end = position + toWorldDirection(Vector3d(0.0, length, 0.0));
    if (!end.isFinite() || !position.isFinite()) return false;
    tail = end;
    Vector3d wall;
    if (!(type & NO_CLIPPING) && terrainBetween(node, position, tail, wall)) tail = wall;
    return true;
}

bool CapsuleAttack::planeExistsBetweenParentAnd(NodeAnimator& node) const {
    Vector3d wall;
    return node.parent && terrainBetween(node, position, node.parent->getPosition(), wall);
}

std::shared_ptr<CapsuleAttack> capsuleArg(lua_State* L, int i) {
    std::shared_ptr<CapsuleAttack> c = std::dynamic_pointer_cast<CapsuleAttack>(libcommands::commandArg(L, i));
    if (!c) luaL_argerror(L, i, "capsule attack expected");
    return c;
}

namespace {

// ---- Lua functions ----------------------------------------------------------

using libcommands::newCommand;

int sphereAttack(lua_State* L) { return newCommand(L, new SphereAttack()); }

int capsuleAttack(lua_State* L) {
    const double width = luaargs::nonNegativeNumber(L, 1);
    const double height = luaargs::nonNegativeNumber(L, 2);
    // The shape's scale divides by the width plus the length.
    if (width + height == 0.0) luaL_argerror(L, 1, "width or height above 0 expected");
    const int type = luaargs::integer(L, 3);
    const double dynamicHead = luaargs::finiteNumber(L, 4);
    return newCommand(L, new CapsuleAttack(width, height, type, dynamicHead));
}

int explosionAttack(lua_State* L) {
    const double radius = luaargs::nonNegativeNumber(L, 1);
    const double life = luaargs::finiteNumber(L, 2);
    const double interval = luaargs::finiteNumber(L, 3);
    return newCommand(L, new ExplosionAttack(radius, life, interval));
}

}  // namespace

extern const luaL_Reg attacks[] = {
    ZARV_LUA_FUNCTION(sphereAttack),
    ZARV_LUA_FUNCTION(capsuleAttack),
    ZARV_LUA_FUNCTION(explosionAttack),
    {nullptr, nullptr},
};

}  // namespace libcommands2
