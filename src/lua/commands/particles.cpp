// Particle effects: self-ending effect nodes made by factories, and
// commands that take the particle clock from their node's timer (the
// node's mesh, a mesh at the node, ribbons in world space).
#include "lua/commands/particles.hpp"

#include "lua/commands/meshes.hpp"
#include "lua/commands/rotation_nodes.hpp"
#include "lua/commands/rotations.hpp"
#include "vx/system/gameloop.hpp"

namespace libcommands {

std::shared_ptr<ParticleMesh> ParticleSource::makeMesh() const {
    return std::make_shared<ParticleMesh>(dl, interval, life, n, position, angle, scale, color);
}

void readCurves(lua_State* L, int first, ParticleSource& s) {
    Lua lua(L);
    s.position = lua.getShared<ParticleVector3d>(first);
    s.angle = lua.getShared<ParticleAngle>(first + 1);
    s.scale = lua.getShared<ParticleVector3d>(first + 2);
    s.color = lua.getShared<ParticleColor>(first + 3);
}

namespace {

class ParticleAnimator : public ZRotationAnimator {
public:
    ParticleAnimator(const std::shared_ptr<ParticleMesh>& mesh, bool alpha)
        : ZRotationAnimator(mesh), particle(mesh),
          shown(alpha ? std::shared_ptr<BasicMeshRenderer>(std::make_shared<MeshLayer>(transform, VxGLL_ALPHA))
                      : std::shared_ptr<BasicMeshRenderer>(transform)) {}

    ExecuteResult execute(const Event& event) override {
        switch (event.type) {
        case Event::ENTER:
            particle->setTime(0.0);
            return CONTINUE;
        case Event::UPDATE:
            particle->addTime(event.update.td);
            return particle->ends() ? DONE : CONTINUE;
        case Event::RENDER:
            mesh::show(shown);
            return CONTINUE;
        default:
            return IGNORED;
        }
    }

private:
    std::shared_ptr<ParticleMesh> particle;
    std::shared_ptr<BasicMeshRenderer> shown;
};

class ParticleAnimatorFactory : public AnimatorFactory {
public:
    ParticleAnimatorFactory(ParticleSource s, bool a) : source(std::move(s)), alpha(a) {}
    NodePtr create() override { return newParticleNode(source, alpha); }

private:
    ParticleSource source;
    bool alpha;
};

// The node's mesh and animation length (one run for every index); the
// particle time follows the node's clock, and the run's end ends the node.
class ParticleRenderer : public Command {
public:
    explicit ParticleRenderer(std::shared_ptr<ParticleMesh> m) : particle(std::move(m)) {}

    double getAnimationTimeOf(int) const override { return particle->getPlayTime(); }
    std::shared_ptr<BasicMeshRenderer> getMesh() const override { return particle; }
    ExecuteResult executeCommand(NodeAnimator& node, const Event& event) override {
        switch (event.type) {
        case Event::ENTER:
            particle->setTime(0.0);
            return CONTINUE;
        case Event::UPDATE:
            particle->setTime(node.getTimer().current.time);
            return particle->ends() ? DONE : CONTINUE;
        default:
            return IGNORED;
        }
    }
    const Command* find(Type type) const override { return type == ANIMATION || type == MESH ? this : nullptr; }

private:
    std::shared_ptr<ParticleMesh> particle;
};

// Particles drawn unturned at the node, shaken during hit-stop; the clock
// follows the node's timer and the node ends when the timer loops.
class ParticleCommand : public NoRotationCommand {
public:
    explicit ParticleCommand(const std::shared_ptr<ParticleMesh>& m) : NoRotationCommand(m), particle(m) {}

    double getAnimationTimeOf(int) const override { return particle->getPlayTime(); }
    ExecuteResult executeCommand(NodeAnimator& node, const Event& event) override {
        switch (event.type) {
        case Event::ENTER:
            particle->setTime(0.0);
            return CONTINUE;
        case Event::UPDATE: {
            const Timer::Item& current = node.getTimer().current;
            if (current.event == Timer::LOOP) return DONE;
            particle->setTime(current.time);
            return CONTINUE;
        }
        default:
            return NoRotationCommand::executeCommand(node, event);
        }
    }
    const Command* find(Type type) const override {
        return type == ANIMATION ? this : NoRotationCommand::find(type);
    }

private:
    std::shared_ptr<ParticleMesh> particle;
};

// A position curve in the local frame of the node that last rendered it,
// turned into world space at draw time (unchanged while there is none).
class LocalWorldConverter : public ParticleVector3d {
public:
    explicit LocalWorldConverter(std::shared_ptr<ParticleVector3d> c) : component(std::move(c)) {}

    Vector3d get(int i, double k) const override {
        const Vector3d p = component->get(i, k);
        return animator ? animator->toWorldSpace(p) : p;
    }

    std::shared_ptr<ParticleVector3d> component;
    const NodeAnimator* animator = nullptr;
};

// Ribbons along a curve in the node's frame, in the alpha layer; the clock
// follows the node's timer. The node is forgotten on LEAVE, so a later
// draw never reads a node that has gone.
class PolylineParticleRenderer : public Command {
public:
    PolylineParticleRenderer(std::shared_ptr<LocalWorldConverter> c, std::shared_ptr<PolylineParticleMesh> m)
        : converter(std::move(c)), mesh(std::move(m)) {}

    double getAnimationTimeOf(int) const override { return mesh->getPlayTime(); }
    std::shared_ptr<BasicMeshRenderer> getMesh() const override { return mesh; }
    ExecuteResult executeCommand(NodeAnimator& node, const Event& event) override {
        switch (event.type) {
        case Event::ENTER:
        case Event::UPDATE:
            mesh->setTime(node.getTimer().current.time);
            return CONTINUE;
        case Event::RENDER:
            converter->animator = &node;
            VxGameLoop().push(node.getPosition(), VxGLL_ALPHA, mesh);
            return CONTINUE;
        case Event::LEAVE:
            converter->animator = nullptr;
            return IGNORED;
        default:
            return IGNORED;
        }
    }
    const Command* find(Type type) const override { return type == ANIMATION || type == MESH ? this : nullptr; }

private:
    std::shared_ptr<LocalWorldConverter> converter;
    std::shared_ptr<PolylineParticleMesh> mesh;
};

// ---- Lua functions --------------------------------------------------------

// dl, count, interval, life, then the curves: the order of every maker but
// createParticleCommand.
ParticleSource countFirst(lua_State* L) {
    ParticleSource s;
    s.dl = displayListArg(L, 1);
    s.n = integer(L, 2);
    s.interval = finiteNumber(L, 3);
    s.life = finiteNumber(L, 4);
    readCurves(L, 5, s);
    return s;
}

int createParticle(lua_State* L) { return newFactory(L, std::make_shared<ParticleAnimatorFactory>(countFirst(L), false)); }

int createAlphaParticle(lua_State* L) {
    return newFactory(L, std::make_shared<ParticleAnimatorFactory>(countFirst(L), true));
}

int renderParticle(lua_State* L) { return newCommand(L, new ParticleRenderer(countFirst(L).makeMesh())); }

// dl, interval, life, count, then the curves.
int createParticleCommand(lua_State* L) {
    ParticleSource s;
    s.dl = displayListArg(L, 1);
    s.interval = finiteNumber(L, 2);
    s.life = finiteNumber(L, 3);
    s.n = integer(L, 4);
    readCurves(L, 5, s);
    return newCommand(L, new ParticleCommand(s.makeMesh()));
}

// The texture is loaded before any other argument is read; argument 2 is
// a required integer that has no effect.
int renderPolylineParticle(lua_State* L) {
    const VxMaterial material(VxTextureInstance::load(luaargs::string(L, 1), 0));
    Lua lua(L);
    integer(L, 2);
    const double interval = finiteNumber(L, 3), life = finiteNumber(L, 4), velocity = finiteNumber(L, 5);
    const int resolution = integer(L, 6), n = integer(L, 7);
    auto converter = std::make_shared<LocalWorldConverter>(lua.getShared<ParticleVector3d>(8));
    auto mesh = std::make_shared<PolylineParticleMesh>(material, interval, life, velocity, resolution, n, converter,
                                                       lua.getShared<ParticleAngle>(9),
                                                       lua.getShared<ParticleColor>(10));
    return newCommand(L, new PolylineParticleRenderer(std::move(converter), std::move(mesh)));
}

}  // namespace

NodePtr newParticleNode(const ParticleSource& source, bool alpha) {
    return std::make_shared<ParticleAnimator>(source.makeMesh(), alpha);
}

extern const luaL_Reg particles[] = {
    ZARV_LUA_FUNCTION(createParticle),
    ZARV_LUA_FUNCTION(createAlphaParticle),
    ZARV_LUA_FUNCTION(createParticleCommand),
    ZARV_LUA_FUNCTION(renderPolylineParticle),
    ZARV_LUA_FUNCTION(renderParticle),
    {nullptr, nullptr},
};

}  // namespace libcommands
