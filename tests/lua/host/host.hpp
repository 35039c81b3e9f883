// A test host for the Lua modules: a Lua state opened as the game opens it,
// with an action scene to run machines in, and a recording command.
#pragma once

#include <bitset>
#include <stdexcept>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "vx/math/angle.hpp"
#include "vx/math/fraction.hpp"
#include "vx/math/vector.hpp"
#include "vx/video/color.hpp"
#include "zarv/action_scene.hpp"
#include "zarv/animator.hpp"
#include "zarv/input.hpp"
#include "zarv/lua.hpp"

namespace luahost {

// A command that writes what it gets into `log`: one entry per event ("ENTER
// 0", "UPDATE 0.5", "RENDER", "ATTACK", ...; ENTER and UPDATE with their
// time value) and per setSingleColorMode ("color on 255 255 255 255").
// It answers the roles given to `answer` with itself, keeps the state those
// roles read and write, and answers each event type as `reply` chose
// (CONTINUE otherwise).
class Recorder : public Command {
public:
    Recorder& answer(Type role);
    Recorder& reply(Event::Type type, ExecuteResult result);
    // The entries so far, joined by "; ", and then forgotten.
    std::string take();

    ExecuteResult executeCommand(NodeAnimator& node, const Event& event) override;
    const Command* find(Type type) const override;

    Group getGroup() const override { return group; }
    uint16_t getMask() const override { return mask; }
    void setMask(uint16_t m) override { mask = m; }
    double getWidth() const override { return width; }
    double getHeight() const override { return height; }
    Vector3d getPosition() const override { return position; }
    void setPosition(const Vector3d& p) override { position = p; }
    Vector3d getVelocity() const override { return velocity; }
    void setVelocity(const Vector3d& v) override { velocity = v; }
    Vector3d getPreviousPosition() const override { return previousPosition; }
    const Input& getInput() const override { return input; }
    const Timer& getTimer() const override { return timer; }
    double getAnimationTimeOf(int index) const override;
    Animator& setAngle(const Angle& a) override {
        angle = a;
        return *this;
    }
    Angle getAngle() const override { return angle; }
    void setSingleColorMode(bool on, const VxColor& color) override;

    std::vector<std::string> log;
    std::bitset<TYPE_TOTAL> roles;
    std::map<int, ExecuteResult> replies;
    NodeAnimator* lastNode = nullptr;  // the node of the last event

    Group group = GROUP_TERRAIN;
    uint16_t mask = 0;
    double width = 1.0, height = 1.0;
    Vector3d position, velocity, previousPosition;
    Angle angle;
    InputBase input;
    Timer timer;
    std::vector<double> lengths;  // animation lengths; 30 beyond them
};

// An UPDATE event of td frames.
Animator::Event updateEvent(double td);

// The message of the std::out_of_range that f throws; "" when it throws
// nothing.
template <class F>
std::string thrownBy(F f) {
    try {
        f();
    } catch (const std::out_of_range& e) {
        return e.what();
    }
    return "";
}

// The nine module tables as the globals action, ai, commands, commands2,
// enemy, machine, particle, terrain and widget, each opened as the game
// opens it; the global `scene` is an action scene without its fade-in and
// camera node (which would open a window), so tests need no display.
// Nothing has entered until enter().
class Host {
public:
    Host();
    ~Host();
    Host(const Host&) = delete;
    Host& operator=(const Host&) = delete;

    lua_State* L() const { return lua.get(); }

    // Runs the chunk, named "scene.lua": "" when it succeeds, else Lua's
    // message ("scene.lua:1: ..."). ok() fails the running test on an error.
    std::string run(const std::string& chunk);
    void ok(const std::string& chunk);
    // Runs the chunk, which must fail with a message containing `part`.
    void fails(const std::string& chunk, const std::string& part);

    // ENTER down the scene; n updates of td frames; one render pass.
    void enter();
    void update(double td = 1.0, int n = 1);
    void render();

    // Globals. A missing or wrong value fails with std::out_of_range.
    double number(const char* name);
    std::string text(const char* name);
    bool boolean(const char* name);
    bool isNil(const char* name);
    std::shared_ptr<NodeAnimator> node(const char* name);
    std::shared_ptr<Command> command(const char* name);
    std::shared_ptr<AnimatorFactory> factory(const char* name);
    Vector3d vector(const char* name);
    Fraction fraction(const char* name);

    void set(const char* name, const std::shared_ptr<NodeAnimator>& n);
    void set(const char* name, const std::shared_ptr<Command>& c);
    void set(const char* name, const std::shared_ptr<AnimatorFactory>& f);
    void set(const char* name, double v);
    // A new Recorder, also the Command global `name`.
    std::shared_ptr<Recorder> recorder(const char* name);

    // Any other shared kind (curves, bodies, ...), read or set as a global.
    template <class T>
    std::shared_ptr<T> shared(const char* name) {
        lua_getglobal(L(), name);
        std::shared_ptr<T> p;
        try {
            p = lua.toShared<T>(-1, name);
        } catch (...) {
            lua_pop(L(), 1);
            throw;
        }
        lua_pop(L(), 1);
        return p;
    }
    template <class T>
    void setShared(const char* name, const std::shared_ptr<T>& p) {
        lua.push(p);
        lua_setglobal(L(), name);
    }

    Lua lua;
    std::shared_ptr<ActionScene> scene;
};

// A row of a module's table: a function name and whether it is built yet.
struct Row {
    const char* name;
    bool built;
};

// Expects the module table in the global to hold every built row, nothing
// beyond the rows, and only functions.
void expectRows(Host& host, const char* global, const std::vector<Row>& rows);

}  // namespace luahost
