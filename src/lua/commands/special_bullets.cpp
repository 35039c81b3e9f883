// Bullet and launcher special moves: a homing bullet, straight flights to a
// goal that end in an explosion, a target cursor placed at the aim point,
// and a launcher of sibling nodes.
#include <cmath>
#include <memory>

#include "lua/commands/bullets.hpp"
#include "lua/commands/commands.hpp"
#include "lua/commands/moves.hpp"
#include "zarv/input.hpp"

namespace libcommands {

namespace {

// Flies at speed v, turning toward the owner's aim point by at most va per
// frame and changing its velocity by at most a per frame.
class HomingBulletMotion : public Command {
public:
    HomingBulletMotion(double acceleration, double speed, double turn) : a(acceleration), v(speed), va(turn) {}

    ExecuteResult executeCommand(NodeAnimator& node, const Event& event) override {
        if (event.type == Event::ENTER) {
            velocity = node.toWorldDirection(Vector3d(0.0, v, 0.0));
        } else if (event.type == Event::UPDATE) {
            const double td = event.update.td;
            const Vector3d p = node.getPosition();
            const Vector3d goal = parentOf(node, "homingBulletMotion").getInput().getAxis(Input::AXES_ACTION);
            const double dx = goal.x - p.x, dy = goal.y - p.y;
            if (dx * dx + dy * dy > 0.1) node.setAngle(node.getAngle().moveTo(Angle(std::atan2(dy, dx)), va * td));
            const double angle = node.getAngle()();
            velocity.moveTo(Vector3d(std::cos(angle) * v, std::sin(angle) * v, 0.0), a * td);
            node.setPosition(p + velocity * td);
        }
        return CONTINUE;
    }

private:
    double a, v, va;
    Vector3d velocity;
};

// Flies in a straight line from where it entered to a goal in `life`
// frames, then puts an explosion there (a child of its owner) and ends.
// Subclasses choose the goal and the flight time on ENTER.
class StraightFlight : public Command {
public:
    explicit StraightFlight(std::shared_ptr<AnimatorFactory> f, double l = 1.0) : life(l), factory(std::move(f)) {}

    ExecuteResult executeCommand(NodeAnimator& node, const Event& event) override {
        if (event.type == Event::ENTER) {
            from = node.getPosition();
            aim(node);
            time = 0.0;
        } else if (event.type == Event::UPDATE) {
            time += event.update.td;
            if (time < life) {
                const double k = time / life;
                node.setPosition(to * k + from * (1.0 - k));
                return CONTINUE;
            }
            node.setPosition(to);
            explode(node);
            return DONE;
        }
        return CONTINUE;
    }

protected:
    virtual void aim(NodeAnimator& node) = 0;
    virtual const char* name() const = 0;

    NodeAnimator& owner(NodeAnimator& node) const { return parentOf(node, name()); }

    Vector3d from, to;
    double time = 0.0;
    double life;

private:
    void explode(NodeAnimator& node) {
        NodeAnimator& o = owner(node);
        const std::shared_ptr<NodeAnimator> explosion = factory->create();
        if (!explosion) return;
        explosion->setPosition(to);
        explosion->setAngle(node.getAngle());
        o.addChild(explosion, 0.0);
    }

    std::shared_ptr<AnimatorFactory> factory;
};

// To the first terrain `range` ahead of the owner, in the life given.
class MoskRMotion : public StraightFlight {
public:
    MoskRMotion(double r, double l, std::shared_ptr<AnimatorFactory> f) : StraightFlight(std::move(f), l), range(r) {}

private:
    void aim(NodeAnimator& node) override {
        const NodeAnimator& o = owner(node);
        const Vector3d q = o.getPosition();
        bool hit = false;
        to = terrainOnSegment(node, q, q + o.toWorldDirection(Vector3d(0.0, range, 0.0)), hit);
    }
    const char* name() const override { return "moskRMotion"; }

    double range;
};

// To the owner's aim point (or the terrain before it) at a given speed.
class QuorroLMotion : public StraightFlight {
public:
    QuorroLMotion(double v, std::shared_ptr<AnimatorFactory> f) : StraightFlight(std::move(f)), velocity(v) {}

private:
    void aim(NodeAnimator& node) override {
        const NodeAnimator& o = owner(node);
        bool hit = false;
        to = terrainOnSegment(node, o.getPosition(), o.getInput().getAxis(Input::AXES_ACTION), hit);
        life = (to - from).length() / velocity;
    }
    const char* name() const override { return "quorroLMotion"; }

    double velocity;
};

// To where the cursor node stands, at a given speed.
class TazzoBulletMotion : public StraightFlight {
public:
    TazzoBulletMotion(std::shared_ptr<NodeAnimator> c, double v, std::shared_ptr<AnimatorFactory> f)
        : StraightFlight(std::move(f)), velocity(v), cursor(std::move(c)) {}

private:
    void aim(NodeAnimator&) override {
        to = cursor->getPosition();
        life = (to - from).length() / velocity;
    }
    const char* name() const override { return "tazzoBulletMotion"; }

    double velocity;
    std::shared_ptr<NodeAnimator> cursor;
};

// Puts the cursor node below the node at its aim point (stopped short of
// terrain), taking it from wherever it was.
class TazzoCursorLauncher : public Command {
public:
    explicit TazzoCursorLauncher(std::shared_ptr<NodeAnimator> c) : cursor(std::move(c)) {}

    ExecuteResult executeCommand(NodeAnimator& node, const Event& event) override {
        if (event.type != Event::ENTER) return CONTINUE;
        const Vector3d aim = node.getInput().getAxis(Input::AXES_ACTION);
        if (cursor->parent) NodeAnimator::terminate(cursor);
        cursor->setPosition(goalOfBullet(node.root().getWorld(), node.getPosition(), aim));
        cursor->setAngle(node.getAngle());
        node.addChild(cursor, event.update.td);
        return CONTINUE;
    }

private:
    std::shared_ptr<NodeAnimator> cursor;
};

// Makes a node at an offset in the node's frame and adds it beside the node
// (to the node's parent).
class BrotherLauncher : public Command {
public:
    BrotherLauncher(const Vector3d& p, std::shared_ptr<AnimatorFactory> f) : factory(std::move(f)), position(p) {}

    ExecuteResult executeCommand(NodeAnimator& node, const Event& event) override {
        if (event.type == Event::ENTER) launch(node, event.update.td);
        return CONTINUE;
    }

private:
    void launch(NodeAnimator& node, double t) {
        NodeAnimator& parent = parentOf(node, "createBrotherLauncher");
        const std::shared_ptr<NodeAnimator> child = factory->create();
        if (!child) return;
        child->setPosition(node.toWorldSpace(position));
        child->setAngle(Angle(angle) + node.getAngle());
        parent.addChild(child, t);
    }

    std::shared_ptr<AnimatorFactory> factory;
    Vector3d position;
    double angle = 0.0;
};

// ---- Lua functions --------------------------------------------------------

// A speed above 0 (a flight time is a distance over it).
double speedArg(lua_State* L, int i) {
    const double v = finiteNumber(L, i);
    if (!(v > 0.0)) luaL_argerror(L, i, "speed above 0 expected");
    return v;
}

int homingBulletMotion(lua_State* L) {
    const double a = luaargs::nonNegativeNumber(L, 1), v = finiteNumber(L, 2), va = finiteNumber(L, 3);
    return newCommand(L, new HomingBulletMotion(a, v, va));
}

int moskRMotion(lua_State* L) {
    const double range = finiteNumber(L, 1), life = finiteNumber(L, 2);
    return newCommand(L, new MoskRMotion(range, life, factoryArg(L, 3)));
}

int quorroLMotion(lua_State* L) {
    const double speed = speedArg(L, 1);
    return newCommand(L, new QuorroLMotion(speed, factoryArg(L, 2)));
}

// Reads its speed (argument 2) first.
int tazzoBulletMotion(lua_State* L) {
    const double speed = speedArg(L, 2);
    const NodePtr& cursor = nodeArg(L, 1);
    return newCommand(L, new TazzoBulletMotion(cursor, speed, factoryArg(L, 3)));
}

int createTazzoCursorLauncher(lua_State* L) { return newCommand(L, new TazzoCursorLauncher(nodeArg(L, 1))); }

int createBrotherLauncher(lua_State* L) {
    const Vector3d offset = vector(L, 1);
    return newCommand(L, new BrotherLauncher(offset, factoryArg(L, 2)));
}

}  // namespace

extern const luaL_Reg specialBullets[] = {
    ZARV_LUA_FUNCTION(quorroLMotion),
    ZARV_LUA_FUNCTION(moskRMotion),
    ZARV_LUA_FUNCTION(createBrotherLauncher),
    ZARV_LUA_FUNCTION(createTazzoCursorLauncher),
    ZARV_LUA_FUNCTION(tazzoBulletMotion),
    ZARV_LUA_FUNCTION(homingBulletMotion),
    {nullptr, nullptr},
};

}  // namespace libcommands
