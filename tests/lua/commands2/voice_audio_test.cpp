// The voice player on SDL's dummy audio driver, over a generated voice
// folder.
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "lua/commands2/fixture.hpp"
#include "support/audio_writers.hpp"
#include "support/tempdir.hpp"
#include "vx/audio/mixer.hpp"
#include "vx/audio/sound_buffer.hpp"
#include "vx/core/resource.hpp"
#include "vx/file/path.hpp"

namespace {

using namespace c2test;
using testsupport::TempDir;

// The node's animations by name, and its clock.
class Animations : public Command {
public:
    // Names are looked up exactly as given, case included; a name not in the map gives -1.
    int getAnimationIndexOf(const char* name) const override {
        const auto it = indices.find(name);
        return it == indices.end() ? -1 : it->second;
    }
    const Timer& getTimer() const override { return timer; }
    // The same object answers for both the animation and the timer, so the player finds both
    // through this one command.
    const Command* find(Type type) const override { return type == ANIMATION || type == TIMER ? this : nullptr; }

    std::map<std::string, int> indices;
    Timer timer;
};

class Speaker : public libmachine::Machine {
public:
    // An empty name reads as no name at all (nullptr).
    const char* getName() const override { return name.empty() ? nullptr : name.c_str(); }
    std::string name;
};

struct Voices : ::testing::Test {
    TempDir dir;
    std::string home;
    std::unique_ptr<luahost::Host> host;
    std::shared_ptr<Animations> animations = std::make_shared<Animations>();
    std::shared_ptr<Command> player;
    std::shared_ptr<Speaker> speaker = std::make_shared<Speaker>();

    void SetUp() override {
        // The last argument 0 keeps any driver already chosen in the environment.
        setenv("SDL_AUDIODRIVER", "dummy", 0);
        // playing() tells clips apart by comparing buffers with cache entries, so no buffer from
        // an earlier test folder may remain.
        VxCache_clear();
        char cwd[PATH_MAX];
        ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
        home = cwd;
        // The game runs in its data folder; clips are found relative to it.
        ASSERT_EQ(chdir(dir.path().c_str()), 0);
        VxPath_mkdir("voice");
        VxPath_mkdir("voice/hero");
        const std::string clip = testsupport::pcm16Bytes(std::vector<int16_t>(22050 * 5, 0));  // 5 s
        // Besides two plain clips, "Attack.WAV" has a capital extension and ".wav" has an empty
        // stem.
        for (const char* name : {"attack.wav", "Attack.WAV", ".wav", "run.wav"})
            testsupport::writeWav(std::string("voice/hero/") + name, testsupport::WavFormat(), clip);
        // A file without a .wav ending, although "notes" is an animation name.
        testsupport::writeFile("voice/hero/notes.txt", "not a clip");
        // With these indices, 0 ("notes") has no clip, 1 ("") matches ".wav", 2 ("Attack") matches
        // nothing, 3 is attack.wav and 6 is run.wav.
        animations->indices = {{"attack", 3}, {"", 1}, {"Attack", 2}, {"notes", 0}, {"run", 6}};
        host = std::make_unique<luahost::Host>();
        host->ok("voice = commands2.playVoice()");
        player = host->command("voice");
        speaker->name = "hero";
        // The speaker runs the player and the animations together, so the player reaches the
        // animations through find().
        speaker->setCommand(machineOf({player, animations})->getCommand());
    }
    void TearDown() override {
        // Sources are stopped before the player they are tagged with is released.
        stopAll();
        speaker.reset();
        player.reset();
        host.reset();
        VxCache_clear();
        EXPECT_EQ(chdir(home.c_str()), 0);
    }

    void stopAll() {
        const std::shared_ptr<VxMixer::Impl> mixer = VxMixer().getImpl();
        // The audio lock keeps the mixing callback off the sources while they are stopped.
        SDL_LockAudio();
        for (VxSoundSource& s : mixer->sources) s.stop();
        SDL_UnlockAudio();
    }
    // Changes the animation (or only sets the event) and updates once;
    // what the player's slots play afterwards, by file name.
    std::string change(int index, Timer::Event event = Timer::CHANGE) {
        // Stopping first leaves only the sources started by this one update.
        stopAll();
        animations->timer.current.index = index;
        animations->timer.current.event = event;
        speaker->execute(updateEvent(1.0));
        return playing();
    }
    std::string playing() {
        std::string seen;
        const std::shared_ptr<VxMixer::Impl> mixer = VxMixer().getImpl();
        SDL_LockAudio();
        for (const VxSoundSource& s : mixer->sources) {
            // Only sources with a buffer and tagged with this player count; a buffer not among the
            // listed names shows as "?".
            if (!s.buffer || s.tag != player.get()) continue;
            std::string name = "?";
            for (const char* file : {"attack.wav", ".wav", "run.wav", "walk.wav"})
                if (s.buffer == VxCache_get((std::string("voice/hero/") + file).c_str()).get()) name = file;
            // Names are separated by single spaces; an empty result means silence.
            seen += (seen.empty() ? "" : " ") + name;
        }
        SDL_UnlockAudio();
        return seen;
    }
};

TEST_F(Voices, ClipsAreMatchedToAnimationsByTheirLowerCaseWavNames) {
    speaker->executeEnterR(Event(Event::ENTER));
    const char* const byIndex[] = {"", ".wav", "", "attack.wav", "", "", "run.wav", ""};
    // k from -1 to 7 covers a missing index and indices with no name or no clip, which stay
    // silent.
    for (int k = -1; k < 8; ++k) EXPECT_EQ(change(k), k < 0 ? "" : byIndex[k]) << k;
    // Only a CHANGE event starts a clip; NONE and LOOP play nothing, even for attack.
    for (Timer::Event event : {Timer::NONE, Timer::LOOP}) EXPECT_EQ(change(3, event), "") << event;
    // The player is no timer itself; it only reads the animations' timer.
    EXPECT_EQ(player->find(Animator::TIMER), nullptr);
}

TEST_F(Voices, AnotherChangeCutsOffTheClipStillPlaying) {
    speaker->executeEnterR(Event(Event::ENTER));
    EXPECT_EQ(change(3), "attack.wav");
    // No stopAll here: the clip from index 3 is still playing when the change arrives.
    animations->timer.current.index = 6;
    speaker->execute(updateEvent(1.0));
    EXPECT_EQ(playing(), "run.wav") << "one slot, restarted with the new clip";
}

TEST_F(Voices, ANodeWithoutANameStaysSilent) {
    speaker->name.clear();
    speaker->executeEnterR(Event(Event::ENTER));
    EXPECT_EQ(change(3), "");
    // Its folder would be "voice//", which holds the clips of nobody.
}

TEST_F(Voices, ABrokenClipFailsTheEnterAndKeepsTheClipsReadBefore) {
    speaker->executeEnterR(Event(Event::ENTER));
    // The file has a RIFF start and nothing after it, so reading it fails on the second ENTER.
    testsupport::writeFile("voice/hero/hurt.wav", "RIFF but nothing more");
    animations->indices["hurt"] = 4;
    try {
        player->executeCommand(*speaker, Event(Event::ENTER));
        ADD_FAILURE() << "no error";
    } catch (const std::out_of_range& e) {
        EXPECT_STREQ(e.what(), "voice/hero/hurt.wav: not a WAV file: a RIFF file of another form than WAVE");
    }
    // attack.wav, read on the first ENTER, still plays after the failed one.
    EXPECT_EQ(change(3), "attack.wav");
    EXPECT_EQ(change(4), "");
}

TEST_F(Voices, EnteringAgainAddsNewClips) {
    speaker->executeEnterR(Event(Event::ENTER));
    EXPECT_EQ(change(2), "");
    // "Attack" is moved away so that index 2 can belong to walk.wav, which is written only after
    // the first ENTER.
    animations->indices["Attack"] = -1;
    animations->indices["walk"] = 2;
    testsupport::writeWav("voice/hero/walk.wav", testsupport::WavFormat(),
                          testsupport::pcm16Bytes(std::vector<int16_t>(22050 * 5, 0)));
    player->executeCommand(*speaker, Event(Event::ENTER));
    EXPECT_EQ(change(2), "walk.wav");
    EXPECT_EQ(change(3), "attack.wav");
}

}  // namespace
