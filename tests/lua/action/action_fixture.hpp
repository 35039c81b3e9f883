// What the libaction tests share: a node with an id and a place, a Lua state
// with "libaction" loaded, a factory that counts what it makes, and the
// enter and update of a node tree.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "lua/action/libaction.hpp"
#include "vx/math/vector.hpp"
#include "zarv/action_scene.hpp"
#include "zarv/animator.hpp"
#include "zarv/lua.hpp"

namespace actiontest {

// A node with an identifier and a position.
class Body : public NodeAnimator {
public:
    Body(int i, Vector3d p) : id(i), position(p) {}
    int getID() const override { return id; }
    Vector3d getPosition() const override { return position; }
    int id;
    Vector3d position;
};

// A Lua state with "libaction" as the global `action`.
class Script {
public:
    Script() {
        lua_State* L = lua.get();
        luaopen_libaction(L);
        lua_setglobal(L, "action");
    }

    lua_State* L() const { return lua.get(); }

    // Runs the chunk, named "scene.lua"; "" when it succeeds, else Lua's
    // message. The stack is left empty.
    std::string run(const std::string& chunk) {
        lua_State* s = L();
        std::string error;
        if (luaL_loadbufferx(s, chunk.data(), chunk.size(), "=scene.lua", nullptr) != LUA_OK ||
            lua_pcall(s, 0, 0, 0) != LUA_OK)
            error = Lua::errorText(s, -1);
        lua_settop(s, 0);
        return error;
    }
    void ok(const std::string& chunk) {
        std::string e = run(chunk);
        EXPECT_EQ(e, "") << chunk;
    }

    void setNode(const char* name, const std::shared_ptr<NodeAnimator>& node) {
        lua.push(node);
        lua_setglobal(L(), name);
    }
    std::shared_ptr<NodeAnimator> getNode(const char* name) {
        lua_getglobal(L(), name);
        std::shared_ptr<NodeAnimator> n = lua.toShared<NodeAnimator>(-1, name);
        lua_pop(L(), 1);
        return n;
    }
    std::shared_ptr<ActionScene> getScene(const char* name) {
        return std::dynamic_pointer_cast<ActionScene>(getNode(name));
    }

    Lua lua;
};

// Makes plain nodes and counts them.
class Counting : public AnimatorFactory {
public:
    std::shared_ptr<NodeAnimator> create() override {
        ++made;
        return std::make_shared<NodeAnimator>();
    }
    int made = 0;
};

inline void enter(NodeAnimator& root) { root.executeEnterR(Animator::Event(Animator::Event::ENTER)); }

inline void update(NodeAnimator& root, double td) {
    Animator::Event e(Animator::Event::UPDATE);
    e.update.td = td;
    root.executeR(e);
}

}  // namespace actiontest
