// The demo's data folder as the build wrote it beside the game, read back
// by the engine's own loaders: models with their textures (in a GL
// window), armatures, images, sounds, music, the terrain triangles and the
// fonts. Drawn at their sizes in a 480-high game, the glyphs, the potion
// icon, the cursor, the hero's marker and the field look as meant.
#include <gtest/gtest.h>

#include <GL/gl.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "field_triangles.hpp"
#include "lua/host/host.hpp"
#include "support/gl_test.hpp"
#include "support/process.hpp"
#include "support/tempdir.hpp"
#include "vx/anim/armature.hpp"
#include "vx/audio/mixer.hpp"
#include "vx/audio/sound_buffer.hpp"
#include "vx/audio/ogg.hpp"
#include "vx/core/resource.hpp"
#include "vx/font/font.hpp"
#include "vx/model/model.hpp"
#include "vx/video/mesh.hpp"
#include "vx/file/path.hpp"
#include "vx/model/displaylist.hpp"
#include "vx/system/camera.hpp"
#include "vx/system/graphic_context.hpp"
#include "vx/video/png.hpp"
#include "zarv/digit.hpp"

namespace {

std::string extensionOf(const std::string& name) { return name.substr(name.rfind('.') + 1); }

constexpr int WINDOW = 128;
// Pixels a screen-layer unit in a 480-high window.
constexpr double SCREEN_UNIT = 240;

using Rgb = std::array<uint8_t, 3>;

// The pixels of the lower-left w x h of the window, bottom row first.
struct Frame {
    Frame(int width, int height) : w(width), h(height), rgba(size_t(w * h * 4)) {
        glFinish();
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    }
    Rgb at(int x, int y) const {
        const size_t i = size_t((y * w + x) * 4);
        return {rgba[i], rgba[i + 1], rgba[i + 2]};
    }
    bool lit(int x, int y) const { return at(x, y) != Rgb{0, 0, 0}; }
    int count(bool (*test)(const Rgb&)) const {
        int n = 0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) n += test(at(x, y)) ? 1 : 0;
        return n;
    }
    int w, h;
    std::vector<uint8_t> rgba;
};

// The screen layer's state over a black window: the first fragment drawn
// at a pixel stays, back faces are culled, nothing is lit or textured; an
// orthographic projection in pixels.
void screenLayer() {
    testsupport::resetFlatGL();
    glViewport(0, 0, WINDOW, WINDOW);
    glEnable(GL_DEPTH_TEST);
    glDepthMask(GL_TRUE);
    glClear(GL_DEPTH_BUFFER_BIT);
    VxGraphicContext(VxGraphicContext::FRONT, VxGraphicContext::WRITES_DEPTH | VxGraphicContext::CULLS_FACE).apply();
    glMatrixMode(GL_PROJECTION);
    glOrtho(0, WINDOW, 0, WINDOW, -1, 1);
    glMatrixMode(GL_MODELVIEW);
}

std::shared_ptr<VxDisplayListInstance> displayListOf(const std::string& path) {
    return std::make_shared<VxDisplayListInstance>(VxMeshInstance::load(path.c_str()));
}

class DemoData : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        testsupport::openPlainWindow(WINDOW, WINDOW);
        VxPrimitive::initialize();
        root = testsupport::binDir();
        // The generator's list of what it wrote, one name a line.
        std::istringstream list(testsupport::readFile(DEMO_ASSET_LIST));
        for (std::string line; std::getline(list, line);) written.push_back(line);
    }
    static void TearDownTestSuite() { VxCache_clear(); }
    void TearDown() override { VxCache_clear(); }

    static std::string path(const std::string& name) { return root + "/" + name; }
    std::vector<std::string> ofKind(const std::string& extension) const {
        std::vector<std::string> out;
        for (const std::string& name : written)
            if (extensionOf(name) == extension) out.push_back(name);
        return out;
    }

    static std::string root;
    static std::vector<std::string> written;
};

std::string DemoData::root;
std::vector<std::string> DemoData::written;

TEST_F(DemoData, EveryFileTheModulesLoadByNameIsWrittenOnce) {
    ASSERT_FALSE(root.empty());
    const std::set<std::string> names(written.begin(), written.end());
    EXPECT_EQ(names.size(), written.size()) << "a file written twice";
    for (const char* fixed : {"cursor/cursor.qdm", "digit/digit.qdm", "digit/pushbutton.qdm", "se/click.wav",
                              "se/closeframe.wav", "se/focus.wav", "se/talk.wav", "action/icon/enemy.qdm",
                              "action/lifebar/lifebar.qdm", "action/icon/first_aid_kit.qdm", "bgm/title.ogg",
                              "player/hero/icon.png", "player/mira/icon.png", "voice/hero/special.wav"})
        EXPECT_EQ(names.count(fixed), 1u) << fixed;
    for (const std::string& name : written) EXPECT_TRUE(testsupport::fileExists(path(name))) << name;
}

// Every model loads with its textures; skinned ones name no bone beyond
// their armature.
TEST_F(DemoData, ModelsLoadWithTheirTextures) {
    const std::vector<std::string> models = ofKind("qdm");
    ASSERT_GE(models.size(), 15u);
    for (const std::string& name : models) {
        SCOPED_TRACE(name);
        std::shared_ptr<VxMeshInstance> model;
        ASSERT_NO_THROW(model = VxMeshInstance::load(path(name).c_str()));
        ASSERT_GT(model->length(), 0u);
        for (unsigned i = 0; i < model->length(); ++i) EXPECT_GT((*model)[i].getPrimitive().numFaces, 0);
        const std::string armature = name.substr(0, name.size() - 3) + "arm";
        if (testsupport::fileExists(path(armature))) {
            const auto arm = VxArmatureInstance::load(path(armature).c_str());
            EXPECT_LE(model->getBoneCount(), unsigned(arm->getNumBones()));
        } else {
            EXPECT_EQ(model->getBoneCount(), 0u) << "a rigid model";
        }
    }
    // The life bar's icon is the sub-mesh a player's face replaces.
    EXPECT_NO_THROW((*VxMeshInstance::load(path("action/lifebar/lifebar.qdm").c_str()))["icon"]);
}

TEST_F(DemoData, EveryFigureHasTheAnimationsTheScriptsName) {
    std::vector<std::string> armatures;
    for (const std::string& name : ofKind("arm"))
        if (name.rfind("chara/", 0) == 0) armatures.push_back(name);
    ASSERT_GE(armatures.size(), 5u);
    for (const std::string& name : armatures) {
        SCOPED_TRACE(name);
        std::shared_ptr<VxArmatureInstance> arm;
        ASSERT_NO_THROW(arm = VxArmatureInstance::load(path(name).c_str()));
        EXPECT_GE(arm->getBoneIndex("weapon"), 0);
        for (const char* anim : {"stand", "run", "attack", "knockback", "down", "special", "talk", "lie", "avoid"}) {
            const int index = arm->getAnimIndex(anim);
            ASSERT_GE(index, 0) << anim;
            EXPECT_GT(arm->countAnimPoses(index), 1) << anim;
        }
        // "lie", the eighth, holds the last pose of "down" in every frame.
        const int lie = arm->getAnimIndex("lie"), down = arm->getAnimIndex("down");
        ASSERT_EQ(lie, 7);
        const size_t bytes = sizeof(VxPoseBone) * size_t(arm->getNumBones());
        for (int f = 0; f < arm->countAnimPoses(lie); ++f)
            EXPECT_EQ(std::memcmp(arm->getPose(lie, f), arm->getPose(down, arm->countAnimPoses(down) - 1), bytes), 0)
                << "frame " << f;
    }
}

TEST_F(DemoData, ImagesDecode) {
    const std::vector<std::string> images = ofKind("png");
    ASSERT_GE(images.size(), 12u);
    for (const std::string& name : images) {
        SCOPED_TRACE(name);
        const std::string bytes = testsupport::readFile(path(name));
        const Png png(bytes.data(), bytes.size());
        EXPECT_GT(png.getWidth(), 0);
        EXPECT_GT(png.getHeight(), 0);
        EXPECT_EQ(png.getBytesPerPixel(), 4);
    }
}

TEST_F(DemoData, SoundsAndMusicDecode) {
    VxMixer mixer;
    const std::vector<std::string> sounds = ofKind("wav");
    ASSERT_GE(sounds.size(), 10u);
    for (const std::string& name : sounds) {
        SCOPED_TRACE(name);
        std::shared_ptr<VxSoundBuffer> sound;
        ASSERT_NO_THROW(sound = VxSoundBuffer::load(path(name).c_str()));
        EXPECT_GT(sound->size(), 1000u);
    }
    for (const std::string& name : ofKind("ogg")) {
        SCOPED_TRACE(name);
        VxOgg ogg(path(name).c_str());
        EXPECT_EQ(ogg.getChannels(), 1);
        std::vector<char> buffer(1 << 16);
        size_t total = 0;
        bool ended = false;
        for (int reads = 0; !ended && reads < 1000; ++reads) {
            size_t n = 0;
            ogg.read(buffer.data(), buffer.size(), n, ended);
            total += n;
        }
        EXPECT_TRUE(ended);
        // At least six seconds of 16-bit samples at the stream's rate.
        EXPECT_GT(total, size_t(ogg.getRate()) * 2 * 6);
    }
}

TEST_F(DemoData, TheFieldLoadsAsTerrainWithItsTriangles) {
    luahost::Host host;
    host.set("owner", std::make_shared<NodeAnimator>());
    host.ok("local source = terrain.loadTerrainSource('" + path("stage/field/field.qdm") + "')\n"
            "body = terrain.createTrianglesBodyFromQDT('" + path("stage/field/field.qdt") + "', owner)\n"
            "assert(body)");
}

// From the foot of the ramp (x = 88) to the end wall, no face of the
// field's collision stands upright but the field's own walls: the ramp is
// as wide as the field, so knock-back never wedges a hero against a side
// of it or a face of the platform.
TEST_F(DemoData, TheRampAndThePlatformHaveNoSideToBeCaughtAgainst) {
    const std::vector<demotest::Triangle> field = demotest::readTerrainTriangles(path("stage/field/field.qdt"));
    int sides = 0, slope = 0;
    for (const demotest::Triangle& t : field) {
        bool inside = true, onSideWall = true;
        for (const auto& p : t.p) {
            inside = inside && p[0] > 81.0f && p[0] < 112.0f && std::fabs(p[1]) <= 10.0f;
            onSideWall = onSideWall && std::fabs(p[1]) == 10.0f;
        }
        if (!inside) continue;
        sides += t.upright() && !onSideWall ? 1 : 0;
        slope += !t.upright() && !t.flat() ? 1 : 0;
    }
    EXPECT_EQ(sides, 0);
    EXPECT_GT(slope, 0) << "the ramp";
}

// "100/100" under the life bar: a glyph unit is 0.05 screen units. Every
// lit pixel has the applied colour (no lighting), each glyph stands apart,
// and no stroke is thinner than 2 pixels across or down.
TEST_F(DemoData, LifeDigitsAreFilledStrokesInTheAppliedColour) {
    VxPath_setExeDirForTesting(root);
    const Digit digit;
    for (const Rgb& colour : {Rgb{0, 255, 0}, Rgb{255, 170, 0}, Rgb{255, 255, 255}}) {
        screenLayer();
        glTranslated(WINDOW / 2 + 0.3, WINDOW / 2 + 0.3, 0);
        glScaled(0.05 * SCREEN_UNIT, 0.05 * SCREEN_UNIT, 0);
        glColor4ub(colour[0], colour[1], colour[2], 255);
        digit.draw(100, 100);
        const Frame frame(WINDOW, WINDOW);
        int lit = 0, glyphs = 0;
        bool inGlyph = false;
        for (int x = 0; x < WINDOW; ++x) {
            bool column = false;
            for (int y = 0; y < WINDOW; ++y) {
                if (!frame.lit(x, y)) continue;
                column = true;
                ++lit;
                ASSERT_EQ(frame.at(x, y), colour) << x << ", " << y;
            }
            glyphs += column && !inGlyph ? 1 : 0;
            inGlyph = column;
        }
        EXPECT_GT(lit, 7 * 30);
        EXPECT_EQ(glyphs, 7);
        // Runs of lit pixels along every row and every column.
        for (int pass = 0; pass < 2; ++pass)
            for (int a = 0; a < WINDOW; ++a) {
                int run = 0;
                for (int b = 0; b <= WINDOW; ++b) {
                    const bool on = b < WINDOW && (pass == 0 ? frame.lit(b, a) : frame.lit(a, b));
                    if (on) ++run;
                    else if (run > 0) {
                        EXPECT_GE(run, 2) << (pass == 0 ? "row " : "column ") << a << " ending at " << b;
                        run = 0;
                    }
                }
            }
    }
}

// A damage number ("88") at its size in a 480-high game, a glyph unit one
// sixteenth of a screen unit, drawn white as damage numbers are: over a
// white ground its dark outline shows it, over a black one its strokes;
// its two glyphs stand apart, a dark column between their strokes.
TEST_F(DemoData, DamageDigitsReadOverAnyGround) {
    VxPath_setExeDirForTesting(root);
    const Digit digit;
    for (const uint8_t ground : {uint8_t(255), uint8_t(0)}) {
        SCOPED_TRACE(int(ground));
        screenLayer();
        glClearColor(ground / 255.0f, ground / 255.0f, ground / 255.0f, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        glTranslated(WINDOW / 2 + 0.3, WINDOW / 2 + 0.3, 0);
        glScaled(SCREEN_UNIT / 16, SCREEN_UNIT / 16, 0);
        glColor4ub(255, 255, 255, 255);
        digit.draw(88);
        const Frame frame(WINDOW, WINDOW);
        const auto dark = [](const Rgb& c) { return c[0] + c[1] + c[2] < 150; };
        const auto white = [](const Rgb& c) { return c[0] + c[1] + c[2] > 700; };
        // The column between the two glyphs' strokes (x = 0).
        int middleDark = 0, middleWhite = 0;
        for (int y = 0; y < WINDOW; ++y) {
            middleDark += dark(frame.at(WINDOW / 2, y)) ? 1 : 0;
            middleWhite += white(frame.at(WINDOW / 2, y)) ? 1 : 0;
        }
        if (ground == 255) {
            EXPECT_GT(frame.count(dark), 150) << "the outline";
            EXPECT_GE(middleDark, 15) << "outline between the glyphs";
        } else {
            EXPECT_GT(frame.count(white), 100) << "the strokes";
            EXPECT_EQ(middleWhite, 0) << "no stroke between the glyphs";
        }
    }
}

bool reddish(const Rgb& c) { return c[0] > 180 && c[1] < 80 && c[2] < 80; }
bool glassy(const Rgb& c) { return c[1] > 100 && c[2] > 150; }
bool bright(const Rgb& c) { return c[0] + c[1] + c[2] > 400; }
bool blue(const Rgb& c) { return c[2] > 100 && c[2] > c[0] + 40 && c[2] > c[1] + 40; }
bool lightBlue(const Rgb& c) { return blue(c) && c[0] > 100; }
bool darkBlue(const Rgb& c) { return blue(c) && c[0] < 80; }

// The life bar as the game shows it, the hero's face on its "icon"
// sub-mesh: the face stands upright, her hair above her face.
TEST_F(DemoData, TheLifeBarShowsTheHerosFaceUpright) {
    const VxMesh model = VxMeshInstance::load(path("action/lifebar/lifebar.qdm").c_str());
    (*model)["icon"].getMaterial().texture = VxTextureInstance::load(path("player/hero/icon.png").c_str(), 0);
    screenLayer();
    glColor4ub(255, 255, 255, 255);
    glTranslated(0.3, WINDOW + 0.3, 0);  // the model's origin at the top left
    glScaled(SCREEN_UNIT, SCREEN_UNIT, 0);
    std::make_shared<VxDisplayListInstance>(model)->call();
    const Frame frame(WINDOW, WINDOW);
    // The face's rows, bottom first: its hair and its eyes.
    const auto rowsOf = [&](const Rgb& colour) {
        double sum = 0;
        int n = 0;
        for (int y = 0; y < WINDOW; ++y)
            for (int x = 0; x < 48; ++x)
                if (std::abs(frame.at(x, y)[0] - colour[0]) + std::abs(frame.at(x, y)[1] - colour[1]) +
                        std::abs(frame.at(x, y)[2] - colour[2]) < 30) {
                    sum += y;
                    ++n;
                }
        return std::make_pair(n, n ? sum / n : 0.0);
    };
    const auto [hairs, hair] = rowsOf({0x5a, 0x32, 0x14});
    const auto [skins, skin] = rowsOf({0xec, 0xc4, 0xa0});
    ASSERT_GT(hairs, 50);
    ASSERT_GT(skins, 200);
    EXPECT_GT(hair, skin + 5) << "the hair on top";
}

// The potion count's icon on the screen layer, 0.1 units across: its red
// and its glass show, all inside its square.
TEST_F(DemoData, ThePotionIconShowsRedLiquidInGlass) {
    screenLayer();
    glTranslated(WINDOW / 2 + 0.3, WINDOW / 2 + 0.3, 0);
    glScaled(SCREEN_UNIT, SCREEN_UNIT, 0);
    displayListOf(path("action/icon/first_aid_kit.qdm"))->call();
    const Frame frame(WINDOW, WINDOW);
    EXPECT_GT(frame.count(reddish), 40);
    EXPECT_GT(frame.count(glassy), 20);
    const int half = int(0.05 * SCREEN_UNIT) + 1;
    for (int y = 0; y < WINDOW; ++y)
        for (int x = 0; x < WINDOW; ++x)
            if (std::abs(x - WINDOW / 2) > half || std::abs(y - WINDOW / 2) > half) {
                ASSERT_FALSE(frame.lit(x, y)) << x << ", " << y;
            }
}

// The menu pointer at its screen scale of 0.2 shows over black whatever
// colour is current.
TEST_F(DemoData, TheCursorShowsOverBlack) {
    screenLayer();
    glTranslated(WINDOW / 2 + 0.3, WINDOW / 2 + 0.3, 0);
    glScaled(0.2 * SCREEN_UNIT, 0.2 * SCREEN_UNIT, 0);
    glColor4ub(0, 0, 0, 255);
    displayListOf(path("cursor/cursor.qdm"))->call();
    EXPECT_GT(Frame(WINDOW, WINDOW).count(bright), 4 * 15);
}

// The hero's marker on the front layer, seen as the game's camera sees
// it: vertex colours only, a tip at the origin below a blue head whose
// top is lighter than its sides.
TEST_F(DemoData, TheHerosMarkerIsABlueArrowHeadPointingDown) {
    const auto model = VxMeshInstance::load(path("effect/marker.qdm").c_str());
    ASSERT_EQ(model->length(), 1u);
    const VxPrimitive& p = (*model)[0u].getPrimitive();
    EXPECT_EQ(p.format, unsigned(VxPrimitive::HAS_COLOR));
    float lo[3] = {1e9f, 1e9f, 1e9f}, hi[3] = {-1e9f, -1e9f, -1e9f};
    const size_t stride = VxPrimitive::bytesPerVertex(p.format) / 4;
    for (unsigned v = 0; v < p.numVertices; ++v)
        for (int k = 0; k < 3; ++k) {
            lo[k] = std::min(lo[k], p.vertices[v * stride + size_t(k)]);
            hi[k] = std::max(hi[k], p.vertices[v * stride + size_t(k)]);
        }
    EXPECT_FLOAT_EQ(lo[2], 0.0f);
    EXPECT_NEAR(hi[2], 0.45f, 0.1f);
    for (int k = 0; k < 2; ++k) EXPECT_NEAR(hi[k] - lo[k], 0.35f, 0.1f) << k;

    screenLayer();
    VxCamera camera;
    camera.setPerspective(45, 1, 0.5, 100);
    camera.lookat(Vector3d(0, 0.8660254037844387, -0.5), 2.5, Vector3d(0, 0, 0.2));
    camera.apply();
    displayListOf(path("effect/marker.qdm"))->call();
    const Frame frame(WINDOW, WINDOW);
    EXPECT_GT(frame.count(blue), 200);
    EXPECT_GT(frame.count(lightBlue), 30) << "the top";
    EXPECT_GT(frame.count(darkBlue), 30) << "the sides";
}

// The field as the following camera sees it, 10 units behind the hero,
// with her by the near wall or the far one, at either end: ground fills
// the view, and a point at her waist by the near wall is not hidden.
TEST_F(DemoData, TheFieldFillsTheViewAndTheNearWallLetsTheHeroShow) {
    const auto field = displayListOf(path("stage/field/field.qdm"));
    const int w = WINDOW, h = WINDOW * 3 / 4;
    const Rgb clear = {255, 0, 255}, hero = {0, 255, 255};
    for (double x : {0.5, 30.0, 60.0, 111.5})
        for (double y : {-9.6, 9.6}) {
            SCOPED_TRACE(testing::Message() << "hero at " << x << ", " << y);
            testsupport::resetFlatGL();
            glViewport(0, 0, w, h);
            glClearColor(1, 0, 1, 1);
            glEnable(GL_DEPTH_TEST);
            glDepthMask(GL_TRUE);
            glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
            VxGraphicContext(VxGraphicContext::MIDDLE, VxGraphicContext::WRITES_DEPTH | VxGraphicContext::CULLS_FACE)
                .apply();
            const double ground = x > 96 ? 1 : 0;
            VxCamera camera;
            camera.setPerspective(45, 4.0 / 3, 2, 100);
            camera.lookat(Vector3d(0, 0.8660254037844387, -0.5), 10, Vector3d(x, y, ground + 0.9));
            camera.apply();
            field->call();
            // A small square at her waist, facing the camera.
            glDisable(GL_TEXTURE_2D);
            glDisable(GL_LIGHTING);
            glDisable(GL_CULL_FACE);
            glColor4ub(hero[0], hero[1], hero[2], 255);
            glBegin(GL_QUADS);
            glVertex3d(x - 0.1, y, ground + 0.8);
            glVertex3d(x + 0.1, y, ground + 0.8);
            glVertex3d(x + 0.1, y, ground + 1.0);
            glVertex3d(x - 0.1, y, ground + 1.0);
            glEnd();
            const Frame frame(w, h);
            int gaps = 0;
            for (int py = 0; py < h; ++py)
                for (int px = 0; px < w; ++px) gaps += frame.at(px, py) == clear ? 1 : 0;
            EXPECT_EQ(gaps, 0);
            const Vector3d s = camera.toScreenPosition(Vector3d(x, y, ground + 0.9));
            const int px = int((s.x / (4.0 / 3) + 1) * 0.5 * w), py = int((s.y + 1) * 0.5 * h);
            EXPECT_EQ(frame.at(px, py), hero);
        }
}

TEST_F(DemoData, FontsAreCopiedBesideTheGame) {
    for (const char* font : {"font/DejaVuSans.ttf", "font/ipag.ttf"}) {
        SCOPED_TRACE(font);
        EXPECT_NO_THROW(VxFont(path(font).c_str(), 0));
    }
}

}  // namespace
