#pragma once

#include <cstdint>

// Front end of the one process-wide SFMT-19937 generator.
class Random {
public:
    // Seeds the generator from the current time in seconds.
    Random();

    // The process-wide instance, made (and so seeded) on first use.
    static Random& instance();

    // Seeds the shared generator with a fixed value (tests, replays).
    static void seed(uint32_t value);

    // The next output u as u / 4294967295, in [0, 1].
    double get();
    // The next output modulo n, in 0..n-1; n <= 0 throws std::out_of_range.
    int get(int n);
    // get() * b.
    double get(double b);
    // a + get() * (b - a).
    double get(double a, double b);
    // A whole number in a..b; b < a throws std::out_of_range.
    int get(int a, int b);

    // The next raw 32-bit output.
    static uint32_t next32();
};
