// Helpers of the command tests that draw in a real window (Xvfb): pixels at
// points of the window during the draw, a fixed millisecond clock, the
// camera, where world points land on the window, small models, one drawn
// frame read back at chosen points, and the layer a drawing lands in.
#pragma once

#include <array>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "support/gl_test.hpp"
#include "support/qdm_writer.hpp"
#include "vx/math/vector.hpp"
#include "vx/system/camera.hpp"
#include "vx/system/frame_clock.hpp"
#include "vx/system/gameloop.hpp"
#include "vx/system/render_list.hpp"
#include "vx/system/screen.hpp"

namespace windowprobe {

using RGB = std::array<int, 3>;
using Point = std::pair<double, double>;  // -1..1 of the window
const RGB BLACK = {0, 0, 0};

// Reads pixels at points of the window (-1..1 each way) when drawn; queued
// last, it sees everything else of the frame.
class Reader : public VxRenderer {
public:
    void draw() const override {
        seen.clear();
        for (const Point& p : points) {
            const auto px = testsupport::pixelAt(p.first, p.second);
            seen.push_back(RGB{px[0], px[1], px[2]});
        }
    }
    std::vector<Point> points;
    mutable std::vector<RGB> seen;
};

// Draws one frame of whatever `queue` queues with the loop; the colours at
// `points`.
template <class Queue>
std::vector<RGB> drawFrame(VxGameLoop& loop, Queue queue, std::vector<Point> points) {
    loop.clearRendererList();
    queue();
    auto reader = std::make_shared<Reader>();
    reader->points = std::move(points);
    loop.push(Vector3d(0, 0, -2), VxGLL_SCREEN_ALPHA, reader);
    loop.leave();
    loop.clearRendererList();
    return reader->seen;
}

// The same with the tests' shared loop.
template <class Queue>
std::vector<RGB> frame(Queue queue, std::vector<Point> points) {
    return drawFrame(testsupport::sharedLoop(), queue, std::move(points));
}

// Where the camera (its view matrix up to date) projects a world point, in
// -1..1 of the window.
inline Point project(const Vector3d& w) {
    const VxCamera c;
    const MatrixCM& m = c.getViewMatrix();
    const Vector3d v = w - c.getPosition();
    const Vector3d right(m.col0.x, m.col1.x, m.col2.x), up(m.col0.y, m.col1.y, m.col2.y);
    const double depth = c.getForward() * v, t = std::tan(c.getFov() * 3.141592653589793 / 360.0);
    return {(right * v) / (c.getAspect() * t * depth), (up * v) / (t * depth)};
}

// The camera 10 away from the origin looking along f.
inline void look(const Vector3d& f) {
    VxCamera camera;
    camera.setPerspective(45.0, VxScreen().getAspect(), 1.0, 50.0);
    camera.lookat(f, 10.0, Vector3d(0, 0, 0));
    camera.updateViewMatrix();
}

// A point of the screen layers ([-aspect, aspect] x [-1, 1]).
inline Point screen(double x, double y) { return {x / VxScreen().getAspect(), y}; }

using testsupport::FixedTicks;

// A quad in the z = 0 plane from (x0, y0) to (x1, y1), facing +z.
inline testsupport::QdmSubMesh quad(const std::string& name, float x0, float y0, float x1, float y1,
                                    uint32_t format = 0, const std::string& texture = "") {
    testsupport::QdmSubMesh m = testsupport::makeSquare(format, name, 1.0f);
    const float xs[4] = {x0, x1, x1, x0}, ys[4] = {y0, y0, y1, y1};
    for (int k = 0; k < 4; ++k) {
        m.vertices[size_t(k)].position[0] = xs[k];
        m.vertices[size_t(k)].position[1] = ys[k];
    }
    m.texture = texture;
    return m;
}

// The screen-edge arrow "$LIB/action/icon/enemy.qdm": a triangle pointing
// along +X, from -0.05 to 0.05.
inline testsupport::QdmSubMesh arrowModel() {
    testsupport::QdmSubMesh arrow;
    arrow.name = "arrow";
    for (auto xy : {std::array<float, 2>{0.05f, 0.0f}, {-0.05f, 0.03f}, {-0.05f, -0.03f}}) {
        testsupport::QdmVertex v;
        v.position[0] = xy[0];
        v.position[1] = xy[1];
        arrow.vertices.push_back(v);
    }
    arrow.faces = {0, 1, 2};
    return arrow;
}

// The layer in which whatever `queue` queues lights the pixel at `point`:
// one reader at the end of each layer sees whether it is lit yet. -1 when
// it stays black.
template <class Queue>
int layerOf(Queue queue, const Point& point) {
    VxGameLoop& loop = testsupport::sharedLoop();
    loop.clearRendererList();
    queue();
    // Each reader sorts last in its layer: the screen layers by z (larger
    // first), the front and middle ones by -(forward . p), alpha by
    // forward . p.
    const Vector3d far = VxCamera().getForward() * 1e9;
    const Vector3d at[VxGLL_TOTAL] = {Vector3d(0, 0, -1e9), far, far, far * -1.0, Vector3d(0, 0, -1e9)};
    std::shared_ptr<Reader> readers[VxGLL_TOTAL];
    for (int layer = 0; layer < VxGLL_TOTAL; ++layer) {
        readers[layer] = std::make_shared<Reader>();
        readers[layer]->points = {point};
        loop.push(at[layer], VxGLLayer(layer), readers[layer]);
    }
    loop.leave();
    loop.clearRendererList();
    for (int layer = 0; layer < VxGLL_TOTAL; ++layer)
        if (readers[layer]->seen.at(0) != BLACK) return layer;
    return -1;
}

}  // namespace windowprobe
