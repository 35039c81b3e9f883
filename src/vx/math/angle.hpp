#pragma once

#include <cmath>

#include "vx/math/vector.hpp"

// An angle in radians, always in (-pi, pi].
struct Angle {
    double rad;

    Angle() : rad(0.0) {}
    Angle(double a) : rad(normalized(a)) {}
    Angle(const Angle&) = default;
    Angle& operator=(const Angle&) = default;

    static double normalized(double a) {
        using vx_math::PI;
        using vx_math::PI2;
        if (std::isnan(a)) return a;
        if (!std::isfinite(a)) return std::nan("");
        if (std::fabs(a) < 64.0 * PI) {
            // A few turns: step by whole turns, as callers have always seen it.
            if (a > PI) {
                while (a > PI) a -= PI2;
            } else {
                while (a <= -PI) a += PI2;
            }
            return a;
        }
        // Far away: one exact remainder, then the boundary fix-up.
        double r = std::remainder(a, PI2);
        if (r > PI) r -= PI2;
        if (r <= -PI) r += PI2;
        return r;
    }

    double operator()() const { return rad; }
    Angle operator+(const Angle& b) const { return Angle(rad + b.rad); }
    Angle operator-(const Angle& b) const { return Angle(rad - b.rad); }
    Angle operator*(double k) const { return Angle(rad * k); }

    // Turns at most v towards a, the shorter way round.
    Angle moveTo(const Angle& a, double v) const {
        double d = normalized(a.rad - rad);
        if (v >= std::fabs(d)) return a;
        if (d >= 0.0) return Angle(rad + v);
        return Angle(rad - v);
    }
};
