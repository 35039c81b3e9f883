// Which Lua function made an object of the scene: the objects made while a
// module function runs remember its name, and an error of the object while
// the scene runs begins with it ("goTowardCursor: the node has no input").
#pragma once

#include <stdexcept>
#include <string>

namespace maker {

// The name that the objects made now remember; null outside any module
// function.
const char* current();

// Sets the current name while it lives, then puts the former one back.
class Scope {
public:
    explicit Scope(const char* name);
    ~Scope();
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;

private:
    const char* former;
};

// An error whose text begins with the name of the function that made the
// object that failed: the objects further out pass it on as it is.
class NamedError : public std::out_of_range {
public:
    using std::out_of_range::out_of_range;
};

// Inside a handler of `e`: throws the NamedError "<name>: <what e says>"
// (only the text when it begins so already), or `e` itself as runAs says.
[[noreturn]] void rethrowNamed(const char* name, const std::exception& e);

// Runs what `run` does for an object made by `name`: what it makes meanwhile
// counts as made by that function, and a std::exception it throws comes out
// as a NamedError beginning with "<name>: " (once: a text that begins so
// already is kept). A NamedError from further in and a script's own error
// (LuaError) pass as they are; an object without a maker names nothing.
template <class Run>
auto runAs(const char* name, Run run) -> decltype(run()) {
    Scope scope(name);
    try {
        return run();
    } catch (const NamedError&) {
        throw;
    } catch (const std::exception& e) {
        rethrowNamed(name, e);
    }
}

}  // namespace maker
