// The window of the widget drawing tests (Xvfb, Mesa's software renderer,
// 640 x 480): one frame of the game loop at a time, read back pixel by
// pixel before the frame is shown.
#pragma once

#include <gtest/gtest.h>

#include <GL/gl.h>

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "support/gl_test.hpp"
#include "support/tempdir.hpp"
#include "support/widget_data.hpp"
#include "vx/file/path.hpp"
#include "vx/system/gameloop.hpp"
#include "widget_script.hpp"

namespace widgettest {

const int W = 640, H = 480;

using RGB = std::array<int, 3>;
const RGB BLUE = {0, 0, 255}, RED = {255, 0, 0}, GREEN = {0, 255, 0}, WHITE = {255, 255, 255};
const RGB FRAME = {160, 192, 224};

// Runs `f` when drawn.
struct Call : VxGameLoop::Renderer {
    explicit Call(std::function<void()> fn) : f(std::move(fn)) {}
    void draw() const override { f(); }
    std::function<void()> f;
};

class WidgetGl : public ::testing::Test {
protected:
    void SetUp() override {
        testsupport::sharedLoop();
        testsupport::writeWidgetData(dir.path());
        VxPath_setExeDirForTesting(dir.path());
    }

    // One frame of the game loop: `queue` pushes what is drawn; the picture
    // is read before the swap, after every layer.
    void frame(const std::function<void()>& queue) {
        VxGameLoop loop;
        loop.clearRendererList();
        queue();
        auto clear = std::make_shared<Call>([] {
            glClearColor(0, 0, 1, 1);
            glClear(GL_COLOR_BUFFER_BIT);
        });
        auto read = std::make_shared<Call>([this] {
            glFinish();
            glPixelStorei(GL_PACK_ALIGNMENT, 1);
            pixels.assign(size_t(W) * H * 3, 0);
            glReadPixels(0, 0, W, H, GL_RGB, GL_UNSIGNED_BYTE, pixels.data());
        });
        // The clear goes first (largest key of the first layer), the read last.
        loop.push(Vector3d(0, 0, 1e9), VxGLL_SCREEN, clear);
        loop.push(Vector3d(0, 0, -1e9), VxGLL_SCREEN_ALPHA, read);
        loop.leave();
        loop.clearRendererList();
    }
    // Renders the node's commands and children.
    void frameOf(NodeAnimator& node) {
        frame([&] { node.executeR(event(Animator::Event::RENDER)); });
    }
    void frameOf(const std::shared_ptr<Command>& c) {
        NodeAnimator owner;
        frame([&] { c->executeCommand(owner, event(Animator::Event::RENDER)); });
    }

    RGB at(int x, int y) const {
        const size_t i = (size_t(y) * W + size_t(x)) * 3;
        return {pixels[i], pixels[i + 1], pixels[i + 2]};
    }
    // The pixels of a rectangle that are not `c`, as "x,y" texts (at most 5).
    std::string otherThan(int x0, int y0, int x1, int y1, const RGB& c) const {
        std::string out;
        int n = 0;
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x)
                if (at(x, y) != c && n++ < 5) out += std::to_string(x) + "," + std::to_string(y) + " ";
        return out;
    }
    std::shared_ptr<Widget> widget(const char* name) { return s.get<Widget>(name); }

    testsupport::TempDir dir;
    Script s;
    std::vector<uint8_t> pixels;
};

}  // namespace widgettest
