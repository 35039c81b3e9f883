/*
 * Implements the Lua wrapper: owning states, module tables whose functions are remembered by name,
 * error texts in the style of Lua's own argument errors, and readers that throw C++ exceptions for
 * values returned by protected calls. Each owning state is listed with a generation number that
 * only grows. LuaValue stores a function in the registry under its own address and checks that
 * generation before it pushes or releases it, so a state that was closed, or a new state at the
 * same address, is not touched. Lua::protect uses registeredName and pushWithPlace from here to
 * turn exceptions into Lua errors.
 */
#include "zarv/lua.hpp"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cmath>
#include <cstring>
#include <unordered_map>
#include <utility>
#include <vector>

#include "zarv/animator.hpp"
#include "zarv/lua_args.hpp"

namespace {

// Set only when no main state exists, so once the first owning state closes, the next one
// constructed becomes the main state.
lua_State* theMainState = nullptr;

// The names openModule registered each function under.
std::unordered_map<lua_CFunction, const char*>& registeredNames() {
    // Keys are the pointers placed in the module tables (with ZARV_LUA_FUNCTION,
    // &Lua::protect<f>), which is what protect looks itself up by.
    static std::unordered_map<lua_CFunction, const char*> names;
    return names;
}

// Owning states that are open, with the number they were opened under, so
// a LuaValue can tell its own state from a later one at the same address.
struct OpenState {
    lua_State* state;
    uint64_t generation;
};
std::vector<OpenState> openStates;
// The first generation handed out is 1, so 0 can mean a state that is not open.
uint64_t lastGeneration = 0;

// Linear search; 0 for any state not in the list.
uint64_t generationOf(lua_State* L) {
    for (const OpenState& s : openStates)
        if (s.state == L) return s.generation;
    return 0;
}

// Run through lua_pcall, so a failure inside luaL_openlibs comes back as a status that the
// constructor turns into an exception.
int openStandardLibraries(lua_State* L) {
    luaL_openlibs(L);
    return 0;
}

}  // namespace

// ---- Lua ------------------------------------------------------------------

Lua::Lua() : state(luaL_newstate()), created(true) {
    // luaL_newstate returns null when it cannot allocate.
    if (!state) throw std::bad_alloc();
    lua_pushcfunction(state, &openStandardLibraries);
    if (lua_pcall(state, 0, 0, 0) != LUA_OK) {
        std::string message = errorText(state, -1);
        lua_close(state);
        throw std::out_of_range("couldn't open Lua's standard libraries: " + message);
    }
    try {
        // If recording the state fails, it is closed so the exception leaves no open state behind.
        openStates.push_back(OpenState{state, ++lastGeneration});
    } catch (...) {
        lua_close(state);
        throw;
    }
    if (!theMainState) theMainState = state;
}

Lua::~Lua() {
    // A borrowing wrapper never closes the state.
    if (!created) return;
    // Marked closed first: LuaValues released by "__gc" while the state
    // closes leave it alone.
    openStates.erase(std::remove_if(openStates.begin(), openStates.end(),
                                    [this](const OpenState& s) { return s.state == state; }),
                     openStates.end());
    if (theMainState == state) theMainState = nullptr;
    lua_close(state);
}

lua_State* Lua::mainState() { return theMainState; }

lua_State* Lua::mainThreadOf(lua_State* L) {
    // The registry keeps the main thread at LUA_RIDX_MAINTHREAD; a coroutine shares that registry.
    lua_rawgeti(L, LUA_REGISTRYINDEX, LUA_RIDX_MAINTHREAD);
    lua_State* main = lua_tothread(L, -1);
    lua_pop(L, 1);
    return main ? main : L;
}

int Lua::openModule(lua_State* L, std::initializer_list<const luaL_Reg*> topics, int size) {
    int total = 0;
    // First pass: counts every entry to size the table; topics of 3 and 4 functions give 7 slots
    // with size 0, and 10 with size 10.
    for (const luaL_Reg* topic : topics)
        for (const luaL_Reg* f = topic; f->name; ++f) ++total;
    lua_createtable(L, 0, total > size ? total : size);
    for (const luaL_Reg* topic : topics) {
        for (const luaL_Reg* f = topic; f->name; ++f) {
            // A name already in the table, from this or an earlier topic, raises the error.
            lua_getfield(L, -1, f->name);
            const bool taken = !lua_isnil(L, -1);
            lua_pop(L, 1);
            if (taken) luaL_error(L, "%s: registered twice", f->name);
            lua_pushcfunction(L, f->func);
            lua_setfield(L, -2, f->name);
            try {
                // emplace keeps the first name when the same function is registered twice.
                registeredNames().emplace(f->func, f->name);
            } catch (const std::bad_alloc&) {
                // The name only decorates errors; the function works without it.
            }
        }
    }
    return 1;
}

const char* Lua::registeredName(lua_CFunction f) {
    const auto found = registeredNames().find(f);
    return found == registeredNames().end() ? nullptr : found->second;
}

std::string Lua::gccSpelling(const char* clangName) {
    // Example: clang's "static const char *Lua::getMetaNameOf() [T = Foo]" becomes "static const
    // char* Lua::getMetaNameOf() [with T = Foo]"; text without the prefix is returned unchanged.
    static const char clangPrefix[] = "static const char *Lua::getMetaNameOf() [T = ";
    std::string name = clangName;
    if (name.compare(0, sizeof clangPrefix - 1, clangPrefix) != 0) return name;
    name = "static const char* Lua::getMetaNameOf() [with T = " + name.substr(sizeof clangPrefix - 1);
    static const std::string anonymous = "(anonymous namespace)";
    // The replacement does not contain the searched text, so the loop ends once every occurrence
    // is rewritten.
    for (size_t at; (at = name.find(anonymous)) != std::string::npos;) name.replace(at, anonymous.size(), "{anonymous}");
    return name;
}

const char* Lua::checkedKind(const char* name, LuaKind::Form form) {
    // kindName keeps the result in a static, so this check runs once for each T.
    const LuaKind* k = findLuaKind(name);
    if (!k) throw std::logic_error(std::string("not a Lua object kind: ") + name);
    if (k->form != form)
        throw std::logic_error(std::string("Lua object kind of the other form: ") + name);
    return name;
}

int Lua::pushLuaFunction(const char* name) {
    lua_getglobal(state, name);
    return lua_gettop(state);
}

Lua& Lua::call(int index, int nresults) {
    int top = lua_gettop(state);
    // A relative index becomes absolute: with top 5, index -3 becomes 3, and the 2 values above it
    // are the arguments.
    if (index < 0 && index >= -top) index = top + index + 1;
    if (index < 1 || index > top)
        throw std::out_of_range("Lua call: no function at stack index " + std::to_string(index));
    if (nresults < 0 && nresults != LUA_MULTRET)
        throw std::out_of_range("Lua call: bad number of results");
    // The stack must have room for the requested results before the call.
    if (nresults > 0 && !lua_checkstack(state, nresults))
        throw std::out_of_range("Lua call: Lua stack overflow");
    // No message handler, so the error value stays on the stack under the thrown LuaError.
    if (lua_pcallk(state, top - index, nresults, 0, 0, nullptr) != LUA_OK) throw LuaError(errorText(state, -1));
    return *this;
}

std::string Lua::errorText(lua_State* L, int index) {
    int t = lua_type(L, index);
    if (t == LUA_TSTRING || t == LUA_TNUMBER) {
        size_t len = 0;
        // lua_tolstring turns a number into a string in place on the stack.
        const char* s = lua_tolstring(L, index, &len);
        return std::string(s, len);
    }
    // LUA_TNONE is an index beyond the stack top.
    if (t == LUA_TNONE) return "Lua error without an error value";
    return "Lua error with a non-string error value (" + kindOf(L, index) + ")";
}

const LuaKind* Lua::kindAt(lua_State* L, int index) {
    // Needs two slots: the value's metatable and each kind's registered metatable in turn.
    if (lua_type(L, index) != LUA_TUSERDATA || !lua_checkstack(L, 2)) return nullptr;
    index = lua_absindex(L, index);
    if (!lua_getmetatable(L, index)) return nullptr;
    // A kind never pushed has nil in the registry, which never equals a real metatable.
    for (const LuaKind& k : luaKinds) {
        luaL_getmetatable(L, k.name);
        bool same = lua_rawequal(L, -1, -2) != 0;
        lua_pop(L, 1);
        if (same) {
            // Pops the value's metatable too, leaving the stack as it was.
            lua_pop(L, 1);
            return &k;
        }
    }
    lua_pop(L, 1);
    return nullptr;
}

std::string Lua::kindOf(lua_State* L, int index) {
    const LuaKind* k = kindAt(L, index);
    return k ? k->word : luaL_typename(L, index);
}

std::string Lua::kindNameOf(lua_State* L, int index) {
    const LuaKind* k = kindAt(L, index);
    return k ? k->name : luaL_typename(L, index);
}

void Lua::kindError(lua_State* L, int i, const char* expected) {
    i = lua_absindex(L, i);
    const std::string got = kindOf(L, i);
    // luaL_argerror raises a Lua error and does not return normally.
    luaL_argerror(L, i, lua_pushfstring(L, "%s expected, got %s", luaKindWord(expected), got.c_str()));
    throw std::logic_error("luaL_argerror returned");
}

std::string Lua::withArticle(const std::string& word) {
    return (!word.empty() && std::strchr("aeio", word[0]) ? "an " : "a ") + word;
}

bool Lua::callable(lua_State* L, int index) {
    if (lua_isfunction(L, index)) return true;
    // luaL_getmetafield pushes a value only when the field exists.
    if (!luaL_getmetafield(L, index, "__call")) return false;
    lua_pop(L, 1);
    return true;
}

void Lua::wrongKind(int i, const char* function, const char* expected, bool released) const {
    const char* word = luaKindWord(expected);
    // Released means the userdata has the right kind but its pointer was reset.
    const std::string got = released ? "a released " + std::string(word) : kindOf(state, i);
    throw std::out_of_range(std::string(function ? function : "the Lua function") + " must return " +
                            withArticle(word) + ", got " + got);
}

bool Lua::beginsWithPlace(const char* message) {
    const char* p = message;
    // Chunks loaded from strings read [string "..."], which may hold anything.
    if (std::strncmp(p, "[string \"", 9) == 0) {
        // Skips past the closing quote and bracket; p += 2 leaves p on the colon before the line
        // number.
        p = std::strstr(p, "\"]:");
        if (!p) return false;
        p += 2;
    }
    // Only the first line is scanned. "scene.lua:12: bad" begins with a place; "error:
    // scene.lua:12:" does not, because ": " comes first; ":12: x" does not, because nothing stands
    // before the colon.
    for (; *p && *p != '\n'; ++p) {
        if (*p != ':') continue;
        const char* digits = p + 1;
        const char* end = digits;
        while (std::isdigit(static_cast<unsigned char>(*end))) ++end;
        if (end > digits && *end == ':') return p > message;
        if (p[1] == ' ') return false;  // "text: ..." comes before any place
    }
    return false;
}

void Lua::pushWithPlace(lua_State* L, const char* message) {
    if (beginsWithPlace(message)) {
        lua_pushstring(L, message);
        return;
    }
    // Level 1 is the function that called the running C function.
    luaL_where(L, 1);  // "" unless a Lua function called the running one
    lua_pushstring(L, message);
    lua_concat(L, 2);
}

namespace {

// The name of a global ("f") or a field of a global table ("t.f") that
// holds the value on top of the stack, as Lua's own argument errors name a
// function called from native code; "?" when there is none. Pops the value.
std::string globalNameOf(lua_State* L) {
    std::string name = "?";
    // Room for the globals table, an outer key and value, and an inner key and value.
    if (!lua_checkstack(L, 6)) {
        lua_pop(L, 1);
        return name;
    }
    const int f = lua_gettop(L);
    lua_pushglobaltable(L);
    const int globals = f + 1;
    // Depth 1 compares the globals themselves; depth 2 compares the fields of tables held in
    // globals, so math.floor is named "math.floor".
    for (int depth = 1; depth <= 2 && name == "?"; ++depth) {
        lua_pushnil(L);
        while (name == "?" && lua_next(L, globals)) {
            if (lua_type(L, -2) == LUA_TSTRING) {
                if (depth == 1 && lua_rawequal(L, -1, f)) {
                    name = lua_tostring(L, -2);
                } else if (depth == 2 && lua_istable(L, -1)) {
                    lua_pushnil(L);
                    while (lua_next(L, -2)) {
                        if (lua_type(L, -2) == LUA_TSTRING && lua_rawequal(L, -1, f)) {
                            // Here the inner key is at -2, the table is at -3 and its global name
                            // at -4.
                            name = std::string(lua_tostring(L, -4)) + "." + lua_tostring(L, -2);
                            // Drops the inner key and value; the table is popped below, and its
                            // key stays until the final settop.
                            lua_pop(L, 2);
                            break;
                        }
                        lua_pop(L, 1);
                    }
                }
            }
            lua_pop(L, 1);
        }
    }
    lua_settop(L, f - 1);  // also the key that a found name left
    return name;
}

}  // namespace

std::string Lua::argumentErrorText(lua_State* L, int i, const std::string& message) {
    lua_Debug ar;
    // With no running function, the text has no function name.
    if (!lua_getstack(L, 0, &ar)) return "bad argument #" + std::to_string(i) + " (" + message + ")";
    lua_getinfo(L, "nf", &ar);  // pushes the function
    // globalNameOf pops the function that lua_getinfo pushed; with ar.name set, it is popped on
    // the next line.
    std::string name = ar.name ? ar.name : globalNameOf(L);
    if (ar.name) lua_pop(L, 1);
    // In a method call self is argument 1, so numbers shift down: for obj:f(x), a bad x is #1 and
    // a bad obj is reported as bad self.
    if (ar.namewhat && std::strcmp(ar.namewhat, "method") == 0) {
        --i;
        if (i == 0) return "calling '" + name + "' on bad self (" + message + ")";
    }
    return "bad argument #" + std::to_string(i) + " to '" + name + "' (" + message + ")";
}

double Lua::toNumber(int i, const char* what) const {
    // lua_isnumber also accepts a string that converts to a number.
    if (!lua_isnumber(state, i))
        throw std::out_of_range(std::string(what ? what : "Lua value") + ": number expected, got " +
                                kindOf(state, i));
    return lua_tonumber(state, i);
}

int Lua::toInteger(int i, const char* what) const {
    double d = toNumber(i, what);
    // The negated test also rejects NaN; int(d) then truncates toward zero, so 2.7 gives 2.
    if (!(d >= double(INT_MIN) && d <= double(INT_MAX)))
        throw std::out_of_range(std::string(what ? what : "Lua value") + ": number out of range");
    return int(d);
}

std::string Lua::toString(int i, const char* what) const {
    // Numbers pass as strings too, and lua_tolstring turns them into strings in place.
    if (!lua_isstring(state, i))
        throw std::out_of_range(std::string(what ? what : "Lua value") + ": string expected, got " +
                                kindOf(state, i));
    size_t len = 0;
    const char* s = lua_tolstring(state, i, &len);
    return std::string(s, len);
}

// ---- Lua::Getter ----------------------------------------------------------

Lua::Getter::operator bool() const {
    luaargs::checkType(state, i, LUA_TBOOLEAN);
    return lua_toboolean(state, i) != 0;
}

// Integers follow the rule of every module (luaargs::rangedInteger).
Lua::Getter::operator int() const {
    return int(luaargs::rangedInteger(state, i, INT_MIN, INT_MAX, "number out of range"));
}

Lua::Getter::operator size_t() const {
    // Sizes beyond 2^53 are not exact in a Lua number anyway.
    return size_t(luaargs::rangedInteger(state, i, 0, 9007199254740992LL, "number out of range"));
}

Lua::Getter::operator double() const { return luaargs::number(state, i); }

Lua::Getter::operator const char*() const { return luaargs::string(state, i); }

Lua::Getter::operator NodeAnimator*() const {
    luaargs::checkType(state, i, LUA_TLIGHTUSERDATA);
    // A raw pointer that Lua does not own.
    return static_cast<NodeAnimator*>(lua_touserdata(state, i));
}

Lua::Getter::operator std::shared_ptr<NodeAnimator>&() const {
    // The reference points into the userdata, so it stays valid after the temporary borrowing
    // wrapper is gone, for as long as the userdata lives.
    return Lua(state).getShared<NodeAnimator>(i);
}

// ---- push -----------------------------------------------------------------

void push(Lua& lua, Command* command) {
    // The shared pointer deletes the command if its own allocation fails.
    std::shared_ptr<Command> p(command);
    // The userdata holds its own copy of the pointer; p's reference is dropped on return.
    lua.push(p);
}

// ---- LuaValue -------------------------------------------------------------

LuaValue::LuaValue(lua_State* L) : state(nullptr), generation(0) {
    // With an empty stack, index -1 would name the running C function itself.
    // The function is the last argument: Lua's argument error names it.
    const int top = lua_gettop(L);
    // With no value on the stack, argument 1 is reported.
    if (top < 1 || lua_type(L, -1) != LUA_TFUNCTION) {
        const std::string got = top < 1 ? "no value" : Lua::kindOf(L, -1);
        throw std::out_of_range(Lua::argumentErrorText(L, top < 1 ? 1 : top, "function expected, got " + got));
    }
    // Kept against the main thread, so the function's state outlives a coroutine that stored it.
    lua_State* main = Lua::mainThreadOf(L);
    lua_rawsetp(L, LUA_REGISTRYINDEX, this);  // pops the function
    state = main;
    // A main thread that belongs to no owning Lua gives generation 0, so alive() is false for this
    // value.
    generation = generationOf(main);
}

LuaValue::~LuaValue() {
    if (!alive()) return;
    // Without a free stack slot, the registry entry is left in place.
    if (!lua_checkstack(state, 1)) return;
    lua_rawgetp(state, LUA_REGISTRYINDEX, this);
    bool present = !lua_isnil(state, -1);
    lua_pop(state, 1);
    if (present) {
        // Clearing a key that exists allocates nothing, so this cannot fail.
        lua_pushnil(state);
        lua_rawsetp(state, LUA_REGISTRYINDEX, this);
    }
}

bool LuaValue::alive() const { return generation != 0 && generationOf(state) == generation; }

int LuaValue::push() const {
    if (!alive()) throw std::logic_error("a stored Lua function of a closed Lua state");
    if (!lua_checkstack(state, 1))
        throw std::out_of_range("a stored Lua function: Lua stack overflow");
    lua_rawgetp(state, LUA_REGISTRYINDEX, this);
    // The returned index is absolute, as Lua::call expects.
    return lua_gettop(state);
}
