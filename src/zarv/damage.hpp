#pragma once

#include <memory>

#include "vx/math/vector.hpp"
#include "zarv/animator.hpp"
#include "zarv/digit.hpp"
#include "zarv/mesh.hpp"

// The hop of each digit of a damage number: parabolic arcs of 12, 6, 3, 1.5
// and 0.75 frames, each a quarter as high as the one before; digits to the
// left start 2 frames earlier and lower.
class DamageDigitY : public DigitY {
public:
    double operator()(int digitIndex) const override;

    double time = 0.0;  // frames since the number appeared
    double k = 1.0;     // 1 / number of digits
};

// A white number in the screen layer.
class DamageMesh : public BasicMeshRenderer {
public:
    DamageMesh() : value(0) {}
    void draw() const override;
    VxGLLayer getLayer() const override { return VxGLL_SCREEN; }

    void setValue(int v) {
        value = v;
        time.k = 1.0 / double(value.length);
    }
    const BCD& getValue() const { return value; }
    void setTime(double t) { time.time = t; }
    void addTime(double t) { time.time += t; }
    double getTime() const { return time.time; }
    const DamageDigitY& getDigitY() const { return time; }

    BCD value;
    Digit digit;
    DamageDigitY time;
};

// A damage number at a world point: ENTER restarts its clock, ATTACK sets
// its value, and after 18 frames it answers DONE. A number that would cover
// another one shown beside it (several hits at once) stands above it.
class DamageAnimator : public NodeAnimator {
public:
    static constexpr double LIFE = 18.0;
    // Screen units: the lift from one number to the next above it (two and
    // a half digit heights: a digit and most of a hop), and the room kept
    // between two numbers side by side (a quarter of a digit).
    static constexpr double LINE = 2.5 * 0.0625;
    static constexpr double GAP = 0.25 * 0.0625;

    DamageAnimator();
    ~DamageAnimator() override;
    ExecuteResult execute(const Event& event) override;
    void setPosition(const Vector3d& p) override { origin = p; }

    Vector3d origin;
    std::shared_ptr<DamageMesh> mesh;
    std::shared_ptr<NoRotationTransform> transform;
    // How far above its hit point it stands, settled at its first update.
    double lift = 0.0;
    bool placed = false;

private:
    // The lift that clears every number placed beside this one, for the
    // screen point p of its hit.
    double liftClearing(const Vector3d& p) const;
};

// Makes a new damage node on every call; pools provide the reuse.
class DamageFactory : public AnimatorFactory {
public:
    ~DamageFactory() override;
    std::shared_ptr<NodeAnimator> create() override;
};
