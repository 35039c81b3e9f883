// Remote characters: the characters of other games, moved by the states
// that arrive by mail. What the online topics of "libai" share.
#pragma once

#include <deque>

#include "zarv/animator.hpp"
#include "zarv/input.hpp"
#include "zarv/mail/mail.hpp"

namespace libai {

// Replays a remote character's states one per update into the character's
// input, timer, position, angle and life, after a jitter buffer of four
// states. It is the character's INPUT and TIMER component.
class RemoteTimer : public Command, public InputBase {
public:
    // Queued states beyond which the queue is cleared, and the jitter
    // buffer a replay waits for.
    static constexpr size_t MAX_STATES = 64;
    static constexpr size_t BUFFERED_STATES = 4;

    RemoteTimer() = default;
    ~RemoteTimer() override;

    const Input& getInput() const override { return *this; }
    const Timer& getTimer() const override { return timer; }
    ExecuteResult executeCommand(NodeAnimator& node, const Event& event) override;
    const Command* find(Type type) const override;

    void setInitialAnimation(int index) { initialAnimation = index; }
    // Queues a state; the caller has checked that its numbers are finite.
    void add(const RemoteState& state);

    size_t queued() const { return states.size(); }

private:
    std::deque<RemoteState> states;  // oldest first
    bool buffering = true;
    bool continued = false;
    bool placed = false;  // a state has set the position since ENTER
    Timer timer;
    int initialAnimation = 0;

    // A character that has shown no state since ENTER stands where the
    // first one puts it (not where it was made) while the buffer fills.
    void placeAtFirstState(NodeAnimator& node);
    void replay(NodeAnimator& node, Timer& t, const RemoteState& s);
    // Keeps the animation playing: current stays, next repeats it.
    static void hold(Timer& t);
};

// Gives a remote character a stored position and velocity instead of a
// physics body; on ENTER it takes the group of the group node it was added
// to. It is the character's POSITION and VELOCITY component.
class RemoteController : public Command {
public:
    RemoteController(double width, double height) : width(width), height(height) {}
    ~RemoteController() override;

    Group getGroup() const override { return Group(group); }
    uint16_t getMask() const override { return mask; }
    void setMask(uint16_t m) override { mask = m; }
    double getWidth() const override { return width; }
    double getHeight() const override { return height; }
    Vector3d getPosition() const override { return position; }
    void setPosition(const Vector3d& p) override { position = p; }
    Vector3d getVelocity() const override { return velocity; }
    void setVelocity(const Vector3d& v) override { velocity = v; }
    ExecuteResult executeCommand(NodeAnimator& node, const Event& event) override;
    const Command* find(Type type) const override;

private:
    double width, height;
    Vector3d position, velocity;
    uint16_t group = 0, mask = 0;
};

}  // namespace libai
