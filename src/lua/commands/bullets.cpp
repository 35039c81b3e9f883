// Bullets: the terrain-limited goal of a shot, and the bullet trail.
#include "lua/commands/bullets.hpp"

#include <cmath>

#include "lua/commands/commands.hpp"
#include "vx/video/texture.hpp"
#include "zarv/attack.hpp"
#include "zarv/particle.hpp"

namespace libcommands {

Vector3d goalOfBullet(const VxSharedDynamicsWorld& world, const Vector3d& start, const Vector3d& goal) {
    return commands::getGoalByRayTest(start, goal, 0.1, world);
}

// ---- BulletTrajectory -----------------------------------------------------

BulletTrajectory::BulletTrajectory(size_t d, double width, const VxMaterial& m, bool dynamic)
    : division(d), radius(width), radiusOriginal(width), material(m), dynamicWidth(dynamic) {
    // Reserving `division` entries means filling the ring never reallocates, since `points` never
    // grows beyond `division`.
    points.reserve(division);
}

BulletTrajectory::~BulletTrajectory() = default;

Animator::ExecuteResult BulletTrajectory::executeCommand(NodeAnimator& node, const Event& event) {
    switch (event.type) {
        case Event::ENTER:
            // Restarting on ENTER keeps a re-entered trail from joining the positions recorded
            // before.
            wp = 0;
            points.clear();
            break;
        case Event::UPDATE:
            if (points.size() < division) {
                points.push_back(node.getPosition());
            } else {
                // Until the ring is full, `wp` stays 0, so index 0 is the oldest. After that, `wp`
                // marks the oldest entry, which is overwritten here.
                points[wp] = node.getPosition();
                // The mask wraps because `division` is a power of two: with 8, `wp` 7 becomes (7 +
                // 1) & 7 = 0.
                wp = (wp + 1) & (division - 1);
            }
            if (dynamicWidth) {
                const double c = node.getTimer().current.time;
                // The factor cos(c·π/2)·0.5 + 1 repeats every 4 time units: c = 0 gives 1.5 times
                // the width, c = 2 gives 0.5 times.
                radius = (std::cos(c * 1.5707963267948966) * 0.5 + 1.0) * radiusOriginal;
            }
            break;
        case Event::RENDER:
            // A strip needs two points. shared_from_this requires this object to be owned by a
            // shared_ptr, which the make_shared below provides.
            if (points.size() >= 2) VxGameLoop().push(node.getPosition(), VxGLL_ALPHA, shared_from_this());
            break;
        default:
            break;
    }
    return CONTINUE;
}

void BulletTrajectory::draw() const {
    VxColor(255, 255, 255, 255).apply();
    // Passing `wp` as the start makes the strip begin at the oldest stored point.
    drawTexturedPolyline(points.data(), points.size(), radius, material, wp);
}

namespace {

// ---- Lua functions --------------------------------------------------------

int drawBulletTrajectory(lua_State* L) {
    const lua_Integer division = rangedInteger(L, 1, 2, BulletTrajectory::MAX_DIVISION, "division outside 2..32");
    // Only powers of two pass: 16 & 15 = 0 is accepted, 12 & 11 = 8 is rejected. The ring mask in
    // executeCommand depends on this.
    if (division & (division - 1)) luaL_argerror(L, 1, "division must be a power of two");
    const double width = finiteNumber(L, 2);
    const char* path = luaargs::string(L, 3);
    const int blend = int(rangedInteger(L, 4, VxMaterial::COPY, VxMaterial::SCREEN, "blend mode outside 0..3"));
    const bool dynamicWidth = lua_toboolean(L, 5) != 0;
    VxMaterial material(VxTextureInstance::load(path, 0));
    material.blendMode = VxMaterial::BlendMode(blend);
    Lua(L).push(std::shared_ptr<Command>(std::make_shared<BulletTrajectory>(size_t(division), width, material, dynamicWidth)));
    return 1;
}

}  // namespace

extern const luaL_Reg bullets[] = {
    ZARV_LUA_FUNCTION(drawBulletTrajectory),
    {nullptr, nullptr},
};

}  // namespace libcommands
