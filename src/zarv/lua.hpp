#pragma once

// Lua's C++ build: a Lua error unwinds as a C++ exception, so destructors of
// native frames run. The interface itself keeps C linkage.
extern "C" {
#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>
}

#include <cstddef>
#include <cstdint>
#include <exception>
#include <initializer_list>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>
#include <type_traits>

#include "zarv/lua_kinds.hpp"
#include "zarv/maker.hpp"

class NodeAnimator;
class Command;
class AnimatorFactory;
class Widget;

// A Lua error met by a protected call (Lua::call): the text of the error
// value, as the script raised it.
class LuaError : public std::out_of_range {
public:
    using std::out_of_range::out_of_range;
};

// Owns or borrows a Lua state; reads arguments and pushes results.
//
// Object kinds: a native object in Lua is a full userdata whose metatable is
// named by getMetaNameOf<T>() (see lua_kinds.hpp). Shared kinds hold one
// std::shared_ptr<X> and carry "__gc"; value kinds hold a copy of a small
// trivially destructible record and have an empty metatable. Messages call
// a kind by its word ("node expected, got command").
class Lua {
public:
    // Reads stack value i as the type it is converted to, with Lua's argument
    // checks. Use only inside a C function that Lua called.
    struct Getter {
        lua_State* state;
        int i;

        operator bool() const;
        operator int() const;
        operator size_t() const;
        operator double() const;
        operator const char*() const;
        operator NodeAnimator*() const;
        operator std::shared_ptr<NodeAnimator>&() const;
    };

    // Owning: a new state with the standard libraries.
    Lua();
    // Borrowing: wraps a state that someone else closes.
    explicit Lua(lua_State* L) : state(L), created(false) {}
    ~Lua();
    Lua(const Lua&) = delete;
    Lua& operator=(const Lua&) = delete;

    lua_State* get() const { return state; }
    Getter get(int i) const { return Getter{state, i}; }
    Getter operator[](int i) const { return Getter{state, i}; }

    std::shared_ptr<NodeAnimator>& geta(int i) const { return getShared<NodeAnimator>(i); }
    std::shared_ptr<Command>& getc(int i) const { return getShared<Command>(i); }
    std::shared_ptr<AnimatorFactory>& getaf(int i) const { return getShared<AnimatorFactory>(i); }
    std::shared_ptr<Widget>& getw(int i) const { return getShared<Widget>(i); }

    void push(bool b) { lua_pushboolean(state, b ? 1 : 0); }
    void push(int n) { lua_pushinteger(state, n); }
    void push(double d) { lua_pushnumber(state, d); }
    void push(const char* s) { lua_pushstring(state, s); }
    void push(const std::string& s) { lua_pushlstring(state, s.data(), s.size()); }
    void pushvalue(int i) { lua_pushvalue(state, i); }
    void pushrawa(NodeAnimator* node) { lua_pushlightuserdata(state, node); }
    // Pushes the global `name`; returns its index, ready for call().
    int pushLuaFunction(const char* name);

    Lua& clearStack() {
        lua_settop(state, 0);
        return *this;
    }

    // Calls the function at `index` with every value above it as arguments,
    // in protected mode. A Lua error throws LuaError (a std::out_of_range)
    // with Lua's message; the error value stays on the stack.
    Lua& call(int index, int nresults);

    // Shared kinds.
    template <class T>
    void push(const std::shared_ptr<T>& p);
    // The shared pointer inside argument i; Lua's argument error otherwise
    // ("node expected, got table", "object already released").
    template <class T>
    std::shared_ptr<T>& getShared(int i) const;

    // Value kinds.
    template <class T>
    T& pushValue(const T& v);
    template <class T>
    T& getValue(int i) const;

    // Readers for values that come back from Lua outside a protected call
    // (results of call()). They never raise a Lua error; a wrong kind is a
    // std::out_of_range. toShared and toValue read the result of the Lua
    // function that `function` names: "<function> must return a node, got
    // nil". The others put `what` before "number expected, got table".
    template <class T>
    std::shared_ptr<T>& toShared(int i, const char* function) const;
    template <class T>
    T& toValue(int i, const char* function) const;
    double toNumber(int i, const char* what) const;
    int toInteger(int i, const char* what) const;
    bool toBoolean(int i) const { return lua_toboolean(state, i) != 0; }
    std::string toString(int i, const char* what) const;

    template <class T>
    static const char* getMetaNameOf() {
#if defined(__clang__)
        // The kind table holds g++'s spelling; clang's is rewritten to it once.
        static const std::string name = gccSpelling(__PRETTY_FUNCTION__);
        return name.c_str();
#else
        return __PRETTY_FUNCTION__;
#endif
    }
    // clang's __PRETTY_FUNCTION__ of getMetaNameOf as g++ spells it.
    static std::string gccSpelling(const char* clangName);

    // The kind name of T, which must be in the kind table with that form;
    // anything else (for example a derived class pushed by mistake, which
    // no other module would accept) is a std::logic_error.
    template <class T>
    static const char* kindName(LuaKind::Form form) {
        static const char* const name = checkedKind(getMetaNameOf<T>(), form);
        return name;
    }
    static const char* checkedKind(const char* name, LuaKind::Form form);

    // "__gc" of a shared kind: drops the reference held by the userdata.
    template <class T>
    static int destructSharedPtr(lua_State* L);

    // Turns a std::exception thrown by F into a Lua error carrying what(),
    // after the place of the calling script ("scene.lua:12: ") as Lua's own
    // argument errors have it. A LuaError (a callback's own error) and a
    // text that begins with a place already stay as they are. Every C
    // function handed to Lua goes through it. While F runs, the objects it
    // makes remember the name it is registered under (maker.hpp).
    template <lua_CFunction F>
    static int protect(lua_State* L);
    // The name under which openModule registered f; null for none.
    static const char* registeredName(lua_CFunction f);
    // Pushes the message with the place of the script that called the
    // running C function in front, unless it has one.
    static void pushWithPlace(lua_State* L, const char* message);
    // Whether the text begins with a place: "<chunk>:<line>:".
    static bool beginsWithPlace(const char* message);

    // Raises Lua's argument error "<word> expected, got <kind>" for
    // argument i, which is not what `expected` names: a kind's metatable
    // name (said by its word) or a plain word ("number").
    [[noreturn]] static void kindError(lua_State* L, int i, const char* expected);
    // The text of Lua's argument error for argument i of the running C
    // function ("bad argument #1 to 'f' (function expected, got nil)"),
    // for errors thrown as exceptions.
    static std::string argumentErrorText(lua_State* L, int i, const std::string& message);

    // The text of the error value at `index`, whatever its type.
    static std::string errorText(lua_State* L, int index);

    // The kind of the object at `index`, or null for any other value.
    static const LuaKind* kindAt(lua_State* L, int index);
    // What the value at `index` is, in words: the word of its object kind
    // ("node", "vector"), else its Lua type ("table", "no value").
    static std::string kindOf(lua_State* L, int index);
    // The same with the kind's metatable name instead of its word.
    static std::string kindNameOf(lua_State* L, int index);
    // "a node", "an attack result" ("a userdata": no word of ours starts
    // with a vowel u).
    static std::string withArticle(const std::string& word);
    // Whether the value at `index` can be called: a function, or a value
    // whose metatable has "__call".
    static bool callable(lua_State* L, int index);
    // The word of T's kind ("node" for std::shared_ptr<NodeAnimator>).
    template <class T>
    static const char* wordOf() {
        static const char* const word = luaKindWord(getMetaNameOf<T>());
        return word;
    }

    // The state of the first owning Lua that is alive, or null.
    static lua_State* mainState();
    // The main thread of the state that L (a coroutine, say) runs in; L
    // itself when the registry no longer holds it (a script may clear it).
    static lua_State* mainThreadOf(lua_State* L);

    // Opens a module made of topic files: pushes one table holding the
    // functions of every topic array (each ended by {null, null}); returns
    // 1, as a module opener does. The table has room for all of them, or for
    // `size` fields when that is more (a module whose topics are still
    // arriving keeps its final size). A name that two entries share is a Lua
    // error, so no function is lost silently.
    static int openModule(lua_State* L, std::initializer_list<const luaL_Reg*> topics, int size = 0);

private:
    [[noreturn]] void wrongKind(int i, const char* function, const char* expected, bool released) const;

    lua_State* state;
    bool created;
};

// Adopts a command that was just made and pushes it as a Command object; the
// command is destroyed if that fails.
void push(Lua& lua, Command* command);

// An entry of a module's function table, wrapped by Lua::protect.
#define ZARV_LUA_FUNCTION(f) \
    { #f, &Lua::protect<f> }

// Restores the stack top of a state when it goes out of scope: a callback is
// called above the top, and whatever it leaves is dropped again.
class LuaStackGuard {
public:
    explicit LuaStackGuard(lua_State* L) : state(L), top(lua_gettop(L)) {}
    ~LuaStackGuard() {
        if (lua_gettop(state) > top) lua_settop(state, top);
    }
    LuaStackGuard(const LuaStackGuard&) = delete;
    LuaStackGuard& operator=(const LuaStackGuard&) = delete;
    int base() const { return top; }

private:
    lua_State* state;
    int top;
};

// A Lua function kept for native code that calls it back later. It is stored
// in the registry under this object's address, so it must not move.
class LuaValue {
public:
    // Takes the function on top of L's stack and pops it. A value that is not
    // a function throws std::out_of_range (inside a protected C function this
    // reaches Lua as an error).
    explicit LuaValue(lua_State* L);
    // Releases the function while its state is still open; a closed state is
    // never touched.
    ~LuaValue();
    LuaValue(const LuaValue&) = delete;
    LuaValue& operator=(const LuaValue&) = delete;

    // Pushes the function on the main thread's stack; returns its index.
    int push() const;

    // Calls the function above the current stack top: `args` (Lua&) pushes
    // the arguments, `results` (Lua&, int first) reads the `nresults`
    // results from index `first`; the top is restored afterwards, also when
    // something throws. A Lua error is a std::out_of_range.
    template <class Args, class Results>
    void call(int nresults, Args&& args, Results&& results) const {
        LuaStackGuard guard(state);
        Lua lua(state);
        int f = push();
        args(lua);
        lua.call(f, nresults);
        results(lua, f);
    }
    lua_State* getState() const { return state; }
    // Whether the state that holds the function is still open.
    bool alive() const;

private:
    lua_State* state;
    uint64_t generation;
};

// ---- templates ------------------------------------------------------------

template <class T>
int Lua::destructSharedPtr(lua_State* L) {
    // Leaves an empty pointer behind, so a second "__gc" on the same object
    // (a script may call the metamethod by hand) does nothing.
    void* p = luaL_testudata(L, 1, getMetaNameOf<std::shared_ptr<T>>());
    if (p) static_cast<std::shared_ptr<T>*>(p)->reset();
    return 0;
}

template <lua_CFunction F>
int Lua::protect(lua_State* L) {
    static const char* name = nullptr;
    if (!name) name = registeredName(&protect<F>);
    try {
        maker::Scope scope(name);
        return F(L);
    } catch (const LuaError& e) {
        lua_pushstring(L, e.what());
    } catch (const std::exception& e) {
        // Lua's own errors are not std::exceptions and pass through.
        pushWithPlace(L, e.what());
    }
    return lua_error(L);
}

template <class T>
void Lua::push(const std::shared_ptr<T>& p) {
    using Ptr = std::shared_ptr<T>;
    static_assert(alignof(Ptr) <= alignof(void*), "userdata alignment");
    const char* name = kindName<Ptr>(LuaKind::SHARED);
    // The metatable first: once the pointer is copied in, nothing may fail
    // before the userdata gets its "__gc".
    if (luaL_newmetatable(state, name)) {
        lua_pushcfunction(state, &Lua::protect<&Lua::destructSharedPtr<T>>);
        lua_setfield(state, -2, "__gc");
    }
    void* ud = lua_newuserdata(state, sizeof(Ptr));
    new (ud) Ptr(p);
    lua_pushvalue(state, -2);
    lua_setmetatable(state, -2);
    lua_remove(state, -2);
}

template <class T>
std::shared_ptr<T>& Lua::getShared(int i) const {
    const char* name = getMetaNameOf<std::shared_ptr<T>>();
    auto* p = static_cast<std::shared_ptr<T>*>(luaL_testudata(state, i, name));
    if (!p) kindError(state, i, name);
    if (!*p) luaL_argerror(state, i, "object already released");
    return *p;
}

template <class T>
T& Lua::pushValue(const T& v) {
    static_assert(std::is_trivially_destructible<T>::value, "value kinds have no __gc");
    static_assert(alignof(T) <= alignof(double), "userdata alignment");
    const char* name = kindName<T>(LuaKind::VALUE);
    luaL_newmetatable(state, name);
    void* ud = lua_newuserdata(state, sizeof(T));
    T* t = new (ud) T(v);
    lua_pushvalue(state, -2);
    lua_setmetatable(state, -2);
    lua_remove(state, -2);
    return *t;
}

template <class T>
T& Lua::getValue(int i) const {
    const char* name = getMetaNameOf<T>();
    T* p = static_cast<T*>(luaL_testudata(state, i, name));
    if (!p) kindError(state, i, name);
    return *p;
}

template <class T>
std::shared_ptr<T>& Lua::toShared(int i, const char* function) const {
    const char* name = getMetaNameOf<std::shared_ptr<T>>();
    auto* p = static_cast<std::shared_ptr<T>*>(luaL_testudata(state, i, name));
    if (!p || !*p) wrongKind(i, function, name, p != nullptr);
    return *p;
}

template <class T>
T& Lua::toValue(int i, const char* function) const {
    const char* name = getMetaNameOf<T>();
    T* p = static_cast<T*>(luaL_testudata(state, i, name));
    if (!p) wrongKind(i, function, name, false);
    return *p;
}
