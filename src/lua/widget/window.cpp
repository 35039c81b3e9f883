// Window and push-button widgets.
#include "lua/widget/window.hpp"

#include <GL/gl.h>

#include <cmath>

#include "vx/system/gameloop.hpp"
#include "vx/video/mesh.hpp"

const VxColor WindowWidget::FRAME_COLOR(160, 192, 224, 255);
const VxColor WindowWidget::INSIDE_COLOR(255, 255, 255, 255);

// Fills out[0..VERTICES) as one strip centred on the origin. The first 34 vertices are frame
// vertices that alternate between an inner point and an outer point around the four corners. The
// last 16 are inside vertices, in bottom-top pairs.
void WindowWidget::createWindowVertices(float w, float h, VxColoredVertex* v) {
    const float hw = w * 0.5f, hh = h * 0.5f;
    // Entry 0 is exactly angle zero, and entries 1..3 are k times one fixed step, so each corner
    // is sampled at four angles.
    float c[4] = {1.0f, 0.0f, 0.0f, 0.0f}, s[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    for (int k = 1; k < 4; ++k) {
        c[k] = float(std::cos(k * 0.5235987755982988));
        s[k] = float(std::sin(k * 0.5235987755982988));
    }
    auto at = [](float x, float y, const VxColor& color) { return VxColoredVertex{Vector3(x, y, 0.0f), color}; };
    // The top-right corner: inner and outer point of each step.
    for (int k = 0; k < 4; ++k) {
        v[2 * k] = at(hw + INNER_R * c[k], hh + INNER_R * s[k], FRAME_COLOR);
        // The outer point lies on an ellipse OUTER_RX wide and WINDOW_R high, so the side bars are
        // thicker than the top and bottom; getWidth and getHeight add these same radii.
        v[2 * k + 1] = at(hw + OUTER_RX * c[k], hh + WINDOW_R * s[k], FRAME_COLOR);
    }
    // The top-left corner: the same pairs backwards, mirrored in x.
    for (int p = 0; p < 4; ++p) {
        for (int i = 0; i < 2; ++i) {
            // Reading pair 3 - p keeps the strip going round: with p = 0, pair 3, which has the
            // smallest x of the right corner, is mirrored first and continues along the top edge.
            v[8 + 2 * p + i] = v[2 * (3 - p) + i];
            v[8 + 2 * p + i].mesh.x = -v[8 + 2 * p + i].mesh.x;
        }
    }
    // The bottom corners: all eight pairs backwards, mirrored in y.
    for (int p = 0; p < 8; ++p) {
        for (int i = 0; i < 2; ++i) {
            v[16 + 2 * p + i] = v[2 * (7 - p) + i];
            v[16 + 2 * p + i].mesh.y = -v[16 + 2 * p + i].mesh.y;
        }
    }
    // Repeating the first pair closes the ring back at the start.
    v[32] = v[0];
    v[33] = v[1];
    // The inside in vertical slices, right half then left half.
    for (int k = 0; k < 4; ++k) {
        const float x = hw + INNER_R * c[k];
        // Each pair spans bottom to top at one x. The pair at k = 3 followed by its mirror at -hw
        // covers the whole middle rectangle.
        v[34 + 2 * k] = at(x, -hh - INNER_R * s[k], INSIDE_COLOR);
        v[35 + 2 * k] = at(x, hh + INNER_R * s[k], INSIDE_COLOR);
    }
    for (int p = 0; p < 4; ++p) {
        const int k = 3 - p;
        const float x = -(hw + INNER_R * c[k]);
        v[42 + 2 * p] = at(x, -hh - INNER_R * s[k], INSIDE_COLOR);
        v[43 + 2 * p] = at(x, hh + INNER_R * s[k], INSIDE_COLOR);
    }
}

WindowWidget::WindowWidget(std::shared_ptr<Widget> c) : child(std::move(c)) {
    VxColoredVertex vertices[VERTICES];
    createWindowVertices(float(child->getWidth()), float(child->getHeight()), vertices);
    dl = std::make_shared<VxDisplayListInstance>(VxColor(255, 255, 255, 255), VxMaterial(VxMaterial::USE_COLOR),
                                                 VxPrimitive(vertices, VERTICES));
}

void WindowWidget::draw() const {
    child->draw();
    dl->call();
}

PushButtonWidget::PushButtonWidget() : dl(VxDisplayList_load("$LIB/digit/pushbutton.qdm")) {}

VxColor PushButtonWidget::blinkColor(uint32_t ticks) {
    // Bit 9 of the tick count switches red. At ticks 1000 the bit is set (white), and at 1100 it
    // is clear (cyan), so each colour lasts 512 ticks.
    return VxColor((ticks & 512u) ? 255 : 0, 255, 255, 255);
}

void PushButtonWidget::draw() const {
    blinkColor(VxGameLoop().getTicks()).apply();
    GLMatrixStack matrix;
    glScaled(PB_SCALE, PB_SCALE, 1.0);
    dl->call();
}

namespace {

// Each entry pushes one new widget and returns 1, the count of results left on the Lua stack.
int createWindowWidget(lua_State* L) {
    Lua lua(L);
    push(lua, new WindowWidget(lua.getw(1)));
    return 1;
}

int createPushButtonWidget(lua_State* L) {
    Lua lua(L);
    push(lua, new PushButtonWidget());
    return 1;
}

}  // namespace

namespace libwidget {

// The null pair ends the table, as luaL_Reg arrays require.
extern const luaL_Reg windows[] = {
    ZARV_LUA_FUNCTION(createWindowWidget),
    ZARV_LUA_FUNCTION(createPushButtonWidget),
    {nullptr, nullptr},
};

}  // namespace libwidget
