#include "vx/system/gameloop.hpp"

#include <GL/gl.h>
#include <SDL.h>

#include <algorithm>
#include <cstdio>
#include <exception>
#include <utility>

#include "vx/core/shared_state.hpp"
#include "vx/system/camera.hpp"
#include "vx/system/graphic_context.hpp"
#include "vx/system/pause_overlay.hpp"
#include "vx/system/paused_frame.hpp"
#include "vx/system/screen.hpp"
#include "vx/system/screenshot.hpp"
#include "vx/system/termination.hpp"
#include "vx/system/wait_hooks.hpp"
#include "vx/video/mesh.hpp"

namespace {

VxTickSource* tickSource = nullptr;

VxTickSource& ticks() { return tickSource ? *tickSource : VxSDLTickSource::instance(); }

bool shows = false;  // the first OpenGL error has been reported

// SDL_WaitEvent, which also gives up once termination is requested (SDL
// waits the same way, polling every 10 ms), and runs the waiting work
// before every look, so a stream of events (the pointer moved about) does
// not hold it back: a paused game keeps reading its connection.
bool waitEvent(SDL_Event& e) {
    for (;;) {
        VxWaitHook::runAll();
        if (SDL_PollEvent(&e)) return true;
        if (VxTermination_requested()) return false;
        SDL_Delay(10);
    }
}

void checkError() {
    GLenum e = glGetError();
    if (e != GL_NO_ERROR && !shows) {
        shows = true;
        std::fprintf(stderr, "OpenGL error: 0x%04X\n", unsigned(e));
    }
}

const VxGraphicContext* const* contexts() {
    static const VxGraphicContext SCREEN_CONTEXT(
        VxGraphicContext::FRONT, VxGraphicContext::WRITES_DEPTH | VxGraphicContext::CULLS_FACE);
    static const VxGraphicContext MIDDLE_CONTEXT(
        VxGraphicContext::MIDDLE, VxGraphicContext::WRITES_DEPTH | VxGraphicContext::CULLS_FACE);
    static const VxGraphicContext ALPHA_CONTEXT(VxGraphicContext::MIDDLE, VxGraphicContext::BLENDS);
    static const VxGraphicContext SCREEN_ALPHA_CONTEXT(VxGraphicContext::FRONT,
                                                       VxGraphicContext::BLENDS);
    static const VxGraphicContext* const CONTEXTS[VxGLL_TOTAL] = {
        &SCREEN_CONTEXT, nullptr, &MIDDLE_CONTEXT, &ALPHA_CONTEXT, &SCREEN_ALPHA_CONTEXT};
    return CONTEXTS;
}

}  // namespace

class VxGameLoop::Impl {
public:
    Impl() {
        VxGraphicContext::initialize();
        VxPrimitive::initialize();
        screen.setCaption(VxScreen::TITLE);
        clock.previousTime = ticks().getTicks();
    }

    void enter() {
        wheel = 0;
        SDL_Event e;
        while (SDL_PollEvent(&e)) {
            latchButton(e);
            switch (e.type) {
            case SDL_QUIT: done = true; break;
            case SDL_KEYDOWN:
                if (e.key.keysym.sym == SDLK_ESCAPE)
                    done = true;
                else if (e.key.keysym.sym == SDLK_p && !done) {
                    pause();
                    // What was pressed before or during the pause acts on
                    // nothing: every button reads as it is now.
                    latch.clear();
                }
                break;
            case SDL_MOUSEBUTTONDOWN:
                if (e.button.button == SDL_BUTTON_WHEELUP)
                    wheel = 1;
                else if (e.button.button == SDL_BUTTON_WHEELDOWN)
                    wheel = -1;
                break;
            default: break;
            }
        }
        latch.advance();
        if (VxTermination_requested()) done = true;
    }

    // Presses and releases for the input devices, which read state once a
    // frame.
    void latchButton(const SDL_Event& e) {
        switch (e.type) {
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP:
            latch.push({VxInputLatch::MOUSE, 0, e.button.button}, e.type == SDL_MOUSEBUTTONDOWN);
            break;
        case SDL_KEYDOWN:
        case SDL_KEYUP: latch.push({VxInputLatch::KEY, 0, int(e.key.keysym.sym)}, e.type == SDL_KEYDOWN); break;
        case SDL_JOYBUTTONDOWN:
        case SDL_JOYBUTTONUP:
            latch.push({VxInputLatch::JOYSTICK, e.jbutton.which, e.jbutton.button}, e.type == SDL_JOYBUTTONDOWN);
            break;
        default: break;
        }
    }

    // Blocks until 'p' again (or a quit). The frame is drawn once and kept:
    // the window shows it with the overlay whenever it needs drawing again
    // (uncovered), and screenshots save it without the overlay.
    void pause() {
        screen.clear();
        drawLayers();
        const VxPausedFrame frame(screen.getWidth(), screen.getHeight());
        showPaused(frame);
        SDL_Event e;
        for (;;) {
            if (!waitEvent(e)) {
                done = true;
                return;
            }
            if (e.type == SDL_QUIT) {
                done = true;
                return;
            }
            // Uncovered: the window system kept nothing of it.
            if (e.type == SDL_VIDEOEXPOSE) showPaused(frame);
            if (e.type != SDL_KEYDOWN) continue;
            switch (e.key.keysym.sym) {
            case SDLK_ESCAPE: done = true; return;
            case SDLK_p: return;
            case SDLK_s: screenShot(frame); break;
            default: break;
            }
        }
    }

    // The kept frame (it covers the whole window) with the pause overlay.
    // The next frame drawn after the pause has none.
    void showPaused(const VxPausedFrame& frame) {
        frame.draw();
        VxPauseOverlay_draw(screen.getWidth(), screen.getHeight());
        screen.swap();
    }

    // A failed save is reported and the game goes on.
    void screenShot(const VxPausedFrame& frame) {
        try {
            takeScreenShot(frame.width, frame.height, frame.rgb.data());
        } catch (const std::exception& e) {
            std::fprintf(stderr, "%s\n", e.what());
        }
    }

    void drawLayers() {
        const VxGraphicContext* const* ctx = contexts();
        const double aspect = screen.getAspect();
        for (int layer = 0; layer < VxGLL_TOTAL; ++layer) {
            if (layer == VxGLL_SCREEN || layer == VxGLL_SCREEN_ALPHA)
                camera.setOrtho(-aspect, -1.0, -1.0, aspect, 1.0, 1.0);
            else if (layer == VxGLL_FRONT)
                camera.apply();
            if (ctx[layer]) ctx[layer]->apply();
            lists.draw(layer);
        }
    }

    void leave() {
        screen.clear();
        drawLayers();
        checkError();
        clock.pace(ticks(), [this] { screen.swap(); });
    }

    VxScreen screen;
    VxCamera camera;
    bool done = false;
    int32_t wheel = 0;
    VxFrameClock clock;
    VxRenderLists lists;
    VxInputLatch latch;
};

VxGameLoop::VxGameLoop() : impl(VxSharedState<Impl>::acquire()) {}

VxGameLoop::VxGameLoop(std::shared_ptr<Impl> live) : impl(std::move(live)) {}

std::optional<VxGameLoop> VxGameLoop::current() {
    std::shared_ptr<Impl> live = VxSharedState<Impl>::current();
    if (!live) return std::nullopt;
    return VxGameLoop(std::move(live));
}

void VxGameLoop::enter() { impl->enter(); }

void VxGameLoop::push(const Vector3d& position, VxGLLayer type,
                      const std::shared_ptr<Renderer>& renderer) {
    int layer = int(type);
    if (layer < 0 || layer >= VxGLL_TOTAL) return;
    impl->lists.push(layer, VxRenderLists::sortKey(layer, impl->camera.getForward(), position),
                     renderer);
}

void VxGameLoop::clearRendererList() { impl->lists.clear(); }
void VxGameLoop::leave() { impl->leave(); }
void VxGameLoop::quit() { impl->done = true; }

bool VxGameLoop::waitForPress(uint32_t ms, const std::function<void()>& redraw) {
    const uint32_t start = SDL_GetTicks();
    for (;;) {
        SDL_Event e;
        while (SDL_PollEvent(&e)) {
            switch (e.type) {
            case SDL_QUIT: impl->done = true; return true;
            case SDL_KEYDOWN:
                if (e.key.keysym.sym == SDLK_ESCAPE) impl->done = true;
                return true;
            case SDL_MOUSEBUTTONDOWN: return true;
            case SDL_VIDEOEXPOSE:
                if (redraw) redraw();
                break;
            default: break;
            }
        }
        if (VxTermination_requested()) {
            impl->done = true;
            return true;
        }
        const uint32_t waited = SDL_GetTicks() - start;
        if (waited >= ms) return false;
        SDL_Delay(std::min<uint32_t>(10, ms - waited));
    }
}
bool VxGameLoop::ends() const { return impl->done; }
double VxGameLoop::getFrameSinceLastFrame() const { return impl->clock.deltaTime; }
uint32_t VxGameLoop::getTicks() const { return ticks().getTicks(); }
int VxGameLoop::getWheel() const { return impl->wheel; }
const VxInputLatch& VxGameLoop::getInputLatch() const { return impl->latch; }
void VxGameLoop::delay(uint32_t ms) { ticks().delay(ms); }
void VxGameLoop::setTickSource(VxTickSource* source) { tickSource = source; }
