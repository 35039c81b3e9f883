// The file formats page, docs/formats.md, tried as an author would: its
// Python writer makes a figure and a wall, its scene.lua puts them into the
// real game, and the figure must pose as its armature says, stand upright
// at its size with its texture the right way up, bob its head, and stop at
// the wall.
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "docs.hpp"
#include "tools/demo_data/demo_game.hpp"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testsupport::fileExists;
using testsupport::readFile;

// Appended to the page's scene.lua after a table POSES of { animation,
// time, bone, x, y, z }: prints what the armature makes of those points of
// the totem, and where the totem is and its heading every 3 frames.
const char* const WATCH = R"(
local addPlayer = action.addPlayer
action.addPlayer = function(scene, node)
    local skin = commands.createSkinMesh("mine/totem.arm", "mine/totem.qdm")
    local pose, matrices = commands.createPoseAndMatrices(skin)
    local function at(name, time, bone, x, y, z)
        local a = commands.getAnimationIndexOf(skin, name)
        print(string.format("vertex %s %g %d %.3f %.3f %.3f", name, time, bone,
            commands.getVertexOfArmatureTransform(skin, pose, matrices, a, time, bone, x, y, z)))
    end
    for _, p in ipairs(POSES) do at(table.unpack(p)) end
    print("animations " .. commands.countAnimations(skin) .. " bob length " ..
          commands.getAnimationTimeOf(skin, commands.getAnimationIndexOf(skin, "bob")))
    -- Where it is every 3 frames; once the camera follows it, back at its
    -- start and facing +x, whatever the pointer made it do before.
    local frames, time = 0, 0
    commands.addChild(scene, widget.createLuaAnimator(function(td)
        if td then
            frames, time = frames + td, time + td
            if time >= 45 and time - td < 45 then
                commands.setAngle(commands.setPosition(node, commands.createVector(0, 0, 1)), 0)
                print("placed")
            end
            if frames >= 3 then
                frames = 0
                local x, y, z = commands.unpackVector(commands.getPosition(node))
                print(string.format("at %.3f %.3f %.3f %.3f", x, y, z, commands.getAngle(node)))
            end
            io.stdout:flush()
            return false
        end
    end))
    io.stdout:flush()
    return addPlayer(scene, node)
end
)";

// What the armature makes of a point of the totem, as the page says: the
// head 0.4 up at the top of "bob", the body with its head turned
// counter-clockwise about z by "turn".
struct Posed {
    const char* animation;
    double time;
    int bone;
    double x, y, z;  // the point at rest, as the watch gives it
    double px, py, pz;  // where the pose puts it
} const POSES[] = {
    {"stand", 0, 1, 0.3, 0.3, 1, 0.3, 0.3, 1.0},   // the rest pose shows the model as stored
    {"bob", 20, 1, 0.3, 0.3, 1, 0.3, 0.3, 1.4},    // frame 20: the head 0.4 up
    {"bob", 10, 1, 0.3, 0.3, 1, 0.3, 0.3, 1.2},    // frame 10: halfway
    {"bob", 40, 1, 0.3, 0.3, 1, 0.3, 0.3, 1.0},    // the last frame repeats the first
    {"turn", 2, 0, 0.4, 0, -1, 0.0, 0.4, -1.0},    // a quarter turn: +x to +y
    {"turn", 2, 1, 0.3, 0, 1, 0.0, 0.3, 1.0},      // the head turns with the body
    {"turn", 1, 0, 0.4, 0, 0, 0.2828, 0.2828, 0},  // an eighth
};

// The watch's line for a posed point: "vertex <animation> <time> <bone> x y z".
bool posedPoint(const std::string& log, const Posed& p, double out[3]) {
    char start[64];
    std::snprintf(start, sizeof start, "vertex %s %g %d ", p.animation, p.time, p.bone);
    for (const std::string& line : docstest::linesOf(log))
        if (line.compare(0, std::strlen(start), start) == 0)
            return std::sscanf(line.c_str() + std::strlen(start), "%lf %lf %lf", &out[0], &out[1], &out[2]) == 3;
    return false;
}

// The camera of the page: 10 units from the player, 30 degrees above the
// horizon looking along +y, 45 degrees of view on a 640 x 480 window.
struct Camera {
    double px, py, pz;  // the player it looks at
    // Window pixel (column, row from the top) of a world point.
    void project(double x, double y, double z, double& col, double& row) const {
        const double fy = std::sqrt(3.0) / 2, fz = -0.5;  // forward (0, fy, fz), up (0, 0.5, fy)
        const double rx = x - px, ry = y - (py - 10 * fy), rz = z - (pz - 10 * fz);
        const double depth = ry * fy + rz * fz, up = ry * 0.5 + rz * fy;
        const double scale = 240 / std::tan(22.5 * M_PI / 180) / depth;
        col = 320 + rx * scale;
        row = 240 - up * scale;
    }
    double rowOf(double y, double z) const {
        double col, row;
        project(0, y, z, col, row);
        return row;
    }
};

// Where the pixels of one colour lie in a screenshot.
struct Extent {
    int count = 0, top = 1 << 20, bottom = -1, left = 1 << 20, right = -1;
    double rowSum = 0;
    double centreRow() const { return count ? rowSum / count : -1; }
};

// The red and the blue of the totem's texture, lit or in shade; the cursor
// is yellow, the wall grey and the background black.
void extents(const testsupport::RgbImage& image, Extent& red, Extent& blue) {
    for (int row = 0; row < image.height; ++row) {
        for (int col = 0; col < image.width; ++col) {
            const uint8_t* p = &image.rgb[size_t(row * image.width + col) * 3];
            Extent* e = nullptr;
            if (p[0] > p[1] + 40 && p[0] > p[2] + 40) e = &red;
            if (p[2] > p[0] + 40 && p[2] > p[1] + 40) e = &blue;
            if (!e) continue;
            ++e->count;
            e->rowSum += row;
            e->top = std::min(e->top, row);
            e->bottom = std::max(e->bottom, row);
            e->left = std::min(e->left, col);
            e->right = std::max(e->right, col);
        }
    }
}

// The x, y, z and heading of each "at" line of a log, from the first
// line that starts with `after` on ("" for all).
std::vector<std::array<double, 4>> positions(const std::string& log, const std::string& after = "") {
    std::vector<std::array<double, 4>> out;
    bool on = after.empty();
    for (const std::string& line : docstest::linesOf(log)) {
        on = on || line.compare(0, after.size(), after) == 0;
        std::array<double, 4> p;
        if (on && std::sscanf(line.c_str(), "at %lf %lf %lf %lf", &p[0], &p[1], &p[2], &p[3]) == 4) out.push_back(p);
    }
    return out;
}

class FormatsPage : public docstest::GameFolder {};

TEST_F(FormatsPage, AFigureAndAWallOfOnesOwnFromThePageAlone) {
    ASSERT_FALSE(x.display.empty()) << readFile(x.dir.file("xvfb.txt"));
    const std::string page = docstest::readDoc("formats.md");
    const std::string writer = docstest::codeBlockAfter(page, "## A writer of your own", "python");
    const std::string scene = docstest::luaBlockAfter(page, "## The files in a scene");
    ASSERT_FALSE(writer.empty()) << "docs/formats.md has no ```python block under \"## A writer of your own\"";
    ASSERT_FALSE(scene.empty()) << "docs/formats.md has no ```lua block under \"## The files in a scene\"";

    // The demo's folder with the page's files in it, and a texture painted
    // as the page asks: red above, blue below.
    ASSERT_FALSE(testsupport::binDir().empty()) << "ZARVIK_BIN_DIR names no programs folder";
    fs::create_directories(game);
    demotest::copyDataFolder(game);
    testsupport::writeFile(game + "/writer.py", writer);
    const testsupport::ProcessResult wrote = testsupport::runProgram({"/usr/bin/python3", "writer.py"}, game, 60000);
    ASSERT_EQ(wrote.status, 0) << wrote.out << wrote.err;
    for (const char* file : {"totem.qdm", "totem.arm", "wall.qdm", "wall.qdt"})
        ASSERT_TRUE(fileExists(game + "/mine/" + file)) << "the writer made no mine/" << file;
    testsupport::writeFile(game + "/mine/totem.png",
                           testsupport::makeRgbaPng(2, 2, {255, 0, 0, 255, 255, 0, 0, 255, 0, 0, 255, 255, 0, 0, 255, 255}));
    std::string poses = "\nlocal POSES = {\n";
    for (const Posed& p : POSES) {
        char row[160];
        std::snprintf(row, sizeof row, "    {'%s', %g, %d, %g, %g, %g},\n", p.animation, p.time, p.bone, p.x, p.y, p.z);
        poses += row;
    }
    testsupport::writeFile(game + "/scene.lua", scene + poses + "}\n" + WATCH);

    // The pointer at the window's centre from the start: the aim lies just
    // in front of the totem, so it stands.
    ASSERT_TRUE(demotest::xdotool({"mousemove", "320", "240"}));
    testsupport::Running running({game + "/zarvik"}, game);
    for (int i = 0; i < 600 && running.alive() && positions(log(), "placed").size() < 10; ++i)
        std::this_thread::sleep_for(100ms);
    ASSERT_GE(positions(log(), "placed").size(), 10u) << log() << errors();

    // The armature, through the engine's own posing.
    EXPECT_NE(log().find("animations 3 bob length 40\n"), std::string::npos) << log();
    for (const Posed& p : POSES) {
        double at[3];
        ASSERT_TRUE(posedPoint(log(), p, at)) << p.animation << " " << p.time << "\n" << log();
        const double expected[3] = {p.px, p.py, p.pz};
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(at[k], expected[k], 0.002) << p.animation << " at " << p.time << ", bone " << p.bone;
    }

    // Standing where it was placed, the body's centre 1 above the ground.
    const std::array<double, 4> start = positions(log(), "placed").back();
    const char* const names[] = {"x", "y", "z", "heading"};
    for (size_t k = 0; k < 4; ++k) EXPECT_NEAR(start[k], k == 2 ? 1.0 : 0.0, 0.01) << names[k];
    const Camera camera{start[0], start[1], start[2]};

    // Upright, textured the right way up and 2 tall, feet on the ground:
    // the body (the picture's lower half, blue) from the ground to 1.4, the
    // head (its upper half, red) above it; the head bobs up to 0.4.
    double col0, col1, row;
    camera.project(-0.4, -0.4, 1.4, col0, row);  // the body's widest: its front top corners
    camera.project(0.4, -0.4, 1.4, col1, row);
    const double feet = camera.rowOf(-0.4, 0), bodyTop = camera.rowOf(0.4, 1.4);
    const double headTop = camera.rowOf(0.3, 2.0), raisedTop = camera.rowOf(0.3, 2.4);
    int highest = 1 << 20, lowest = -1;
    for (int i = 0; i < 10; ++i) {
        const testsupport::RgbImage image = screenshot();
        ASSERT_EQ(image.width, 640) << "no screenshot; stderr: " << errors();
        Extent red, blue;
        extents(image, red, blue);
        SCOPED_TRACE("screenshot " + std::to_string(i));
        ASSERT_GT(red.count, 200) << "no head in the upper half's red";
        ASSERT_GT(blue.count, 1000) << "no body in the lower half's blue";
        EXPECT_LT(red.centreRow(), blue.centreRow()) << "the head is not above the body";
        EXPECT_NEAR(blue.bottom, feet, 4) << "the feet are not on the ground";
        EXPECT_NEAR(blue.top, bodyTop, 4) << "the body is not 1.4 tall";
        EXPECT_NEAR(blue.left, col0, 4) << "the body is not 0.8 across";
        EXPECT_NEAR(blue.right, col1, 4) << "the body is not 0.8 across";
        EXPECT_GE(red.top, raisedTop - 4);
        EXPECT_LE(red.top, headTop + 4);
        highest = std::min(highest, red.top);
        lowest = std::max(lowest, red.top);
        std::this_thread::sleep_for(300ms);
    }
    EXPECT_GE(lowest - highest, 6) << "the head does not bob: its top stays between rows " << highest << " and "
                                   << lowest;

    // Walking right (the pointer right of the totem, at the height where
    // the aim lies level with it): the wall from x = 5 stops its body, 0.4
    // in radius, at 4.6.
    ASSERT_TRUE(demotest::xdotool({"mousemove", "620", "255"}));
    std::vector<std::array<double, 4>> walked;
    for (int i = 0; i < 150 && running.alive(); ++i) {
        std::this_thread::sleep_for(100ms);
        walked = positions(log());
        if (walked.size() > 20 && walked.back()[0] > 4 && std::fabs(walked.back()[0] - walked[walked.size() - 15][0]) < 0.005)
            break;
    }
    ASSERT_FALSE(walked.empty());
    double farthest = -1e9;
    for (const auto& p : walked) farthest = std::max(farthest, p[0]);
    EXPECT_NEAR(walked.back()[0], 4.6, 0.05) << "it did not walk up to the wall";
    // Walking at 4 units a second, it may reach up to one physics step
    // (1/60 s) into the wall before the contact pushes it back; a busy
    // machine's frames, two steps each, show more of that than a quiet one's.
    EXPECT_LE(farthest, 4.6 + 4.0 / 60 + 0.01) << "it went into the wall";
    EXPECT_NEAR(walked.back()[2], 1.0, 0.05);

    demotest::key("Escape");
    EXPECT_EQ(running.wait(60000), 0);
    EXPECT_EQ(errors(), "");
}

}  // namespace
