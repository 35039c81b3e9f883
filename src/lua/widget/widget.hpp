// What every widget of "libwidget" is, the decorators that place a widget on
// the screen layers, and the renderer commands that show one while their
// node lives.
//
// Screen units: the screen layers span -aspect..aspect across and -1..1 up,
// so the screen is 2 units tall and a pixel is 2 / H units on an H-pixel
// screen. A widget draws itself centred on the current origin; its width and
// height are its full extent in these units.
#pragma once

#include <memory>

#include "vx/math/vector.hpp"
#include "zarv/animator.hpp"
#include "zarv/lua.hpp"
#include "zarv/mesh.hpp"

class Widget : public BasicMeshRenderer {
public:
    VxGLLayer getLayer() const override { return VxGLL_SCREEN; }
    virtual double getWidth() const { return 1.0; }
    virtual double getHeight() const { return 1.0; }
    // Where w is drawn relative to this widget's centre: layouts answer the
    // offset of a widget they hold, decorators add their own, leaves zero.
    virtual Vector3d getWorldPositionOf(const Widget* w) const;
};

// Forwards everything to one child widget.
class WidgetDecorator : public Widget {
public:
    explicit WidgetDecorator(std::shared_ptr<Widget> c) : child(std::move(c)) {}
    VxGLLayer getLayer() const override { return child->getLayer(); }
    Vector3d getPosition() const override { return child->getPosition(); }
    void draw() const override { child->draw(); }
    double getWidth() const override { return child->getWidth(); }
    double getHeight() const override { return child->getHeight(); }
    Vector3d getWorldPositionOf(const Widget* w) const override { return child->getWorldPositionOf(w); }
    const std::shared_ptr<Widget>& getChild() const { return child; }

    std::shared_ptr<Widget> child;
};

// Places its child by anchors: location.x and .y in -1..1 (0 centres, 1
// touches the right or top edge, -1 the left or bottom edge); location.z is
// the depth key of the screen layers (larger first).
class WidgetTransform : public WidgetDecorator {
public:
    using WidgetDecorator::WidgetDecorator;
    void setPosition(const Vector3d& p) { location = p; }
    Vector3d getPosition() const override { return location; }
    // Moves to the anchored place, snapped down to whole pixels.
    void draw() const override;
    // The anchored place, not snapped, plus the child's answer.
    Vector3d getWorldPositionOf(const Widget* w) const override;

    Vector3d location{0.0, 0.0, 0.0};
};

// Slides its child across the screen: x = 0 centred, 1 just off the right
// edge, -1 just off the left edge. Keeps the vertical anchor; location.x is
// not used.
class SlideWidgetTransform : public WidgetTransform {
public:
    using WidgetTransform::WidgetTransform;
    void setX(double v) { x = v; }
    double getX() const { return x; }
    void draw() const override;

    double x = 0.0;
};

// Shows a widget through a transform of kind T while its node lives: queues
// the transform on RENDER; answers the POSITION role, so a node that routes
// its position there moves the widget.
template <class T>
class WidgetRendererOf : public Command {
public:
    explicit WidgetRendererOf(std::shared_ptr<Widget> widget) : transform(std::make_shared<T>(std::move(widget))) {}

    double getWidth() const override { return transform->child->getWidth(); }
    double getHeight() const override { return transform->child->getHeight(); }
    Vector3d getPosition() const override { return transform->location; }
    void setPosition(const Vector3d& p) override { transform->setPosition(p); }
    ExecuteResult executeCommand(NodeAnimator&, const Event& event) override {
        if (event.type == Event::RENDER) mesh::show(transform);
        return CONTINUE;
    }
    const Command* find(Type type) const override { return type == POSITION ? this : nullptr; }

    Vector3d getWorldPositionOf(const Widget* w) const { return transform->getWorldPositionOf(w); }
    const std::shared_ptr<Widget>& getChild() const { return transform->child; }

    std::shared_ptr<T> transform;
};

class WidgetRenderer : public WidgetRendererOf<WidgetTransform> {
public:
    using WidgetRendererOf::WidgetRendererOf;
};

// Slides the widget in from the right over the first fadeTime frames of the
// node's current animation and out to the left over its last fadeTime
// frames.
class SlideWidgetRenderer : public WidgetRendererOf<SlideWidgetTransform> {
public:
    SlideWidgetRenderer(std::shared_ptr<Widget> widget, double fadeTime)
        : WidgetRendererOf(std::move(widget)), fadeTime(fadeTime) {}
    ExecuteResult executeCommand(NodeAnimator& node, const Event& event) override;

    // The slide at time t of an animation T frames long: 1 at t = 0, 0 from
    // t = f to T - f, -1 at t = T; 0 throughout when f <= 0.
    static double slideAt(double t, double T, double f);

    double fadeTime;
};

// Pushes the model-view matrix; pops it when it goes out of scope.
class GLMatrixStack {
public:
    GLMatrixStack();
    ~GLMatrixStack();
    GLMatrixStack(const GLMatrixStack&) = delete;
    GLMatrixStack& operator=(const GLMatrixStack&) = delete;
};

// The centre of a widget of size width x height at the anchors of location
// on a screen of that aspect; z is location.z.
Vector3d clampWidgetPosition(const Vector3d& location, double aspect, double width, double height);

// Translates the model-view matrix by (x, y) screen units, each step rounded
// down to a whole pixel of the open screen on its own.
void myTranslate(double x, double y);

// Adopts a widget that was just made and pushes it as a Widget object; the
// widget is destroyed if that fails.
void push(Lua& lua, Widget* widget);
