// "libparticle": every curve evaluated through the Lua functions that make
// it, the combinators over probe curves, argument errors and lifetimes.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "lua/host/host.hpp"
#include "vx/math/vector.hpp"
#include "zarv/lua.hpp"
#include "zarv/particle.hpp"

namespace {

// The angle step per particle index that the expected values are built from: createSwirlMotion(0,
// 1, 1) at i = 1 expects polar(1, G), and at i = 2 the rows use 2 G.
constexpr double G = 2.399963229728653;
constexpr double PI = 3.141592653589793;
// Rows expect this where a curve yields NaN; near() counts two NaNs as a match.
const double NaN = std::numeric_limits<double>::quiet_NaN();

// Answers (i, t, z): which curve was asked, for which particle and when.
class Probe : public ParticleVector3d {
public:
    // Returns its own inputs, so a combinator's result shows which index and which time reached
    // the part; z tells A (0) from B (1).
    explicit Probe(double z) : z(z) {}
    Vector3d get(int i, double t) const override { return Vector3d(i, t, z); }
    double z;
};

// Answers 1000 i + t + offset.
class AngleProbe : public ParticleAngle {
public:
    explicit AngleProbe(double offset) : offset(offset) {}
    // For example, i = 2, t = 0.25 and offset 0 give 2000.25, so the index, the time and which
    // probe answered can all be read back from one number.
    double get(int i, double t) const override { return 1000.0 * i + t + offset; }
    double offset;
};

// Counts Counted destructions. It is global so the count can be read after the host and every
// holder are gone, and the lifetime test sets it to 0 before use.
int destroyed = 0;
class Counted : public ParticleVector3d {
public:
    ~Counted() override { ++destroyed; }
};

// The test host with the probes `A` (z = 0), `B` (z = 1), `angleA` (+0)
// and `angleB` (+100), and `vec` for commands.createVector.
class Curves : public luahost::Host {
public:
    // Each probe is shared as a pointer to its base curve kind, the kind the module functions
    // check, so that addMotion(A, angleA) fails on its second argument.
    Curves() {
        setShared("A", std::shared_ptr<ParticleVector3d>(std::make_shared<Probe>(0.0)));
        setShared("B", std::shared_ptr<ParticleVector3d>(std::make_shared<Probe>(1.0)));
        setShared("angleA", std::shared_ptr<ParticleAngle>(std::make_shared<AngleProbe>(0.0)));
        setShared("angleB", std::shared_ptr<ParticleAngle>(std::make_shared<AngleProbe>(100.0)));
        // A short alias so that rows can write vec(x, y, z).
        ok("vec = commands.createVector");
    }

    // The curve of kind T that the expression makes.
    template <class T>
    std::shared_ptr<T> make(const std::string& expression) {
        // Clearing `made` first drops the previous row's curve, and a failing expression leaves
        // nil instead of an older curve.
        const std::string error = run("made = nil; made = " + expression);
        if (!error.empty()) {
            ADD_FAILURE() << expression << ": " << error;
            // Records the failure and still returns a usable object, so the caller's get() runs
            // without a null pointer and the row reports its own mismatch as well.
            return std::make_shared<T>();
        }
        return shared<T>("made");
    }
};

// A NaN matches only another NaN; with one NaN the difference is NaN, the comparison is false, and
// the row fails.
bool near(double a, double b, double tolerance) {
    return (std::isnan(a) && std::isnan(b)) || std::fabs(a - b) <= tolerance;
}

// One evaluation: the Lua expression that makes the curve, the particle index and time to ask it
// at, and the point expected within an absolute tolerance on each component.
struct VectorRow {
    const char* maker;
    int i;
    double t;
    Vector3d expected;
    double tolerance;
};

// One host serves every row, but each row builds its curve anew, so no row sees state from
// another.
void checkVectors(const std::vector<VectorRow>& rows) {
    Curves c;
    for (const VectorRow& r : rows) {
        // The curve is a temporary here and is released once this row has been evaluated.
        const Vector3d v = c.make<ParticleVector3d>(r.maker)->get(r.i, r.t);
        // All three components must be within tolerance; the message names the maker, the inputs,
        // the point obtained and the point expected.
        EXPECT_TRUE(near(v.x, r.expected.x, r.tolerance) && near(v.y, r.expected.y, r.tolerance) &&
                    near(v.z, r.expected.z, r.tolerance))
            << r.maker << " at i = " << r.i << ", t = " << r.t << ": (" << v.x << ", " << v.y << ", " << v.z
            << "), expected (" << r.expected.x << ", " << r.expected.y << ", " << r.expected.z << ")";
    }
}

// A point in the xy plane at radius r and angle theta; a negative r lands on the opposite side, as
// in the createConvergentMotionOfWendraR(-5) row.
Vector3d polar(double r, double theta) { return Vector3d(r * std::cos(theta), r * std::sin(theta), 0.0); }

// EXACT is for rows whose expected values follow the same double arithmetic; SINGLE and the looser
// tolerances are kept for rows that only agree to a few digits.
constexpr double EXACT = 1e-12;
constexpr double SINGLE = 2e-6;

// Counting every key and then checking each listed name is a function proves the table holds
// exactly these 27 functions and nothing else; run() returns an empty string when the chunk
// succeeds.
TEST(ParticleModule, OpensTheTableOfAllFunctions) {
    Curves c;
    EXPECT_EQ(c.run("local names = {'createSpiralMotion', 'createSpiralMotionY', 'createCyclicSpiralMotion',\n"
                    "  'createCyclicSpiralMotionY', 'createSpreadMotion', 'createLinearMotion', 'createChargeMotion',\n"
                    "  'createBeamParticleMotion', 'createWaveScaler', 'createCyclicMotion', 'addMotion',\n"
                    "  'connectMotion', 'biasMotion', 'createSoulSCurveMotion', 'createTaviWindLMotion',\n"
                    "  'createSatelliteMotionOfTaviWindR', 'createConvergentMotionOfTaviWindR', 'connectAngle',\n"
                    "  'createLinearAngle', 'createLinearWidth', 'createGoldAngle', 'createTaviWindLWidth',\n"
                    "  'createSwirlMotion', 'createSwirlMotionOfWendraR', 'createRingMotionOfWendraR',\n"
                    "  'createConvergentMotionOfWendraR', 'createLinearColor'}\n"
                    "local n = 0\n"
                    "for k, v in pairs(particle) do n = n + 1 end\n"
                    "assert(n == #names, n)\n"
                    "for _, k in ipairs(names) do assert(type(particle[k]) == 'function', k) end\n"),
              "");
}

// Each row evaluates one plane curve at one index and time; for example createSwirlMotion(math.pi,
// 1, 3) at i = 2, t = 0.25 expects radius 1.5 and angle 2 G + π/4.
TEST(ParticleCurves, MotionsInThePlane) {
    // Expected angles for particles 0, 1 and 2 of createSpreadMotion at t = 0.5; the (1, 3) row
    // reuses spread[0] at radius 2, showing that the third argument changes the radius and not the
    // angle.
    const double spread[] = {1.3853889708, 1.9853797783, 1.0145742589};
    // The last row asks for t = 2, outside the unit range, and the curve still gives a value
    // rather than clamping.
    checkVectors({
        {"particle.createSwirlMotion(0, 1, 1)", 0, 0.3, {1, 0, 0}, EXACT},
        {"particle.createSwirlMotion(0, 1, 1)", 1, 0.9, polar(1, G), EXACT},
        {"particle.createSwirlMotion(math.pi, 1, 3)", 2, 0.25, polar(1.5, 2 * G + PI / 4), EXACT},
        {"particle.createSwirlMotionOfWendraR()", 0, 0.0, {3, 0, 0}, EXACT},
        {"particle.createSwirlMotionOfWendraR()", 0, 0.5, {0, -1.5, 0}, EXACT},
        {"particle.createSwirlMotionOfWendraR()", 4, 1.0, {0, 0, 0}, EXACT},
        {"particle.createRingMotionOfWendraR()", 0, 1.0, {-2, 0, 0}, EXACT},
        {"particle.createRingMotionOfWendraR()", 1, 0.5, polar(2.5, G - 1.5 * PI), EXACT},
        {"particle.createConvergentMotionOfWendraR(5)", 2, 0.0, polar(5, 2 * G), EXACT},
        {"particle.createConvergentMotionOfWendraR(5)", 2, 1.0, {0, 0, 0}, EXACT},
        {"particle.createConvergentMotionOfWendraR(-5)", 2, 0.0, polar(-5, 2 * G), EXACT},
        {"particle.createChargeMotion(2, 0, math.pi / 2)", 0, 0.0, {0, 2, 0}, EXACT},
        {"particle.createChargeMotion(2, 0, math.pi / 2)", 0, 1.0, {0, 0, 0}, EXACT},
        {"particle.createChargeMotion(2, 0, math.pi / 2)", 1, 0.0, {-2, 0, 0}, EXACT},
        {"particle.createChargeMotion(2, 0, math.pi / 2)", 1, 0.5, {-1, 0, 0}, EXACT},
        {"particle.createSpreadMotion(1, 1)", 0, 0.5, polar(1, spread[0]), 1e-10},
        {"particle.createSpreadMotion(1, 1)", 1, 0.5, polar(1, spread[1]), 1e-10},
        {"particle.createSpreadMotion(1, 1)", 2, 0.5, polar(1, spread[2]), 1e-10},
        {"particle.createSpreadMotion(1, 3)", 0, 0.5, polar(2, spread[0]), 1e-9},
        // The remainder keeps the sign of (i + 1) G/4: particle -3 is below the fan.
        {"particle.createSpreadMotion(1, 1)", -3, 0.0, polar(1, std::fmod(-2 * G / 4, PI / 2) + PI / 4), EXACT},
        {"particle.createTaviWindLMotion(5, 0.5, math.pi)", 0, 0.0, {4.5, 0, 0}, EXACT},
        {"particle.createTaviWindLMotion(5, 0.5, math.pi)", 1, 0.0, {5, 0, 0}, EXACT},
        {"particle.createTaviWindLMotion(5, 0.5, math.pi)", 3, 0.0, {6, 0, 0}, EXACT},
        {"particle.createTaviWindLMotion(5, 0.5, math.pi)", 1, 1.0, {-5, 0, 0}, EXACT},
        {"particle.createTaviWindLMotion(5, 0.5, math.pi)", 2, 0.5, {0, 5.5, 0}, EXACT},
        {"particle.createSoulSCurveMotion(0, math.pi, 2)", 0, 0.0, {2.5, 0, 0}, EXACT},
        {"particle.createSoulSCurveMotion(0, math.pi, 2)", 1, 0.0, {-2.5, 0, 0}, EXACT},
        {"particle.createSoulSCurveMotion(0, math.pi, 2)", 0, 0.5, {0.5, 2, 0}, EXACT},
        {"particle.createSoulSCurveMotion(0, math.pi, 2)", 1, 0.5, {-0.5, 2, 0}, EXACT},
        {"particle.createSoulSCurveMotion(0, math.pi, 2)", 6, 0.0, {2.5, 0, 0}, EXACT},
        {"particle.createSoulSCurveMotion(0, math.pi, 2)", -1, 0.0, {-2.5, 0, 0}, EXACT},
        {"particle.createSoulSCurveMotion(0.5, 1.5, 1)", 3, 0.25,
         {std::cos(PI - 0.75) - 0.25, std::sin(PI - 0.75), 0}, EXACT},
        {"particle.createBeamParticleMotion(0, 1)", 4, 0.7, {0, 5, 0}, EXACT},
        {"particle.createBeamParticleMotion(2, 0.5)", 1, 123.0, {2 * std::cos(G), 2 * std::sin(G) + 1, 0}, EXACT},
        // Outside [0, 1] the formulas go on.
        {"particle.createSwirlMotion(0, 1, 2)", 0, 2.0, {3, 0, 0}, EXACT},
    });
}

// Each row evaluates one curve with a z component or a 3D offset; particle i is turned by i G, and
// the Y variants put the turn in the xz plane.
TEST(ParticleCurves, MotionsInSpace) {
    // Cosines and sines of G and 2 G, shared by the rows for particles 1 and 2.
    const double c2 = std::cos(2 * G), s2 = std::sin(2 * G), cG = std::cos(G), sG = std::sin(G);
    // The satellite row with four-digit literals checks the same point as the 0.6 cos G, 0.6 sin G
    // row above it, with plain numbers and a tolerance of 1e-4.
    checkVectors({
        {"particle.createLinearMotion(vec(0, 0, 0), vec(2, 4, 6))", 7, 0.5, {1, 2, 3}, EXACT},
        {"particle.createLinearMotion(vec(0, 0, 0), vec(2, 4, 6))", 0, 1.0, {2, 4, 6}, EXACT},
        {"particle.createSpiralMotion(1, vec(1, 0, 0))", 0, 1.0, {1, 0, 0}, EXACT},
        {"particle.createSpiralMotion(1, vec(1, 0, 0))", 1, 0.0, {cG, sG, 0}, EXACT},
        {"particle.createSpiralMotion(1, vec(1, 0, 0))", 1, 1.0, {2 * cG, 2 * sG, 0}, EXACT},
        {"particle.createSpiralMotion(1, vec(0, 0, 2))", 2, 0.5, {2 * c2, 2 * s2, 1}, EXACT},
        // y of the offset runs along the tangent.
        {"particle.createSpiralMotion(0, vec(0, 1, 0))", 1, 1.0, {-sG, cG, 0}, EXACT},
        {"particle.createSpiralMotionY(1, vec(0, 0, 0))", 1, 0.5, {cG, 0, sG}, EXACT},
        {"particle.createSpiralMotionY(0, vec(1, 2, 0))", 1, 1.0, {cG, 2, sG}, EXACT},
        {"particle.createSpiralMotionY(0, vec(0, 0, 1))", 1, 1.0, {-sG, 0, cG}, EXACT},
        {"particle.createCyclicSpiralMotion(0.4, 1, vec(0, 0, 0))", 1, 0.0, polar(0.4, G), EXACT},
        {"particle.createCyclicSpiralMotion(0.4, 1, vec(0, 0, 0))", 2, 0.0, polar(0.8, 2 * G), EXACT},
        {"particle.createCyclicSpiralMotion(0.4, 1, vec(0, 0, 0))", 3, 0.0, polar(0.2, 3 * G), EXACT},
        {"particle.createCyclicSpiralMotion(-0.4, 1, vec(0, 0, 0))", 3, 0.0, polar(-0.2, 3 * G), EXACT},
        // The offset is not scaled by the wrapped radius.
        {"particle.createCyclicSpiralMotion(0.25, 1, vec(1, 1, 0))", 2, 1.0,
         Vector3d(0.5 * c2, 0.5 * s2, 0) + Vector3d(1, 1, 0).rotateZ(2 * G), EXACT},
        {"particle.createCyclicSpiralMotionY(0.25, 1, vec(1, 1, 0))", 2, 0.0, {0.5 * c2, 0, 0.5 * s2}, EXACT},
        {"particle.createCyclicSpiralMotionY(0.25, 1, vec(1, 1, 0))", 2, 1.0, {c2, 0.5, s2}, EXACT},
        {"particle.createCyclicSpiralMotionY(0.25, 1, vec(1, 1, 0))", 0, 1.0, {0, 1, 0}, EXACT},
        {"particle.createSatelliteMotionOfTaviWindR(4)", 0, 0.0, {0.3, 0, 0}, SINGLE},
        {"particle.createSatelliteMotionOfTaviWindR(4)", 0, 0.25, {-0.3, 0, 0}, SINGLE},
        {"particle.createSatelliteMotionOfTaviWindR(4)", 1, 0.125, {0, 0.6 * cG, 0.6 * sG}, SINGLE},
        {"particle.createSatelliteMotionOfTaviWindR(4)", 1, 0.125, {0, -0.4424, 0.4053}, 1e-4},
        {"particle.createSatelliteMotionOfTaviWindR(4)", 3, 0.0, {0.6, 0, 0}, SINGLE},
        {"particle.createSatelliteMotionOfTaviWindR(5)", 0, 0.0, {0.24, 0, 0}, SINGLE},
        {"particle.createSatelliteMotionOfTaviWindR(5)", 1, 0.0, {0.48, 0, 0}, SINGLE},
        {"particle.createSatelliteMotionOfTaviWindR(5)", 2, 0.0, {0.6, 0, 0}, SINGLE},
        {"particle.createSatelliteMotionOfTaviWindR(4.6)", 0, 0.0, {0.24, 0, 0}, SINGLE},
        {"particle.createSatelliteMotionOfTaviWindR(0)", 0, 0.0, {0.6, 0, 0}, SINGLE},
        {"particle.createSatelliteMotionOfTaviWindR(1)", 0, 0.0, {0.6, 0, 0}, SINGLE},
        {"particle.createConvergentMotionOfTaviWindR()", 0, 0.0, {3, 0, 0}, SINGLE},
        {"particle.createConvergentMotionOfTaviWindR()", 0, 0.5, {0, 1.5, 0}, SINGLE},
        {"particle.createConvergentMotionOfTaviWindR()", 5, 1.0, {0, 0, 0}, SINGLE},
        {"particle.createConvergentMotionOfTaviWindR()", 1, 0.0, {3 * cG, 3 * sG * cG, 3 * sG * sG}, 1e-5},
        {"particle.createWaveScaler(1, 2)", 3, 0.0, Vector3d(2.0), EXACT},
        {"particle.createWaveScaler(1, 2)", 3, 0.25, Vector3d(1.5), EXACT},
        {"particle.createWaveScaler(1, 2)", 3, 0.5, Vector3d(1.0), EXACT},
        {"particle.createWaveScaler(1, 2)", 3, 1.0, Vector3d(2.0), EXACT},
    });
}

// A zero second argument to the cyclic spirals is not rejected: the rows expect NaN in every
// component that depends on it, while z stays 0 in the plane variant.
TEST(ParticleCurves, DegenerateParametersGiveThePlainFloatingPointResult) {
    checkVectors({
        {"particle.createCyclicSpiralMotion(0.4, 0, vec(0, 0, 0))", 1, 0.0, {NaN, NaN, 0}, EXACT},
        {"particle.createCyclicSpiralMotionY(0.4, 0, vec(1, 1, 1))", 1, 1.0, {NaN, NaN, NaN}, EXACT},
    });
}

// Probe A returns (i, t, 0), so each result shows the index and time the combinator passed on.
// connectMotion(0.5, A, B) at t = 0.75 asks B at (0.75 - 0.5) / 0.5 = 0.5, giving (3, 0.5, 1);
// with split 1 at t = 1 that time is 0/0, hence NaN. biasMotion(0.2, 0.6) at t = 0.4 gives (0.4 -
// 0.2) / 0.4 = 0.5 and clamps outside the range. createCyclicMotion(A, 3) at t = 0.9 keeps the
// fraction 0.7 of 2.7, and at t = -0.1 gives -0.3.
TEST(ParticleCurves, CombinatorsAskTheirPartsAtTheirOwnTimes) {
    checkVectors({
        {"particle.addMotion(A, A)", 3, 0.25, {6, 0.5, 0}, EXACT},
        {"particle.addMotion(A, B)", -2, 0.25, {-4, 0.5, 1}, EXACT},
        {"particle.connectMotion(0.5, A, B)", 0, 0.0, {0, 0, 0}, EXACT},
        {"particle.connectMotion(0.5, A, B)", 1, 0.25, {1, 0.5, 0}, EXACT},
        {"particle.connectMotion(0.5, A, B)", 2, 0.5, {2, 0, 1}, EXACT},
        {"particle.connectMotion(0.5, A, B)", 3, 0.75, {3, 0.5, 1}, EXACT},
        {"particle.connectMotion(0, A, B)", 4, 0.0, {4, 0, 1}, EXACT},
        {"particle.connectMotion(0, A, B)", 4, 0.3, {4, 0.3, 1}, EXACT},
        {"particle.connectMotion(0/0, A, B)", 4, 0.3, {4, NaN, 1}, EXACT},
        {"particle.connectMotion(1, A, B)", 5, 1.0, {5, NaN, 1}, EXACT},
        {"particle.biasMotion(0.2, 0.6, A)", 1, 0.1, {1, 0, 0}, EXACT},
        {"particle.biasMotion(0.2, 0.6, A)", 1, 0.2, {1, 0, 0}, EXACT},
        {"particle.biasMotion(0.2, 0.6, A)", 1, 0.4, {1, 0.5, 0}, EXACT},
        {"particle.biasMotion(0.2, 0.6, A)", 1, 0.6, {1, 1, 0}, EXACT},
        {"particle.biasMotion(0.2, 0.6, A)", 1, 0.9, {1, 1, 0}, EXACT},
        {"particle.biasMotion(0.2, 0.6, A)", 1, NaN, {1, 0, 0}, EXACT},
        {"particle.biasMotion(0.5, 0.5, A)", 2, 0.5, {2, 0, 0}, EXACT},
        {"particle.biasMotion(0.5, 0.5, A)", 2, 0.5000001, {2, 1, 0}, EXACT},
        {"particle.biasMotion(0.6, 0.2, A)", 2, 0.7, {2, 1, 0}, EXACT},
        {"particle.createCyclicMotion(A, 3)", 6, 0.5, {6, 0.5, 0}, EXACT},
        {"particle.createCyclicMotion(A, 3)", 6, 0.9, {6, 0.7, 0}, EXACT},
        {"particle.createCyclicMotion(A, 3)", 6, -0.1, {6, -0.3, 0}, EXACT},
        {"particle.createCyclicMotion(A, 0)", 6, 0.7, {6, 0, 0}, EXACT},
        // Integers round to the nearest, halves to even.
        {"particle.createCyclicMotion(A, 3.5)", 6, 0.3, {6, 0.2, 0}, EXACT},
        {"particle.createCyclicMotion(A, 2.5)", 6, 0.3, {6, 0.6, 0}, EXACT},
        {"particle.createCyclicMotion(A, -1)", 6, 0.25, {6, -0.25, 0}, EXACT},
        // Nested: the index still reaches the innermost part unchanged.
        {"particle.connectMotion(0.5, particle.biasMotion(0, 0.5, A), B)", 9, 0.125, {9, 0.5, 0}, EXACT},
        // A part that spreads particles by index keeps its spread.
        {"particle.createCyclicMotion(particle.createSwirlMotion(0, 1, 1), 2)", 1, 0.3, polar(1, G), EXACT},
    });
}

// No tolerance field: every scalar row is checked to EXACT.
struct ScalarRow {
    const char* maker;
    int i;
    double t;
    double expected;
};

// createGoldAngle(a) expects i G + t a, for example 2 G + π/2 at i = 2, t = 0.5.
// createTaviWindLWidth picks its width by index modulo 3, with negative indices brought into 0..2:
// -1 gives the third width, and INT_MIN, whose remainder is -2, gives the second.
TEST(ParticleCurves, AnglesAndWidths) {
    const std::vector<ScalarRow> rows = {
        {"particle.createLinearAngle(2 * math.pi)", 3, 0.5, PI},
        {"particle.createLinearAngle(2 * math.pi)", 3, 0.0, 0.0},
        {"particle.createLinearAngle(2 * math.pi)", 3, 1.0, 2 * PI},
        {"particle.createGoldAngle(0)", 3, 0.7, 3 * G},
        {"particle.createGoldAngle(math.pi)", 0, 1.0, PI},
        {"particle.createGoldAngle(math.pi)", 2, 0.5, 2 * G + PI / 2},
        {"particle.createLinearWidth(1, 0)", 5, 0.25, 0.75},
        {"particle.createLinearWidth(0.3, 0.7)", 5, 0.0, 0.3},
        {"particle.createLinearWidth(0.3, 0.7)", 5, 1.0, 0.7},
        {"particle.createTaviWindLWidth(0.1, 0.2, 0.3)", 0, 0.9, 0.1},
        {"particle.createTaviWindLWidth(0.1, 0.2, 0.3)", 1, 0.0, 0.2},
        {"particle.createTaviWindLWidth(0.1, 0.2, 0.3)", 2, 0.0, 0.3},
        {"particle.createTaviWindLWidth(0.1, 0.2, 0.3)", 3, 0.0, 0.1},
        {"particle.createTaviWindLWidth(0.1, 0.2, 0.3)", 5, 0.0, 0.3},
        {"particle.createTaviWindLWidth(0.1, 0.2, 0.3)", -1, 0.0, 0.3},
        {"particle.createTaviWindLWidth(0.1, 0.2, 0.3)", -2, 0.0, 0.2},
        {"particle.createTaviWindLWidth(0.1, 0.2, 0.3)", -3, 0.0, 0.1},
        {"particle.createTaviWindLWidth(0.1, 0.2, 0.3)", INT_MIN, 0.0, 0.2},
        {"particle.connectAngle(0.5, angleA, angleB)", 2, 0.25, 2000.5},
        {"particle.connectAngle(0.5, angleA, angleB)", 2, 0.5, 2100.0},
        {"particle.connectAngle(0.5, angleA, angleB)", 2, 0.75, 2100.5},
        {"particle.connectAngle(0, angleA, angleB)", -1, 0.4, -1000 + 100.4},
    };
    // Width curves are read through make<ParticleAngle> as well, so the width functions must yield
    // ParticleAngle curves.
    Curves c;
    for (const ScalarRow& r : rows)
        EXPECT_NEAR(c.make<ParticleAngle>(r.maker)->get(r.i, r.t), r.expected, EXACT)
            << r.maker << " at i = " << r.i << ", t = " << r.t;
}

// Colour numbers are read with red in the top byte and alpha in the bottom, as 0x12345678 gives
// {0x12, 0x34, 0x56, 0x78}. Each end's share is truncated before the two are added: 255 × 0.5 =
// 127.5 becomes 127 twice, hence the alpha of 254.
TEST(ParticleCurves, TheColourBlendsChannelByChannel) {
    // The index is fixed at 5 for every colour row; only the time varies.
    const struct {
        const char* maker;
        double t;
        VxColor expected;
    } rows[] = {
        // Each part truncated before the sum: two opaque ends dip to 254.
        {"particle.createLinearColor(0xff0000ff, 0x0000ffff)", 0.5, {127, 0, 127, 254}},
        {"particle.createLinearColor(0x000000ff, 0xffffffff)", 0.25, {63, 63, 63, 254}},
        {"particle.createLinearColor(0xff8000ff, 0x0000ffff)", 0.0, {255, 128, 0, 255}},
        {"particle.createLinearColor(0xff8000ff, 0x12345678)", 1.0, {0x12, 0x34, 0x56, 0x78}},
        // Colour numbers: the fraction dropped, the low 32 bits kept.
        {"particle.createLinearColor(255.9, 0)", 0.0, {0, 0, 0, 255}},
        {"particle.createLinearColor(-1, 0)", 0.0, {255, 255, 255, 255}},
        {"particle.createLinearColor(0/0, 0)", 0.0, {0, 0, 0, 0}},
        {"particle.createLinearColor(2^64, 0)", 0.0, {0, 0, 0, 0}},
        {"particle.createLinearColor(2^32 + 0x11223344, 0)", 0.0, {0x11, 0x22, 0x33, 0x44}},
        // Outside [0, 1] the channels stay bytes.
        {"particle.createLinearColor(0x80808080, 0xffffffff)", 2.0, {255, 255, 255, 255}},
    };
    Curves c;
    for (const auto& r : rows) {
        // Channels are printed through int so that byte-sized values appear as numbers in the
        // message.
        const VxColor got = c.make<ParticleColor>(r.maker)->get(5, r.t);
        EXPECT_EQ(got, r.expected) << r.maker << " at t = " << r.t << ": " << int(got.r) << " " << int(got.g) << " "
                                   << int(got.b) << " " << int(got.a);
    }
}

// The messages are matched as substrings, so a row can stop after the argument number. They cover
// missing values, wrong Lua types, a curve of the wrong kind, and a count of 2^40, which is
// refused where 3.5 was accepted.
TEST(ParticleModule, WrongOrMissingArgumentsAreArgumentErrors) {
    struct Row {
        const char* call;
        const char* message;
    } rows[] = {
        {"particle.createSwirlMotion(1, 2)", "bad argument #3 to 'createSwirlMotion' (number expected, got no value)"},
        {"particle.createSpreadMotion('x', 1)", "bad argument #1 to 'createSpreadMotion' (number expected, got string)"},
        {"particle.createSpiralMotion(1, {})", "bad argument #2 to 'createSpiralMotion'"},
        {"particle.createLinearMotion(vec(0, 0, 0))", "bad argument #2 to 'createLinearMotion'"},
        {"particle.createCyclicSpiralMotionY(1, 1, A)", "bad argument #3 to 'createCyclicSpiralMotionY'"},
        {"particle.createSatelliteMotionOfTaviWindR()", "bad argument #1 to 'createSatelliteMotionOfTaviWindR'"},
        {"particle.createCyclicMotion(A, 'x')", "bad argument #2 to 'createCyclicMotion'"},
        {"particle.createCyclicMotion(A, 2^40)", "bad argument #2 to 'createCyclicMotion'"},
        {"particle.createCyclicMotion(angleA, 2)", "bad argument #1 to 'createCyclicMotion'"},
        {"particle.addMotion(A, angleA)", "bad argument #2 to 'addMotion'"},
        {"particle.connectMotion(A, A, B)", "bad argument #1 to 'connectMotion'"},
        {"particle.biasMotion(0, 1)", "bad argument #3 to 'biasMotion'"},
        {"particle.connectAngle(0.5, A, angleB)", "bad argument #2 to 'connectAngle'"},
        {"particle.createTaviWindLWidth(1, 2)", "bad argument #3 to 'createTaviWindLWidth'"},
        {"particle.createGoldAngle()", "bad argument #1 to 'createGoldAngle'"},
        {"particle.createLinearColor(0xffffffff)", "bad argument #2 to 'createLinearColor'"},
    };
    Curves c;
    for (const Row& r : rows) {
        // run() returns the Lua error text, or an empty string if the call succeeded.
        std::string error = c.run(r.call);
        EXPECT_NE(error.find(r.message), std::string::npos) << r.call << ": " << error;
    }
}

// The Counted curve is held by the Lua global, twice by `sum`, by `later` and by the mesh on the
// C++ side. It must survive each Lua release while any holder remains and be destroyed exactly
// once when the mesh, the last holder, goes.
TEST(ParticleModule, ACurveDiesOnceAfterItsLastHolder) {
    // The counter is global and outlives earlier tests, so it starts from zero here.
    destroyed = 0;
    {
        Curves c;
        c.setShared("counted", std::shared_ptr<ParticleVector3d>(std::make_shared<Counted>()));
        ASSERT_EQ(c.run("sum = particle.addMotion(counted, counted)\n"
                        "later = particle.connectMotion(0.5, A, counted)\n"),
                  "");
        // The mesh takes its own reference to the curve from the Lua side, outside any Lua
        // variable.
        auto mesh = std::make_shared<ParticleMesh>(nullptr, 1.0, 30.0, 4, c.shared<ParticleVector3d>("counted"),
                                                   nullptr, nullptr, nullptr);
        // Collecting twice leaves nothing pending from a first cycle's finalizers before the count
        // is read.
        ASSERT_EQ(c.run("counted = nil; sum = nil; collectgarbage(); collectgarbage()"), "");
        EXPECT_EQ(destroyed, 0);
        ASSERT_EQ(c.run("later = nil; collectgarbage(); collectgarbage()"), "");
        EXPECT_EQ(destroyed, 0);
        // Dropping the mesh releases the last reference, so the destructor runs here.
        mesh.reset();
        EXPECT_EQ(destroyed, 1);
    }
    // Destroying the host afterwards must not destroy the curve a second time.
    EXPECT_EQ(destroyed, 1);
}

}  // namespace
