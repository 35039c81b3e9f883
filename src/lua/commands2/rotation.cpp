// Quaternion rotation: a mesh turned freely, not only about the vertical.
#include "lua/commands2/rotation.hpp"

#include <cmath>

#include "lua/commands/commands.hpp"

namespace libcommands2 {

namespace {
// setAngle subtracts this quarter turn so that local +Y, not the rotation's own zero direction,
// lands on the heading asked for.
constexpr double HALF_PI = 1.5707963267948966;
// Radians between the shake directions of two successive whole frames of pause, so neighbouring
// frames point far apart and directions rarely repeat.
constexpr double GOLDEN_ANGLE = 2.399963229728653;
constexpr double SHAKE = 0.25;  // how far a node in hit-stop is drawn off its place
}  // namespace

Quaternion normalizedQuaternionOf(const Quaternion& q) {
    const float sum = q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w;
    const double length = std::sqrt(double(sum));
    // A NaN length fails the first test and an overflowed sum fails the second, so both give the
    // identity. Example: (0,0,0,2) has sum 4 and length 2, and scales by 0.5 to (0,0,0,1).
    if (!(length > 0.0) || !std::isfinite(length)) return Quaternion();
    const double k = 1.0 / length;
    return Quaternion(float(q.x * k), float(q.y * k), float(q.z * k), float(q.w * k));
}

QuaternionRotationCommand::QuaternionRotationCommand(std::shared_ptr<BasicMeshRenderer> mesh)
    : transform(std::make_shared<QuaternionRotationTransform>(std::move(mesh))) {}

Animator& QuaternionRotationCommand::setAngle(const Angle& a) {
    transform->qr.setAngle(a() - HALF_PI);
    return *this;
}

Angle QuaternionRotationCommand::getAngle() const {
    const Quaternion& q = rotation();
    const float x = q.x, y = q.y, z = q.z, w = q.w;
    // These are the world Y and X components of local +Y turned by q, so atan2 gives its heading
    // from world X and ignores any tilt. The identity gives sine 1 and cosine 0, so the heading is
    // pi/2.
    const float sine = w * w - x * x + y * y - z * z, cosine = 2 * (x * y - z * w);
    return Angle(std::atan2(double(sine), double(cosine)));
}

void QuaternionRotationCommand::setDirection(const Vector3d& d) {
    // The zero check runs before safeNormalized, so a zero direction never reaches lookat.
    if (!d.isFinite() || (d.x == 0.0 && d.y == 0.0 && d.z == 0.0)) return;
    transform->qr.lookat(d.safeNormalized());
}

Vector3d QuaternionRotationCommand::toWorldDirection(const Vector3d& v) const {
    const Vector4 r = rotation() * Vector4(v);
    return Vector3d(r.x, r.y, r.z);
}

Animator::ExecuteResult QuaternionRotationCommand::executeCommand(NodeAnimator& node, const Event& event) {
    if (event.type != Event::RENDER) return CONTINUE;
    const double pause = node.getPause();
    Vector3d p = node.getPosition();
    if (pause > 0.0) {
        // Whole frames of pause pick the direction, so the shake jumps.
        const double a = GOLDEN_ANGLE * std::floor(pause);
        // A pause so large that the product overflows draws the mesh unshaken.
        if (std::isfinite(a)) p += Vector3d(std::cos(a), std::sin(a), 0.0) * SHAKE;
    }
    // Only the drawn location moves, never the node's position, so the shake does not build up
    // from one frame to the next.
    transform->location = p;
    mesh::show(transform);
    return CONTINUE;
}

namespace {

int addQuaternionRotation(lua_State* L) {
    const std::shared_ptr<BasicMeshRenderer>& mesh = Lua(L).getShared<BasicMeshRenderer>(1);
    return libcommands::newCommand(L, new QuaternionRotationCommand(mesh));
}

}  // namespace

extern const luaL_Reg rotation[] = {
    ZARV_LUA_FUNCTION(addQuaternionRotation),
    {nullptr, nullptr},
};

}  // namespace libcommands2
