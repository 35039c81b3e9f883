/*
 * Gives tests a Lua state with the game's modules as globals and an action scene without a
 * display, plus a command that records what it is sent. The constructor opens each module through
 * a protected call and stores its table under the paired global name. It then builds the scene,
 * terminates its fade-in and camera children, and publishes it as `scene`. Chunks run through run,
 * ok and fails, each leaving the stack empty. The typed readers fetch a global, convert it and pop
 * it again even when the conversion throws.
 */
#include "lua/host/host.hpp"

#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <stdexcept>

#include "lua/modules.hpp"
#include "zarv/camera_node.hpp"

namespace luahost {

namespace {

// executeCommand indexes this array by event.type, so the names follow the order of the event
// types.
const char* const eventNames[] = {"ENTER", "LEAVE", "UPDATE", "RENDER", "ATTACK", "RECEIVE", "TALK", "REMOTE_RECEIVE"};

// Uses default stream formatting, so 1.0 reads "1" and 0.5 reads "0.5".
std::string numberText(double v) {
    std::ostringstream s;
    s << v;
    return s.str();
}

// The global of each module, in the order the game opens them.
const char* const globals[] = {"action", "ai",       "commands", "commands2", "enemy",
                               "machine", "particle", "terrain",  "widget"};
// Globals and openers are paired by index in the constructor, so both arrays must have the same
// length.
static_assert(sizeof(globals) / sizeof(globals[0]) == sizeof(luaModuleOpeners) / sizeof(luaModuleOpeners[0]),
              "one global per module");

}  // namespace

// ---- Recorder -------------------------------------------------------------

Recorder& Recorder::answer(Type role) {
    roles.set(size_t(role));
    return *this;
}

Recorder& Recorder::reply(Event::Type type, ExecuteResult result) {
    // A later reply for the same event type replaces the earlier one.
    replies[type] = result;
    return *this;
}

std::string Recorder::take() {
    std::string s;
    for (const std::string& e : log) s += (s.empty() ? "" : "; ") + e;
    log.clear();
    return s;
}

Animator::ExecuteResult Recorder::executeCommand(NodeAnimator& node, const Event& event) {
    lastNode = &node;
    std::string entry = eventNames[event.type];
    // Only ENTER and UPDATE carry their td, as in "UPDATE 0.5"; the other events log their bare
    // name.
    if (event.type == Event::ENTER || event.type == Event::UPDATE) entry += " " + numberText(event.update.td);
    log.push_back(entry);
    auto r = replies.find(event.type);
    return r == replies.end() ? CONTINUE : r->second;
}

const Command* Recorder::find(Type type) const {
    // The range check comes first because std::bitset::test throws std::out_of_range for an index
    // past TYPE_TOTAL.
    return type >= 0 && type < TYPE_TOTAL && roles.test(size_t(type)) ? this : nullptr;
}

double Recorder::getAnimationTimeOf(int index) const {
    // A negative index or one past the end of `lengths` falls back to 30.
    return index >= 0 && size_t(index) < lengths.size() ? lengths[size_t(index)] : 30.0;
}

void Recorder::setSingleColorMode(bool on, const VxColor& c) {
    log.push_back(std::string("color ") + (on ? "on " : "off ") + std::to_string(c.r) + " " + std::to_string(c.g) +
                  " " + std::to_string(c.b) + " " + std::to_string(c.a));
}

// ---- Host -----------------------------------------------------------------

Host::Host() {
    lua_State* s = L();
    for (size_t i = 0; i < sizeof(globals) / sizeof(globals[0]); ++i) {
        // Protected, as the game opens them.
        lua_pushcfunction(s, luaModuleOpeners[i]);
        // The opener is on top of the stack and yields one result, the module table, which
        // lua_setglobal then pops into the global.
        lua.call(lua_gettop(s), 1);
        lua_setglobal(s, globals[i]);
    }
    scene = ActionScene::create(640, 480);
    // The fade-in and the camera node would open a window.
    for (size_t i = scene->children.size(); i-- > 0;) {
        const std::shared_ptr<NodeAnimator> child = scene->children[i];
        if (dynamic_cast<FadeIn*>(child.get()) || dynamic_cast<Camera*>(child.get())) NodeAnimator::terminate(child);
    }
    set("scene", std::shared_ptr<NodeAnimator>(scene));
}

Host::~Host() {
    // Nodes may hold Lua functions: the tree goes before the state.
    lua_pushnil(L());
    lua_setglobal(L(), "scene");
    scene.reset();
}

std::string Host::run(const std::string& chunk) {
    lua_State* s = L();
    std::string error;
    // Named as the game's start-up script, so errors read as they do there.
    if (luaL_loadbufferx(s, chunk.data(), chunk.size(), "=scene.lua", nullptr) != LUA_OK ||
        lua_pcall(s, 0, 0, 0) != LUA_OK)
        error = Lua::errorText(s, -1);
    // Clearing the stack drops the error message or any leftovers, so every run starts from an
    // empty stack.
    lua_settop(s, 0);
    return error;
}

void Host::ok(const std::string& chunk) {
    const std::string e = run(chunk);
    // ADD_FAILURE is non-fatal, so the test goes on after reporting the chunk together with its
    // error.
    if (!e.empty()) ADD_FAILURE() << e << "\nin:\n" << chunk;
}

void Host::fails(const std::string& chunk, const std::string& part) {
    const std::string e = run(chunk);
    // A chunk that succeeds gives "", which contains no non-empty `part`, so the test fails.
    if (e.find(part) == std::string::npos) ADD_FAILURE() << chunk << "\ngave \"" << e << "\", not \"" << part << "\"";
}

Animator::Event updateEvent(double td) {
    Animator::Event e(Animator::Event::UPDATE);
    e.update.td = td;
    return e;
}

void Host::enter() { scene->executeEnterR(Animator::Event(Animator::Event::ENTER)); }

void Host::update(double td, int n) {
    const Animator::Event e = updateEvent(td);
    // The same event is sent n times; n of zero or less sends none.
    for (int i = 0; i < n; ++i) scene->executeR(e);
}

void Host::render() { scene->executeR(Animator::Event(Animator::Event::RENDER)); }

namespace {

// Pushes the global, runs read on it and pops it again.
template <class Read>
auto readGlobal(Lua& lua, const char* name, Read read) {
    lua_getglobal(lua.get(), name);
    struct Pop {
        lua_State* L;
        // The guard pops the global even when `read` throws, so a failed conversion leaves the
        // stack balanced.
        ~Pop() { lua_pop(L, 1); }
    } pop{lua.get()};
    // `read` gets the absolute index, so anything it pushes does not move the value it is reading.
    return read(lua_gettop(lua.get()));
}

}  // namespace

double Host::number(const char* name) {
    return readGlobal(lua, name, [&](int i) { return lua.toNumber(i, name); });
}

std::string Host::text(const char* name) {
    return readGlobal(lua, name, [&](int i) { return lua.toString(i, name); });
}

bool Host::boolean(const char* name) {
    return readGlobal(lua, name, [&](int i) {
        // Only a real boolean is accepted: nil or a number throws instead of being read for
        // truthiness.
        if (!lua_isboolean(L(), i)) throw std::out_of_range(std::string(name) + ": boolean expected");
        return lua.toBoolean(i);
    });
}

bool Host::isNil(const char* name) {
    // An unset global reads as nil too, so this is true for names that were never assigned.
    return readGlobal(lua, name, [&](int i) { return lua_isnil(L(), i); });
}

std::shared_ptr<NodeAnimator> Host::node(const char* name) {
    return readGlobal(lua, name, [&](int i) { return lua.toShared<NodeAnimator>(i, name); });
}

std::shared_ptr<Command> Host::command(const char* name) {
    return readGlobal(lua, name, [&](int i) { return lua.toShared<Command>(i, name); });
}

std::shared_ptr<AnimatorFactory> Host::factory(const char* name) {
    return readGlobal(lua, name, [&](int i) { return lua.toShared<AnimatorFactory>(i, name); });
}

Vector3d Host::vector(const char* name) {
    return readGlobal(lua, name, [&](int i) { return lua.toValue<Vector3d>(i, name); });
}

Fraction Host::fraction(const char* name) {
    return readGlobal(lua, name, [&](int i) { return lua.toValue<Fraction>(i, name); });
}

void Host::set(const char* name, const std::shared_ptr<NodeAnimator>& n) {
    lua.push(n);
    lua_setglobal(L(), name);
}

void Host::set(const char* name, const std::shared_ptr<Command>& c) {
    lua.push(c);
    lua_setglobal(L(), name);
}

void Host::set(const char* name, const std::shared_ptr<AnimatorFactory>& f) {
    lua.push(f);
    lua_setglobal(L(), name);
}

void Host::set(const char* name, double v) {
    lua.push(v);
    lua_setglobal(L(), name);
}

void expectRows(Host& host, const char* global, const std::vector<Row>& rows) {
    lua_State* L = host.L();
    std::set<std::string> registered;
    lua_getglobal(L, global);
    lua_pushnil(L);
    // Starting from a nil key walks the whole table; popping only the value leaves the key for the
    // next lua_next.
    while (lua_next(L, -2)) {
        EXPECT_EQ(lua_type(L, -1), LUA_TFUNCTION) << lua_tostring(L, -2);
        registered.insert(lua_tostring(L, -2));
        lua_pop(L, 1);
    }
    // Pops the module table, restoring the stack.
    lua_pop(L, 1);
    std::set<std::string> all;
    for (const Row& r : rows) {
        all.insert(r.name);
        // Unbuilt rows may be missing from the table, but the loop below still accepts any
        // registered name that matches a row, built or not.
        if (r.built) {
            EXPECT_TRUE(registered.count(r.name)) << global << "." << r.name;
        }
    }
    for (const std::string& n : registered) EXPECT_TRUE(all.count(n)) << global << "." << n << " is no row";
}

std::shared_ptr<Recorder> Host::recorder(const char* name) {
    auto r = std::make_shared<Recorder>();
    set(name, std::shared_ptr<Command>(r));
    return r;
}

}  // namespace luahost
