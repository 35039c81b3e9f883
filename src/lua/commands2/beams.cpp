// Beams: the renderer of a beam along a capsule attack, and the rotation
// that turns a beam-shaped mesh towards the parent's aim point at a limited
// speed while keeping its flat side towards the camera.
#include "lua/commands2/beams.hpp"

#include <cmath>

#include "lua/commands/commands.hpp"
#include "lua/commands/meshes.hpp"
#include "lua/commands2/rotation.hpp"
#include "vx/system/camera.hpp"
#include "vx/model/displaylist.hpp"
#include "vx/video/texture.hpp"
#include "zarv/input.hpp"
#include "zarv/lua_args.hpp"
#include "zarv/particle.hpp"

namespace libcommands2 {

namespace {

// The end cap: a disc of the radius in the local XY plane, one fan of 18
// vertices showing the texture's centre line from v 0.5 (centre) to 1.0.
VxDisplayList createBeamEdge(double radius, const VxMaterial& material) {
    VxTexturedVertex v[18];
    v[0].mesh = Vector3(0.0f, 0.0f, 0.0f);
    v[0].texture = Vector2(0.5f, 0.5f);
    for (int k = 0; k < 16; ++k) {
        const double a = k * vx_math::PI / 8;
        v[k + 1].mesh = Vector3(float(radius * std::cos(a)), float(radius * std::sin(a)), 0.0f);
        v[k + 1].texture = Vector2(0.5f, 1.0f);
    }
    v[17] = v[1];
    return std::make_shared<VxDisplayListInstance>(material, VxPrimitive(v, 18), true);
}

}  // namespace

// ---- BeamRenderer -----------------------------------------------------------

BeamRenderer::BeamRenderer(const VxMaterial& m, double life, double interval, std::shared_ptr<CapsuleAttack> a,
                           bool h)
    : SimpleLifeMultiAttack(life, interval), material(m), attack(std::move(a)), hideEdge(h) {}

Animator::ExecuteResult BeamRenderer::executeCommand(NodeAnimator& node, const Event& event) {
    ExecuteResult result = CONTINUE;
    switch (event.type) {
        case Event::ENTER:
            restart();
            radius = 0.5 * node.getWidth();
            // The cap keeps the size of the first ENTER.
            if (!edge && !hideEdge) {
                edge = std::make_shared<DLMesh>(createBeamEdge(radius, material));
                cap = std::make_shared<BillboardTransform>(edge);
            }
            break;
        case Event::UPDATE:
            // The life follows the node's animation clock.
            time = node.getTimer().current.time;
            result = step(node);
            break;
        case Event::RENDER:
            time = node.getTimer().current.time - event.update.td;
            mesh::show(shared_from_this());
            return CONTINUE;
        default:
            return CONTINUE;
    }
    points[0] = node.getPosition();
    points[1] = attack->getTail();
    return result;
}

double BeamRenderer::scale() const {
    const double rest = life - time;
    if (rest <= 8.0) return rest * 0.1875;
    return 1.5 + 0.25 * std::cos(rest * (vx_math::PI / 2));
}

void BeamRenderer::draw() const {
    const double s = scale();
    VxColor(255, 255, 255, 255).apply();
    drawTexturedPolyline(points, 2, s * radius, material, 0);
    if (!edge) return;
    cap->scale = Vector3d(s, s, s);
    for (const Vector3d& p : points) {
        cap->location = p;
        cap->draw();
    }
}

namespace {

// ---- BeamRotationCommand ----------------------------------------------------

// q turned about its own local Y axis (the beam's axis) so that its local X
// axis moves towards b x view (or its opposite): applied on every update it
// keeps the beam's flat side towards the camera.
Quaternion toBeamQuaternion(const Quaternion& q, const Vector3d& view) {
    const float x = q.x, y = q.y, z = q.z, w = q.w;
    const Vector4 a(w * w + x * x - y * y - z * z, 2 * (x * y + w * z), 2 * (x * z - w * y));
    const Vector4 b(2 * (x * y - w * z), w * w - x * x + y * y - z * z, 2 * (y * z + w * x));
    const Vector4 c0 = b.cross(Vector4(view));
    // (1, 0, 0) when b x view vanishes.
    const Vector4 c(Vector3d(c0.x, c0.y, c0.z).safeNormalized());
    const Vector4 e = c.cross(a);
    const double m = std::sqrt(double(e.x) * e.x + double(e.y) * e.y + double(e.z) * e.z);
    double h = m < 1.0 ? std::asin(m) / 2 : vx_math::PI / 4;
    if (e.dot(b) < 0.0) h = -h;
    return normalizedQuaternionOf(q * Quaternion(0.0f, float(std::sin(h)), 0.0f, float(std::cos(h))));
}

// Turns its mesh towards the aim point of the parent's input, in the ground
// plane, by at most 2 x velocityOfAngle radians per frame; an aim point
// that is not in front of the node turns nothing.
class BeamRotationCommand : public QuaternionRotationCommand {
public:
    BeamRotationCommand(std::shared_ptr<BasicMeshRenderer> mesh, double v)
        : QuaternionRotationCommand(std::move(mesh)), velocityOfAngle(v) {}

    ExecuteResult executeCommand(NodeAnimator& node, const Event& event) override {
        if (event.type == Event::ENTER)
            rotation() = toBeamQuaternion(rotation(), VxCamera().getForward());
        else if (event.type == Event::UPDATE)
            turn(node, event.update.td);
        else if (event.type == Event::RENDER)
            return QuaternionRotationCommand::executeCommand(node, event);
        return CONTINUE;
    }

private:
    void turn(NodeAnimator& node, double td) {
        if (!node.parent) return;
        const Vector3d p = node.getPosition();
        const Vector3d aim = node.parent->getInput().getAxis(Input::AXES_ACTION);
        const Vector3d d(aim.x - p.x, aim.y - p.y, 0.0);
        const Vector3d f = node.toWorldDirection(Vector3d(0.0, 1.0, 0.0));
        if (!(f.x * d.x + f.y * d.y > 0.0)) return;

        Quaternion& q = rotation();
        const Vector4 t(d.safeNormalized());
        const Vector4 b = q * Vector4(0.0f, 1.0f, 0.0f);
        const float dot = t.x * b.x + t.y * b.y;
        Quaternion r;
        if (dot >= -0.99609375f) {
            r.set(b, t, dot);
        } else {
            // Nearly opposite: a half turn about the beam's face normal
            // first, then the short way from -b.
            const Vector4 n = q * Vector4(0.0f, 0.0f, 1.0f);
            r = normalizedQuaternionOf(Quaternion().set(b * -1.0f, t, -dot) * Quaternion(n.x, n.y, n.z, 0.0f));
        }
        // The limit is on the half-angle.
        r = r.slerp(td * velocityOfAngle);
        q = normalizedQuaternionOf(r * q);
        q = toBeamQuaternion(q, VxCamera().getForward());
    }

    double velocityOfAngle;
};

// ---- Lua functions ----------------------------------------------------------

// Arguments: texture, blend, life, interval, attack, hideEdge (read in the
// order interval, life, texture, attack, hideEdge, blend).
int drawBeam(lua_State* L) {
    const double interval = luaargs::finiteNumber(L, 4);
    const double life = luaargs::finiteNumber(L, 3);
    const char* texture = luaargs::string(L, 1);
    std::shared_ptr<CapsuleAttack> attack = capsuleArg(L, 5);
    luaargs::checkType(L, 6, LUA_TBOOLEAN);
    const bool hideEdge = lua_toboolean(L, 6) != 0;
    const auto blend = VxMaterial::BlendMode(
        luaargs::rangedInteger(L, 2, VxMaterial::COPY, VxMaterial::SCREEN, "blend mode from 0 to 3 expected"));
    VxMaterial material(VxTextureInstance::load(texture, 0));
    material.blendMode = blend;
    // Made shared at once: the beam queues itself through its weak self.
    const auto beam = std::make_shared<BeamRenderer>(material, life, interval, std::move(attack), hideEdge);
    Lua(L).push(std::shared_ptr<Command>(beam));
    return 1;
}

int addBeamRotation(lua_State* L) {
    std::shared_ptr<BasicMeshRenderer> mesh = libcommands::commandMesh(L, 1);
    // A negative speed would turn away and divide by sin 0 at alignment.
    const double velocity = luaargs::nonNegativeNumber(L, 2);
    return libcommands::newCommand(L, new BeamRotationCommand(std::move(mesh), velocity));
}

}  // namespace

extern const luaL_Reg beams[] = {
    ZARV_LUA_FUNCTION(drawBeam),
    ZARV_LUA_FUNCTION(addBeamRotation),
    {nullptr, nullptr},
};

}  // namespace libcommands2
