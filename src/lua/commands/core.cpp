// Node and command accessors, vectors and fractions, raw node addresses,
// lookup by id and the empty command.
#include <cstdint>
#include <cstdio>
#include <memory>
#include <unordered_map>

#include "lua/commands/commands.hpp"
#include "vx/anim/armature.hpp"

namespace libcommands {

namespace {

// ---- raw node addresses ---------------------------------------------------

// The nodes whose address getRawPtrOf handed out, by address, held weakly:
// addChildRaw accepts only an address whose node still lives. One per Lua
// state, in a userdata of the registry made on first use.
struct RawNodes {
    std::unordered_map<const NodeAnimator*, std::weak_ptr<NodeAnimator>> nodes;
    size_t sweepAt = 64;  // forget dead entries when the map reaches this size

    void add(const NodePtr& n) {
        if (nodes.size() >= sweepAt) {
            for (auto it = nodes.begin(); it != nodes.end();) it = it->second.expired() ? nodes.erase(it) : ++it;
            sweepAt = nodes.size() * 2 > 64 ? nodes.size() * 2 : 64;
        }
        nodes[n.get()] = n;
    }

    NodePtr find(const void* address) const {
        auto it = nodes.find(static_cast<const NodeAnimator*>(address));
        return it == nodes.end() ? nullptr : it->second.lock();
    }
};

const char rawNodesKey = 0;

int destroyRawNodes(lua_State* L) {
    static_cast<RawNodes*>(lua_touserdata(L, 1))->~RawNodes();
    return 0;
}

// The state's table of raw addresses; made when `create` is set, else null
// while there is none.
RawNodes* rawNodes(lua_State* L, bool create) {
    lua_rawgetp(L, LUA_REGISTRYINDEX, &rawNodesKey);
    auto* r = static_cast<RawNodes*>(lua_touserdata(L, -1));
    lua_pop(L, 1);
    if (r || !create) return r;
    // The metatable first, so that nothing can fail between construction
    // and "__gc".
    lua_createtable(L, 0, 1);
    lua_pushcfunction(L, &Lua::protect<destroyRawNodes>);
    lua_setfield(L, -2, "__gc");
    void* p = lua_newuserdata(L, sizeof(RawNodes));
    r = new (p) RawNodes();
    lua_insert(L, -2);
    lua_setmetatable(L, -2);
    lua_rawsetp(L, LUA_REGISTRYINDEX, &rawNodesKey);
    return r;
}

int getRawPtrOf(lua_State* L) {
    NodePtr& n = nodeArg(L, 1);
    rawNodes(L, true)->add(n);
    lua_pushlightuserdata(L, n.get());
    return 1;
}

int addChildRaw(lua_State* L) {
    luaargs::checkType(L, 1, LUA_TLIGHTUSERDATA);
    nodeArg(L, 2);
    const RawNodes* r = rawNodes(L, false);
    NodePtr parent = r ? r->find(lua_touserdata(L, 1)) : nullptr;
    if (!parent) luaL_argerror(L, 1, "address of a live node from getRawPtrOf expected");
    luaargs::addChild(L, *parent, 2);
    return returnFirst(L);
}

// ---- nodes ----------------------------------------------------------------

int getPosition(lua_State* L) {
    Lua(L).pushValue(nodeArg(L, 1)->getPosition());
    return 1;
}

int setPosition(lua_State* L) {
    NodePtr& n = nodeArg(L, 1);
    n->setPosition(vector(L, 2));
    return returnFirst(L);
}

int getAngle(lua_State* L) {
    lua_pushnumber(L, nodeArg(L, 1)->getAngle()());
    return 1;
}

int setAngle(lua_State* L) {
    NodePtr& n = nodeArg(L, 1);
    n->setAngle(Angle(finiteNumber(L, 2)));
    return returnFirst(L);
}

int getHeightOfAnimator(lua_State* L) {
    lua_pushnumber(L, nodeArg(L, 1)->getHeight());
    return 1;
}

int addChild(lua_State* L) {
    NodePtr& parent = nodeArg(L, 1);
    nodeArg(L, 2);
    luaargs::addChild(L, *parent, 2);
    return returnFirst(L);
}

int isSameAnimator(lua_State* L) {
    NodePtr& a = nodeArg(L, 1);
    NodePtr& b = nodeArg(L, 2);
    lua_pushboolean(L, a.get() == b.get());
    return 1;
}

int getIDOfAnimator(lua_State* L) {
    lua_pushinteger(L, nodeArg(L, 1)->getID());
    return 1;
}

// The first member of the group of node 1's scene with the id of argument 2;
// nil when none has it (one value always, so that table.insert and select
// see it).
int memberOfID(lua_State* L, std::shared_ptr<NodeAnimator>& (Animator::*group)()) {
    NodeAnimator& root = nodeArg(L, 1)->root();
    const int id = integer(L, 2);
    const NodePtr& members =
        luaargs::part(L, 1, "node in an action scene", [&]() -> NodePtr& { return (root.*group)(); });
    for (size_t i = 0; members && i < members->children.size(); ++i) {
        NodePtr child = members->children[i];
        if (child->getID() == id) return newNode(L, child);
    }
    lua_pushnil(L);
    return 1;
}

int getPlayerOfID(lua_State* L) { return memberOfID(L, &Animator::players); }
int getEnemyOfID(lua_State* L) { return memberOfID(L, &Animator::enemies); }

// ---- commands -------------------------------------------------------------

int getWidth(lua_State* L) {
    lua_pushnumber(L, commandArg(L, 1)->getWidth());
    return 1;
}

int getHeight(lua_State* L) {
    lua_pushnumber(L, commandArg(L, 1)->getHeight());
    return 1;
}

int countAnimations(lua_State* L) {
    lua_pushinteger(L, commandArg(L, 1)->countAnimations());
    return 1;
}

int getAnimationIndexOf(lua_State* L) {
    CommandPtr& c = commandArg(L, 1);
    const char* name = luaargs::string(L, 2);
    lua_pushinteger(L, c->getAnimationIndexOf(name));
    return 1;
}

int getAnimationTimeOf(lua_State* L) {
    CommandPtr& c = commandArg(L, 1);
    lua_pushnumber(L, c->getAnimationTimeOf(integer(L, 2)));
    return 1;
}

int getBoneIndexOf(lua_State* L) {
    CommandPtr& c = commandArg(L, 1);
    const char* name = luaargs::string(L, 2);
    const VxArmature& armature =
        luaargs::part(L, 1, "command with an armature", [&]() -> const VxArmature& { return c->getArmature(); });
    const int index = armature ? armature->getBoneIndex(name) : -1;
    if (index < 0) {
        std::fprintf(stderr, "bone %s: not found!\n", name);
        lua_pushinteger(L, 0);
    } else {
        lua_pushinteger(L, index);
    }
    return 1;
}

int noneCommand(lua_State* L) { return newCommand(L, new Command()); }

// ---- values ---------------------------------------------------------------

int createVector(lua_State* L) {
    const double x = finiteNumber(L, 1), y = finiteNumber(L, 2), z = finiteNumber(L, 3);
    Lua(L).pushValue(Vector3d(x, y, z));
    return 1;
}

int unpackVector(lua_State* L) {
    const Vector3d v = Lua(L).getValue<Vector3d>(1);
    lua_pushnumber(L, v.x);
    lua_pushnumber(L, v.y);
    lua_pushnumber(L, v.z);
    return 3;
}

// n/d reduced by the greatest common divisor, with a denominator that is
// not negative (7/0 gives 1/0), computed in 64 bits. 0/0 has no value, and
// a reduced value must fit two 32-bit integers (-2^31/-1 does not).
int createFraction(lua_State* L) {
    int64_t n = integer(L, 1);
    int64_t d = integer(L, 2);
    if (n == 0 && d == 0) luaL_argerror(L, 2, "0/0 has no value");
    const int64_t g = Fraction::gcd(n, d);
    n /= g;
    d /= g;
    if (d < 0) {
        n = -n;
        d = -d;
    }
    if (n > INT32_MAX) luaL_argerror(L, 1, "reduced fraction out of range");
    if (d > INT32_MAX) luaL_argerror(L, 2, "reduced fraction out of range");
    Lua(L).pushValue(Fraction(int32_t(n), int32_t(d)));
    return 1;
}

}  // namespace

extern const luaL_Reg core[] = {
    ZARV_LUA_FUNCTION(getAnimationIndexOf),
    ZARV_LUA_FUNCTION(getAnimationTimeOf),
    ZARV_LUA_FUNCTION(getWidth),
    ZARV_LUA_FUNCTION(getHeight),
    ZARV_LUA_FUNCTION(getPosition),
    ZARV_LUA_FUNCTION(setPosition),
    ZARV_LUA_FUNCTION(getAngle),
    ZARV_LUA_FUNCTION(setAngle),
    ZARV_LUA_FUNCTION(addChild),
    ZARV_LUA_FUNCTION(addChildRaw),
    ZARV_LUA_FUNCTION(countAnimations),
    ZARV_LUA_FUNCTION(getBoneIndexOf),
    ZARV_LUA_FUNCTION(createVector),
    ZARV_LUA_FUNCTION(unpackVector),
    ZARV_LUA_FUNCTION(createFraction),
    ZARV_LUA_FUNCTION(getRawPtrOf),
    ZARV_LUA_FUNCTION(noneCommand),
    ZARV_LUA_FUNCTION(isSameAnimator),
    ZARV_LUA_FUNCTION(getHeightOfAnimator),
    ZARV_LUA_FUNCTION(getPlayerOfID),
    ZARV_LUA_FUNCTION(getEnemyOfID),
    ZARV_LUA_FUNCTION(getIDOfAnimator),
    {nullptr, nullptr},
};

}  // namespace libcommands
