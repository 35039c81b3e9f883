#pragma once

#include <cmath>

#include "vx/math/vector.hpp"

// A rotation; w is the scalar part.
struct Quaternion {
    float x, y, z, w;

    Quaternion() : x(0.0f), y(0.0f), z(0.0f), w(1.0f) {}
    Quaternion(float xx, float yy, float zz, float ww) : x(xx), y(yy), z(zz), w(ww) {}
    Quaternion(const Quaternion&) = default;
    Quaternion& operator=(const Quaternion&) = default;
    explicit Quaternion(const Vector4& v) : x(v.x), y(v.y), z(v.z), w(v.w) {}

    // The turn by angle about axis (the axis is used as given).
    Quaternion(const Vector4& axis, double angle) {
        double c = std::cos(angle / 2), s = std::sin(angle / 2);
        x = float(axis.x * s);
        y = float(axis.y * s);
        z = float(axis.z * s);
        w = float(c);
    }

    // The shortest-arc rotation turning unit direction a onto unit direction b.
    Quaternion(const Vector4& a, const Vector4& b) { *this = shortestArc(a, b, 0); }

    // The rotation from a to b when d is their dot product.
    Quaternion& set(const Vector4& a, const Vector4& b, double d) {
        Vector4 c = a.cross(b);
        double u = std::sqrt((1.0 + d) * 2.0);
        double v = 1.0 / u;
        x = float(c.x * v);
        y = float(c.y * v);
        z = float(c.z * v);
        w = float(u * 0.5);
        return *this;
    }

    // A unit vector perpendicular to a.
    static Vector4 getCrossVectorOf(const Vector4& a) {
        float ax = std::fabs(a.x), ay = std::fabs(a.y), az = std::fabs(a.z);
        Vector4 e;
        if (ay < az)
            e = ax <= ay ? Vector4(1.0f, 0.0f, 0.0f, 0.0f) : Vector4(0.0f, 1.0f, 0.0f, 0.0f);
        else
            e = ax >= az ? Vector4(0.0f, 0.0f, 1.0f, 0.0f) : Vector4(1.0f, 0.0f, 0.0f, 0.0f);
        return a.cross(e).normalized();
    }

    Quaternion operator*(const Quaternion& q) const {
        return Quaternion(w * q.x + x * q.w + y * q.z - z * q.y,
                          w * q.y + y * q.w + z * q.x - x * q.z,
                          w * q.z + z * q.w + x * q.y - y * q.x,
                          w * q.w - x * q.x - y * q.y - z * q.z);
    }

    Quaternion invert() const { return Quaternion(-x, -y, -z, w); }

    Vector4 operator*(const Vector4& v) const {
        Quaternion r = *this * Quaternion(v.x, v.y, v.z, 0.0f) * invert();
        return Vector4(r.x, r.y, r.z, 0.0f);
    }

    Quaternion operator-() const { return Quaternion(-x, -y, -z, -w); }

    Quaternion slerp(const Quaternion& q1, double k) const {
        double dot4 = double(x) * q1.x + double(y) * q1.y + double(z) * q1.z + double(w) * q1.w;
        if (dot4 >= 0.0) return slerp2(*this, q1, dot4, k);
        return slerp2(-*this, q1, -dot4, k);
    }

    static Quaternion slerp2(const Quaternion& q0, const Quaternion& q1, double dot4, double k) {
        if (dot4 >= double(0.95f)) {
            float a = float(1.0 - k), b = float(k);
            return Quaternion(q0.x * a + q1.x * b, q0.y * a + q1.y * b, q0.z * a + q1.z * b,
                              q0.w * a + q1.w * b);
        }
        double angle = std::acos(dot4);
        double sina = std::sin(angle);
        float a = float(std::sin((1.0 - k) * angle) / sina);
        float b = float(std::sin(k * angle) / sina);
        return Quaternion(q0.x * a + q1.x * b, q0.y * a + q1.y * b, q0.z * a + q1.z * b,
                          q0.w * a + q1.w * b);
    }

    // Turns from the identity towards this rotation by the half-angle t.
    // w is taken within [-1, 1] (rounding may leave it just outside).
    Quaternion slerp(double t) const {
        double angle = std::acos(std::fmax(-1.0, std::fmin(1.0, double(w))));
        if (t >= angle) return *this;
        double sina = std::sin(angle);
        double st = std::sin(t) / sina, so = std::sin(angle - t) / sina;
        return Quaternion(float(x * st), float(y * st), float(z * st), float(w * st + so));
    }

private:
    static Quaternion shortestArc(const Vector4& a, const Vector4& b, int depth) {
        double d = a.dot(b);
        if (std::isnan(d)) return Quaternion();
        if (d >= -0.99609375) return Quaternion().set(a, b, d);
        // Nearly opposite: a quarter turn onto a perpendicular, then the rest.
        // The perpendicular is at right angles to a, so one more level always
        // suffices; the depth bound only guards against degenerate input.
        Vector4 c = getCrossVectorOf(a);
        Quaternion q1 = Quaternion().set(a, c, 0.0);
        if (depth >= 2) return q1;
        return q1 * shortestArc(c, b, depth + 1);
    }
};
