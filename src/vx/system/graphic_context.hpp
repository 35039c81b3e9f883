// The OpenGL state of the render layers.
#pragma once

#include <cstdint>

// The OpenGL state a render layer applies before drawing.
class VxGraphicContext {
public:
    enum Layer { MIDDLE = 0, FRONT = 1, BACK = 2 };
    enum Mode { WRITES_DEPTH = 1, CULLS_FACE = 2, BLENDS = 4 };

    VxGraphicContext(Layer l, uint32_t m) : layer(l), modes(m) {}
    void apply() const;
    // The start state, once per game-loop state.
    static void initialize();
    static const VxGraphicContext& current();

    Layer layer;
    uint32_t modes;
};
