/*
 * Shows damage numbers on the screen. Each DamageAnimator projects its world hit point through the
 * camera on every UPDATE and lifts itself once above numbers its siblings have already placed. It
 * queues its mesh until its clock reaches LIFE. DamageDigitY turns that clock into each digit's
 * hop.
 */
#include "zarv/damage.hpp"

#include <algorithm>
#include <cmath>

#include "vx/system/camera.hpp"
#include "vx/system/gameloop.hpp"
#include "vx/video/color.hpp"

double DamageDigitY::operator()(int i) const {
    // Digit i runs 2i frames ahead, with a peak k·i lower. For i = 0, k = 0.5 and time 14: t drops
    // to 2 after the 12-frame arc, a falls to 0.5 and h is 3, so x = −1/3 and the height is 0.44.
    double a = 2.0 - i * k;
    double t = time + 2.0 * i;
    double h = 6.0;
    if (t > 12.0) {
        double w = 12.0;
        do {
            t -= w;
            w /= 2.0;
            a /= 4.0;
        } while (w >= 1.5 && t > w);
        h = w / 2.0;
    }
    // Once t is past 2h, x clamps to 1 and the digit rests at height 0.
    const double x = std::clamp(t / h, 0.0, 2.0) - 1.0;
    return (1.0 - x * x) * a;
}

void DamageMesh::draw() const {
    VxColor(255, 255, 255, 255).apply();
    digit.draw(value, time);
}

DamageAnimator::DamageAnimator()
    : mesh(std::make_shared<DamageMesh>()), transform(std::make_shared<NoRotationTransform>(mesh)) {
    transform->scale = Vector3d(0.0625, 0.0625, 1.0);
}

DamageAnimator::~DamageAnimator() = default;

namespace {

// Half the width of a number on the screen: its digits stand one digit
// unit apart.
double halfWidth(const DamageAnimator& number) { return number.mesh->getValue().length * 0.5 * 0.0625; }

}  // namespace

double DamageAnimator::liftClearing(const Vector3d& p) const {
    if (!parent) return 0.0;
    double l = 0.0;
    // Each pass that finds a number in the way lifts this one above it, so
    // the passes end by the time every sibling was passed.
    for (size_t pass = 0; pass <= parent->children.size(); ++pass) {
        bool clear = true;
        for (const std::shared_ptr<NodeAnimator>& child : parent->children) {
            const auto* other = dynamic_cast<const DamageAnimator*>(child.get());
            if (!other || other == this || !other->placed) continue;
            const Vector3d& q = other->transform->location;
            if (std::fabs(q.x - p.x) < halfWidth(*this) + halfWidth(*other) + GAP &&
                std::fabs(q.y - (p.y + l)) < LINE) {
                // For example, a number 0.05 above p at the same x gives l = 0.05 + 0.15625 =
                // 0.20625, and the next pass checks again from there.
                l = q.y - p.y + LINE;
                clear = false;
            }
        }
        if (clear) break;
    }
    return l;
}

Animator::ExecuteResult DamageAnimator::execute(const Event& event) {
    switch (event.type) {
        case Event::ENTER:
            mesh->setTime(0.0);
            // Clearing lift and placed makes a node that enters again settle its place afresh.
            lift = 0.0;
            placed = false;
            break;
        case Event::ATTACK: mesh->setValue(event.collision.damage); break;
        case Event::UPDATE:
            // The number is projected again every frame so it follows the camera. The lift is
            // fixed at the first update, so it does not jump as siblings appear or finish.
            transform->location = VxCamera().toScreenPosition(origin);
            if (!placed) {
                lift = liftClearing(transform->location);
                placed = true;
            }
            transform->location.y += lift;
            mesh->addTime(event.update.td);
            if (mesh->getTime() >= LIFE) return DONE;
            break;
        case Event::RENDER: {
            const Vector3d& p = transform->location;
            // A hit point in the camera's own plane has no screen position.
            if (std::isfinite(p.x) && std::isfinite(p.y))
                VxGameLoop().push(transform->getPosition(), transform->getLayer(), transform);
            break;
        }
        default: break;
    }
    return CONTINUE;
}

DamageFactory::~DamageFactory() = default;

std::shared_ptr<NodeAnimator> DamageFactory::create() { return std::make_shared<DamageAnimator>(); }
