/*
 * Every Random shares one function-local SFMT-19937 generator: the constructor seeds it from the
 * time, seed reseeds it, and each get variant maps next32 outputs onto a range.
 */
#include "sfmt/random.hpp"

#include <ctime>
#include <stdexcept>
#include <string>

#include "sfmt/sfmt.hpp"

namespace {

Sfmt19937& generator() {
    static Sfmt19937 sfmt;
    return sfmt;
}

}  // namespace

Random::Random() { generator().seed32(uint32_t(std::time(nullptr))); }

Random& Random::instance() {
    static Random r;
    return r;
}

void Random::seed(uint32_t value) { generator().seed32(value); }

uint32_t Random::next32() { return generator().next32(); }

// Dividing by 2^32-1, not 2^32, lets the top output 4294967295 give exactly 1.0.
double Random::get() { return next32() * (1.0 / 4294967295.0); }

int Random::get(int n) {
    if (n <= 0) throw std::out_of_range("a random number below " + std::to_string(n) + ": the bound must be positive");
    return int(next32() % uint32_t(n));
}

double Random::get(double b) { return get() * b; }

double Random::get(double a, double b) { return a + get() * (b - a); }

int Random::get(int a, int b) {
    if (b < a)
        throw std::out_of_range("a random number in the empty range " + std::to_string(a) + ".." + std::to_string(b));
    // Computed in 64 bits: for a = INT_MIN, b = INT_MAX the span is 2^32, so every output fits.
    uint64_t span = uint64_t(int64_t(b) - int64_t(a)) + 1;  // 1..2^32
    return int(int64_t(a) + int64_t(next32() % span));
}
