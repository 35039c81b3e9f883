/*
 * Small value types for 2D, 3D and 4D vectors: float Vector2 and Vector3, double-precision
 * Vector3d, and an SSE-backed Vector4 whose four floats share storage with one __m128 value.
 * Operators either return a new value or change the vector in place and return *this, so calls can
 * be chained. Vector3d converts implicitly from Vector3, and Vector4 can be built explicitly from
 * either. In Vector3 and Vector3d, normalising a zero-length vector does not divide by zero; it
 * falls back to the unit x axis.
 */
#pragma once

#include <cmath>
#include <cstddef>
#include <new>
#include <xmmintrin.h>

namespace vx_math {
constexpr double PI = 3.141592653589793;
constexpr double PI2 = 6.283185307179586;
}

struct Vector2 {
    float x = 0.0f, y = 0.0f;

    Vector2() = default;
    Vector2(float xx, float yy) : x(xx), y(yy) {}
    Vector2& set(float xx, float yy) { x = xx; y = yy; return *this; }

    Vector2 operator+(const Vector2& b) const { return {x + b.x, y + b.y}; }
    Vector2 operator-(const Vector2& b) const { return {x - b.x, y - b.y}; }
    Vector2 operator*(float s) const { return {x * s, y * s}; }
    // 2D cross product (the z of the 3D one).
    float operator^(const Vector2& b) const { return x * b.y - y * b.x; }
    Vector2& operator+=(const Vector2& b) { x += b.x; y += b.y; return *this; }
    Vector2& operator-=(const Vector2& b) { x -= b.x; y -= b.y; return *this; }
    Vector2& operator*=(float s) { x *= s; y *= s; return *this; }
    float length() const { return std::sqrt(x * x + y * y); }
};

struct Vector3 {
    float x = 0.0f, y = 0.0f, z = 0.0f;

    Vector3() = default;
    Vector3(float xx, float yy, float zz) : x(xx), y(yy), z(zz) {}
    Vector3& set(float xx, float yy, float zz) { x = xx; y = yy; z = zz; return *this; }

    Vector3 operator+(const Vector3& b) const { return {x + b.x, y + b.y, z + b.z}; }
    Vector3 operator-(const Vector3& b) const { return {x - b.x, y - b.y, z - b.z}; }
    Vector3 operator*(float s) const { return {x * s, y * s, z * s}; }
    float length() const { return std::sqrt(x * x + y * y + z * z); }
    // A zero length, or a NaN one (l > 0.0f is then false), gives the unit x axis instead of a
    // division by zero.
    Vector3 normalized() const {
        float l = length();
        return l > 0.0f ? *this * (1.0f / l) : Vector3(1.0f, 0.0f, 0.0f);
    }
};

struct Vector3d {
    double x, y, z;

    Vector3d() : x(0.0), y(0.0), z(0.0) {}
    Vector3d(double xx, double yy, double zz) : x(xx), y(yy), z(zz) {}
    explicit Vector3d(double s) : x(s), y(s), z(s) {}
    // This constructor is not explicit, so a Vector3 passes wherever a Vector3d is expected, with
    // each float widened.
    Vector3d(const Vector3& v) : x(v.x), y(v.y), z(v.z) {}

    Vector3d operator+(const Vector3d& b) const { return {x + b.x, y + b.y, z + b.z}; }
    Vector3d operator-(const Vector3d& b) const { return {x - b.x, y - b.y, z - b.z}; }
    Vector3d& operator+=(const Vector3d& b) { x += b.x; y += b.y; z += b.z; return *this; }
    Vector3d& operator-=(const Vector3d& b) { x -= b.x; y -= b.y; z -= b.z; return *this; }
    Vector3d operator*(double s) const { return {x * s, y * s, z * s}; }
    Vector3d& operator*=(double s) { x *= s; y *= s; z *= s; return *this; }
    // Two Vector3d multiplied give their dot product, a scalar; a Vector3d times a double is a
    // scaled vector instead.
    double operator*(const Vector3d& b) const { return x * b.x + y * b.y + z * b.z; }
    // Right-handed cross product: (1,0,0) ^ (0,1,0) gives (0,0,1).
    Vector3d operator^(const Vector3d& b) const {
        return {y * b.z - z * b.y, z * b.x - x * b.z, x * b.y - y * b.x};
    }
    Vector3d& set(double xx, double yy, double zz) { x = xx; y = yy; z = zz; return *this; }

    double length() const { return std::sqrt(x * x + y * y + z * z); }

    Vector3d normalized() const {
        double l = length();
        if (l > 0.0) return *this * (1.0 / l);
        return {1.0, 0.0, 0.0};
    }

    // Scales by the largest component first, so tiny vectors normalise too.
    Vector3d safeNormalized() const {
        // Example: in (0, 1e-200, 0) the square underflows to zero, so normalized() returns
        // (1,0,0); here the vector is first scaled by 1/m to (0,1,0) and keeps its direction.
        double m = mymax(std::fabs(x), std::fabs(y), std::fabs(z));
        // NaN is tested separately because every comparison with NaN is false, so mymax can pass
        // over a NaN component.
        if (!(m > 0.0) || std::isnan(x) || std::isnan(y) || std::isnan(z)) return {1.0, 0.0, 0.0};
        Vector3d v = *this * (1.0 / m);
        double l = v.length();
        // An infinite component makes 1.0 / m zero, so that component becomes NaN after scaling; l
        // > 0.0 then fails and the unit x axis comes back.
        if (l > 0.0) return v * (1.0 / l);
        return {1.0, 0.0, 0.0};
    }

    static double mymax(double a, double b, double c) {
        double m = a > b ? a : b;
        return m > c ? m : c;
    }

    // Turns the vector counter-clockwise about the z axis by angle radians and leaves z alone;
    // rotating (1,0,z) by PI/2 gives about (0,1,z).
    Vector3d rotateZ(double angle) const {
        double c = std::cos(angle), s = std::sin(angle);
        return {c * x - s * y, s * x + c * y, z};
    }

    // Steps at most vd towards goal (a negative vd steps away from it);
    // true when the goal was reached. A step that gives no finite point
    // (away from the very goal it stands on: no direction) is not taken.
    bool reached(const Vector3d& goal, double vd) {
        // Example: from (0,0,0) towards (3,4,0) with vd 2, l is 5, so the point moves by d*0.4 to
        // (1.2,1.6,0) and false is returned; with vd 5 or more it lands on the goal and returns
        // true.
        Vector3d d = goal - *this;
        double l = d.length();
        // When the point already stands on the goal, l is 0, so any vd of 0 or more counts as
        // reached.
        if (vd >= l) {
            *this = goal;
            return true;
        }
        const Vector3d next = *this + d * (vd / l);
        if (next.isFinite()) *this = next;
        return false;
    }

    // Takes the same step as reached but drops its result, so calls can be chained.
    Vector3d& moveTo(const Vector3d& goal, double vd) {
        reached(goal, vd);
        return *this;
    }

    bool isFinite() const { return std::isfinite(x) && std::isfinite(y) && std::isfinite(z); }
};

struct alignas(16) Vector4 {
    // x, y, z and w alias lanes 0 to 3 of mmvalue, because _mm_setr_ps fills lanes in argument
    // order.
    union {
        struct {
            float x, y, z, w;
        };
        __m128 mmvalue;
    };

    Vector4() : mmvalue(_mm_setzero_ps()) {}
    explicit Vector4(float s) : mmvalue(_mm_set1_ps(s)) {}
    // The three-component constructors, and those taking a Vector3 or Vector3d, set w to 0.
    Vector4(float xx, float yy, float zz) : mmvalue(_mm_setr_ps(xx, yy, zz, 0.0f)) {}
    Vector4(float xx, float yy, float zz, float ww) : mmvalue(_mm_setr_ps(xx, yy, zz, ww)) {}
    explicit Vector4(const Vector3& v) : mmvalue(_mm_setr_ps(v.x, v.y, v.z, 0.0f)) {}
    // The doubles are narrowed to float.
    explicit Vector4(const Vector3d& v)
        : mmvalue(_mm_setr_ps(float(v.x), float(v.y), float(v.z), 0.0f)) {}
    Vector4(__m128 m) : mmvalue(m) {}
    Vector4(const Vector4& o) : mmvalue(o.mmvalue) {}
    Vector4& operator=(const Vector4& o) { mmvalue = o.mmvalue; return *this; }

    // Arithmetic works on all four lanes, w included; the float overloads first broadcast the
    // scalar to every lane.
    Vector4 operator+(const Vector4& b) const { return _mm_add_ps(mmvalue, b.mmvalue); }
    Vector4 operator-(const Vector4& b) const { return _mm_sub_ps(mmvalue, b.mmvalue); }
    Vector4 operator*(const Vector4& b) const { return _mm_mul_ps(mmvalue, b.mmvalue); }
    Vector4 operator/(const Vector4& b) const { return _mm_div_ps(mmvalue, b.mmvalue); }
    Vector4 operator+(float b) const { return _mm_add_ps(mmvalue, _mm_set1_ps(b)); }
    Vector4 operator-(float b) const { return _mm_sub_ps(mmvalue, _mm_set1_ps(b)); }
    Vector4 operator*(float b) const { return _mm_mul_ps(mmvalue, _mm_set1_ps(b)); }
    Vector4 operator/(float b) const { return _mm_div_ps(mmvalue, _mm_set1_ps(b)); }
    Vector4& operator+=(const Vector4& b) { mmvalue = _mm_add_ps(mmvalue, b.mmvalue); return *this; }
    Vector4& operator-=(const Vector4& b) { mmvalue = _mm_sub_ps(mmvalue, b.mmvalue); return *this; }
    Vector4& operator*=(const Vector4& b) { mmvalue = _mm_mul_ps(mmvalue, b.mmvalue); return *this; }
    Vector4& operator/=(const Vector4& b) { mmvalue = _mm_div_ps(mmvalue, b.mmvalue); return *this; }
    Vector4& operator+=(float b) { mmvalue = _mm_add_ps(mmvalue, _mm_set1_ps(b)); return *this; }
    Vector4& operator-=(float b) { mmvalue = _mm_sub_ps(mmvalue, _mm_set1_ps(b)); return *this; }
    Vector4& operator*=(float b) { mmvalue = _mm_mul_ps(mmvalue, _mm_set1_ps(b)); return *this; }
    Vector4& operator/=(float b) { mmvalue = _mm_div_ps(mmvalue, _mm_set1_ps(b)); return *this; }

    // Lane-wise cross product; the fourth lane is w*b.w - w*b.w.
    Vector4 cross(const Vector4& b) const {
        // The shuffles put each input in (y,z,x,w) and (z,x,y,w) order; a_yzx*b_zxy - a_zxy*b_yzx
        // is then the usual cross product in lanes 0 to 2.
        __m128 a_yzxw = _mm_shuffle_ps(mmvalue, mmvalue, _MM_SHUFFLE(3, 0, 2, 1));
        __m128 b_zxyw = _mm_shuffle_ps(b.mmvalue, b.mmvalue, _MM_SHUFFLE(3, 1, 0, 2));
        __m128 a_zxyw = _mm_shuffle_ps(mmvalue, mmvalue, _MM_SHUFFLE(3, 1, 0, 2));
        __m128 b_yzxw = _mm_shuffle_ps(b.mmvalue, b.mmvalue, _MM_SHUFFLE(3, 0, 2, 1));
        return _mm_sub_ps(_mm_mul_ps(a_yzxw, b_zxyw), _mm_mul_ps(a_zxyw, b_yzxw));
    }

    // Only x, y and z are summed, in float, so w never affects dot, length or normalized.
    double dot(const Vector4& b) const {
        float s = x * b.x + y * b.y + z * b.z;
        return s;
    }
    double length() const { return std::sqrt(dot(*this)); }
    double rlength() const { return 1.0 / length(); }
    Vector4 normalized() const { return *this * float(rlength()); }

    // Heap arrays of Vector4 use the aligned global forms, so each element keeps the 16-byte
    // alignment that alignas asks for.
    static void* operator new[](std::size_t n) { return ::operator new[](n, std::align_val_t(16)); }
    static void operator delete[](void* p) { ::operator delete[](p, std::align_val_t(16)); }
};
