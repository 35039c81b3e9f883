#pragma once

#include <lua.hpp>

#include <vector>

#include "vx/math/vector.hpp"

class VxMeshInstance;
class VxPrimitive;

// Opens the Lua module "libterrain": leaves its table on the stack, returns 1.
int luaopen_libterrain(lua_State* L);

namespace libterrain {

// The collision triangles of a loaded model, three corners each, in
// sub-mesh and face order: every corner's z folded to |z|, and only the
// triangles with a corner at least 0.1 from the plane z = 0. A face index
// beyond its sub-mesh's vertices is a std::runtime_error naming the model.
std::vector<Vector3> terrainCorners(const VxMeshInstance& model);

// The same for one primitive, appended to corners; a face index beyond
// the vertices is a std::out_of_range (nothing appended for that face).
void appendTerrainCorners(const VxPrimitive& primitive, std::vector<Vector3>& corners);

}  // namespace libterrain
