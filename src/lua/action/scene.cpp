// The scene functions of "libaction": scene building, groups, removal,
// pools and the camera node.
#include <cmath>
#include <memory>

#include "zarv/action_scene.hpp"
#include "zarv/camera_node.hpp"
#include "zarv/input.hpp"
#include "zarv/lua.hpp"
#include "zarv/lua_args.hpp"
#include "zarv/pool.hpp"
#include "zarv/scene_change.hpp"

namespace {

using NodePtr = std::shared_ptr<NodeAnimator>;

NodePtr& node(lua_State* L, int i) { return Lua(L).geta(i); }

ActionScene& actionScene(lua_State* L, int i) {
    auto* scene = dynamic_cast<ActionScene*>(node(L, i).get());
    if (!scene) luaL_argerror(L, i, "action scene expected");
    return *scene;
}

int returnFirst(lua_State* L) {
    lua_pushvalue(L, 1);
    return 1;
}

// The scene group `group` of the node of argument i: that of the node's
// tree (`ofTree`), or of the node itself, which must then be the scene.
NodeAnimator& groupOf(lua_State* L, int i, NodePtr& (Animator::*group)(), bool ofTree) {
    NodeAnimator& n = ofTree ? node(L, i)->root() : *node(L, i);
    return *luaargs::part(L, i, ofTree ? "node in an action scene" : "action scene",
                          [&]() -> NodePtr& { return (n.*group)(); });
}

// Puts node 2 under the group `group` of node 1 and returns node 1.
int addToGroup(lua_State* L, NodePtr& (Animator::*group)()) {
    luaargs::addChild(L, groupOf(L, 1, group, false), 2);
    return returnFirst(L);
}

int createActionScene(lua_State* L) {
    const double width = luaargs::lenientNumber(L, 1);
    const double height = luaargs::lenientNumber(L, 2);
    std::shared_ptr<ActionScene> scene = ActionScene::create(width, height);
    Lua(L).push(NodePtr(scene));
    return 1;
}

int setInputState(lua_State* L) {
    NodePtr& n = node(L, 1);
    const bool gui = Lua(L)[2];
    Input& input = luaargs::part(L, 1, "node with an input", [&]() -> Input& { return n->getMutableInput(); });
    input.setState(gui ? Input::STATES_GUI : Input::STATES_ACTION);
    return returnFirst(L);
}

int terminate(lua_State* L) {
    NodePtr target = node(L, 1);
    // A detached node has no scene to run a terminator; one put under the
    // node itself would never run and would keep the node alive for ever.
    if (!target->parent) return 0;
    target->root().addChild(std::make_shared<Terminator>(target), 0.0);
    return 0;
}

int terminateImmediately(lua_State* L) {
    NodePtr target = node(L, 1);
    if (target->parent) NodeAnimator::terminate(target);
    return 0;
}

int terminateChildWithID(lua_State* L) {
    NodePtr parent = node(L, 1);
    // A copy: getID is a virtual call of the child and may change the list.
    const NodeAnimator::Children children = parent->children;
    for (const NodePtr& child : children) {
        const int id = Lua(L)[2];
        if (child->getID() != id) continue;
        if (child->parent == parent.get()) NodeAnimator::terminate(child);
        break;
    }
    return 0;
}

int setLaps(lua_State* L) {
    ActionScene& scene = actionScene(L, 1);
    scene.setLaps(Lua(L)[2]);
    return 0;
}

int addInput(lua_State* L) {
    ActionScene& scene = actionScene(L, 1);
    luaargs::addChild(L, *scene.inputs(), 2);
    return returnFirst(L);
}

int addPlayer(lua_State* L) { return addToGroup(L, &Animator::players); }

int addEnemy(lua_State* L) { return addToGroup(L, &Animator::enemies); }

int addWidget(lua_State* L) {
    luaargs::addChild(L, groupOf(L, 1, &Animator::widgets, true), 2);
    return returnFirst(L);
}

int anyWidgetsRuns(lua_State* L) {
    lua_pushboolean(L, !groupOf(L, 1, &Animator::widgets, true).hasNoChildren());
    return 1;
}

int addTalkable(lua_State* L) { return addToGroup(L, &Animator::talkables); }

int addChest(lua_State* L) {
    luaargs::addChild(L, node(L, 1)->root(), 2);
    return returnFirst(L);
}

int setNextScene(lua_State* L) {
    if (lua_gettop(L) == 0) luaL_argerror(L, 1, "function expected, got no value");
    SceneChangeCommand().set(SceneChangeCommand::CHANGE, L);
    return 0;
}

int setCameraFocus(lua_State* L) {
    ActionScene& scene = actionScene(L, 1);
    scene.setCameraFocus(Lua(L)[2]);
    return 0;
}

int setCameraZFar(lua_State* L) {
    ActionScene& scene = actionScene(L, 1);
    const double z = Lua(L)[2];
    // The projection needs a far plane beyond the near one.
    if (!(std::isfinite(z) && z > Camera::Z_NEAR))
        luaL_argerror(L, 2, "far plane beyond the near plane expected");
    scene.setCameraZFar(z);
    return 0;
}

int getPool(lua_State* L) {
    actionScene(L, 1);
    NodePtr& n = node(L, 1);
    const char* name = Lua(L)[2];
    std::shared_ptr<AnimatorFactory> factory = n->getPool(name);
    if (!factory) {
        factory = std::make_shared<LuaPool>(L, name, n);
        n->setPool(name, factory);
    }
    Lua(L).push(factory);
    return 1;
}

int setPool(lua_State* L) {
    actionScene(L, 1);
    NodePtr& n = node(L, 1);
    const char* name = Lua(L)[2];
    std::shared_ptr<AnimatorFactory> factory = Lua(L).getaf(3);
    n->setPool(name, factory);
    return 0;
}

}  // namespace

namespace libaction {

extern const luaL_Reg scene[] = {
    ZARV_LUA_FUNCTION(createActionScene),
    ZARV_LUA_FUNCTION(setInputState),
    ZARV_LUA_FUNCTION(terminate),
    ZARV_LUA_FUNCTION(terminateImmediately),
    ZARV_LUA_FUNCTION(terminateChildWithID),
    ZARV_LUA_FUNCTION(setLaps),
    ZARV_LUA_FUNCTION(addInput),
    ZARV_LUA_FUNCTION(addPlayer),
    ZARV_LUA_FUNCTION(addEnemy),
    ZARV_LUA_FUNCTION(addWidget),
    ZARV_LUA_FUNCTION(anyWidgetsRuns),
    ZARV_LUA_FUNCTION(addTalkable),
    ZARV_LUA_FUNCTION(addChest),
    ZARV_LUA_FUNCTION(setNextScene),
    ZARV_LUA_FUNCTION(setCameraFocus),
    ZARV_LUA_FUNCTION(setCameraZFar),
    ZARV_LUA_FUNCTION(getPool),
    ZARV_LUA_FUNCTION(setPool),
    {nullptr, nullptr},
};

}  // namespace libaction
