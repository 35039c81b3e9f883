// What the special moves, followers, launchers and scene hooks share: the
// parent a command reads and its clock, how far the node's animation has
// played, terrain on a segment, and reading the objects of a table argument.
#pragma once

#include <cmath>
#include <memory>
#include <stdexcept>
#include <string>

#include "vx/math/vector.hpp"
#include "zarv/animator.hpp"
#include "zarv/lua.hpp"

namespace libcommands {

// The node's parent; a node without one is a std::out_of_range naming
// `command` (the Lua function that made the command).
inline NodeAnimator& parentOf(NodeAnimator& node, const char* command) {
    if (!node.parent) throw std::out_of_range(std::string(command) + ": the node has no parent");
    return *node.parent;
}

// The time of the node's current animation over that animation's length:
// 0 at its start, 1 at its end; 1 for a length that is not above 0.
inline double animationProgress(const Animator& node) {
    const Timer::Item& c = node.getTimer().current;
    const double length = node.getAnimationTimeOf(c.index);
    return length > 0.0 ? c.time / length : 1.0;
}

// Brings the pending step of the node's clock to time t of its current
// animation (wrapped with LOOP at the animation's end), unless a change or a
// wrap is pending already.
inline void runClockTo(NodeAnimator& node, double t) {
    Timer& own = node.getMutableTimer();
    own.addTime(t - own.current.time, node.getAnimationTimeOf(own.current.index));
}

// The parent's clock as a node that entered below it sees it: the parent's
// animation at that ENTER, and the time the parent has spent in it since
// (the ENTER's time value counting as spent already).
class ParentClock {
public:
    void enter(const Animator& parent, double elapsed) {
        start = parent.getTimer().current;
        start.time -= elapsed;
    }
    // Whether the parent plays another animation now.
    bool changed(const Animator& parent) const { return parent.getTimer().current.index != start.index; }
    double elapsed(const Animator& parent) const { return parent.getTimer().current.time - start.time; }

private:
    Timer::Item start;
};

// Where `point` lies in the upright frame of `frame` (local +Y along its
// heading, +X to its right, Z up): the inverse of frame.toWorldSpace. A
// point straight above or below the frame's origin keeps only its height.
inline Vector3d offsetInFrame(const Animator& frame, const Vector3d& point) {
    const Vector3d d = point - frame.getPosition();
    const double l = std::sqrt(d.x * d.x + d.y * d.y);
    if (!(l > 0.0)) return Vector3d(0.0, 0.0, d.z);
    const double phi = std::atan2(d.y, d.x) - frame.getAngle()();
    return Vector3d(-l * std::sin(phi), l * std::cos(phi), d.z);
}

// The first terrain point on the segment from `from` to `to` (a ray of the
// player group against the terrain in the world of the node's tree), or
// `to` when the way is free. `hit` tells which.
Vector3d terrainOnSegment(NodeAnimator& node, const Vector3d& from, const Vector3d& to, bool& hit);
// Whether terrain lies on the segment.
bool terrainBetween(NodeAnimator& node, const Vector3d& from, const Vector3d& to);

// The value at stack index `index` as an object of kind T (a node, a
// factory); Lua's argument error for argument `arg` otherwise: `what`, then
// what the value is ("table values must be nodes, got number").
template <class T>
std::shared_ptr<T> sharedValueOf(lua_State* L, int index, int arg, const char* what) {
    index = lua_absindex(L, index);
    auto* p = static_cast<std::shared_ptr<T>*>(luaL_testudata(L, index, Lua::getMetaNameOf<std::shared_ptr<T>>()));
    if (!p || !*p) {
        const std::string got =
            p ? "a released " + std::string(Lua::wordOf<std::shared_ptr<T>>()) : Lua::kindOf(L, index);
        luaL_argerror(L, arg, lua_pushfstring(L, "%s, got %s", what, got.c_str()));
    }
    return *p;
}

}  // namespace libcommands
