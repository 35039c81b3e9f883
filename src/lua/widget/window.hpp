// Window and push-button widgets.
#pragma once

#include <cstdint>

#include "lua/widget/widget.hpp"
#include "vx/video/color.hpp"
#include "vx/model/displaylist.hpp"
#include "vx/video/mesh.hpp"

// Draws its child inside a light-blue frame with rounded corners and a white
// inside. The frame is shaped once, around the child's size at that moment;
// the reported size follows the child.
class WindowWidget : public Widget {
public:
    static constexpr float INNER_R = 0.0234375f;
    static constexpr float OUTER_RX = 0.046875f;
    static constexpr float WINDOW_R = 0.03125f;
    static constexpr int VERTICES = 50;

    explicit WindowWidget(std::shared_ptr<Widget> child);
    // The child first: on the opaque screen layer the first fragment at a
    // pixel keeps it, so the child stays over the white inside.
    void draw() const override;
    double getWidth() const override { return child->getWidth() + 2.0 * OUTER_RX; }
    double getHeight() const override { return child->getHeight() + 2.0 * WINDOW_R; }
    Vector3d getWorldPositionOf(const Widget* w) const override { return child->getWorldPositionOf(w); }
    const std::shared_ptr<Widget>& getChild() const { return child; }

    // The frame's triangle strip around a child of w x h units.
    static void createWindowVertices(float w, float h, VxColoredVertex* out);

    static const VxColor FRAME_COLOR;
    static const VxColor INSIDE_COLOR;

private:
    std::shared_ptr<Widget> child;
    VxDisplayList dl;
};

// A marker from "$LIB/digit/pushbutton.qdm" that blinks between cyan and
// white every 512 ms.
class PushButtonWidget : public Widget {
public:
    static constexpr double PB_SCALE = 0.09375;

    PushButtonWidget();
    void draw() const override;
    double getWidth() const override { return PB_SCALE; }
    double getHeight() const override { return 2.0 * PB_SCALE; }

    // The colour at a tick count in milliseconds.
    static VxColor blinkColor(uint32_t ticks);

private:
    VxDisplayList dl;
};
