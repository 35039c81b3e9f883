// What the curve topic files of "libparticle" share: constants, argument
// readers and the push of a new curve.
#pragma once

#include <cmath>
#include <memory>
#include <utility>

#include "vx/math/vector.hpp"
#include "zarv/lua.hpp"
#include "zarv/lua_args.hpp"
#include "zarv/particle.hpp"

namespace libparticle {

// The golden angle pi (3 - sqrt 5) and its quarter.
constexpr double G = 2.399963229728653;
constexpr double G4 = 0.5999908074321633;
constexpr double PI = 3.141592653589793;

inline double lerp(double x, double y, double t) { return x * (1.0 - t) + y * t; }

// A polar point (r cos theta, r sin theta, 0).
inline Vector3d polar(double r, double theta) { return Vector3d(r * std::cos(theta), r * std::sin(theta), 0.0); }

// Curve parameters are taken as given: numbers are not checked beyond
// being numbers.
inline double number(lua_State* L, int i) { return luaargs::number(L, i); }
using luaargs::integer;
using luaargs::vector;
inline std::shared_ptr<ParticleVector3d> vectorCurve(lua_State* L, int i) {
    return Lua(L).getShared<ParticleVector3d>(i);
}
inline std::shared_ptr<ParticleAngle> scalarCurve(lua_State* L, int i) { return Lua(L).getShared<ParticleAngle>(i); }

// Pushes a new curve C made from args as its kind (Base); returns 1.
template <class Base, class C, class... Args>
int pushCurve(lua_State* L, Args&&... args) {
    std::shared_ptr<Base> curve = std::make_shared<C>(std::forward<Args>(args)...);
    Lua(L).push(curve);
    return 1;
}

}  // namespace libparticle
