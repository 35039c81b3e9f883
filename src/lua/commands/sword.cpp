// Sword trajectory: the blade's trail over a swing, which is also the
// swing's hit box, its launcher and the records that describe it.
#include "lua/commands/sword.hpp"

#include <cmath>
#include <string>

#include "lua/commands/commands.hpp"
#include "vx/video/texture.hpp"
#include "zarv/attack.hpp"

namespace {

// The Lua kinds of the launch records. Their names must read
// "{anonymous}::SwordTrajectoryAnimator::..." for every module that makes or
// takes one, so they live in an unnamed namespace at global scope, in this
// unit only; other topics go through launchArguments and swordSourceArg.
struct SwordTrajectoryAnimator {
    // Adds nothing to SwordCollision: createSwordTrajectoryCollision pushes values of this kind
    // and launchArguments reads argument first + 4 back as it.
    struct Collision : libcommands::SwordCollision {};
    // A copy of a finished launch record; createSwordTrajectorySource pushes it as a shared object
    // and swordSourceArg hands it back through its SwordSource base.
    struct Source : libcommands::SwordSource {
        explicit Source(const libcommands::SwordSource& s) : SwordSource(s) {}
    };
};

}  // namespace

namespace libcommands {

namespace {

// A sphere as long as the blade when the blade is no longer than it is
// wide (or has no width), else a capsule along Y.
VxShapePtr bladeShape(const SwordSource& source) {
    // Example: edges (0,0,0) and (0,2,0) give length 2; width 0.5 gives a capsule (0.5, 2), while
    // width 3 or 0 gives a sphere of radius 1.
    const double length = (source.mesh.location.edge1 - source.mesh.location.edge0).length();
    const double width = source.collision.width;
    if (length <= width || width <= 0.0) return std::make_shared<VxSphere>(length * 0.5);
    return std::make_shared<VxCapsule>(width, length);
}

}  // namespace

// ---- SwordTrajectoryAnimator ----------------------------------------------

SwordTrajectoryAnimator::SwordTrajectoryAnimator(const SwordSource& source)
    : Attacker(source.attack),
      mesh(std::make_shared<SwordTrajectoryMesh>(source.mesh)),
      animation(source.mesh.period.animation),
      shape(bladeShape(source)),
      clsobj(shape, nullptr),
      testInterval(source.collision.testInterval) {}

SwordTrajectoryAnimator::~SwordTrajectoryAnimator() = default;

Timer::Item SwordTrajectoryAnimator::currentItem() const {
    const std::shared_ptr<NodeAnimator> owner = meshOwner.lock();
    return owner ? owner->getTimer().current : Timer::Item();
}

// Both edge points of sample i go through the owner's transform, so the pose follows the owner as
// it is now, not as it was when the sample was taken.
SwordTrajectoryAnimator::Pose SwordTrajectoryAnimator::poseOf(const NodeAnimator& owner, int i) const {
    const Vector3d a = owner.toWorldSpace(mesh->getMeshCoordOf(i, 0));
    const Vector3d b = owner.toWorldSpace(mesh->getMeshCoordOf(i, 1));
    const Vector3d d = b - a;
    const double l = d.length();
    // A blade of zero length has no direction to normalise, so the X axis stands in to keep the
    // rotation defined.
    const Vector4 direction = l > 0.0 ? Vector4(d * (1.0 / l)) : Vector4(1.0f, 0.0f, 0.0f, 0.0f);
    return Pose{(a + b) * 0.5, Quaternion(Vector4(0.0f, 1.0f, 0.0f, 0.0f), direction)};
}

Animator::ExecuteResult SwordTrajectoryAnimator::execute(const Event& event) {
    switch (event.type) {
        case Event::ENTER:
            // The trail starts at the owner's current time, or at zero if the owner is gone.
            mesh->setTime(currentItem().time);
            Attacker::execute(event);
            // The launcher adds this same node again on later swings, so the tested samples start
            // over here.
            testedIndex = 0;
            return CONTINUE;
        case Event::UPDATE:
            return update();
        case Event::RENDER:
            // The trail is drawn on every render while the node runs, tests or not.
            mesh::show(mesh);
            return CONTINUE;
        default:
            return IGNORED;
    }
}

Animator::ExecuteResult SwordTrajectoryAnimator::update() {
    // Held for the whole update: a hit may take the owner out of its tree.
    const std::shared_ptr<NodeAnimator> owner = meshOwner.lock();
    // Holding the lock also keeps the owner alive through the hit callbacks below.
    if (!owner || !owner->parent) return DONE;
    const Timer::Item now = owner->getTimer().current;
    // The animation index is fixed when the node is made; if the owner plays another animation
    // later, the node ends on its first update.
    if (now.index != animation) return DONE;

    mesh->setTime(now.time);
    const Range<int> visible = mesh->getIndex();
    // The trail has run out once its first visible sample is the last vertex or beyond; with 8
    // vertices, begin 7 ends the node.
    if (visible.begin + 1 >= mesh->countVertices()) return DONE;
    // Example: begin 2 and length 4 make last 5.
    const int last = visible.begin + visible.length - 1;
    // Below two visible samples, or with no parent to take the attack group from, nothing is
    // tested and testedIndex stays where it was.
    if (visible.length <= 1 || !parent) return CONTINUE;

    const uint16_t group = attackGroupOf(*parent);
    const uint16_t mask = attackMaskOf(*parent);
    const VxSharedDynamicsWorld world = root().getWorld();
    if (testInterval <= 0) {
        // Example: testedIndex 3 and last 6 test samples 6, 5 and 4, newest first; sample 3 was
        // tested before.
        for (int i = last; i > testedIndex; --i) {
            const Pose p = poseOf(*owner, i);
            clsobj.setPosition(p.position);
            clsobj.setRotation(p.rotation);
            commands::onAttackCollisions(this, world->contactTest(clsobj.ptr(), group, mask));
        }
    } else {
        Pose newer = poseOf(*owner, last);
        // Example: last 9, testInterval 3, testedIndex 2 sweeps from 6 to 9, then from 3 to 6, and
        // stops at i = 0.
        for (int i = last - testInterval; i >= testedIndex; i -= testInterval) {
            const Pose p = poseOf(*owner, i);
            commands::onAttackCollisions(this, world->sweepTest(shape->convex_ptr(), p.position, p.rotation,
                                                                newer.position, newer.rotation, group, mask));
            newer = p;
        }
    }
    // The next update tests only samples newer than this one.
    testedIndex = last;
    return CONTINUE;
}

// ---- SwordTrajectoryLauncher ----------------------------------------------

SwordTrajectoryLauncher::Factory::~Factory() = default;

std::shared_ptr<SwordTrajectoryAnimator> SwordTrajectoryLauncher::Factory::operator()(
    const SwordSource& source) const {
    // The virtual call lets a caller of launch pass a factory that makes a derived node.
    return std::make_shared<SwordTrajectoryAnimator>(source);
}

SwordTrajectoryLauncher::~SwordTrajectoryLauncher() = default;

Animator::ExecuteResult SwordTrajectoryLauncher::executeCommand(NodeAnimator& node, const Event& event) {
    // One shared factory for every launcher; it holds no state.
    static const Factory plain;
    if (event.type == Event::ENTER) launch(node, event, plain);
    return CONTINUE;
}

void SwordTrajectoryLauncher::launch(NodeAnimator& node, const Event& event, const Factory& factory) {
    const double td = event.update.td;
    if (!trajectory) {
        // The swing of the animation playing now, from where it stood when
        // the launch was asked for.
        const Timer::Item& now = node.getTimer().current;
        source.mesh.period.animation = now.index;
        // Example: now.time 0.5 and td 0.1 give begin 0.4; a td larger than now.time clamps begin
        // to 0.
        source.mesh.period.time.begin = std::fmax(now.time - td, 0.0);
        source.mesh.transform = node.getTransform();
        source.mesh.location.armature = node.getArmature();
        std::shared_ptr<SwordTrajectoryAnimator> made = factory(source);
        // A weak pointer, so the trajectory does not own the node that launched it.
        made->meshOwner = node.getSharedPtr();
        trajectory = std::move(made);
    }
    // While the previous swing still has a parent, an ENTER adds nothing.
    if (trajectory->parent) return;
    NodeAnimator* target = isBrother ? node.parent : &node;
    // With isBrother set and no parent on the node, nothing is added.
    if (target) target->addChild(trajectory, td);
}

// ---- Lua readers ----------------------------------------------------------

SwordSource launchArguments(lua_State* L, int first) {
    // Checked before anything else is read from the arguments.
    const int blend = int(rangedInteger(L, first + 1, VxMaterial::COPY, VxMaterial::SCREEN, "blend mode outside 0..3"));
    const SwordTrajectoryMesh::Location& location = *Lua(L).getShared<SwordTrajectoryMesh::Location>(first + 2);
    const SwordTrajectoryMesh::Period period = Lua(L).getValue<SwordTrajectoryMesh::Period>(first + 3);
    const SwordCollision collision = Lua(L).getValue<::SwordTrajectoryAnimator::Collision>(first + 4);
    SwordSource s;
    s.mesh.location.edge0 = location.edge0;
    s.mesh.location.edge1 = location.edge1;
    s.mesh.location.indexOfBone = location.indexOfBone;
    s.mesh.period = period;
    // White unless a colour number below replaces it; a texture is tinted by this colour.
    s.mesh.color = VxColor(255, 255, 255, 255);
    s.collision = collision;
    s.attack = attackResultArg(L, first + 5);

    size_t length = 0;
    // Only a string of positive length loads a texture; a number sets the colour, and any other
    // value keeps white with no texture.
    const char* path = lua_type(L, first) == LUA_TSTRING ? lua_tolstring(L, first, &length) : nullptr;
    if (path && length > 0) {
        s.mesh.material.texture = VxTextureInstance::load(path, 0);
        s.mesh.material.attribute = VxMaterial::USE_TEXTURE | VxMaterial::USE_COLOR;
    } else {
        s.mesh.material.attribute = VxMaterial::USE_COLOR;
        if (lua_type(L, first) == LUA_TNUMBER) s.mesh.color = double2Color(lua_tonumber(L, first));
    }
    s.mesh.material.blendMode = VxMaterial::BlendMode(blend);
    return s;
}

const SwordSource& swordSourceArg(lua_State* L, int i) { return *Lua(L).getShared<::SwordTrajectoryAnimator::Source>(i); }

namespace {

// ---- Lua functions --------------------------------------------------------

int createSwordTrajectoryLocation(lua_State* L) {
    auto location = std::make_shared<SwordTrajectoryMesh::Location>();
    location->indexOfBone = integer(L, 1);
    location->edge0 = vector(L, 2);
    location->edge1 = vector(L, 3);
    Lua(L).push(location);
    return 1;
}

int createSwordTrajectoryPeriod(lua_State* L) {
    SwordTrajectoryMesh::Period period{};
    // Rejects samplings below 2 or above MAX_SAMPLING with a message that names the allowed range.
    period.sampling = int32_t(rangedInteger(L, 1, 2, SwordTrajectoryMesh::MAX_SAMPLING,
                                            ("sampling outside 2.." + std::to_string(SwordTrajectoryMesh::MAX_SAMPLING)).c_str()));
    // Animation and start time are placeholders that launch overwrites from the launching node;
    // only the end time comes from the script.
    period.animation = 0;
    period.time = Range<double>{0.0, finiteNumber(L, 2)};
    Lua(L).pushValue(period);
    return 1;
}

int createSwordTrajectoryCollision(lua_State* L) {
    ::SwordTrajectoryAnimator::Collision collision;
    collision.width = finiteNumber(L, 1);
    // Any integer is taken; zero or below selects a contact test at every sample, above zero a
    // sweep every testInterval samples.
    collision.testInterval = integer(L, 2);
    Lua(L).pushValue(collision);
    return 1;
}

int createSwordTrajectorySource(lua_State* L) {
    Lua(L).push(std::make_shared<::SwordTrajectoryAnimator::Source>(launchArguments(L, 1)));
    return 1;
}

int createSwordTrajectory(lua_State* L) { return newCommand(L, new SwordTrajectoryLauncher(launchArguments(L, 1))); }

int toChildSwordTrajectory(lua_State* L) {
    // Later launches add the trajectory to the node's parent instead of to the node.
    commandAs<SwordTrajectoryLauncher>(L, 1, "sword trajectory launcher").isBrother = true;
    return 0;
}

}  // namespace

// The entry of null pointers ends the table for the Lua registration functions.
extern const luaL_Reg sword[] = {
    ZARV_LUA_FUNCTION(createSwordTrajectoryLocation),
    ZARV_LUA_FUNCTION(createSwordTrajectoryPeriod),
    ZARV_LUA_FUNCTION(createSwordTrajectoryCollision),
    ZARV_LUA_FUNCTION(createSwordTrajectory),
    ZARV_LUA_FUNCTION(toChildSwordTrajectory),
    ZARV_LUA_FUNCTION(createSwordTrajectorySource),
    {nullptr, nullptr},
};

}  // namespace libcommands
