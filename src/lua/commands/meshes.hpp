// What the drawing topics share: drawables and display lists as Lua
// arguments and results.
#pragma once

#include <memory>

#include "lua/commands/commands.hpp"
#include "vx/model/displaylist.hpp"
#include "zarv/mesh.hpp"

namespace libcommands {

inline std::shared_ptr<BasicMeshRenderer>& meshArg(lua_State* L, int i) {
    return Lua(L).getShared<BasicMeshRenderer>(i);
}

inline int newMesh(lua_State* L, const std::shared_ptr<BasicMeshRenderer>& m) {
    Lua(L).push(m);
    return 1;
}

// The drawable of the command at argument i (a renderer command); Lua's
// argument error "command with a mesh expected" for a command without one.
inline std::shared_ptr<BasicMeshRenderer> commandMesh(lua_State* L, int i) {
    const CommandPtr& c = commandArg(L, i);
    std::shared_ptr<BasicMeshRenderer> mesh = luaargs::part(L, i, "command with a mesh", [&] { return c->getMesh(); });
    if (!mesh) luaargs::refuse(L, i, "command with a mesh expected");
    return mesh;
}

inline VxDisplayList& displayListArg(lua_State* L, int i) { return Lua(L).getShared<VxDisplayListInstance>(i); }

inline int newDisplayList(lua_State* L, const VxDisplayList& dl) {
    Lua(L).push(dl);
    return 1;
}

}  // namespace libcommands
