// Sounds of commands and of factory lists made from Lua, on SDL's dummy
// audio driver.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "lua/commands/lists.hpp"
#include "lua/host/host.hpp"
#include "lua/machine/machine.hpp"
#include "support/audio_writers.hpp"
#include "support/tempdir.hpp"
#include "vx/audio/mixer.hpp"

namespace {

TEST(Sounds, ACommandPlaysOnEnterAndTheSameSoundRestartsItsSlot) {
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    testsupport::TempDir dir;
    const std::string path = dir.file("step.wav");
    testsupport::writeWav(path, testsupport::WavFormat(),
                          testsupport::pcm16Bytes(testsupport::sineWave(440, 2.0, 22050, 1, 0.5)));
    VxMixer mixer;
    luahost::Host host;
    host.enter();
    auto buffer = VxSoundBuffer::load(path.c_str());
    auto playing = [&] {
        int n = 0;
        for (const VxSoundSource& s : mixer.getImpl()->sources) n += s.has(buffer.get()) ? 1 : 0;
        return n;
    };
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

    // A factory list's sound plays when its group enters.
    host.ok("list = commands.createAnimatorFactoryList()\n"
            "assert(commands.addSoundToFactory(list, path) == list)");
    host.fails("commands.addSoundToFactory(list, '" + dir.file("missing.wav") + "')", "missing.wav");
    for (VxSoundSource& s : mixer.getImpl()->sources) VxMixer::stopSound(&s, buffer.get());
    EXPECT_EQ(playing(), 0);
    host.scene->addChild(host.factory("list")->create(), 0.0);
    EXPECT_EQ(playing(), 1);
}

}  // namespace
