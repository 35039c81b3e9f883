// The upright rotation command and the two enemy icons (the marker in
// view, the arrow at the screen's edge).
#include "lua/commands/zrotation.hpp"

#include <GL/gl.h>

#include <cmath>
#include <cstdint>

#include "lua/commands/commands.hpp"
#include "lua/commands/lifebar.hpp"
#include "lua/commands/meshes.hpp"
#include "vx/system/camera.hpp"
#include "vx/system/gameloop.hpp"
#include "vx/model/displaylist.hpp"

namespace libcommands {

namespace {

constexpr double PI = 3.141592653589793;
constexpr double HALF_PI = 1.5707963267948966;
constexpr double GOLDEN_ANGLE = 2.399963229728653;
constexpr const char* ARROW_MODEL = "$LIB/action/icon/enemy.qdm";

// The marker's two triangles, tips at x = -0.6 and 0.6 pointing inwards.
VxDisplayList createInFrameIconDL() {
    Vector3 v[6];
    createTriangle(-0.8, 0.0, v);
    createTriangle(0.8, PI, v + 3);
    static const uint16_t faces[6] = {0, 1, 2, 3, 4, 5};
    VxPrimitive triangles(v, 6);
    triangles.faces = faces;
    // This counts triangles, not indices: the six indices make two faces.
    triangles.numFaces = 2;
    triangles.type = VxPrimitive::TRIANGLES;
    return std::make_shared<VxDisplayListInstance>(VxMaterial(), triangles);
}

}  // namespace

Vector3d shakeOffset(double pause) {
    // A pause of zero or less, or one that is NaN or infinite, gives no shake at all.
    if (!(pause > 0.0) || !std::isfinite(pause)) return Vector3d(0.0, 0.0, 0.0);
    // Whole frames of pause pick the direction, so the offset holds still within a frame and jumps
    // by the golden angle at each new one. For example, pause 2.7 gives an angle of 4.80 and an
    // offset of about (0.022, -0.249).
    const double angle = std::trunc(pause) * GOLDEN_ANGLE;
    return Vector3d(0.25 * std::cos(angle), 0.25 * std::sin(angle), 0.0);
}

void createTriangle(double x, double angle, Vector3* v) {
    const double r = 0.2;
    for (int i = 0; i < 3; ++i) {
        // The vertices lie a third of a turn apart on a circle of radius 0.2 around (x, 0), so the
        // vertex at `angle` is the tip.
        const double a = angle + i * 2.0943951023931953;
        v[i] = Vector3(float(x + r * std::cos(a)), float(r * std::sin(a)), 0.0f);
    }
}

// ---- OutOfFrameIcon -----------------------------------------------------------

OutOfFrameIcon::OutOfFrameIcon(const char* modelPath)
    : NoRotationTransform(std::make_shared<DLMesh>(VxDisplayList_load(modelPath))) {}

void OutOfFrameIcon::draw() const {
    glPushMatrix();
    glTranslated(location.x, location.y, 0.0);
    // glRotated takes degrees; this turns the icon's x axis to point outward along the ray from
    // the screen centre, so the negative offset then pulls it back towards the centre.
    glRotated(std::atan2(location.y, location.x) * (180.0 / PI), 0.0, 0.0, 1.0);
    glTranslated(offset, 0.0, 0.0);
    child->draw();
    glPopMatrix();
}

void OutOfFrameIcon::setTime(double t, bool blue) {
    // This is the fraction through a 15-frame cycle, and fabs keeps it at 0 or above for negative
    // t. For example, t = 22.5 gives a = 0.5, so green is 127 and the offset is -0.05. A NaN or
    // infinite t falls back to 0.
    double a = std::fabs(std::fmod(t, 15.0)) / 15.0;
    if (!std::isfinite(a)) a = 0.0;
    const auto g = uint8_t(255.0 * a);
    mesh().color = blue ? VxColor(0, g, 255, 255) : VxColor(255, g, 0, 255);
    offset = -0.1 * a;
}

// The screen layers span [-aspect, aspect] x [-1, 1]; the arrow sits where
// the ray from the centre towards the point leaves that rectangle.
bool OutOfFrameIcon::setPosition(const Vector3d& p) {
    const VxCamera camera;
    const Vector3d ps = camera.toViewPosition(p);
    const double aspect = camera.getAspect();
    const double xa = std::fabs(ps.x), ya = std::fabs(ps.y);
    // A point at the exact view centre has no direction to point along, so it returns false and
    // the caller then shows no arrow.
    if (!(xa > 0.0 || ya > 0.0) || !std::isfinite(xa) || !std::isfinite(ya)) return false;
    // The scale comes from whichever edge the ray reaches first. For example, with aspect 1.5 and
    // ps = (3, 1), 1.5 < 3 selects aspect / xa = 0.5, which places the arrow at (1.5, 0.5) on the
    // right edge.
    const double scale = ya * aspect > xa ? 1.0 / ya : aspect / xa;
    location = Vector3d(ps.x * scale, ps.y * scale, 1.0);
    return true;
}

// ---- InFrameIcon --------------------------------------------------------------

InFrameIcon::InFrameIcon() : BillboardTransform(std::make_shared<DLMesh>(createInFrameIconDL())) {}

// ---- ZRotationCommand ---------------------------------------------------------

ZRotationCommand::ZRotationCommand(std::shared_ptr<BasicMeshRenderer> mesh)
    : transform(std::make_shared<ZRotationTransform>(std::move(mesh))) {}

ZRotationCommand::~ZRotationCommand() = default;

Animator& ZRotationCommand::setAngle(const Angle& a) {
    // The transform keeps the node's angle less a quarter turn, and getAngle adds the quarter turn
    // back, so the two calls round-trip.
    transform->rotation->setAngle(a() - HALF_PI);
    return *this;
}

Angle ZRotationCommand::getAngle() const { return Angle(transform->getAngle()() + HALF_PI); }

Vector3d ZRotationCommand::toWorldDirection(const Vector3d& v) const {
    const double m = transform->getAngle()();
    const double c = std::cos(m), s = std::sin(m);
    return Vector3d(v.x * c - v.y * s, v.x * s + v.y * c, v.z);
}

Animator::ExecuteResult ZRotationCommand::executeCommand(NodeAnimator& node, const Event& event) {
    switch (event.type) {
    case Event::ENTER:
        // Half the height serves as the radius of the sphere tested against the frame when
        // rendering.
        radius = node.getHeight() * 0.5;
        // Only enemies get icons; for other nodes both stay null, so UPDATE and RENDER skip them.
        if (node.getGroup() == GROUP_ENEMY) {
            icon = std::make_shared<OutOfFrameIcon>(ARROW_MODEL);
            iconIn = std::make_shared<InFrameIcon>();
        }
        break;
    case Event::UPDATE:
        if (icon) icon->setTime(node.getTimer().current.time, false);
        // One turn every 2048 ms of the engine's clock.
        if (iconIn) iconIn->rotation->setAngle(double(VxGameLoop().getTicks()) * (PI / 1024.0));
        break;
    case Event::RENDER: {
        transform->location = node.getPosition();
        // Off screen, only the edge arrow is drawn; the break skips the model, the shake and the
        // marker.
        if (!VxCamera().isInFrame(transform->location, radius)) {
            if (icon && icon->setPosition(transform->location)) mesh::show(icon);
            break;
        }
        // The location is reset from the node at each RENDER, so shake offsets never accumulate,
        // and the frame test above uses the unshaken position.
        transform->location += shakeOffset(node.getPause());
        mesh::show(transform);
        // A marker shows the life: an enemy without a status has none.
        if (iconIn && node.getCharacterStatus()) {
            const uint32_t ticks = VxGameLoop().getTicks();
            VxColor color = getLifeColor(node.getLife());
            // Bit 9 of the tick count flips every 512 ticks, halving red and green in alternate
            // spans so the marker blinks.
            if (ticks & 512) {
                color.r >>= 1;
                color.g >>= 1;
            }
            iconIn->location = transform->location;
            iconIn->mesh().color = color;
            mesh::show(iconIn);
        }
        break;
    }
    default:
        break;
    }
    return CONTINUE;
}

namespace {

// ---- Lua functions --------------------------------------------------------

int addZRotation(lua_State* L) {
    return newCommand(L, new ZRotationCommand(commandMesh(L, 1)));
}

int addZRotationToMesh(lua_State* L) {
    return newCommand(L, new ZRotationMeshCommand(Lua(L).getShared<BasicMeshRenderer>(1)));
}

}  // namespace

// The null pair ends the table, as Lua's registration functions expect.
extern const luaL_Reg zrotation[] = {
    ZARV_LUA_FUNCTION(addZRotation),
    ZARV_LUA_FUNCTION(addZRotationToMesh),
    {nullptr, nullptr},
};

}  // namespace libcommands
