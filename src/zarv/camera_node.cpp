/*
 * Each UPDATE points the engine camera and the audio listener at the average position of players
 * whose ID is not negative. While zoom is set and a widget is open, it instead sits 4 units from
 * the player whose ID equals focus. ENTER sets an opening view and applies the perspective.
 */
#include "zarv/camera_node.hpp"

#include "vx/audio/mixer.hpp"
#include "vx/system/camera.hpp"
#include "vx/system/screen.hpp"

const Vector3d Camera::DIRECTION(0.0, 0.8660254037844387, -0.49999999999999994);

Camera::~Camera() = default;

// The aspect is read from the screen on every call, so ENTER and setZFar both use the screen's
// current shape.
void Camera::applyPerspective() const {
    VxScreen screen;
    VxCamera().setPerspective(FOV, screen.getAspect(), Z_NEAR, zfar);
}

void Camera::setZFar(double zf) {
    zfar = zf;
    applyPerspective();
}

Animator::ExecuteResult Camera::execute(const Event& event) {
    switch (event.type) {
        case Event::ENTER:
            VxCamera().lookat(Vector3d(0.6123724356957946, 0.6123724356957946, -0.49999999999999994), 11.0,
                              Vector3d(0.0, 0.0, 0.7));
            applyPerspective();
            break;
        case Event::UPDATE: update(); break;
        default: break;
    }
    return CONTINUE;
}

void Camera::update() {
    NodeAnimator& top = root();
    if (zoom) {
        if (!top.hasNoWidgets()) {
            for (const std::shared_ptr<NodeAnimator>& player : *top.players()) {
                if (player->getID() != focus) continue;
                const Vector3d p = player->getPosition();
                VxCamera().lookat(DIRECTION, 4.0, p);
                VxMixer().setListenerPosition(p);
                return;
            }
        }
        // Reached when no widget is open or no player has the focused ID: zoom ends and the camera
        // keeps its view for this frame.
        zoom = false;
        return;
    }
    Vector3d sum;
    int n = 0;
    for (const std::shared_ptr<NodeAnimator>& player : *top.players()) {
        if (player->getID() < 0) continue;
        sum += player->getPosition();
        ++n;
    }
    // With no such players the camera and listener keep their last place.
    if (n == 0) return;
    // For example, players at (0,0,0) and (2,4,0) give a centre of (1,2,0).
    const Vector3d centre = sum * (1.0 / n);
    VxCamera().lookat(DIRECTION, CAMERA_L, centre);
    VxMixer().setListenerPosition(centre);
}
