/*
 * Turns integers into digit records and draws them with glyph display lists shared by all handles.
 * Every number is drawn through draw(bcd, getYOf), which lays digits right to left, centred on the
 * current matrix. The two-number form places a number on each side of the slash.
 */
#include "zarv/digit.hpp"

#include <GL/gl.h>

#include <cmath>
#include <cstring>

#include "vx/core/shared_state.hpp"
#include "vx/model/displaylist.hpp"
#include "vx/model/model.hpp"

BCD::BCD(int value) {
    std::memset(data, 0, sizeof data);
    *this = value;
}

BCD& BCD::operator=(int value) {
    // The magnitude in unsigned arithmetic, so the most negative value has
    // its ten digits too.
    uint32_t a = value < 0 ? 0u - uint32_t(value) : uint32_t(value);
    // At least one digit is written, so 0 gives length 1. 305 gives 5, 0, 3 and length 3.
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

namespace {

std::shared_ptr<VxDisplayListInstance> compile(const VxMeshInstance& model, const char* name) {
    const VxMeshInstance::SubMesh& sub = model[name];
    return std::make_shared<VxDisplayListInstance>(sub.getMaterial(), sub.getPrimitive());
}

// The digits in use: never more than the record holds.
uint32_t lengthOf(const BCD& bcd) { return bcd.length < 12 ? bcd.length : 12; }

}  // namespace

Digit::Impl::Impl() {
    VxMeshInstance model("$LIB/digit/digit.qdm");
    for (int c = 0; c < 10; ++c) {
        const char name[2] = {char('0' + c), '\0'};
        meshes[c] = compile(model, name);
    }
    slash = compile(model, "slash");
}

Digit::Digit() : impl(VxSharedState<Impl>::acquire()) {}

void Digit::draw(int value) const { draw(BCD(value)); }

void Digit::draw(const BCD& bcd) const { draw(bcd, DigitY()); }

void Digit::draw(const BCD& bcd, const DigitY& getYOf) const {
    uint32_t n = lengthOf(bcd);
    glPushMatrix();
    // Starting (n − 1)/2 to the right and stepping one unit left puts the least significant digit
    // rightmost. For n = 3 the digits sit at 1, 0 and −1.
    glTranslated((double(n) - 1.0) * 0.5, 0.0, 0.0);
    for (uint32_t i = 0; i < n; ++i) {
        double y = getYOf(int(i));
        // A non-finite hop draws as 0 rather than moving the matrix by it.
        if (!std::isfinite(y)) y = 0.0;
        glTranslated(0.0, y, 0.0);
        int8_t d = bcd.data[i];
        if (d >= 0 && d <= 9) impl->meshes[d]->call();
        glTranslated(-1.0, -y, 0.0);
    }
    glPopMatrix();
}

void Digit::draw(int n, int d) const {
    BCD bn(n), bd(d);
    impl->slash->call();
    glPushMatrix();
    // The numerator's least significant digit lands at −1 and the denominator's most significant
    // at +1. For 12 and 345 the digits sit at −2, −1 and 1, 2, 3. The draw(bn) call pops its own
    // matrix, so the next move starts from x.
    double x = -1.0 - (double(bn.length) - 1.0) * 0.5;
    glTranslated(x, 0.0, 0.0);
    draw(bn);
    glTranslated((double(bd.length) - 1.0) * 0.5 + 1.0 - x, 0.0, 0.0);
    draw(bd);
    glPopMatrix();
}
