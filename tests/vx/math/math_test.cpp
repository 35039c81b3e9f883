/*
 * Tests the vx_math types against worked values: Angle wraps into the half-open turn (-PI, PI] and
 * moves the short way, Vector3d normalises, steps towards a goal and crosses, Quaternion builds
 * shortest arcs and slerps, Matrix composes and accumulates, and Fraction reduces and multiplies
 * in 64 bits. Degenerate inputs such as zero, tiny, NaN and infinite values are checked to end
 * with defined results.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "vx/math/angle.hpp"
#include "vx/math/fraction.hpp"
#include "vx/math/matrix.hpp"
#include "vx/math/quaternion.hpp"
#include "vx/math/vector.hpp"

namespace {

using vx_math::PI;
// Infinity is one of the inputs expected to give NaN from Angle.
constexpr double INF = std::numeric_limits<double>::infinity();

// The range is half-open: -PI becomes PI, and 5 * PI also lands on PI.
TEST(Angle, NormalisesIntoHalfOpenTurn) {
    struct Case {
        double in, out;
    } cases[] = {
        {0.0, 0.0},        {3 * PI / 2, -PI / 2}, {PI, PI},          {-PI, PI},
        {-3 * PI / 2, PI / 2}, {7.0, 7.0 - 2 * PI}, {-7.0, -7.0 + 2 * PI}, {5 * PI, PI},
        {100.0, std::remainder(100.0, 2 * PI)},
    };
    for (const Case& c : cases) EXPECT_NEAR(Angle(c.in)(), c.out, 1e-12) << c.in;
}

// Even 1e300 and the largest doubles must land inside the range; only infinities and NaN give NaN.
TEST(Angle, EveryDoubleReturnsAValueInRangeOrNaN) {
    const double values[] = {1e300, -1e300, 1e17, -1e17, 201.5 * PI, INF, -INF,
                             std::numeric_limits<double>::quiet_NaN(),
                             std::numeric_limits<double>::max(), -std::numeric_limits<double>::max()};
    for (double v : values) {
        double a = Angle(v)();
        if (std::isfinite(v)) {
            EXPECT_GT(a, -PI) << v;
            EXPECT_LE(a, PI) << v;
        } else {
            EXPECT_TRUE(std::isnan(a)) << v;
        }
    }
}

TEST(Angle, MovesTheShortWay) {
    // 3.0 and -3.0 are 2 * PI - 6, about 0.283, apart across PI, so a step of 0.1 goes up to 3.1
    // rather than down through 0.
    EXPECT_NEAR(Angle(3.0).moveTo(Angle(-3.0), 0.1)(), 3.1, 1e-12);
    // A step longer than the gap lands exactly on the target rather than overshooting.
    EXPECT_EQ(Angle(3.0).moveTo(Angle(-3.0), 1.0)(), -3.0);
    EXPECT_NEAR(Angle(0.0).moveTo(Angle(1.0), 0.25)(), 0.25, 1e-12);
    EXPECT_NEAR(Angle(0.0).moveTo(Angle(-1.0), 0.25)(), -0.25, 1e-12);
    // Exactly opposite: approached by increasing the angle.
    EXPECT_NEAR(Angle(0.0).moveTo(Angle(PI), 0.5)(), 0.5, 1e-12);
}

// A zero vector has no direction, so both normalisations fall back to (1, 0, 0).
TEST(Vector3d, NormalisationOfTinyAndZeroVectors) {
    Vector3d zero;
    EXPECT_EQ(zero.normalized().x, 1.0);
    EXPECT_EQ(zero.safeNormalized().x, 1.0);
    Vector3d tiny(0, 1e-200, 0);
    // 1e-200 squared underflows to zero in double, so plain normalisation sees a zero length;
    // safeNormalized still finds (0, 1, 0).
    EXPECT_EQ(tiny.normalized().x, 1.0);
    Vector3d s = tiny.safeNormalized();
    EXPECT_EQ(s.x, 0.0);
    EXPECT_EQ(s.y, 1.0);
    Vector3d nan(std::nan(""), 0, 0);
    EXPECT_EQ(nan.safeNormalized().x, 1.0);
    // A 3-4-5 triangle gives z = 4 / 5 = 0.8 exactly.
    EXPECT_EQ(Vector3d(0, 3, 4).normalized().z, 0.8);
}

TEST(Vector3d, ReachedAndCross) {
    Vector3d p(0, 0, 0);
    // The goal is 10 away and the step 4, so p moves to x 4 and has not arrived.
    EXPECT_FALSE(p.reached(Vector3d(10, 0, 0), 4));
    EXPECT_DOUBLE_EQ(p.x, 4);
    // The remaining 6 is covered by a step of 6, so p arrives and is set exactly on the goal.
    EXPECT_TRUE(p.reached(Vector3d(10, 0, 0), 6));
    EXPECT_EQ(p.x, 10);
    Vector3d q(1, 1, 1);
    EXPECT_TRUE(q.reached(Vector3d(1, 1, 1), 0));
    // A negative step moves away and never arrives; on the goal it has no
    // direction, and a step out of the numbers is not taken either.
    Vector3d away(4, 0, 0);
    EXPECT_FALSE(away.reached(Vector3d(10, 0, 0), -1));
    // A step of -1 moves away from the goal, from 4 to 3.
    EXPECT_DOUBLE_EQ(away.x, 3);
    EXPECT_FALSE(q.reached(Vector3d(1, 1, 1), -1));
    EXPECT_EQ(q.x, 1);
    EXPECT_TRUE(q.isFinite());
    Vector3d near(0, 0, 0);
    // A step of -1e300 over a distance of 1e-160 would leave the finite numbers, so the point
    // stays where it is.
    EXPECT_FALSE(near.reached(Vector3d(1e-160, 0, 0), -1e300));
    EXPECT_EQ(near.x, 0);
    EXPECT_TRUE(near.isFinite());
    // ^ is the cross product: x cross y is z.
    Vector3d c = Vector3d(1, 0, 0) ^ Vector3d(0, 1, 0);
    EXPECT_EQ(c.z, 1);
    Vector3d r = Vector3d(1, 0, 0).rotateZ(PI / 2);
    EXPECT_NEAR(r.y, 1, 1e-15);
    EXPECT_NEAR(r.x, 0, 1e-15);
}

// Quaternion parts are float, so 1e-6 is the tolerance.
void expectQuat(const Quaternion& q, float x, float y, float z, float w) {
    EXPECT_NEAR(q.x, x, 1e-6);
    EXPECT_NEAR(q.y, y, 1e-6);
    EXPECT_NEAR(q.z, z, 1e-6);
    EXPECT_NEAR(q.w, w, 1e-6);
}

TEST(Quaternion, ShortestArc) {
    // Opposite x vectors give a half turn, here about -z, with w 0.
    expectQuat(Quaternion(Vector4(1, 0, 0, 0), Vector4(-1, 0, 0, 0)), 0, 0, -1, 0);
    expectQuat(Quaternion(Vector4(0, 0, 1, 0), Vector4(0, 0, 1, 0)), 0, 0, 0, 1);
    Quaternion id(Vector4(0, 0, 1, 0), Vector4(0, 0, 1, 0));
    Vector4 v = id * Vector4(1, 2, 3, 7);
    EXPECT_NEAR(v.x, 1, 1e-6);
    EXPECT_NEAR(v.y, 2, 1e-6);
    EXPECT_NEAR(v.z, 3, 1e-6);
    // The result's w is 0 whatever the input's w, here 7.
    EXPECT_EQ(v.w, 0);
    // Every opposite pair turns exactly onto its target.
    const Vector4 dirs[] = {Vector4(0, 1, 0, 0), Vector4(0, 0, -1, 0), Vector4(0.6f, 0.8f, 0, 0),
                            Vector4(0.48f, 0.6f, 0.64f, 0)};
    for (const Vector4& a : dirs) {
        Vector4 b = a * -1.0f;
        // Each half-turn quaternion must map a exactly onto its opposite.
        Vector4 r = Quaternion(a, b) * a;
        EXPECT_NEAR(r.x, b.x, 1e-5);
        EXPECT_NEAR(r.y, b.y, 1e-5);
        EXPECT_NEAR(r.z, b.z, 1e-5);
    }
}

TEST(Quaternion, DegenerateInputTerminates) {
    float nan = std::nanf("");
    Quaternion q(Vector4(nan, 0, 0, 0), Vector4(-1, 0, 0, 0));
    // A NaN input gives the identity rotation rather than NaN parts.
    expectQuat(q, 0, 0, 0, 1);
    Quaternion z(Vector4(0, 0, 0, 0), Vector4(0, 0, 0, 0));
    EXPECT_FALSE(std::isnan(z.w));
    // A near-zero vector opposite another is checked only to return.
    Quaternion tiny(Vector4(1e-30f, 0, 0, 0), Vector4(-1, 0, 0, 0));
    (void)tiny;  // returns at all
}

TEST(Quaternion, SlerpEnds) {
    Quaternion a;
    Quaternion b(Vector4(0, 0, 1, 0), PI / 2);
    expectQuat(a.slerp(b, 0), a.x, a.y, a.z, a.w);
    expectQuat(a.slerp(b, 1), b.x, b.y, b.z, b.w);
    // Halfway from the identity to a quarter turn about z is an eighth turn, PI / 4.
    Quaternion half = a.slerp(b, 0.5);
    Quaternion expect(Vector4(0, 0, 1, 0), PI / 4);
    expectQuat(half, expect.x, expect.y, expect.z, expect.w);
    // A negative dot flips this rotation first.
    Quaternion nb = -b;
    // -b is the same rotation as b, so slerp from it at t 0 gives b itself.
    expectQuat(nb.slerp(b, 0), b.x, b.y, b.z, b.w);
}

TEST(Matrix, ComposesAndTransforms) {
    // Matrix takes a translation, a rotation and a scale.
    Matrix t(Vector3(1, 2, 3), Quaternion(), Vector3(1, 1, 1));
    Matrix r(Vector3(0, 0, 0), Quaternion(Vector4(0, 0, 1, 0), PI / 2), Vector3(2, 2, 2));
    Vector3 p = (t * r) * Vector3(1, 0, 0);  // r first: (0, 2, 0), then +(1, 2, 3)
    EXPECT_NEAR(p.x, 1, 1e-6);
    EXPECT_NEAR(p.y, 4, 1e-6);
    EXPECT_NEAR(p.z, 3, 1e-6);
    // rotate leaves out the translation, so (1, 0, 0) stays put under t.
    Vector3 d = t.rotate(Vector3(1, 0, 0));
    EXPECT_EQ(d.x, 1);
    EXPECT_EQ(d.y, 0);
    // Matrix() * 0 is all zeros; adding t with weights 0.25 and 0.75 gives t back, so the origin
    // maps to y 2.
    Matrix acc = Matrix() * 0.0f;
    acc.add(t, 0.25f).add(t, 0.75f);
    Vector3 q = acc * Vector3(0, 0, 0);
    EXPECT_NEAR(q.y, 2, 1e-6);
    // Each element of a Matrix array must start on a 16-byte boundary.
    Matrix* arr = new Matrix[3];
    EXPECT_EQ(reinterpret_cast<uintptr_t>(arr) % 16, 0u);
    delete[] arr;
}

TEST(Fraction, ArithmeticTable) {
    struct {
        Fraction f;
        int n, d;
    } reduced[] = {{Fraction(0, 5), 0, 1},  {Fraction(6, -4), -3, 2}, {Fraction(-6, -4), 3, 2},
                   {Fraction(4, 2), 2, 1},  {Fraction(0, 0), 0, 0},   {Fraction(7, 1), 7, 1}};
    // reduction moves the sign to the numerator and leaves 0 / 0 as it is.
    for (auto& c : reduced) {
        Fraction f = c.f;
        f.reduction();
        EXPECT_EQ(f.n, c.n);
        EXPECT_EQ(f.d, c.d);
    }
    // 3 / 6 of 4 is 12 / 6 = 2.
    EXPECT_EQ(Fraction(3, 6) * 4, 2);
    EXPECT_EQ(Fraction(-3, 6) * 3, -1);  // truncates towards zero
    // roundup takes the result upward: a third of 4 is 1.33, which gives 2.
    EXPECT_EQ(Fraction(1, 3).roundup(4), 2);
    // 6 / -12 reduces to -1 / 2, with the sign on the numerator.
    Fraction p = Fraction(2, 3) * Fraction(3, -4);
    EXPECT_EQ(p.n, -1);
    EXPECT_EQ(p.d, 2);
    // Products in 64 bits: no overflow before the division or the reduction.
    EXPECT_EQ(Fraction(100000, 100000) * 100000, 100000);
    Fraction big = Fraction(65536, 3) * Fraction(3, 65536);
    EXPECT_EQ(big.n, 1);
    EXPECT_EQ(big.d, 1);
    EXPECT_EQ(Fraction::gcd(0, 0), 0);
    // The magnitude of INT32_MIN is 2147483648, which fits only in 64 bits.
    EXPECT_EQ(Fraction::gcd(INT32_MIN, 0), 2147483648LL);
    EXPECT_EQ(Fraction::gcd(12, -18), 6);
    // checked refuses a zero denominator with std::out_of_range.
    EXPECT_THROW(Fraction::checked(1, 0), std::out_of_range);
    EXPECT_EQ(Fraction::checked(1, 2).d, 2);
}

}  // namespace
