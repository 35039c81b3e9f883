#pragma once

// A 4 x 4 float matrix in OpenGL's column-major order; identity by default.
struct MatrixCM {
    struct Col {
        float x, y, z, w;
    };
    Col col0, col1, col2, col3;

    MatrixCM() : col0{1, 0, 0, 0}, col1{0, 1, 0, 0}, col2{0, 0, 1, 0}, col3{0, 0, 0, 1} {}
    const float* data() const { return &col0.x; }
};
static_assert(sizeof(MatrixCM) == 16 * sizeof(float), "MatrixCM is 16 floats");
