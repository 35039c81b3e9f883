#pragma once

#include <memory>
#include <string>
#include <vector>

#include "zarv/animator.hpp"

struct lua_State;

// Hands out nodes that have left the tree again; asks its factory for a new
// one only when every node it made is still in a tree.
class Pool : public AnimatorFactory {
public:
    explicit Pool(std::shared_ptr<AnimatorFactory> f) : factory(std::move(f)) {}
    ~Pool() override;
    // The first node, in the order made, without a parent; else a new one.
    // A factory that makes nothing is a std::out_of_range.
    std::shared_ptr<NodeAnimator> create() override;

    size_t size() const { return items.size(); }

    std::vector<std::shared_ptr<NodeAnimator>> items;
    std::shared_ptr<AnimatorFactory> factory;
};

// A pool bound by name to a global Lua function, which is called with the
// scene the first time a node is needed and must return the real factory.
// A failed call leaves the pool unbound, so the next request tries again.
class LuaPool : public AnimatorFactory {
public:
    // Keeps the main thread of L's state, whatever thread L is.
    LuaPool(lua_State* L, const char* name, const std::shared_ptr<NodeAnimator>& scene);
    ~LuaPool() override;
    std::shared_ptr<NodeAnimator> create() override;

    bool bound() const { return pool != nullptr; }

    lua_State* lua;
    std::string name;
    std::shared_ptr<AnimatorFactory> pool;
    std::weak_ptr<NodeAnimator> scene;
};
