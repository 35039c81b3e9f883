// Static collision bodies: from a terrain triangle file, the ground plane,
// and the command that puts a body in the scene's world.
//
// Terrain triangle file, little-endian: uint32 n (corners, three per
// triangle), then n corners of three float32 x, y, z; bytes after the
// corners are ignored.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "lua/terrain/libterrain.hpp"
#include "lua/terrain/triangle_file.hpp"
#include "vx/file/path.hpp"
#include "vx/physics/groundbody.hpp"
#include "vx/physics/trianglesbody.hpp"
#include "zarv/animator.hpp"
#include "zarv/lua.hpp"

namespace {

// Keeps a body in the world of its node's tree while the node is there;
// the node's position is the body's.
class TerrainBody : public Command {
public:
    explicit TerrainBody(std::shared_ptr<VxRigidBody> b) : body(std::move(b)) {}

    ExecuteResult executeCommand(NodeAnimator& node, const Event& event) override {
        if (event.type == Event::ENTER)
            body->enter(node.root().getWorld(), GROUP_TERRAIN, 0xFFFE);
        else if (event.type == Event::LEAVE)
            body->leave();
        return CONTINUE;
    }
    const Command* find(Type type) const override { return type == POSITION ? this : nullptr; }
    Vector3d getPosition() const override { return body->getPosition(); }
    void setPosition(const Vector3d& p) override { body->setPosition(p); }

    std::shared_ptr<VxRigidBody> body;
};

uint32_t little32(const unsigned char* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

float littleFloat(const unsigned char* p) {
    const uint32_t bits = little32(p);
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

}  // namespace

std::vector<Vector3> libterrain::readTriangleFile(const char* path) {
    const VxFileData file(path);
    auto fault = [path](const std::string& reason) {
        return std::runtime_error(std::string("createTrianglesBodyFromQDT: ") + path + ": " + reason);
    };
    const size_t size = file.length();
    if (size < 4) throw fault("shorter than its 4-byte corner count");
    const uint32_t n = little32(file.ptr());
    if (n == 0) throw fault("no corners");
    if (n % 3 != 0) throw fault(std::to_string(n) + " corners do not make whole triangles");
    const uint64_t needed = 4 + 12 * uint64_t(n);
    if (size < needed)
        throw fault(std::to_string(n) + " corners need " + std::to_string(needed) + " bytes, the file has " +
                    std::to_string(size));
    std::vector<Vector3> corners(n);
    for (uint32_t k = 0; k < n; ++k) {
        const unsigned char* p = file.ptr() + 4 + 12 * size_t(k);
        corners[k].set(littleFloat(p), littleFloat(p + 4), littleFloat(p + 8));
        if (!std::isfinite(corners[k].x) || !std::isfinite(corners[k].y) || !std::isfinite(corners[k].z))
            throw fault("corner " + std::to_string(k) + " is not a finite point");
    }
    return corners;
}

namespace {

int addBodyToTerrain(lua_State* L) {
    Lua lua(L);
    const std::shared_ptr<VxRigidBody>& body = lua.getShared<VxRigidBody>(1);
    push(lua, new TerrainBody(body));
    return 1;
}

int createTrianglesBodyFromQDT(lua_State* L) {
    Lua lua(L);
    const char* path = lua[1];
    const std::vector<Vector3> corners = libterrain::readTriangleFile(path);
    NodeAnimator* owner = lua.geta(2).get();
    lua.push(std::shared_ptr<VxRigidBody>(std::make_shared<VxTrianglesBody>(corners.data(), corners.size(), owner)));
    return 1;
}

int createGroundBody(lua_State* L) {
    Lua lua(L);
    NodeAnimator* owner = lua.geta(1).get();
    lua.push(std::shared_ptr<VxRigidBody>(std::make_shared<VxGroundBody>(owner)));
    return 1;
}

}  // namespace

namespace libterrain {

extern const luaL_Reg bodies[] = {
    ZARV_LUA_FUNCTION(addBodyToTerrain),
    ZARV_LUA_FUNCTION(createTrianglesBodyFromQDT),
    ZARV_LUA_FUNCTION(createGroundBody),
    {nullptr, nullptr},
};

}  // namespace libterrain
