// Terrain sources (a level model's display list and collision corners),
// their renderer and the triangle body made from them.
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "lua/terrain/libterrain.hpp"
#include "vx/core/resource.hpp"
#include "vx/physics/trianglesbody.hpp"
#include "vx/model/displaylist.hpp"
#include "vx/model/model.hpp"
#include "zarv/animator.hpp"
#include "zarv/dlmesh.hpp"
#include "zarv/lua.hpp"

namespace {

// A level model compiled for drawing, with the triangles that collide.
class TerrainSourceInstance : public VxResource {
public:
    explicit TerrainSourceInstance(const VxMesh& model)
        : faces(libterrain::terrainCorners(*model)), dl(std::make_shared<VxDisplayListInstance>(model)) {}

    std::vector<Vector3> faces;
    VxDisplayList dl;
};

using TerrainSource = std::shared_ptr<TerrainSourceInstance>;

// Draws the level in the middle layer at the origin.
class TerrainRenderer : public Command {
public:
    explicit TerrainRenderer(const VxDisplayList& dl) : dl(std::make_shared<DLMesh>(dl)) {}
    ExecuteResult executeCommand(NodeAnimator&, const Event& event) override {
        if (event.type == Event::RENDER) mesh::show(dl);
        return CONTINUE;
    }

    std::shared_ptr<DLMesh> dl;
};

int renderTerrain(lua_State* L) {
    Lua lua(L);
    const TerrainSource& source = lua.getShared<TerrainSourceInstance>(1);
    push(lua, new TerrainRenderer(source->dl));
    return 1;
}

// The source cached under the path, else one built from the model file
// (read afresh, not through the model cache) and cached weakly.
int loadTerrainSource(lua_State* L) {
    Lua lua(L);
    const char* path = lua[1];
    lua.push(VxCache_load<TerrainSourceInstance>(path, [path] {
        return std::make_shared<TerrainSourceInstance>(std::make_shared<VxMeshInstance>(path));
    }));
    return 1;
}

int createTrianglesBody(lua_State* L) {
    Lua lua(L);
    const TerrainSource& source = lua.getShared<TerrainSourceInstance>(1);
    NodeAnimator* owner = lua.geta(2).get();
    if (source->faces.empty())
        throw std::out_of_range("createTrianglesBody: the terrain source has no triangles to collide with");
    lua.push(std::shared_ptr<VxRigidBody>(
        std::make_shared<VxTrianglesBody>(source->faces.data(), source->faces.size(), owner)));
    return 1;
}

}  // namespace

namespace libterrain {

extern const luaL_Reg sources[] = {
    ZARV_LUA_FUNCTION(renderTerrain),
    ZARV_LUA_FUNCTION(loadTerrainSource),
    ZARV_LUA_FUNCTION(createTrianglesBody),
    {nullptr, nullptr},
};

}  // namespace libterrain
