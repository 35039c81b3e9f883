#include "zarv/digit.hpp"

#include <cstring>

BCD::BCD(int value) {
    std::memset(data, 0, sizeof data);
    *this = value;
}

BCD& BCD::operator=(int value) {
    // The magnitude in unsigned arithmetic, so the most negative value has
    // its ten digits too.
    uint32_t a = value < 0 ? 0u - uint32_t(value) : uint32_t(value);
    for (uint32_t i = 0;; ++i) {
        data[i] = int8_t(a % 10);
        if (a / 10 == 0) {
            length = i + 1;
            break;
        }
        a /= 10;
    }
    return *this;
}

DigitY::~DigitY() = default;
double DigitY::operator()(int) const { return 0.0; }
