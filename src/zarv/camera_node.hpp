#pragma once

#include <cstdint>

#include "vx/math/vector.hpp"
#include "zarv/animator.hpp"

// The scene node that points the engine's camera at the players and puts
// the audio listener where it looks. It follows the centre of the players
// that have an identifier; after setFocus it stays close on one player for
// as long as a widget is open.
class Camera : public NodeAnimator {
public:
    static constexpr double CAMERA_L = 10.0;  // distance while following
    static constexpr double FOV = 45.0;       // degrees
    static constexpr double Z_NEAR = 2.0;
    static constexpr double Z_FAR = 100.0;
    static const Vector3d DIRECTION;  // along +Y, 30 degrees down

    Camera() = default;
    ~Camera() override;

    // ENTER: the opening view and the perspective; UPDATE: follow or zoom.
    // Answers CONTINUE to everything.
    ExecuteResult execute(const Event& event) override;

    void setFocus(int id) {
        focus = id;
        zoom = true;
    }
    // Takes effect at once and again at every ENTER.
    void setZFar(double zf);

    int32_t focus = 0;
    bool zoom = false;
    double zfar = Z_FAR;

private:
    void applyPerspective() const;
    void update();
};
