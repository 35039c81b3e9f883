// Where the digit renderer puts each glyph, read back from the drawn image.
#include <gtest/gtest.h>

#include <GL/gl.h>
#include <SDL.h>

#include <set>
#include <utility>

#include "support/digit_model.hpp"
#include "support/gl_test.hpp"
#include "support/tempdir.hpp"
#include "vx/core/resource.hpp"
#include "vx/file/path.hpp"
#include "vx/video/mesh.hpp"
#include "zarv/digit.hpp"

namespace {

using Cells = std::set<std::pair<int, int>>;

// One unit is 20 pixels: x from -4 to 4, y from -1 to 11.
const int W = 160, H = 240;

class DigitGl : public ::testing::Test {
protected:
    // Runs once for the suite: the window exists and VxPrimitive is initialized before any Digit
    // is built; teardown clears the resource cache, then shuts SDL down.
    static void SetUpTestSuite() {
        testsupport::openPlainWindow(W, H);
        VxPrimitive::initialize();
    }
    static void TearDownTestSuite() {
        VxCache_clear();
        SDL_Quit();
    }
    // Each test gets a fresh temp dir with digit/digit.qdm, and the exe directory points at it, so
    // Digit loads that marker model.
    void SetUp() override {
        ::mkdir(dir.file("digit").c_str(), 0777);
        testsupport::writeFile(dir.file("digit/digit.qdm"), testsupport::writeDigitMarkerModel());
        VxPath_setExeDirForTesting(dir.path());
    }

    template <class Draw>
    Cells drawn(Draw draw) {
        glViewport(0, 0, W, H);
        glDisable(GL_DEPTH_TEST);
        glDisable(GL_CULL_FACE);
        glClearColor(0.0f, 0.0f, 1.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        // Maps one world unit to 20 pixels, so readPixel((x + 4) * 20, (y + 1) * 20) samples world
        // point (x, y); x = -3 gives pixel 20.
        glOrtho(-4, 4, -1, 11, -1, 1);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        draw();
        glFinish();
        Cells cells;
        for (int x = -3; x <= 3; ++x) {
            for (int y = 0; y <= 10; ++y) {
                const auto px = testsupport::readPixel((x + 4) * 20, (y + 1) * 20);
                // Any pixel that is not the pure blue clear colour marks the cell as drawn; only
                // whole units with x from -3 to 3 and y from 0 to 10 are sampled.
                if (px[0] != 0 || px[1] != 0 || px[2] != 255) cells.insert({x, y});
            }
        }
        return cells;
    }

    testsupport::TempDir dir;
};

// Raises digit i by i units: for 123, index 0 (3) stays at 3, index 1 (2) goes to 3 and index 2
// (1) goes to 3, giving the row the test expects.
struct Raise : DigitY {
    double operator()(int i) const override { return i; }
};

TEST_F(DigitGl, GlyphPositions) {
    Digit digit;
    EXPECT_EQ(drawn([&] { digit.draw(7); }), (Cells{{0, 7}}));
    EXPECT_EQ(drawn([&] { digit.draw(123); }), (Cells{{-1, 1}, {0, 2}, {1, 3}}));
    EXPECT_EQ(drawn([&] { digit.draw(12, 345); }), (Cells{{-2, 1}, {-1, 2}, {0, 10}, {1, 3}, {2, 4}, {3, 5}}));
    EXPECT_EQ(drawn([&] { digit.draw(BCD(123), DigitY()); }), drawn([&] { digit.draw(123); }));
    EXPECT_EQ(drawn([&] { digit.draw(BCD(123), Raise()); }), (Cells{{-1, 3}, {0, 3}, {1, 3}}));
    // The model-view matrix is as it was.
    GLdouble m[16];
    // m[12] is the x translation of the column-major matrix, so zero means draw left none behind.
    glGetDoublev(GL_MODELVIEW_MATRIX, m);
    EXPECT_EQ(m[12], 0.0);
}

TEST_F(DigitGl, HandlesShareOneRenderer) {
    Digit a;
    // Once built, the glyphs no longer need the file.
    std::remove(dir.file("digit/digit.qdm").c_str());
    Digit b;
    EXPECT_EQ(drawn([&] { b.draw(5); }), (Cells{{0, 5}}));
}

TEST_F(DigitGl, BrokenModelIsAnError) {
    testsupport::writeFile(dir.file("digit/digit.qdm"), std::string());
    // An empty model file makes construction throw.
    EXPECT_THROW(Digit(), std::exception);
}

}  // namespace
