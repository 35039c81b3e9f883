#include "zarv/damage.hpp"

#include <algorithm>
#include <cmath>

#include "vx/system/camera.hpp"
#include "vx/system/gameloop.hpp"
#include "vx/video/color.hpp"

double DamageDigitY::operator()(int i) const {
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

Animator::ExecuteResult DamageAnimator::execute(const Event& event) {
    switch (event.type) {
        case Event::ENTER: mesh->setTime(0.0); break;
        case Event::ATTACK: mesh->setValue(event.collision.damage); break;
        case Event::UPDATE:
            transform->location = VxCamera().toScreenPosition(origin);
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
