// Which Lua function made an object of the scene, and errors named by it.
#include "zarv/maker.hpp"

#include <cstring>

#include "zarv/lua.hpp"

namespace maker {

namespace {

const char* running = nullptr;

}  // namespace

const char* current() { return running; }

Scope::Scope(const char* name) : former(running) { running = name; }

Scope::~Scope() { running = former; }

void rethrowNamed(const char* name, const std::exception& e) {
    const char* what = e.what();
    const size_t n = name ? std::strlen(name) : 0;
    const bool named = n > 0 && std::strncmp(what, name, n) == 0 && what[n] == ':' && what[n + 1] == ' ';
    if (n == 0 || dynamic_cast<const LuaError*>(&e)) throw;
    throw NamedError(named ? std::string(what) : std::string(name) + ": " + what);
}

}  // namespace maker
