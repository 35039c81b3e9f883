// The openers of the game's Lua modules, in the order the startup script
// receives their tables. The build lists the same modules in CMakeLists.txt.
#pragma once

#include "lua/action/libaction.hpp"
#include "lua/ai/libai.hpp"
#include "lua/commands/libcommands.hpp"
#include "lua/commands2/libcommands2.hpp"
#include "lua/enemy/libenemy.hpp"
#include "lua/machine/libmachine.hpp"
#include "lua/particle/libparticle.hpp"
#include "lua/terrain/libterrain.hpp"
#include "lua/widget/libwidget.hpp"

inline constexpr lua_CFunction luaModuleOpeners[] = {
    luaopen_libaction,  luaopen_libai,       luaopen_libcommands, luaopen_libcommands2, luaopen_libenemy,
    luaopen_libmachine, luaopen_libparticle, luaopen_libterrain,  luaopen_libwidget,
};
