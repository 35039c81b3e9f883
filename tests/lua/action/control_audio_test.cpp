// libaction's sound functions on SDL's dummy audio driver.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

#include "action_fixture.hpp"
#include "vx/audio/mixer.hpp"
#include "vx/audio/ogg.hpp"
#include "zarv/damage.hpp"

using namespace actiontest;

namespace {

class Volumes : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("SDL_AUDIODRIVER", "dummy", 0);
        VxMixer::settings = VxMixer::Settings();
        mixer = std::make_unique<VxMixer>();
    }
    void TearDown() override {
        mixer.reset();
        VxMixer::settings = VxMixer::Settings();
        VxOgg::scaleOfVolume = 1.0;
    }
    int music() const { return VxMixer::settings.volumeOfMusic; }
    int effects() const { return mixer->getSEVolume().n; }

    std::unique_ptr<VxMixer> mixer;
    Script s;
};

TEST_F(Volumes, HalfReachesTheMixerAsItComputesIt) {
    s.ok("action.setBGMVolume(1, 2)");
    EXPECT_EQ(music(), 127);  // 1 * 255 / 2
    EXPECT_DOUBLE_EQ(VxOgg::scaleOfVolume, (127 / 255.0) * (127 / 255.0));
    EXPECT_EQ(mixer->getImpl()->volumeBGM, 128);
    s.ok("action.setSEVolume(1, 2)");
    EXPECT_EQ(effects(), 64);  // 1 * 128 / 2
    EXPECT_EQ(VxMixer::settings.volumeOfSE, 64) << "the saved effect volume is left alone";
}

TEST_F(Volumes, ClampedToTheDeviceRange) {
    struct Case {
        const char* args;
        int music, effects;
    } cases[] = {
        {"3, 2", 255, 128},
        {"-1, 2", 0, 0},
        {"1, -2", 0, 0},
        {"-1, -2", 127, 64},
        {"0, 5", 0, 0},
        {"2^40, 3", 255, 128},
        {"1, 2^40", 0, 0},
        {"2^39, 2^40", 127, 64},
        {"7, 7", 255, 128},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        s.ok(std::string("action.setBGMVolume(") + c.args + ") action.setSEVolume(" + c.args + ")");
        EXPECT_EQ(music(), c.music);
        EXPECT_EQ(effects(), c.effects);
    }
    EXPECT_EQ(mixer->getImpl()->volumeBGM, 128);
    s.ok("action.setBGMVolume(0, 1)");
    EXPECT_EQ(mixer->getImpl()->volumeBGM, 0) << "silence at once";
}

TEST_F(Volumes, FractionsRoundLikeEveryInteger) {
    struct Case {
        const char* args;
        int music, effects;
    } cases[] = {
        {"3.6, 4", 255, 128},  // 4/4
        {"2.6, 4", 191, 96},   // 3/4
        {"2.5, 4", 127, 64},   // halves to even: 2/4
        {"3.5, 4", 255, 128},  // 4/4
        {"1, 2.4", 127, 64},   // 1/2
        {"0.4, 1", 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        s.ok(std::string("action.setBGMVolume(") + c.args + ") action.setSEVolume(" + c.args + ")");
        EXPECT_EQ(music(), c.music);
        EXPECT_EQ(effects(), c.effects);
    }
}

TEST_F(Volumes, ZeroDenominatorChangesNothing) {
    s.ok("action.setBGMVolume(1, 4) action.setSEVolume(1, 4)");
    for (const char* call :
         {"action.setBGMVolume(1, 0)", "action.setSEVolume(1, 0)", "action.setSEVolume(0, 0)"})
        EXPECT_NE(s.run(call).find("zero denominator"), std::string::npos) << call;
    EXPECT_EQ(music(), 63);
    EXPECT_EQ(effects(), 32);
}

TEST_F(Volumes, MusicCacheAndFactories) {
    std::string e = s.run("action.playMusic('$LIB/no/such.ogg')");
    EXPECT_NE(e.find("no/such.ogg"), std::string::npos) << e;
    s.ok("action.stopMusic() action.clearResourceCache()\n"
         "assert(type(action.countJoysticks()) == 'number')\n"
         "viewer = action.createDamageViewer()\n"
         "assert(viewer ~= action.createDamageViewer())\n");
    lua_getglobal(s.L(), "viewer");
    auto f = s.lua.toShared<AnimatorFactory>(-1, "viewer");
    lua_pop(s.L(), 1);
    EXPECT_TRUE(std::dynamic_pointer_cast<DamageFactory>(f));
}

}  // namespace
