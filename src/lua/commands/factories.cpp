// Factories (one prepared node, a Lua function, a group of factories) and
// pools over them.
#include "lua/commands/factories.hpp"

#include <memory>
#include <stdexcept>
#include <vector>

#include "lua/commands/commands.hpp"
#include "lua/commands/lists.hpp"
#include "vx/audio/mixer.hpp"
#include "vx/audio/sound_buffer.hpp"
#include "zarv/pool.hpp"

namespace libcommands {

// ---- AnimatorFactoryList --------------------------------------------------

AnimatorFactoryList::AnimatorFactoryList() = default;
AnimatorFactoryList::~AnimatorFactoryList() = default;

std::shared_ptr<NodeAnimator> AnimatorFactoryList::create() {
    std::vector<std::shared_ptr<NodeAnimator>> nodes;
    nodes.reserve(items.size());
    // By index, each factory held: a Lua factory may add to this list.
    for (size_t i = 0; i < items.size(); ++i) {
        const std::shared_ptr<AnimatorFactory> f = items[i];
        std::shared_ptr<NodeAnimator> n = f->create();
        if (!n) throw std::out_of_range("a factory of a factory list made no node");
        nodes.push_back(std::move(n));
    }
    return std::make_shared<NodeAnimatorList>(std::move(nodes), sound);
}

namespace {

// The factories that f makes its nodes through: a list's items, a pool's
// factory.
bool reaches(const AnimatorFactory* from, const AnimatorFactory* f) {
    if (from == f) return true;
    if (const auto* pool = dynamic_cast<const Pool*>(from)) return pool->factory && reaches(pool->factory.get(), f);
    if (const auto* list = dynamic_cast<const AnimatorFactoryList*>(from)) return list->contains(f);
    return false;
}

}  // namespace

bool AnimatorFactoryList::contains(const AnimatorFactory* f) const {
    if (f == this) return true;
    for (const std::shared_ptr<AnimatorFactory>& item : items) {
        if (reaches(item.get(), f)) return true;
    }
    return false;
}

bool AnimatorFactoryList::addFactory(const std::shared_ptr<AnimatorFactory>& f) {
    if (reaches(f.get(), this)) return false;
    items.push_back(f);
    return true;
}

void AnimatorFactoryList::addSound(const char* path) { sound = VxSoundBuffer::load(path); }

namespace {

// Hands out its one node, detached from any tree first.
class SingleFactory : public AnimatorFactory {
public:
    explicit SingleFactory(std::shared_ptr<NodeAnimator> n) : animator(std::move(n)) {}

    std::shared_ptr<NodeAnimator> create() override {
        if (animator->parent) NodeAnimator::terminate(animator);
        return animator;
    }

private:
    std::shared_ptr<NodeAnimator> animator;
};

// Asks a Lua function for each node; a result that is no node, like a Lua
// error, is a std::out_of_range.
class LuaFactory : public AnimatorFactory {
public:
    explicit LuaFactory(lua_State* L) : callback(L) {}

    std::shared_ptr<NodeAnimator> create() override {
        std::shared_ptr<NodeAnimator> node;
        callback.call(
            1, [](Lua&) {},
            [&node](Lua& lua, int first) { node = lua.toShared<NodeAnimator>(first, "the factory function"); });
        return node;
    }

private:
    LuaValue callback;
};

// ---- Lua functions --------------------------------------------------------

int animatorToFactory(lua_State* L) { return newFactory(L, std::make_shared<SingleFactory>(nodeArg(L, 1))); }

// The function is the last argument.
int createLuaFactory(lua_State* L) {
    return newFactory(L, std::make_shared<LuaFactory>(L));
}

int createPool(lua_State* L) { return newFactory(L, std::make_shared<Pool>(factoryArg(L, 1))); }

int createLuaPool(lua_State* L) {
    return newFactory(L, std::make_shared<Pool>(std::make_shared<LuaFactory>(L)));
}

int createAnimatorFactoryList(lua_State* L) { return newFactory(L, std::make_shared<AnimatorFactoryList>()); }

int addFactory(lua_State* L) {
    AnimatorFactoryList& list = factoryAs<AnimatorFactoryList>(L, 1, "factory list");
    if (!list.addFactory(factoryArg(L, 2))) luaL_argerror(L, 2, "a factory list can't make its nodes through itself");
    return returnFirst(L);
}

}  // namespace

extern const luaL_Reg factories[] = {
    ZARV_LUA_FUNCTION(createAnimatorFactoryList),
    ZARV_LUA_FUNCTION(addFactory),
    ZARV_LUA_FUNCTION(createLuaFactory),
    ZARV_LUA_FUNCTION(createLuaPool),
    ZARV_LUA_FUNCTION(createPool),
    ZARV_LUA_FUNCTION(animatorToFactory),
    {nullptr, nullptr},
};

}  // namespace libcommands
