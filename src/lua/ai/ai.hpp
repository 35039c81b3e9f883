// What the AI controllers and the nearest-enemy motions of "libai" share:
// the controller base, the nearest-character search and the terrain
// sight test.
#pragma once

#include <memory>

#include "vx/math/vector.hpp"
#include "zarv/animator.hpp"
#include "zarv/input.hpp"

namespace libai {

// A controller: a node that is at the same time the Input of the character
// it is a child of. Controllers write only the aim point (AXES_ACTION) and
// the buttons 0 to 3.
class AI : public NodeAnimator, public InputBase {
public:
    ~AI() override;
    const Input& getInput() const override { return *this; }

protected:
    void setAim(const Vector3d& p) { axes[AXES_ACTION] = p; }
    void press(Buttons b) { buttons[b] = true; }
    void release(Buttons b) { buttons[b] = false; }
    // Releases attack, special, avoid and potion.
    void releaseAll();
};

// The living child of `group` nearest to `pos` (horizontally, below 100
// units; the first in the group on a tie), or empty. `raytests`: only
// children with no terrain on the way from `pos`; `cameraTest`: only
// children on screen. A child without a character status is skipped.
std::shared_ptr<NodeAnimator> getNearestAnimator(const std::shared_ptr<NodeAnimator>& group, const Vector3d& pos,
                                                 bool raytests, bool cameraTest);

// Whether no terrain lies on the segment from a to b in the physics world
// of `node`'s root. Non-finite ends are never clear.
bool isClear(NodeAnimator& node, const Vector3d& a, const Vector3d& b);

// The squared horizontal distance of a and b.
inline double horizontalDistance2(const Vector3d& a, const Vector3d& b) {
    const double dx = a.x - b.x, dy = a.y - b.y;
    return dx * dx + dy * dy;
}

}  // namespace libai
