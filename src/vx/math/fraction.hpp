/*
 * Holds a 32-bit integer fraction whose arithmetic runs in 64 bits and reduces each result by the
 * greatest common divisor, with the sign carried on the numerator. The integer helpers give 0 for
 * a zero denominator, while checked turns a zero denominator or an out-of-range value from outside
 * into std::out_of_range.
 */
#pragma once

#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <utility>

// An integer fraction n/d. Products are computed in 64 bits.
struct Fraction {
    int32_t n = 0, d = 1;

    Fraction() = default;
    Fraction(int32_t a, int32_t b) : n(a), d(b) {}
    Fraction(const Fraction&) = default;
    Fraction& operator=(const Fraction&) = default;

    // A fraction made from outside values (a script, a file): the denominator
    // must not be zero.
    static Fraction checked(int64_t a, int64_t b, const char* what = "Fraction") {
        if (b == 0) throw std::out_of_range(std::string(what) + ": zero denominator");
        if (a < INT32_MIN || a > INT32_MAX || b < INT32_MIN || b > INT32_MAX)
            throw std::out_of_range(std::string(what) + ": value out of range");
        return Fraction(int32_t(a), int32_t(b));
    }

    Fraction& set(int32_t a, int32_t b) { n = a; d = b; return *this; }

    int operator*(int x) const {
        if (d == 0) return 0;
        // Multiplying before dividing makes 2/3 of 10 come out as 20 / 3 = 6 rather than 0. The
        // division truncates toward zero.
        return int(int64_t(n) * x / d);
    }

    int roundup(int x) const {
        if (d == 0) return 0;
        // Adding d - 1 rounds a positive quotient up: 2/3 of 10 gives (20 + 2) / 3 = 7.
        return int((int64_t(n) * x + d - 1) / d);
    }

    Fraction operator*(const Fraction& f) const {
        int64_t nn = int64_t(n) * f.n, dd = int64_t(d) * f.d;
        reduce64(nn, dd);
        return Fraction(int32_t(nn), int32_t(dd));
    }

    static int64_t gcd(int64_t a, int64_t b) {
        // Magnitudes are taken in unsigned arithmetic, so even INT64_MIN is never negated as a
        // signed value.
        uint64_t p = a < 0 ? 0 - uint64_t(a) : uint64_t(a);
        uint64_t q = b < 0 ? 0 - uint64_t(b) : uint64_t(b);
        if (p < q) std::swap(p, q);
        // Euclid's algorithm. gcd(0, 0) is 0, which reduce64 checks for before dividing.
        while (q != 0) {
            uint64_t r = p % q;
            p = q;
            q = r;
        }
        return int64_t(p);
    }

    Fraction& reduction() {
        int64_t nn = n, dd = d;
        reduce64(nn, dd);
        n = int32_t(nn);
        d = int32_t(dd);
        return *this;
    }

    int toInt() const { return d == 0 ? 0 : n / d; }
    double toReal() const { return double(n) / double(d); }
    Fraction operator/(const Fraction& f) const { return *this * Fraction(f.d, f.n); }
    Fraction operator+(const Fraction& f) const {
        int64_t nn = int64_t(n) * f.d + int64_t(f.n) * d, dd = int64_t(d) * f.d;
        reduce64(nn, dd);
        return Fraction(int32_t(nn), int32_t(dd));
    }
    Fraction operator-(const Fraction& f) const { return *this + Fraction(-f.n, f.d); }

private:
    static void reduce64(int64_t& nn, int64_t& dd) {
        int64_t g = gcd(nn, dd);
        if (g != 0) {
            nn /= g;
            dd /= g;
        }
        // The sign moves onto the numerator, so 3/-6 ends as -1/2.
        if (dd < 0) {
            nn = -nn;
            dd = -dd;
        }
    }
};
