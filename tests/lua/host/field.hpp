// A field for controllers, motions and launchers: a test host whose scene
// has players and enemies without physics bodies (stand-ins that keep a
// position, velocity, facing, clock, clip names, life and controller),
// terrain walls in the scene's real physics world, the camera placed
// without a window and the random generator seeded.
#pragma once

#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "lua/host/host.hpp"
#include "vx/physics/rigidbody.hpp"
#include "vx/system/camera.hpp"
#include "zarv/animator.hpp"
#include "zarv/combat.hpp"
#include "zarv/input.hpp"

namespace luahost {

// A character stand-in. Its clock is whatever the test writes; clips not in
// `clips` have index -1, lengths not in `lengths` are 30. `log` gets
// "ENTER" and "LEAVE" entries when set.
class Dummy : public NodeAnimator {
public:
    const CharacterStatus* getCharacterStatus() const override { return hasStatus ? &status : nullptr; }
    int getID() const override { return id; }
    ExecuteResult execute(const Event& event) override;
    double getHeight() const override { return height; }
    Vector3d getPosition() const override { return position; }
    void setPosition(const Vector3d& p) override { position = p; }
    Vector3d getVelocity() const override { return velocity; }
    void setVelocity(const Vector3d& v) override { velocity = v; }
    const Input& getInput() const override;
    const Timer& getTimer() const override { return timer; }
    double getAnimationTimeOf(int index) const override;
    int getAnimationIndexOf(const char* name) const override;
    Animator& setAngle(const Angle& a) override {
        angle = a;
        return *this;
    }
    Angle getAngle() const override { return angle; }
    // Local +Y along the heading.
    Vector3d toWorldDirection(const Vector3d& v) const override;

    // Both the current and the next clock item.
    void setClip(int index, double time = 0.0, Timer::Event event = Timer::NONE);
    void setLife(int life) { status.receive.life = life; }

    CharacterStatus status;
    bool hasStatus = true;
    int id = -1;
    double height = 1.8;
    Vector3d position, velocity;
    Angle angle;
    Timer timer;
    std::map<std::string, int> clips;
    std::map<int, double> lengths;
    bool hasInput = false;
    InputBase input;
    std::vector<std::string>* log = nullptr;
};

// The buttons attack, special, avoid and potion as "ASVP", '-' when up.
std::string buttonsOf(const Input& in);
// The entries of `log` joined by "; ", and then forgotten.
std::string takeLog(std::vector<std::string>& log);

class Field : public Host {
public:
    Field();
    ~Field();

    // A stand-in with life `life` (maximum 100) at (x, y, z), added to the
    // players or enemies group (ENTER follows when the scene has entered).
    std::shared_ptr<Dummy> player(double x, double y, double z = 0.0, int id = 1, int life = 100);
    std::shared_ptr<Dummy> enemy(double x, double y, double z = 0.0, int life = 100);
    // A vertical terrain wall from (x0, y0) to (x1, y1), 40 units tall
    // around z = 0, in the scene's physics world.
    void wall(double x0, double y0, double x1, double y1);

    // The camera looks down at the origin from 20 units: (0, 0, 0) and
    // (+-5, +-5, 0) are on screen, (60, 0, 0) is not.
    VxCamera camera;
    std::vector<std::shared_ptr<VxRigidBody>> walls;
};

}  // namespace luahost
