#pragma once

#include <cstdint>
#include <memory>

#include "vx/core/aa.hpp"
#include "zarv/animator.hpp"

class Camera;

// A group node with a fixed collision group; it only holds its children.
class AnimatorGroup : public NodeAnimator {
public:
    explicit AnimatorGroup(Group g) : group(g) {}
    ~AnimatorGroup() override;
    Group getGroup() const override { return group; }

    const Group group;
};

// Zooms a new scene in over its first 15 frames of logic time, then leaves.
class FadeIn : public NodeAnimator {
public:
    static constexpr double FRAMES = 15.0;

    FadeIn(uint16_t w, uint16_t h) : width(w), height(h) {}
    ~FadeIn() override;
    ExecuteResult execute(const Event& event) override;

    double time = 0.0;
    uint16_t width, height;
};

// Removes its target at the first UPDATE that finds the target in a tree,
// then leaves itself.
class Terminator : public NodeAnimator {
public:
    explicit Terminator(std::shared_ptr<NodeAnimator> t) : target(std::move(t)) {}
    ~Terminator() override;
    ExecuteResult execute(const Event& event) override;

    std::shared_ptr<NodeAnimator> target;
};

// The root of a playing scene and the home of the scene-wide services: the
// physics world, the named pools, the special effects and the lap count.
//
// Children, in update order: fade-in, players, enemies, talkables, widgets,
// camera, inputs, then whatever scripts add to the root.
class ActionScene : public RootNode {
public:
    // The pool names that ENTER binds to the special-effect slots.
    static const char* const SPECIAL_EFFECT_NAMES[EFFECT_TOTAL];

    // The scene with its seven children.
    static std::shared_ptr<ActionScene> create(double width, double height);

    ~ActionScene() override;

    std::shared_ptr<AnimatorFactory> getPool(const char* name) override;
    void setPool(const char* name, std::shared_ptr<AnimatorFactory>& factory) override;
    // A new node from that effect's factory; empty when the slot is unset,
    // its factory is gone or the index is no slot.
    std::shared_ptr<NodeAnimator> getSpecialEffect(Effect effect) override;
    ExecuteResult execute(const Event& event) override;
    double getWidth() const override { return width; }
    double getHeight() const override { return height; }
    std::shared_ptr<NodeAnimator>& players() override { return m_players; }
    std::shared_ptr<NodeAnimator>& enemies() override { return m_enemies; }
    std::shared_ptr<NodeAnimator>& talkables() override { return m_talkables; }
    std::shared_ptr<NodeAnimator>& widgets() override { return m_widgets; }
    // Made on the first call.
    VxSharedDynamicsWorld& getWorld() override;
    // LAPS_GET writes the lap count; other queries answer null.
    void* operator()(const Args& args, void* answer) override;
    using Animator::operator();

    std::shared_ptr<NodeAnimator>& inputs() { return m_inputs; }
    void setLaps(int n) { laps = n; }
    // Do nothing when the camera node is gone.
    void setCameraFocus(int id);
    void setCameraZFar(double z);

    std::shared_ptr<Camera> getCamera() const { return camera.lock(); }
    size_t countPools() const { return pools.size(); }
    double getPrevTD() const { return prevTD; }
    int getLaps() const { return laps; }

private:
    ActionScene(double w, double h);

    std::shared_ptr<NodeAnimator> m_inputs;
    std::shared_ptr<NodeAnimator> m_players;
    std::shared_ptr<NodeAnimator> m_enemies;
    std::shared_ptr<NodeAnimator> m_talkables;
    std::shared_ptr<NodeAnimator> m_widgets;
    std::weak_ptr<Camera> camera;
    VxSharedDynamicsWorld world;
    VxAA<std::shared_ptr<AnimatorFactory>> pools;
    std::weak_ptr<AnimatorFactory> specialEffectPools[EFFECT_TOTAL];
    double prevTD = 0.5;
    double width, height;
    int32_t laps = 0;
};

// The player of the scene that holds `node`: the first child of its root's
// players group whose id is 1; empty when there is none.
std::shared_ptr<NodeAnimator> findPlayer(NodeAnimator& node);
