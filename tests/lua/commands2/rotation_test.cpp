// Quaternion rotation and the beam rotation built on it: angles,
// directions, normalising, the turn limit and the roll towards the camera.
#include <cmath>
#include <memory>
#include <string>

#include "lua/commands2/fixture.hpp"
#include "lua/commands2/rotation.hpp"
#include "lua/commands2/state.hpp"
#include "vx/system/camera.hpp"

namespace {

using namespace c2test;
using libcommands2::normalizedQuaternionOf;
using libcommands2::QuaternionRotationCommand;

class Meshed : public Command {
public:
    // The mesh this command returns lets addBeamRotation accept it in the BeamTurn fixture.
    std::shared_ptr<BasicMeshRenderer> getMesh() const override { return mesh; }
    std::shared_ptr<BasicMeshRenderer> mesh = std::make_shared<MeshLayer>(nullptr, VxGLL_FRONT);
};

// Compares each component separately within the tolerance, which is 1e-6 unless a caller asks for
// more slack.
void expectVector(const Vector3d& v, double x, double y, double z, double tolerance = 1e-6) {
    EXPECT_NEAR(v.x, x, tolerance);
    EXPECT_NEAR(v.y, y, tolerance);
    EXPECT_NEAR(v.z, z, tolerance);
}

// The angle between two directions.
double between(const Vector3d& a, const Vector3d& b) {
    // The cosine is clamped to [-1, 1] because rounding can push it just past 1 for equal
    // directions, and acos would then return NaN instead of 0.
    const double c = (a * b) / (a.length() * b.length());
    return std::acos(std::fmax(-1.0, std::fmin(1.0, c)));
}

TEST(QuaternionRotation, ANewRotationFacesAlongYAndAnswersAngleAndTransform) {
    luahost::Host host;
    auto mesh = std::make_shared<MeshLayer>(nullptr, VxGLL_FRONT);
    host.setShared("mesh", std::shared_ptr<BasicMeshRenderer>(mesh));
    host.ok("r = commands2.addQuaternionRotation(mesh)");
    auto r = host.command("r");
    // The quaternion is the identity, yet the heading reads π/2. That fits the convention below,
    // where heading a sends local +Y to (cos a, sin a, 0); π/2 gives +Y unchanged.
    EXPECT_DOUBLE_EQ(r->getAngle()(), M_PI / 2);
    const Quaternion q = r->getRotation();
    // Six-decimal text compares all four components against the identity in one readable line.
    EXPECT_EQ(std::to_string(q.x) + " " + std::to_string(q.y) + " " + std::to_string(q.z) + " " + std::to_string(q.w),
              "0.000000 0.000000 0.000000 1.000000");
    // Only ANGLE and TRANSFORM find the command itself; every other role must answer nullptr.
    for (int type = 0; type < Animator::TYPE_TOTAL; ++type) {
        const bool own = type == Animator::ANGLE || type == Animator::TRANSFORM;
        EXPECT_EQ(r->find(Animator::Type(type)), own ? r.get() : nullptr) << type;
    }
    auto t = std::dynamic_pointer_cast<QuaternionRotationTransform>(r->getTransform());
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->child, mesh);
    EXPECT_EQ(text(t->location), "0 0 0");
    EXPECT_EQ(text(t->scale), "1 1 1");
    // All four events must leave the rotation running.
    NodeAnimator node;
    for (auto type : {Event::ENTER, Event::UPDATE, Event::LEAVE, Event::RECEIVE})
        EXPECT_EQ(r->executeCommand(node, Event(type)), Animator::CONTINUE);
}

// Headings outside (-π, π] come back normalised: 3π/2 reads -π/2, -π reads π, and 1e6 reads
// Angle::normalized(1e6). The 2e-6 tolerance allows for the float components of the stored
// quaternion.
TEST(QuaternionRotation, TheHeadingSetIsTheHeadingRead) {
    QuaternionRotationCommand r(nullptr);
    const struct {
        double set, read;
    } cases[] = {
        {0.0, 0.0}, {0.3, 0.3}, {M_PI, M_PI}, {-M_PI / 2, -M_PI / 2}, {3 * M_PI / 2, -M_PI / 2},
        {-M_PI, M_PI}, {1e6, Angle::normalized(1e6)},
    };
    for (const auto& c : cases) {
        // setAngle returns the command itself, so calls can be chained.
        EXPECT_EQ(&r.setAngle(Angle(c.set)), &r);
        EXPECT_NEAR(r.getAngle()(), c.read, 2e-6) << c.set;
        // Local +Y points along the heading.
        expectVector(r.toWorldDirection(Vector3d(0, 1, 0)), std::cos(c.read), std::sin(c.read), 0);
    }
    r.setAngle(Angle(0.0));
    expectVector(r.toWorldDirection(Vector3d(0, 1, 0)), 1, 0, 0);
    // At heading 0, local +Y turns to +X, while local Z is untouched and keeps its length of 2.
    expectVector(r.toWorldDirection(Vector3d(0, 0, 2)), 0, 0, 2);
}

TEST(QuaternionRotation, ADirectionTurnsLocalYOntoItUnlessItHasNone) {
    QuaternionRotationCommand r(nullptr);
    // A direction of length 5 still turns local +Y onto the unit vector +Z; only its direction
    // counts.
    r.setDirection(Vector3d(0, 0, 5));
    expectVector(r.toWorldDirection(Vector3d(0, 1, 0)), 0, 0, 1);
    r.setDirection(Vector3d(1e-200, 0, 0));  // tiny, but a direction
    expectVector(r.toWorldDirection(Vector3d(0, 1, 0)), 1, 0, 0);
    // Zero, NaN and infinite directions are ignored. The rotation keeps the +X set by the tiny
    // direction before them.
    for (const Vector3d& none : {Vector3d(0, 0, 0), Vector3d(NAN, 1, 0), Vector3d(0, INFINITY, 0)}) {
        r.setDirection(none);
        expectVector(r.toWorldDirection(Vector3d(0, 1, 0)), 1, 0, 0);
    }
}

// Worked cases: (0,3,0,4) has length 5 and becomes (0,0.6,0,0.8), and (-1,1,-1,1) has length 2 and
// halves. A zero, NaN or overflowing input falls back to the identity.
TEST(QuaternionRotation, NormalisingScalesToUnitLengthAndTurnsNothingIntoTheIdentity) {
    const struct {
        Quaternion in, out;
    } cases[] = {
        {Quaternion(0, 0, 0, 0), Quaternion(0, 0, 0, 1)},
        {Quaternion(0, 0, 0, 2), Quaternion(0, 0, 0, 1)},
        {Quaternion(0, 3, 0, 4), Quaternion(0, 0.6f, 0, 0.8f)},
        {Quaternion(-1, 1, -1, 1), Quaternion(-0.5f, 0.5f, -0.5f, 0.5f)},
        {Quaternion(NAN, 0, 0, 1), Quaternion(0, 0, 0, 1)},
        {Quaternion(3e30f, 3e30f, 0, 0), Quaternion(0, 0, 0, 1)},  // its length is no float
    };
    for (const auto& c : cases) {
        const Quaternion q = normalizedQuaternionOf(c.in);
        EXPECT_FLOAT_EQ(q.x, c.out.x);
        EXPECT_FLOAT_EQ(q.y, c.out.y);
        EXPECT_FLOAT_EQ(q.z, c.out.z);
        EXPECT_FLOAT_EQ(q.w, c.out.w);
    }
}

// A beam rotation on a node below a parent whose aim point is set; the
// camera looks down.
struct BeamTurn : ::testing::Test {
    // The fixture wires a beam rotation on a Meshed into a machine, places that node under the
    // scene's parent, and lets the parent's action axis serve as the aim point.
    Scene s;
    VxCamera camera;
    std::shared_ptr<Command> rotation;
    MachinePtr node;

    // Every test starts from this camera. A test may move the camera again before build.
    void SetUp() override { camera.lookat(Vector3d(0, 0, -1), 10, Vector3d()); }

    void build(double velocity, std::shared_ptr<Command> facing = nullptr) {
        auto meshed = std::make_shared<Meshed>();
        s.host.set("meshed", std::shared_ptr<Command>(meshed));
        s.host.ok("r = commands2.addBeamRotation(meshed, " + std::to_string(velocity) + ")");
        rotation = s.host.command("r");
        // The recorder answers POSITION, so the node has a place to aim from.
        auto place = std::make_shared<luahost::Recorder>();
        place->answer(Animator::POSITION);
        // With facing given, that component sits first in the machine and sets the node's heading.
        node = facing ? machineOf({facing, rotation, place}) : machineOf({rotation, place});
        s.parent->addChild(node, 0.0);
        s.host.enter();
    }
    // Only x and y are set; z stays 0, so aim points lie in the ground plane.
    void aim(double x, double y) { s.parentState->input.axes[Input::AXES_ACTION] = Vector3d(x, y, 0); }
    // The beam's axis is local +Y turned into world space.
    Vector3d axis() const { return rotation->toWorldDirection(Vector3d(0, 1, 0)); }
};

// The beam starts along +Y. Points behind it, exactly beside it, or slightly behind it leave the
// quaternion bit-for-bit unchanged over one update.
TEST_F(BeamTurn, AnAimPointThatIsNotInFrontTurnsNothing) {
    build(0.05);
    for (const Vector3d& a : {Vector3d(0, -10, 0), Vector3d(10, 0, 0), Vector3d(-3, -0.1, 0)}) {
        aim(a.x, a.y);
        const Quaternion before = rotation->getRotation();
        s.host.update();
        const Quaternion after = rotation->getRotation();
        EXPECT_TRUE(before.x == after.x && before.y == after.y && before.z == after.z && before.w == after.w)
            << text(a);
    }
}

// At speed 0.05 and a step of 1 the cap is 0.1 radians per update. The goal is nearly π/2 away,
// and about 1.5708 / 0.1 rounds up to 16 updates.
TEST_F(BeamTurn, TheBeamTurnsAtMostTwiceItsSpeedPerFrame) {
    build(0.05);
    aim(10, 0.001);  // just in front: nearly a quarter turn away
    const Vector3d goal = Vector3d(10, 0.001, 0).normalized();
    int updates = 0;
    while (between(axis(), goal) > 1e-4 && updates < 100) {
        const Vector3d before = axis();
        s.host.update();
        ++updates;
        // The 1e-5 slack covers the float quaternion's rounding.
        EXPECT_LE(between(before, axis()), 0.1 + 1e-5) << updates;
    }
    EXPECT_EQ(updates, 16);
    EXPECT_NEAR(axis().z, 0.0, 1e-6) << "it turns in the ground plane";

    // Half steps turn half as far.
    aim(0, 10);
    const Vector3d before = axis();
    // A step of 0.5 halves the cap to 0.05 radians.
    s.host.update(0.5);
    EXPECT_NEAR(between(before, axis()), 0.05, 1e-4);
}

// A speed of 0 turns nothing even with an aim point in front.
TEST_F(BeamTurn, WithoutSpeedItNeverTurns) {
    build(0.0);
    aim(10, 1);
    s.host.update(1.0, 5);
    expectVector(axis(), 0, 1, 0);
}

TEST_F(BeamTurn, ANearlyOppositeAimTurnsAboutTheFaceNormalAndStaysFinite) {
    // The node faces -Y through another component; the beam points +Y.
    auto facing = std::make_shared<libcommands2::SimpleTransform>(0.5);
    // An angle of -π/2 makes the node face (cos, sin) = (0, -1), opposite the beam's +Y. The aim
    // at (0, -10) is therefore about π away: 32 capped steps, done within 40.
    facing->setAngle(Angle(-M_PI / 2));
    build(0.05, facing);
    aim(0, -10);
    for (int n = 1; n <= 40; ++n) {
        const Vector3d before = axis();
        s.host.update();
        const Quaternion q = rotation->getRotation();
        ASSERT_TRUE(std::isfinite(q.x) && std::isfinite(q.y) && std::isfinite(q.z) && std::isfinite(q.w)) << n;
        // The squared length is summed in double so the unit check is not blurred by float
        // rounding.
        EXPECT_NEAR(double(q.x) * q.x + double(q.y) * q.y + double(q.z) * q.z + double(q.w) * q.w, 1.0, 1e-5);
        EXPECT_LE(between(before, axis()), 0.1 + 1e-5) << n;
    }
    expectVector(axis(), 0, -1, 0, 1e-4);
}

TEST_F(BeamTurn, TheFlatSideTurnsTowardsTheCamera) {
    // The camera is tilted in x. The aim is straight ahead, so after four updates the axis stays
    // +Y and only the roll has moved, until local +X is perpendicular to the camera's forward.
    camera.lookat(Vector3d(0.6, 0, -0.8), 10, Vector3d());
    build(0.05);
    aim(0, 10);  // straight ahead: only the roll changes
    s.host.update(1.0, 4);
    const Vector3d side = rotation->toWorldDirection(Vector3d(1, 0, 0));
    EXPECT_NEAR(side * camera.getForward(), 0.0, 1e-5);
    expectVector(axis(), 0, 1, 0);
}

}  // namespace
