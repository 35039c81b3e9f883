// The game loop in a real window (run under Xvfb). SDL 1.2 has one window
// per process, so the tests share one loop and make a new one only after a
// test ended it.
#include <gtest/gtest.h>

#include <GL/gl.h>
#include <SDL.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "support/gl_test.hpp"
#include "support/process.hpp"
#include "support/png_writer.hpp"
#include "support/tempdir.hpp"
#include "vx/file/path.hpp"
#include "vx/system/camera.hpp"
#include "vx/system/gameloop.hpp"
#include "vx/system/graphic_context.hpp"
#include "vx/system/light.hpp"
#include "vx/system/pause_overlay.hpp"
#include "vx/system/screen.hpp"
#include "vx/system/screenshot.hpp"
#include "vx/video/mesh.hpp"

using namespace testsupport;

namespace {

// Every test reaches the window through this one shared loop. restartAfterQuit makes sharedLoop
// hand out a fresh loop once the previous one has ended, which the later blocks of PauseKeys rely
// on.
VxGameLoop& loop() {
    LoopOptions restarting;
    restarting.restartAfterQuit = true;
    return sharedLoop(restarting);
}

// Queues a key press the way SDL delivers one; the loop reads it on its next enter or
// waitForPress. ASSERT_EQ inside a void helper returns only from the helper, so a failed push
// marks the test failed but the test goes on.
void pushKey(SDLKey key) {
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.state = SDL_PRESSED;
    e.key.keysym.sym = key;
    ASSERT_EQ(SDL_PushEvent(&e), 0);
}

// SDL 1.2 reports wheel steps as presses of the WHEELUP and WHEELDOWN buttons, so the wheel tests
// feed the wheel through this helper.
void pushButton(Uint8 button) {
    SDL_Event e{};
    e.type = SDL_MOUSEBUTTONDOWN;
    e.button.button = button;
    e.button.state = SDL_PRESSED;
    ASSERT_EQ(SDL_PushEvent(&e), 0);
}

// This is the event the window's close button sends, so the loop must treat it as an end.
void pushQuit() {
    SDL_Event e{};
    e.type = SDL_QUIT;
    ASSERT_EQ(SDL_PushEvent(&e), 0);
}

// Screenshot files 000.png up to (not including) count, in the folder.
void takeScreenshotNumbers(const TempDir& dir, int count) {
    // With count 5 this creates 000.png to 004.png, each holding "x"; a later test reads 000.png
    // back as "x" to show that it was left alone.
    for (int i = 0; i < count; ++i) {
        char name[16];
        // %03d pads to three digits: 5 gives "005.png", and a count of 1000 fills 000 up to 999.
        std::snprintf(name, sizeof name, "%03d.png", i);
        writeFile(dir.file(name), "x");
    }
}

// Drains whatever the window system queued (expose, focus) first.
void drain() {
    // Anything left in the queue would be read by the next enter or waitForPress and could change
    // the wheel, pause or end results the test expects.
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
    }
}

// Wraps a std::function as a VxRenderer, so a test can run its own code at the moment the loop
// draws that layer, with that layer's GL state in force.
struct Lambda : VxRenderer {
    explicit Lambda(std::function<void()> f) : f(std::move(f)) {}
    void draw() const override { f(); }
    std::function<void()> f;
};

// Returned as a shared_ptr because push takes one; the tests also hold it in their own vectors.
std::shared_ptr<VxRenderer> renderer(std::function<void()> f) {
    return std::make_shared<Lambda>(std::move(f));
}

// A quad as a strip, counter-clockwise as seen from its front: in the
// screen plane (x, y) or, for the world, in the x-z plane at depth y seen
// from -y.
struct Quad : VxRenderer {
    // The four corners go in strip order (x0,y0), (x1,y0), (x0,y1), (x1,y1), which makes two
    // triangles. In the world the second pair of values becomes z and depth becomes y: Quad(-8, 2,
    // -4, 6, green, true, 0) spans (-8,0,2) to (-4,0,6).
    Quad(float x0, float y0, float x1, float y1, VxColor c, bool world = false, float depth = 0,
         VxMaterial::BlendMode blend = VxMaterial::COPY)
        : color(c) {
        if (world) {
            v[0] = Vector3(x0, depth, y0);
            v[1] = Vector3(x1, depth, y0);
            v[2] = Vector3(x0, depth, y1);
            v[3] = Vector3(x1, depth, y1);
        } else {
            v[0] = Vector3(x0, y0, 0);
            v[1] = Vector3(x1, y0, 0);
            v[2] = Vector3(x0, y1, 0);
            v[3] = Vector3(x1, y1, 0);
        }
        // COPY by default; the half-transparent quads pass MIX so that they blend over what lies
        // behind them.
        material.blendMode = blend;
    }
    void draw() const override {
        // The colour is set first, then the four vertices are drawn with the material's blend
        // mode.
        color.apply();
        VxPrimitive(v, 4).draw(material);
    }
    Vector3 v[4];
    VxColor color;
    VxMaterial material;
};

struct Pixel {
    int r, g, b;
};

// Keeps the first three channels of readPixel. x and y are in the same window units that px and py
// produce.
Pixel rgbAt(int x, int y) {
    const auto p = readPixel(x, y);
    return {p[0], p[1], p[2]};
}

::testing::AssertionResult near(const Pixel& p, int r, int g, int b) {
    // A tolerance of 12 per channel absorbs rounding in blending, for example a 128 alpha over 255
    // giving 127 or 128.
    const int tol = 12;
    if (std::abs(p.r - r) <= tol && std::abs(p.g - g) <= tol && std::abs(p.b - b) <= tol) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure()
           << "(" << p.r << ", " << p.g << ", " << p.b << ") is not near (" << r << ", " << g
           << ", " << b << ")";
}

// The buffer is 640 pixels wide with 3 bytes per pixel, row after row: (5, 5) starts at byte
// (5*640+5)*3 = 9615. Row 0 is the bottom row, as the flip before the compare of the screenshot
// shows.
Pixel rgbIn(const std::vector<uint8_t>& rgb, int x, int y) {
    size_t i = (size_t(y) * 640 + size_t(x)) * 3;
    return {rgb[i], rgb[i + 1], rgb[i + 2]};
}

// The OpenGL state a draw inside the pause must leave as it found it.
struct GLState {
    // The slots follow the order of caps in read: blend, depth test, cull face, lighting, 2D
    // texture, scissor.
    GLboolean enables[6] = {};
    GLboolean depthMask = 0;
    GLint blendSrc = 0, blendDst = 0, matrixMode = 0, viewport[4] = {};
    GLfloat projection[16] = {}, modelview[16] = {}, color[4] = {};

    // A snapshot of the switches, blend factors, matrices, viewport and current colour. The pause
    // test takes one before the pause and one after it.
    static GLState read() {
        GLState s;
        const GLenum caps[] = {GL_BLEND,    GL_DEPTH_TEST, GL_CULL_FACE,
                               GL_LIGHTING, GL_TEXTURE_2D, GL_SCISSOR_TEST};
        for (int i = 0; i < 6; ++i) s.enables[i] = glIsEnabled(caps[i]);
        glGetBooleanv(GL_DEPTH_WRITEMASK, &s.depthMask);
        glGetIntegerv(GL_BLEND_SRC, &s.blendSrc);
        glGetIntegerv(GL_BLEND_DST, &s.blendDst);
        glGetIntegerv(GL_MATRIX_MODE, &s.matrixMode);
        glGetIntegerv(GL_VIEWPORT, s.viewport);
        glGetFloatv(GL_PROJECTION_MATRIX, s.projection);
        glGetFloatv(GL_MODELVIEW_MATRIX, s.modelview);
        glGetFloatv(GL_CURRENT_COLOR, s.color);
        return s;
    }
    // Compares every field exactly, floats included with ==, so a matrix must come back with the
    // very same values and not merely close ones.
    bool operator==(const GLState& o) const {
        return std::equal(enables, enables + 6, o.enables) && depthMask == o.depthMask &&
               blendSrc == o.blendSrc && blendDst == o.blendDst && matrixMode == o.matrixMode &&
               std::equal(viewport, viewport + 4, o.viewport) &&
               std::equal(projection, projection + 16, o.projection) &&
               std::equal(modelview, modelview + 16, o.modelview) &&
               std::equal(color, color + 4, o.color);
    }
};

// Ortho units of the screen layers to window pixels (640 x 480).
int px(double x) { return int((x / (640.0 / 480.0) + 1) * 320); }
// py maps ortho y from -1..1 to rows 0..480 counted from the bottom: py(0.6) = 1.6*240 = 384. px
// first divides x by the 4/3 aspect: px(0.9) = (0.675+1)*320 = 536.
int py(double y) { return int((y + 1) * 240); }

}  // namespace

TEST(GameLoopGL, WindowAndStartState) {
    VxGameLoop& l = loop();
    VxScreen screen;
    EXPECT_EQ(screen.getWidth(), 640);
    EXPECT_EQ(screen.getHeight(), 480);
    EXPECT_DOUBLE_EQ(screen.getAspect(), 4.0 / 3.0);
    // Two VxScreen objects share one implementation.
    EXPECT_EQ(VxScreen().getImpl(), screen.getImpl());
    char* title = nullptr;
    char* icon = nullptr;
    SDL_WM_GetCaption(&title, &icon);
    EXPECT_STREQ(title, "zarvik");
    EXPECT_STREQ(icon, "zarvik");
    // SDL_QUERY reads the cursor state without changing it; 0 means the cursor is hidden.
    EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), 0);

    VxCamera cam;
    EXPECT_DOUBLE_EQ(cam.getNear(), 5);
    EXPECT_DOUBLE_EQ(cam.getFar(), 100);
    EXPECT_DOUBLE_EQ(cam.getAspect(), 4.0 / 3.0);

    EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
    EXPECT_TRUE(glIsEnabled(GL_LIGHT0));
    EXPECT_TRUE(glIsEnabled(GL_VERTEX_ARRAY));
    EXPECT_FALSE(l.ends());
    // Before any frame has run, the measure starts at 1.0.
    EXPECT_EQ(l.getFrameSinceLastFrame(), 1.0);
    const float* d = VxLight::getDirection();
    EXPECT_FLOAT_EQ(d[0], -0.35355339f);
    EXPECT_FLOAT_EQ(d[2], 0.70710678f);
    // A w of 0 makes OpenGL treat the light as directional.
    EXPECT_EQ(d[3], 0.0f);

    // Settings changed while the window is open change nothing.
    VxScreen::Settings saved = VxScreen::settings;
    // The window is already open, so a changed width has no effect. The old settings are put back
    // so that later tests see them.
    VxScreen::settings.width = 320;
    EXPECT_EQ(VxScreen().getWidth(), 640);
    VxScreen::settings = saved;

    // No renderer: still a whole frame.
    l.clearRendererList();
    l.leave();
    EXPECT_TRUE(l.getFrameSinceLastFrame() == 0.5 || l.getFrameSinceLastFrame() == 1.0);
}

// Two wheel events in one frame leave only the last, so down gives -1. The next frame's up gives
// 1, and a frame with no wheel events gives 0: the value is set again each frame, not summed.
TEST(GameLoopGL, WheelIsCountedPerFrameLastEventWins) {
    VxGameLoop& l = loop();
    drain();
    pushButton(SDL_BUTTON_WHEELUP);
    pushButton(SDL_BUTTON_WHEELDOWN);
    l.enter();
    EXPECT_EQ(l.getWheel(), -1);
    pushButton(SDL_BUTTON_WHEELUP);
    l.enter();
    EXPECT_EQ(l.getWheel(), 1);
    l.enter();
    EXPECT_EQ(l.getWheel(), 0);
    EXPECT_FALSE(l.ends());
}

TEST(GameLoopGL, PauseKeys) {
    drain();
    {
        // 'p' after a quit in the same frame does not pause (it would block).
        VxGameLoop& l = loop();
        pushQuit();
        pushKey(SDLK_p);
        l.enter();
        // The loop has ended here, so the next loop() call in this test gets a fresh one.
        EXPECT_TRUE(l.ends());
    }
    {
        // Esc while paused ends the pause and the loop.
        VxGameLoop& l = loop();
        EXPECT_FALSE(l.ends()) << "a fresh loop after a restart";
        drain();
        pushKey(SDLK_p);
        pushKey(SDLK_a);
        // p, a and Esc are all queued before the single enter, so they are read in that order
        // within one frame.
        pushKey(SDLK_ESCAPE);
        l.enter();
        EXPECT_TRUE(l.ends());
    }
    {
        // 'p' again resumes; events after the pause are still handled.
        VxGameLoop& l = loop();
        drain();
        pushKey(SDLK_p);
        // Both presses are read in the same enter: the first pauses and the second resumes. The
        // wheel event queued after them must still count.
        pushKey(SDLK_p);
        pushButton(SDL_BUTTON_WHEELUP);
        l.enter();
        EXPECT_FALSE(l.ends());
        EXPECT_EQ(l.getWheel(), 1);
        // quit ends the loop directly, without any event.
        l.quit();
        EXPECT_TRUE(l.ends());
    }
}

// Outside the frames: a press ends the wait, the window's close and Esc
// end the loop too, an uncovered window is drawn again, and with nothing
// the wait lasts its time.
TEST(GameLoopGL, WaitingForAPressOutsideTheFrames) {
    int redraws = 0;
    const auto redraw = [&] { ++redraws; };
    {
        VxGameLoop& l = loop();
        drain();
        // Nothing is queued, so the wait runs its full 60 ticks and returns false.
        const uint32_t before = l.getTicks();
        EXPECT_FALSE(l.waitForPress(60, redraw));
        EXPECT_GE(l.getTicks() - before, 60u);
        // The X server may uncover the window too: count from here, at least ours.
        redraws = 0;
        SDL_Event expose{};
        expose.type = SDL_VIDEOEXPOSE;
        ASSERT_EQ(SDL_PushEvent(&expose), 0);
        // Even with a wait of 0, the queued expose is handled and redraw is called.
        EXPECT_FALSE(l.waitForPress(0, redraw));
        EXPECT_GE(redraws, 1);
        // A null redraw is accepted.
        EXPECT_FALSE(l.waitForPress(0, nullptr));
        pushKey(SDLK_a);
        // The press is already queued, so the 60000 wait is only an upper bound; the call returns
        // true for the press.
        EXPECT_TRUE(l.waitForPress(60000, redraw));
        pushButton(SDL_BUTTON_LEFT);
        EXPECT_TRUE(l.waitForPress(60000, redraw));
        EXPECT_FALSE(l.ends());
        pushKey(SDLK_ESCAPE);
        // Esc counts as a press and also ends the loop.
        EXPECT_TRUE(l.waitForPress(60000, redraw));
        EXPECT_TRUE(l.ends());
    }
    {
        VxGameLoop& l = loop();
        drain();
        pushQuit();
        // A quit event ends the wait with true and ends the loop, just as Esc does.
        EXPECT_TRUE(l.waitForPress(60000, redraw));
        EXPECT_TRUE(l.ends());
    }
}

TEST(GameLoopGL, GraphicContextsSetTheirState) {
    // Called only so that a window and its GL context exist.
    loop();
    // Each case gives a context and the depth range, depth function, depth writes, culling and
    // blending it must leave. A range of 0..0 puts everything at the near plane and 1..1 at the
    // far plane; 0..1 is the full range.
    struct Case {
        VxGraphicContext ctx;
        double range0, range1;
        GLint func;
        bool depthWrites, cull, blend;
    } cases[] = {
        {{VxGraphicContext::FRONT, VxGraphicContext::BLENDS}, 0, 0, GL_LEQUAL, false, false, true},
        {{VxGraphicContext::FRONT, VxGraphicContext::WRITES_DEPTH | VxGraphicContext::CULLS_FACE},
         0, 0, GL_LESS, true, true, false},
        {{VxGraphicContext::BACK, 0}, 1, 1, GL_LESS, false, false, false},
        {{VxGraphicContext::MIDDLE, VxGraphicContext::WRITES_DEPTH}, 0, 1, GL_LESS, true, false,
         false},
    };
    for (const Case& c : cases) {
        c.ctx.apply();
        GLdouble range[2];
        glGetDoublev(GL_DEPTH_RANGE, range);
        GLint func = 0;
        glGetIntegerv(GL_DEPTH_FUNC, &func);
        GLboolean mask = GL_FALSE;
        glGetBooleanv(GL_DEPTH_WRITEMASK, &mask);
        EXPECT_EQ(range[0], c.range0);
        EXPECT_EQ(range[1], c.range1);
        EXPECT_EQ(func, c.func);
        EXPECT_EQ(mask == GL_TRUE, c.depthWrites);
        EXPECT_EQ(glIsEnabled(GL_CULL_FACE) == GL_TRUE, c.cull);
        EXPECT_EQ(glIsEnabled(GL_BLEND) == GL_TRUE, c.blend);
        // current reports the layer of the context applied last.
        EXPECT_EQ(VxGraphicContext::current().layer, c.ctx.layer);
    }
}

TEST(GameLoopGL, EachLayerDrawsWithItsContextAndProjection) {
    VxGameLoop& l = loop();
    // range starts at -1, so a layer whose renderer never ran fails the range checks.
    struct Seen {
        GLint func = 0;
        GLboolean writes = 0, blend = 0;
        GLdouble range[2] = {-1, -1};
        GLfloat projection[16] = {};
    } seen[VxGLL_TOTAL];
    std::vector<std::shared_ptr<VxRenderer>> keep;
    for (int layer = 0; layer < VxGLL_TOTAL; ++layer) {
        // One renderer per layer, each recording the state that is live at the time it is drawn.
        keep.push_back(renderer([&seen, layer] {
            Seen& s = seen[layer];
            glGetIntegerv(GL_DEPTH_FUNC, &s.func);
            glGetBooleanv(GL_DEPTH_WRITEMASK, &s.writes);
            s.blend = glIsEnabled(GL_BLEND);
            glGetDoublev(GL_DEPTH_RANGE, s.range);
            glGetFloatv(GL_PROJECTION_MATRIX, s.projection);
        }));
        l.push(Vector3d(0, 0, 0), VxGLLayer(layer), keep.back());
    }
    l.leave();
    // The renderers capture seen by reference, so they are removed before this test's locals go
    // away.
    l.clearRendererList();
    // Screen: front, writes, less. Front: the same context. Middle: 0..1.
    EXPECT_EQ(seen[VxGLL_SCREEN].range[1], 0);
    EXPECT_EQ(seen[VxGLL_SCREEN].func, GL_LESS);
    EXPECT_TRUE(seen[VxGLL_SCREEN].writes);
    EXPECT_EQ(seen[VxGLL_FRONT].range[1], 0);
    EXPECT_TRUE(seen[VxGLL_FRONT].writes);
    EXPECT_EQ(seen[VxGLL_MIDDLE].range[1], 1);
    EXPECT_FALSE(seen[VxGLL_MIDDLE].blend);
    EXPECT_TRUE(seen[VxGLL_ALPHA].blend);
    EXPECT_FALSE(seen[VxGLL_ALPHA].writes);
    EXPECT_EQ(seen[VxGLL_ALPHA].range[1], 1);
    EXPECT_TRUE(seen[VxGLL_SCREEN_ALPHA].blend);
    EXPECT_EQ(seen[VxGLL_SCREEN_ALPHA].func, GL_LEQUAL);
    // Orthographic x scale 1/aspect for the screen layers; the camera's
    // perspective (w from -z) for the world layers.
    EXPECT_FLOAT_EQ(seen[VxGLL_SCREEN].projection[0], 0.75f);
    EXPECT_FLOAT_EQ(seen[VxGLL_SCREEN_ALPHA].projection[0], 0.75f);
    EXPECT_FLOAT_EQ(seen[VxGLL_SCREEN].projection[11], 0.0f);
    for (int layer : {VxGLL_FRONT, VxGLL_MIDDLE, VxGLL_ALPHA}) {
        EXPECT_FLOAT_EQ(seen[layer].projection[11], -1.0f) << layer;
    }
}

TEST(GameLoopGL, PrimitivesInEveryLayerReadBack) {
    VxGameLoop& l = loop();
    VxCamera cam;
    cam.lookat(Vector3d(0, 1, 0), 20, Vector3d(0, 0, 0));  // from (0,-20,0), x right, z up

    const VxColor red(255, 0, 0, 255), green(0, 255, 0, 255), blue(0, 0, 255, 255);
    std::vector<std::shared_ptr<VxRenderer>> keep;
    // Keeps each renderer in keep and queues it on the loop at the given position and layer.
    auto add = [&](VxGLLayer layer, const Vector3d& at, std::shared_ptr<VxRenderer> r) {
        keep.push_back(r);
        l.push(at, layer, r);
    };
    // Screen layer: red; the screen-alpha layer half-covers it with
    // half-transparent yellow.
    add(VxGLL_SCREEN, Vector3d(0, 0, 0), std::make_shared<Quad>(0.6f, 0.4f, 1.0f, 0.8f, red));
    // Yellow with alpha 128 mixed over red gives about (255, 128, 0), which the second probe
    // expects.
    add(VxGLL_SCREEN_ALPHA, Vector3d(0, 0, 0),
        std::make_shared<Quad>(0.6f, 0.4f, 0.8f, 0.8f, VxColor(255, 255, 0, 128), false, 0,
                               VxMaterial::MIX));
    // Front layer: green at distance 20, hidden behind nothing although a
    // middle-layer quad lies nearer in front of it.
    add(VxGLL_FRONT, Vector3d(-6, 0, 4),
        std::make_shared<Quad>(-8, 2, -4, 6, green, true, 0.0f));
    // This blue quad, at y = -5, is nearer the camera than the green one at y = 0 and overlaps it.
    // The green one must still show, because the front layer's context draws with a depth range of
    // 0..0.
    add(VxGLL_MIDDLE, Vector3d(-4.5, -5, 3),
        std::make_shared<Quad>(-7, 1, -2, 5, blue, true, -5.0f));
    // Middle: opaque blue; the alpha layer blends white over it.
    add(VxGLL_MIDDLE, Vector3d(5, 0, -4), std::make_shared<Quad>(2, -6, 8, -2, blue, true, 0.0f));
    add(VxGLL_ALPHA, Vector3d(5, -2, -4),
        std::make_shared<Quad>(3, -5, 7, -3, VxColor(255, 255, 255, 128), true, -2.0f,
                               VxMaterial::MIX));

    struct Probe {
        const char* what;
        int x, y;
        int r, g, b;
        Pixel got{};
    };
    // The screen probes use px and py. The world probes are given as window fractions from the
    // centre, for example the green probe at (146, 355). The centre pixel is covered by no quad
    // and stays black.
    auto probes = std::make_shared<std::vector<Probe>>(std::vector<Probe>{
        {"screen layer", px(0.9), py(0.6), 255, 0, 0},
        {"screen-alpha over screen", px(0.7), py(0.6), 255, 128, 0},
        {"front over a nearer middle quad", int(320 * (1 - 0.543)), int(240 * (1 + 0.483)), 0,
         255, 0},
        {"middle beside it", int(320 * (1 - 0.3)), int(240 * (1 + 0.483)), 0, 0, 255},
        {"alpha over middle", int(320 * 1.5), int(240 * (1 - 0.53)), 128, 128, 255},
        {"background", 320, 240, 0, 0, 0},
    });
    // Read the back buffer before the swap: the last thing the frame draws.
    add(VxGLL_SCREEN_ALPHA, Vector3d(0, 0, -1), renderer([probes] {
            // The vector is held by a shared_ptr captured by value, so the renderer fills it
            // during the frame and the test reads it after leave.
            for (Probe& p : *probes) p.got = rgbAt(p.x, p.y);
        }));
    l.leave();
    l.clearRendererList();
    for (const Probe& p : *probes) EXPECT_TRUE(near(p.got, p.r, p.g, p.b)) << p.what;
}

TEST(GameLoopGL, OnlyTheFirstOpenGLErrorIsReported) {
    VxGameLoop& l = loop();
    // 0xFFFF is not a capability OpenGL knows, so glEnable records GL_INVALID_ENUM, which is
    // 0x0500.
    auto bad = renderer([] { glEnable(0xFFFF); });
    ::testing::internal::CaptureStderr();
    // The bad renderer runs in two frames and a third clean frame follows, yet stderr must hold
    // one line only.
    for (int frame = 0; frame < 2; ++frame) {
        l.clearRendererList();
        l.push(Vector3d(), VxGLL_MIDDLE, bad);
        l.leave();
    }
    l.clearRendererList();
    l.leave();
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "OpenGL error: 0x0500\n");
}

TEST(GameLoopGL, PausedWindowShowsPausedButScreenshotsShowTheFrame) {
    TempDir dir;
    VxPath_setExeDirForTesting(dir.path());
    // The next screenshot is expected under the counter's number, for example 7 giving "007.png".
    const int number = VxScreenShot_counter();
    ASSERT_LE(number, 999) << "runs before the counter reaches its end";
    char name[16];
    std::snprintf(name, sizeof name, "%03d.png", number);

    // The frame: a known colour over the whole window, a red quad on top.
    VxGameLoop& l = loop();
    keepWindowPixels();
    const Pixel bg{40, 160, 220};
    // -1.5..1.5 by -1.1..1.1 goes beyond the ortho extent of ±4/3 by ±1, so this quad fills the
    // whole window.
    auto back = std::make_shared<Quad>(-1.5f, -1.1f, 1.5f, 1.1f, VxColor(40, 160, 220, 255));
    auto red = std::make_shared<Quad>(-0.2f, -0.8f, 0.2f, 0.8f, VxColor(255, 0, 0, 255));
    l.clearRendererList();
    l.push(Vector3d(0, 0, 0), VxGLL_SCREEN, back);
    l.push(Vector3d(0, 0, 1), VxGLL_SCREEN, red);
    l.leave();
    const std::vector<uint8_t> clean = readShownWindow();
    ASSERT_EQ(clean.size(), 640u * 480 * 3);
    ASSERT_TRUE(near(rgbIn(clean, 5, 5), bg.r, bg.g, bg.b));
    ASSERT_TRUE(near(rgbIn(clean, 320, 240), 255, 0, 0));
    // Taken after the frame, to be compared with the state after the pause.
    const GLState state = GLState::read();

    drain();
    // Pause, screenshot and resume are all read in the one enter below.
    pushKey(SDLK_p);
    pushKey(SDLK_s);
    pushKey(SDLK_p);
    l.enter();
    EXPECT_FALSE(l.ends());
    EXPECT_TRUE(GLState::read() == state) << "the overlay restores what it changes";

    // The window still shows the last picture of the pause: the frame with a
    // dark band across its upper part and white letters in it.
    const std::vector<uint8_t> paused = readShownWindow();
    ASSERT_EQ(paused.size(), clean.size());
    // The band and text positions in pixel rows counted from the bottom, for a 640 by 480 window.
    const VxPauseLayout o = VxPauseOverlay_layout(640, 480);
    ASSERT_GT(o.scale, 0);
    // bandTop is the first row above the band. The rows checked are the two edges of the window
    // and the rows just outside the band.
    const int bandTop = o.bandY + o.bandHeight;
    for (int y : {0, o.bandY - 1, bandTop, 479}) {
        EXPECT_TRUE(std::equal(&paused[size_t(y) * 640 * 3], &paused[size_t(y + 1) * 640 * 3],
                               &clean[size_t(y) * 640 * 3]))
            << "row " << y << " outside the band is the frame's";
    }
    // 1 - 160/255 ≈ 0.3725 is the share of the frame that the band keeps: bg (40, 160, 220)
    // becomes (14, 59, 81) after truncation.
    const double keep = 1.0 - 160.0 / 255.0;
    for (int y : {o.bandY, bandTop - 1}) {
        EXPECT_TRUE(near(rgbIn(paused, 3, y), int(bg.r * keep), int(bg.g * keep), int(bg.b * keep)))
            << "band at row " << y;
    }
    // Cells of the word, row 0 at the top: 'P' upright, 'd' its last letter.
    auto cell = [&](int letter, int col, int row) {
        return rgbIn(paused, o.textX + (letter * 6 + col) * o.scale + o.scale / 2,
                     o.textY + (6 - row) * o.scale + o.scale / 2);
    };
    struct Cell {
        int letter, col, row;
        bool lit;
    } cells[] = {{0, 0, 0, true},  {0, 3, 0, true},  {0, 4, 0, false}, {0, 4, 1, true},
                 {0, 0, 6, true},  {0, 4, 6, false}, {5, 4, 0, true},  {5, 0, 0, false},
                 {5, 0, 4, true}};
    for (const Cell& c : cells) {
        Pixel p = cell(c.letter, c.col, c.row);
        EXPECT_EQ(p.r > 200 && p.g > 200 && p.b > 200, c.lit)
            << "letter " << c.letter << " cell (" << c.col << ", " << c.row << ")";
    }

    // The screenshot taken while paused is the frame alone.
    RgbImage im = readPngRgb(readFile(dir.file(name)));
    ASSERT_EQ(im.width, 640);
    ASSERT_EQ(im.height, 480);
    std::vector<uint8_t> bottomFirst;
    for (int y = 479; y >= 0; --y) {
        bottomFirst.insert(bottomFirst.end(), im.rgb.begin() + y * 640 * 3,
                           im.rgb.begin() + (y + 1) * 640 * 3);
    }
    EXPECT_TRUE(bottomFirst == clean);

    // The first frame after the pause has no overlay.
    l.leave();
    // After the pause, a plain frame matches the frame before it exactly.
    EXPECT_TRUE(readShownWindow() == clean);
    l.clearRendererList();
}

TEST(GameLoopGL, ScreenshotsTakeTheNextFreeNumbers) {
    TempDir dir;
    VxPath_setExeDirForTesting(dir.path());
    // 000 to 004 are taken, so the first free number is 005.
    takeScreenshotNumbers(dir, 5);
    VxGameLoop& l = loop();
    auto quad = std::make_shared<Quad>(0.6f, 0.4f, 1.0f, 0.8f, VxColor(255, 0, 0, 255));
    l.clearRendererList();
    l.push(Vector3d(), VxGLL_SCREEN, quad);
    l.leave();

    drain();
    pushKey(SDLK_p);
    pushKey(SDLK_s);
    pushKey(SDLK_s);
    pushKey(SDLK_p);
    l.enter();
    EXPECT_FALSE(l.ends());
    EXPECT_TRUE(fileExists(dir.file("005.png")));
    EXPECT_TRUE(fileExists(dir.file("006.png")));
    EXPECT_FALSE(fileExists(dir.file("007.png")));
    // Two presses of s wrote 005 and 006, and the counter reads 6, the last number written.
    EXPECT_EQ(VxScreenShot_counter(), 6);

    // The saved image is the frame (drawn again before reading), top row
    // first.
    RgbImage im = readPngRgb(readFile(dir.file("006.png")));
    ASSERT_EQ(im.width, 640);
    ASSERT_EQ(im.height, 480);
    auto at = [&](int x, int yFromBottom) {
        // Converts a row counted from the bottom into a PNG row counted from the top: py(0.6) =
        // 384 gives row 95.
        size_t i = (size_t(479 - yFromBottom) * 640 + size_t(x)) * 3;
        return Pixel{im.rgb[i], im.rgb[i + 1], im.rgb[i + 2]};
    };
    // px(0.8) = (0.6+1)*320 = 512, inside the red quad. The centre is outside it.
    EXPECT_TRUE(near(at(px(0.8), py(0.6)), 255, 0, 0));
    EXPECT_TRUE(near(at(320, 240), 0, 0, 0));

    l.clearRendererList();
}

// Standard error of what `run` does, through a pipe: no file limit stops it.
std::string stderrOf(const std::function<void()>& run) {
    int p[2];
    if (pipe(p) != 0) return "no pipe";
    // Flushing first keeps earlier buffered text out of the pipe. Flushing after run sends
    // everything run printed into the pipe before stderr is switched back.
    std::fflush(stderr);
    const int saved = dup(2);
    dup2(p[1], 2);
    // After dup2, descriptor 2 is the only write end left, so once it is restored the read below
    // sees end of file.
    close(p[1]);
    run();
    std::fflush(stderr);
    dup2(saved, 2);
    close(saved);
    std::string text;
    char buffer[4096];
    ssize_t n;
    while ((n = read(p[0], buffer, sizeof buffer)) > 0) text.append(buffer, size_t(n));
    close(p[0]);
    return text;
}

TEST(GameLoopGL, AScreenshotThatCannotBeWrittenLeavesNoFileAndSaysWhy) {
    // Numbers from the counter (other tests in this process moved it) on.
    const int first = VxScreenShot_counter();
    auto number = [first](int n) {
        char name[16];
        std::snprintf(name, sizeof name, "%03d.png", first + n);
        return std::string(name);
    };
    TempDir dir;
    // first and first+1 are taken here, so the full-disk case must try first+2. The missing-folder
    // case, with no files at all, tries first.
    takeScreenshotNumbers(dir, first + 2);
    std::set<std::string> before;
    for (const auto& e : std::filesystem::directory_iterator(dir.path())) before.insert(e.path().filename());
    VxGameLoop& l = loop();
    l.clearRendererList();
    l.leave();
    struct Case {
        const char* what;
        std::string folder, message;
        bool full;
    } cases[] = {
        {"a missing folder", dir.file("no/such/folder"),
         dir.file("no/such/folder/") + number(0) + ": couldn't write the screenshot: No such file or directory\n",
         false},
        {"a full disk", dir.path(), number(2) + ": couldn't write the screenshot: File too large\n", true},
    };
    for (const Case& c : cases) {
        VxPath_setExeDirForTesting(c.folder);
        drain();
        const std::string err = stderrOf([&] {
            // The guard lives only for the duration of the run and is null in the missing-folder
            // case.
            std::unique_ptr<NoFileGrowth> full(c.full ? new NoFileGrowth : nullptr);
            pushKey(SDLK_p);
            pushKey(SDLK_s);
            pushKey(SDLK_p);
            l.enter();
        });
        EXPECT_EQ(err, c.message) << c.what;
        EXPECT_FALSE(l.ends()) << c.what << ": the game goes on";
        std::set<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(dir.path())) names.insert(e.path().filename());
        names.erase("no");
        // Whether the write failed for a missing folder or for a full disk, the folder's files
        // must be exactly those from before.
        EXPECT_EQ(names, before) << c.what << ": no part of a file is left";
    }
    // With room again, the next 's' saves the number that failed.
    pushKey(SDLK_p);
    pushKey(SDLK_s);
    pushKey(SDLK_p);
    l.enter();
    EXPECT_TRUE(fileExists(dir.file(number(2))));
}

TEST(GameLoopGL, ScreenshotsStopAfter999) {
    TempDir dir;
    VxPath_setExeDirForTesting(dir.path());
    // Every number from 000 to 999 is taken.
    takeScreenshotNumbers(dir, 1000);
    VxGameLoop& l = loop();
    l.clearRendererList();
    l.leave();
    drain();
    char first[8];
    std::snprintf(first, sizeof first, "%03d", VxScreenShot_counter());
    auto pressS = [&] {
        return stderrOf([&] {
            pushKey(SDLK_p);
            pushKey(SDLK_s);
            pushKey(SDLK_p);
            l.enter();
        });
    };
    // The search runs from the counter up to 999, finds none free, names 999.png and leaves the
    // counter at 1000.
    EXPECT_EQ(pressS(), "999.png: couldn't write the screenshot: no free number from " + std::string(first) + " to 999\n");
    EXPECT_EQ(VxScreenShot_counter(), 1000);
    // Freed numbers below the counter are never reused.
    std::remove(dir.file("999.png").c_str());
    // With the counter at 1000, no search is made, so 999.png, although free again, is not
    // written.
    EXPECT_EQ(pressS(), "999.png: couldn't write the screenshot: no free number left: screenshots stop at 999\n");
    EXPECT_FALSE(fileExists(dir.file("999.png")));
    // The earliest file was never overwritten.
    EXPECT_EQ(readFile(dir.file("000.png")), "x");
    EXPECT_FALSE(l.ends());
}
