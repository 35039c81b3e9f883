// Sounds of commands and of factory lists, on SDL's dummy audio driver.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <string>

#include "lua/commands/factories.hpp"
#include "lua/commands/lists.hpp"
#include "lua/host/host.hpp"
#include "lua/machine/machine.hpp"
#include "support/audio_writers.hpp"
#include "support/tempdir.hpp"
#include "vx/audio/mixer.hpp"
#include "vx/audio/sound_buffer.hpp"
#include "vx/file/path.hpp"

namespace {

// A two-second tone in a WAV file, the mixer open and a scene entered.
class Sounds : public ::testing::Test {
protected:
    // Plays a two-second 440 Hz tone, written as a WAV file, through commands and factory lists,
    // and counts the mixer slots that hold its buffer. `writeTone` runs from the `path`
    // initialiser. It first selects SDL's dummy audio driver, keeping any driver already set.
    // Because members initialise in declaration order, this happens before `mixer` opens and
    // before `buffer` loads the file. SetUp enters the host's scene, so machines and groups added
    // to it receive ENTER and start their sounds. A missing file raises an error naming it. One
    // sound started twice, whether from two commands in one update or from two groups, occupies
    // one slot, because it is restarted in its slot.
    static std::string writeTone(const std::string& path) {
        setenv("SDL_AUDIODRIVER", "dummy", 0);
        testsupport::writeWav(path, testsupport::WavFormat(),
                              testsupport::pcm16Bytes(testsupport::sineWave(440, 2.0, 22050, 1, 0.5)));
        return path;
    }

    void SetUp() override { host.enter(); }

    // How many mixer slots play the tone.
    int playing() const {
        int n = 0;
        for (const VxSoundSource& s : mixer.getImpl()->sources) n += s.has(buffer.get()) ? 1 : 0;
        return n;
    }

    testsupport::TempDir dir;
    const std::string path = writeTone(dir.file("tone.wav"));
    VxMixer mixer;
    luahost::Host host;
    std::shared_ptr<VxSoundBuffer> buffer = VxSoundBuffer::load(path.c_str());
};

TEST_F(Sounds, ACommandPlaysOnEnterAndTheSameSoundRestartsItsSlot) {
    host.ok("path = '" + path + "'\n"
            "a = commands.createPlaySoundCommand(path, commands.createVector(0, 1, 0))\n"
            "b = commands.createPlaySoundCommand(path, commands.createVector(0, 0, 0))");
    host.fails("commands.createPlaySoundCommand('" + dir.file("missing.wav") + "', commands.createVector(0, 0, 0))",
               "missing.wav");
    EXPECT_EQ(playing(), 0) << "made, not entered";
    for (const char* name : {"a", "b"}) {
        auto m = std::make_shared<libmachine::Machine>();
        m->setCommand(host.command(name));
        host.scene->enemies()->addChild(m, 0.0);
    }
    EXPECT_EQ(playing(), 1) << "two commands of one sound in one update: one instance";

    // A factory list's sound from Lua plays when its group enters.
    host.ok("list = commands.createAnimatorFactoryList()\n"
            "assert(commands.addSoundToFactory(list, path) == list)");
    host.fails("commands.addSoundToFactory(list, '" + dir.file("missing.wav") + "')", "missing.wav");
    for (VxSoundSource& s : mixer.getImpl()->sources) VxMixer::stopSound(&s, buffer.get());
    EXPECT_EQ(playing(), 0);
    host.scene->addChild(host.factory("list")->create(), 0.0);
    EXPECT_EQ(playing(), 1);
}

TEST_F(Sounds, AFactoryListsGroupPlaysOnceWhenItEnters) {
    auto list = std::make_shared<libcommands::AnimatorFactoryList>();
    EXPECT_THROW(list->addSound(dir.file("missing.wav").c_str()), VxFileError);
    list->addSound(path.c_str());
    auto group = list->create();
    EXPECT_EQ(playing(), 0) << "made, not entered";
    host.scene->addChild(group, 0.0);
    EXPECT_EQ(playing(), 1);
    host.scene->addChild(list->create(), 0.0);
    EXPECT_EQ(playing(), 1) << "the same sound restarts in its slot (tagged by the buffer)";
}

}  // namespace
