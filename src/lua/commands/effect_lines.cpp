// Hit-effect lines (bursts of camera-facing bands between two animated
// ends, given in the node's frame) and launching any effect at a point
// relative to a node.
#include <memory>
#include <string>

#include "lua/commands/commands.hpp"
#include "lua/commands/effect.hpp"
#include "zarv/particle.hpp"

namespace libcommands {

namespace {

using PointPtr = std::shared_ptr<StraightLineMesh::Point>;

// Draws n bands between its two points; the points' curves are in the
// line's frame and are moved into the world when the bands are drawn, so a
// line follows its node. Ends at (n - 1) * interval + life.
class HitEffectLine : public EffectAngle {
public:
    HitEffectLine(int n, double interval, double life, const StraightLineMesh::Point& head,
                  const StraightLineMesh::Point& tail)
        : mesh(std::make_shared<StraightLineMesh>(n, interval, life)) {
        mesh->points[0] = head;
        mesh->points[1] = tail;
        for (StraightLineMesh::Point& p : mesh->points) p.position = std::make_shared<Transformer>(*this, p.position);
    }

    ExecuteResult execute(const Event& event) override {
        switch (event.type) {
        case Event::ENTER:
            mesh->time = 0.0;
            break;
        case Event::UPDATE:
            if (mesh->addTime(event.update.td)) return DONE;
            break;
        case Event::RENDER:
            mesh::show(mesh);
            break;
        default:
            break;
        }
        return CONTINUE;
    }

private:
    // A curve of the line's frame answered in world space. The line owns
    // the mesh that owns this, so the line outlives it.
    class Transformer : public ParticleVector3d {
    public:
        Transformer(const HitEffectLine& o, std::shared_ptr<ParticleVector3d> c) : outer(o), child(std::move(c)) {}
        Vector3d get(int i, double k) const override {
            const Vector3d p = child ? child->get(i, k) : ParticleVector3d::get(i, k);
            return outer.toWorldSpace(p);
        }

    private:
        const HitEffectLine& outer;
        std::shared_ptr<ParticleVector3d> child;
    };

    std::shared_ptr<StraightLineMesh> mesh;
};

class HitEffectLineFactory : public AnimatorFactory {
public:
    HitEffectLineFactory(PointPtr h, PointPtr t, double iv, double lf, int count)
        : head(std::move(h)), tail(std::move(t)), interval(iv), life(lf), n(count) {}
    NodePtr create() override { return std::make_shared<HitEffectLine>(n, interval, life, *head, *tail); }

private:
    PointPtr head, tail;
    double interval, life;
    int n;
};

// ---- Lua functions --------------------------------------------------------

int createEffectLinePoint(lua_State* L) {
    Lua lua(L);
    auto point = std::make_shared<StraightLineMesh::Point>();
    point->position = lua.getShared<ParticleVector3d>(1);
    point->width = lua.getShared<ParticleAngle>(2);
    point->color = lua.getShared<ParticleColor>(3);
    lua.push(point);
    return 1;
}

int createEffectLine(lua_State* L) {
    Lua lua(L);
    const int n = integer(L, 1);
    const double interval = finiteNumber(L, 2), life = finiteNumber(L, 3);
    return newFactory(L, std::make_shared<HitEffectLineFactory>(lua.getShared<StraightLineMesh::Point>(4),
                                                                lua.getShared<StraightLineMesh::Point>(5), interval,
                                                                life, n));
}

// Makes an effect at the node's point `offset` (in its frame), facing as
// the node does, as the last child of the node's root.
int launchEffect(lua_State* L) {
    const Vector3d offset = vector(L, 3);
    const NodePtr node = nodeArg(L, 1);
    const FactoryPtr factory = factoryArg(L, 2);
    const NodePtr effect = factory->create();
    if (!effect) luaargs::refuse(L, 2, "the factory made no node");
    const std::string refused = node->root().refusal(effect.get());
    if (!refused.empty()) luaargs::refuse(L, 2, "the factory's node: " + refused);
    effect->setPosition(node->toWorldSpace(offset));
    effect->setAngle(node->getAngle());
    node->root().addChild(effect, 0.0);
    return 0;
}

}  // namespace

extern const luaL_Reg effectLines[] = {
    ZARV_LUA_FUNCTION(createEffectLine),
    ZARV_LUA_FUNCTION(createEffectLinePoint),
    ZARV_LUA_FUNCTION(launchEffect),
    {nullptr, nullptr},
};

}  // namespace libcommands
