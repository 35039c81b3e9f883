/*
 * Holds a 3x4 affine transform as three row vectors, built either directly or from position,
 * rotation quaternion and per-axis scale. It composes transforms and applies them to points (with
 * translation) or to directions (without). The rows are aligned to 16 bytes, and the array new and
 * delete keep that alignment on the heap.
 */
#pragma once

#include "vx/math/quaternion.hpp"
#include "vx/math/vector.hpp"

// A 3x4 affine transform: rotation times scale in the 3x3 block, the
// translation in the w lane of each row.
struct alignas(16) Matrix {
    Vector4 r0, r1, r2;

    Matrix() : r0(1, 0, 0, 0), r1(0, 1, 0, 0), r2(0, 0, 1, 0) {}
    Matrix(const Matrix&) = default;
    Matrix& operator=(const Matrix&) = default;
    Matrix(const Vector4& a, const Vector4& b, const Vector4& c) : r0(a), r1(b), r2(c) {}
    Matrix(float a00, float a01, float a02, float a03, float a10, float a11, float a12, float a13,
           float a20, float a21, float a22, float a23)
        : r0(a00, a01, a02, a03), r1(a10, a11, a12, a13), r2(a20, a21, a22, a23) {}

    // Column j of the 3x3 block is the rotation matrix's column j scaled by component j of s,
    // which gives rotation times diag(s). The quaternion is used as given and is not normalized.
    Matrix(const Vector3& p, const Quaternion& r, const Vector3& s) {
        float x = r.x, y = r.y, z = r.z, w = r.w;
        r0 = Vector4(s.x * (1 - 2 * (y * y + z * z)), s.y * 2 * (x * y - w * z),
                     s.z * 2 * (x * z + w * y), p.x);
        r1 = Vector4(s.x * 2 * (x * y + w * z), s.y * (1 - 2 * (x * x + z * z)),
                     s.z * 2 * (y * z - w * x), p.y);
        r2 = Vector4(s.x * 2 * (x * z - w * y), s.y * 2 * (y * z + w * x),
                     s.z * (1 - 2 * (x * x + y * y)), p.z);
    }

    // This applied after m.
    Matrix operator*(const Matrix& m) const {
        // Each result row weights m's rows by this row's x, y and z, then adds this row's own
        // translation. This works because both matrices have an implicit fourth row of 0 0 0 1.
        return Matrix(row(r0, m), row(r1, m), row(r2, m));
    }
    Matrix& operator*=(const Matrix& m) { return *this = *this * m; }

    Matrix operator*(float k) const { return Matrix(r0 * k, r1 * k, r2 * k); }
    Matrix operator+(const Matrix& m) const { return Matrix(r0 + m.r0, r1 + m.r1, r2 + m.r2); }

    // Adds m*w to every row; skinning accumulates weighted bones with it.
    Matrix& add(const Matrix& m, float w) {
        // w is spread over all four lanes, so the translations are weighted along with the 3x3
        // block.
        Vector4 k(w);
        r0 += m.r0 * k;
        r1 += m.r1 * k;
        r2 += m.r2 * k;
        return *this;
    }

    Vector3 operator*(const Vector3& v) const {
        return Vector3(r0.x * v.x + r0.y * v.y + r0.z * v.z + r0.w,
                       r1.x * v.x + r1.y * v.y + r1.z * v.z + r1.w,
                       r2.x * v.x + r2.y * v.y + r2.z * v.z + r2.w);
    }

    // Uses only the 3x3 block and skips the translation, so it suits directions.
    Vector3 rotate(const Vector3& v) const {
        return Vector3(r0.x * v.x + r0.y * v.y + r0.z * v.z, r1.x * v.x + r1.y * v.y + r1.z * v.z,
                       r2.x * v.x + r2.y * v.y + r2.z * v.z);
    }

    static void* operator new[](std::size_t n) { return ::operator new[](n, std::align_val_t(16)); }
    static void operator delete[](void* p) { ::operator delete[](p, std::align_val_t(16)); }

private:
    static Vector4 row(const Vector4& ri, const Matrix& m) {
        Vector4 t = m.r0 * ri.x + m.r1 * ri.y + m.r2 * ri.z;
        t.w += ri.w;
        return t;
    }
};
