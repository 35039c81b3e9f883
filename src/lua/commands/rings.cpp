// Ring meshes: a flat coloured band that grows out from its centre and thins
// away at its full radius, as self-ending nodes (one of them frozen while
// its parent is in hit-stop) or as a node's mesh timed by its clock.
#include <GL/gl.h>

#include <memory>
#include <stdexcept>

#include "lua/commands/meshes.hpp"
#include "lua/commands/rotation_nodes.hpp"
#include "lua/commands/shapes.hpp"

namespace libcommands {

namespace {

// Built on every draw from the source and the time; lying in the
// transform's XY plane (direction Z), else standing in its XZ plane and
// drawn twice, mirrored, so either face shows under culling. A ring
// without a positive life draws nothing.
class RingMesh : public BasicMeshRenderer {
public:
    explicit RingMesh(const RingMeshSource& s) : source(s) {}

    void draw() const override {
        if (!(source.life > 0.0)) return;
        const auto v = ringVertices(source, time);
        const VxPrimitive strip(v.data(), RING_VERTICES);
        const VxMaterial material(VxMaterial::USE_COLOR);
        if (source.direction == RingMeshSource::Z) {
            strip.draw(material);
            return;
        }
        // Standing in the transform's XZ plane; the copy mirrored in the
        // transform's z (the ring's own y) winds the other way. Mirrored in
        // the turned frame's z it would not move a vertex of the flat strip.
        glPushMatrix();
        glRotated(90.0, 1.0, 0.0, 0.0);
        strip.draw(material);
        glScaled(1.0, -1.0, 1.0);
        strip.draw(material);
        glPopMatrix();
    }

    RingMeshSource source;
    double time = 0.0;
};

class RingMeshAnimator : public ZRotationAnimator {
public:
    explicit RingMeshAnimator(const std::shared_ptr<RingMesh>& r) : ZRotationAnimator(r), ring(r) {}

    ExecuteResult execute(const Event& event) override {
        switch (event.type) {
        case Event::ENTER:
            ring->time = 0.0;
            break;
        case Event::UPDATE:
            ring->time += event.update.td;
            if (ring->time > ring->source.life) return DONE;
            break;
        case Event::RENDER:
            mesh::show(transform);
            break;
        default:
            break;
        }
        return CONTINUE;
    }

protected:
    std::shared_ptr<RingMesh> ring;
};

// Its clock stands still while its parent is in hit-stop.
class CollisionRingMeshAnimator : public RingMeshAnimator {
public:
    using RingMeshAnimator::RingMeshAnimator;

    ExecuteResult execute(const Event& event) override {
        if (event.type == Event::UPDATE) {
            if (!parent) throw std::out_of_range("the node has no parent");
            if (parent->getPause() > 0.0) return CONTINUE;
        }
        return RingMeshAnimator::execute(event);
    }
};

class RingMeshFactory : public AnimatorFactory {
public:
    explicit RingMeshFactory(const RingMeshSource& s) : source(s) {}
    NodePtr create() override { return std::make_shared<RingMeshAnimator>(std::make_shared<RingMesh>(source)); }

private:
    RingMeshSource source;
};

// The node's mesh and animation length (the ring's life for every index);
// the ring's time is the node's clock, and reaching the life ends the node.
class RingMeshCommand : public Command {
public:
    explicit RingMeshCommand(std::shared_ptr<RingMesh> r) : mesh(std::move(r)) {}

    double getAnimationTimeOf(int) const override { return mesh->source.life; }
    std::shared_ptr<BasicMeshRenderer> getMesh() const override { return mesh; }
    ExecuteResult executeCommand(NodeAnimator& node, const Event& event) override {
        if (event.type != Event::ENTER && event.type != Event::UPDATE) return CONTINUE;
        mesh->time = node.getTimer().current.time;
        return mesh->time >= mesh->source.life ? DONE : CONTINUE;
    }
    const Command* find(Type type) const override { return type == ANIMATION || type == MESH ? this : nullptr; }

private:
    std::shared_ptr<RingMesh> mesh;
};

// ---- Lua functions --------------------------------------------------------

// radius, width, life, outer colour, inner colour, direction (1 flat,
// anything else upright).
RingMeshSource sourceArgs(lua_State* L) {
    RingMeshSource s;
    s.radius = finiteNumber(L, 1);
    s.width = finiteNumber(L, 2);
    s.life = finiteNumber(L, 3);
    s.outer = double2Color(luaargs::number(L, 4));
    s.inner = double2Color(luaargs::number(L, 5));
    s.direction = integer(L, 6);
    return s;
}

int createRingMesh(lua_State* L) { return newFactory(L, std::make_shared<RingMeshFactory>(sourceArgs(L))); }

int renderRingMesh(lua_State* L) {
    return newCommand(L, new RingMeshCommand(std::make_shared<RingMesh>(sourceArgs(L))));
}

int createCollisionRing(lua_State* L) {
    return newNode(L, std::make_shared<CollisionRingMeshAnimator>(std::make_shared<RingMesh>(sourceArgs(L))));
}

}  // namespace

extern const luaL_Reg rings[] = {
    ZARV_LUA_FUNCTION(createRingMesh),
    ZARV_LUA_FUNCTION(createCollisionRing),
    ZARV_LUA_FUNCTION(renderRingMesh),
    {nullptr, nullptr},
};

}  // namespace libcommands
