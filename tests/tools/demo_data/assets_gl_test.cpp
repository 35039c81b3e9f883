// The demo's data folder as the build wrote it beside the game, read back
// by the engine's own loaders: models with their textures (in a GL
// window), armatures, images, sounds, music, the terrain triangles and the
// fonts.
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "lua/host/host.hpp"
#include "support/gl_test.hpp"
#include "support/tempdir.hpp"
#include "vx/anim/armature.hpp"
#include "vx/audio/mixer.hpp"
#include "vx/audio/ogg.hpp"
#include "vx/core/resource.hpp"
#include "vx/font/font.hpp"
#include "vx/model/model.hpp"
#include "vx/video/mesh.hpp"
#include "vx/video/png.hpp"

namespace {

std::string extensionOf(const std::string& name) { return name.substr(name.rfind('.') + 1); }

class DemoData : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        testsupport::openPlainWindow(64, 64);
        VxPrimitive::initialize();
        const char* bin = std::getenv("ZARVIK_BIN_DIR");
        root = bin ? bin : "";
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
        for (const char* anim : {"stand", "run", "attack", "knockback", "down", "special", "talk"}) {
            const int index = arm->getAnimIndex(anim);
            ASSERT_GE(index, 0) << anim;
            EXPECT_GT(arm->countAnimPoses(index), 1) << anim;
        }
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

TEST_F(DemoData, FontsAreCopiedBesideTheGame) {
    for (const char* font : {"font/DejaVuSans.ttf", "font/ipag.ttf"}) {
        SCOPED_TRACE(font);
        EXPECT_NO_THROW(VxFont(path(font).c_str(), 0));
    }
}

}  // namespace
