// What the window tests of the character commands read back: pixels at
// points of the window during the draw, and where the camera projects a
// world point.
#pragma once

#include <array>
#include <cmath>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "support/gl_test.hpp"
#include "vx/system/camera.hpp"
#include "vx/system/frame_clock.hpp"
#include "vx/system/gameloop.hpp"
#include "vx/system/render_list.hpp"

namespace windowprobe {

using RGB = std::array<int, 3>;
const RGB BLACK = {0, 0, 0};

// Reads pixels at points of the window (-1..1 each way) when drawn; queued
// last, it sees everything else of the frame.
class Reader : public VxRenderer {
public:
    void draw() const override {
        seen.clear();
        for (const auto& p : points) {
            const auto px = testsupport::pixelAt(p.first, p.second);
            seen.push_back(RGB{px[0], px[1], px[2]});
        }
    }
    std::vector<std::pair<double, double>> points;
    mutable std::vector<RGB> seen;
};

// Draws one frame of whatever `queue` queues with the loop; the colours at
// `points`.
template <class Queue>
std::vector<RGB> drawFrame(VxGameLoop& loop, Queue queue, std::vector<std::pair<double, double>> points) {
    loop.clearRendererList();
    queue();
    auto reader = std::make_shared<Reader>();
    reader->points = std::move(points);
    loop.push(Vector3d(0, 0, -2), VxGLL_SCREEN_ALPHA, reader);
    loop.leave();
    loop.clearRendererList();
    return reader->seen;
}

// Where the camera (its view matrix up to date) projects a world point, in
// -1..1 of the window.
inline std::pair<double, double> project(const Vector3d& w) {
    const VxCamera c;
    const MatrixCM& m = c.getViewMatrix();
    const Vector3d v = w - c.getPosition();
    const Vector3d right(m.col0.x, m.col1.x, m.col2.x), up(m.col0.y, m.col1.y, m.col2.y);
    const double depth = c.getForward() * v, t = std::tan(c.getFov() * 3.141592653589793 / 360.0);
    return {(right * v) / (c.getAspect() * t * depth), (up * v) / (t * depth)};
}

using testsupport::FixedTicks;

}  // namespace windowprobe
