#pragma once

#include <cstdint>
#include <memory>

class VxDisplayListInstance;

// The decimal digits of an integer's absolute value, least significant
// first.
struct BCD {
    explicit BCD(int value);
    BCD& operator=(int value);

    int8_t data[12];
    uint32_t length;
};

// The vertical offset of each digit (0 = least significant) when drawing.
class DigitY {
public:
    virtual ~DigitY();
    virtual double operator()(int digitIndex) const;
};

// Draws numbers from the eleven glyphs of "$LIB/digit/digit.qdm" at the
// current model-view matrix, one unit of width per character, centred.
class Digit {
public:
    // The glyphs, compiled from the model file when the first handle is made.
    struct Impl {
        Impl();
        std::shared_ptr<VxDisplayListInstance> meshes[10];
        std::shared_ptr<VxDisplayListInstance> slash;
    };

    Digit();
    void draw(int value) const;
    void draw(const BCD& bcd) const;
    void draw(const BCD& bcd, const DigitY& getYOf) const;
    // n, a slash at the origin, d.
    void draw(int n, int d) const;

private:
    std::shared_ptr<Impl> impl;
};
