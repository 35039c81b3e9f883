#include "vx/audio/mixer.hpp"
#include "vx/audio/sound_buffer.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "support/audio_writers.hpp"
#include "support/tempdir.hpp"
#include "vx/audio/ogg.hpp"
#include "vx/file/path.hpp"

using testsupport::TempDir;

namespace {

constexpr int kCallbackBytes = 1024;  // 512 samples of 16-bit mono

// Every test gets a fresh mixer on SDL's dummy driver. The device is
// paused, so only the test calls the callback and the sums are exact.
class Mixer : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("SDL_AUDIODRIVER", "dummy", 0);
        VxMixer::settings = VxMixer::Settings();
        mixer = std::make_unique<VxMixer>();
        SDL_PauseAudio(1);
        impl = mixer->getImpl().get();
    }
    void TearDown() override {
        buffers.clear();
        mixer.reset();
        VxMixer::settings = VxMixer::Settings();
        VxOgg::scaleOfVolume = 1.0;
    }

    // A mono 16-bit WAV at the device rate holding count copies of value;
    // it needs no conversion.
    const VxSoundBuffer* wav(int16_t value, size_t count) {
        const std::string path = dir.file("w" + std::to_string(buffers.size()) + ".wav");
        testsupport::writeWav(path, {}, testsupport::pcm16Bytes(std::vector<int16_t>(count, value)));
        buffers.push_back(std::make_shared<VxSoundBuffer>(path.c_str()));
        return buffers.back().get();
    }

    std::vector<int16_t> callback(int bytes = kCallbackBytes) {
        std::vector<Uint8> stream(size_t(bytes), 0);
        VxMixer::Impl::mixAudio(impl, stream.data(), bytes);
        std::vector<int16_t> out(size_t(bytes) / 2);
        for (size_t i = 0; i < out.size(); ++i) out[i] = int16_t(stream[2 * i] | (stream[2 * i + 1] << 8));
        return out;
    }

    std::string callbackBytes(int bytes = kCallbackBytes) {
        std::vector<Uint8> stream(size_t(bytes), 0);
        VxMixer::Impl::mixAudio(impl, stream.data(), bytes);
        return std::string(stream.begin(), stream.end());
    }

    TempDir dir;
    std::unique_ptr<VxMixer> mixer;
    VxMixer::Impl* impl = nullptr;
    std::vector<std::shared_ptr<VxSoundBuffer>> buffers;
};

std::vector<int16_t> repeat(int16_t v, size_t n) { return std::vector<int16_t>(n, v); }

std::vector<int16_t> cat(std::vector<int16_t> a, const std::vector<int16_t>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

}  // namespace

TEST(MixerDevice, OpensAndClosesThroughTheDummyDriver) {
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    VxMixer::settings = VxMixer::Settings();
    std::weak_ptr<VxMixer::Impl> state;
    {
        VxMixer a;
        VxMixer b;
        EXPECT_EQ(a.getImpl(), b.getImpl());
        state = a.getImpl();
        const SDL_AudioSpec& spec = a.getImpl()->spec;
        EXPECT_EQ(spec.freq, 22050);
        EXPECT_EQ(spec.format, AUDIO_S16LSB);
        EXPECT_EQ(spec.channels, 1);
        EXPECT_EQ(spec.samples, 512);
        EXPECT_EQ(SDL_GetAudioStatus(), SDL_AUDIO_PLAYING);

        // The audio thread plays an effect to its end and frees the slot.
        TempDir dir;
        testsupport::writeWav(dir.file("a.wav"), {}, testsupport::pcm16Bytes(repeat(100, 2000)));
        auto sound = VxSoundBuffer::load(dir.file("a.wav").c_str());
        VxSoundSource* slot = a.playSound(sound.get());
        for (int i = 0; i < 1000; ++i) {
            SDL_LockAudio();
            const bool done = slot->available();
            SDL_UnlockAudio();
            if (done) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        SDL_LockAudio();
        EXPECT_TRUE(slot->available());
        SDL_UnlockAudio();
    }
    EXPECT_TRUE(state.expired());
    EXPECT_EQ(SDL_GetAudioStatus(), SDL_AUDIO_STOPPED);
    // A new state opens the device again.
    VxMixer again;
    EXPECT_EQ(SDL_GetAudioStatus(), SDL_AUDIO_PLAYING);
}

TEST_F(Mixer, Volumes) {
    EXPECT_EQ(impl->volumeSE, 32);
    EXPECT_EQ(impl->volumeBGM, 128);
    EXPECT_DOUBLE_EQ(VxOgg::scaleOfVolume, (64.0 / 255) * (64.0 / 255));

    mixer->setSEVolume(Fraction(1, 2));
    EXPECT_EQ(impl->volumeSE, 64);
    EXPECT_EQ(mixer->getSEVolume().n, 64);
    EXPECT_EQ(mixer->getSEVolume().d, 128);
    mixer->setMusicVolume(Fraction(1, 2));
    EXPECT_EQ(VxMixer::settings.volumeOfMusic, 127);
    EXPECT_DOUBLE_EQ(VxOgg::scaleOfVolume, (127.0 / 255) * (127.0 / 255));
    EXPECT_EQ(mixer->getMusicVolume().n, 127);
    EXPECT_EQ(mixer->getMusicVolume().d, 255);
    mixer->setMusicVolume(Fraction(0, 1));
    EXPECT_EQ(impl->volumeBGM, 0);
    mixer->setMusicVolume(Fraction(3, 4));
    EXPECT_EQ(impl->volumeBGM, 128);
    // Out-of-range values are held to the scale; a zero denominator changes nothing.
    mixer->setSEVolume(Fraction(3, 1));
    EXPECT_EQ(impl->volumeSE, 128);
    mixer->setSEVolume(Fraction(1, 0));
    EXPECT_EQ(impl->volumeSE, 128);
    mixer->setMusicVolume(Fraction(-1, 2));
    EXPECT_EQ(VxMixer::settings.volumeOfMusic, 0);

    // A new state takes the saved effect volume again, and the music volume as set.
    mixer->setMusicVolume(Fraction(1, 2));
    mixer.reset();
    VxMixer next;
    EXPECT_EQ(next.getImpl()->volumeSE, 32);
    EXPECT_EQ(VxMixer::settings.volumeOfMusic, 127);
}

TEST_F(Mixer, SlotChoice) {
    const VxSoundBuffer* longer = wav(10, 100000);
    const VxSoundBuffer* shortOne = wav(10, 100);
    auto& slots = impl->sources;

    // The buffer is its own tag: playing it again restarts the same slot.
    VxSoundSource* first = mixer->playSound(longer);
    callback();
    EXPECT_EQ(first->position, unsigned(kCallbackBytes));
    EXPECT_EQ(mixer->playSound(longer), first);
    EXPECT_EQ(first->position, 0u);
    EXPECT_TRUE(slots[1].available());

    // A tag whose slot has finished takes that slot again, not the first free one.
    int tagA = 0;
    VxSoundSource* second = mixer->playSound(longer, nullptr);
    VxSoundSource* tagged = mixer->playSound(shortOne, &tagA);
    EXPECT_EQ(second, &slots[1]);
    EXPECT_EQ(tagged, &slots[2]);
    callback();
    EXPECT_TRUE(tagged->available());
    VxMixer::stopSound(second, &tagA);  // wrong tag: nothing happens
    EXPECT_FALSE(second->available());
    VxMixer::stopSound(second, nullptr);
    EXPECT_TRUE(second->available());
    EXPECT_EQ(mixer->playSound(shortOne, &tagA), tagged);
    EXPECT_TRUE(second->available());

    // With every slot busy a play changes nothing and answers slot 0.
    callback();
    for (auto& s : slots)
        if (s.available()) mixer->playSound(longer, nullptr);
    callback();
    for (auto& s : slots) ASSERT_FALSE(s.available());
    const std::vector<unsigned> before = {slots[0].position, slots[5].position};
    EXPECT_EQ(mixer->playSound(shortOne, nullptr), &slots[0]);
    EXPECT_EQ(slots[0].buffer, longer);
    EXPECT_EQ(slots[0].position, before[0]);
    int tagB = 0;
    EXPECT_EQ(mixer->playSound(shortOne, &tagB), &slots[0]);
    EXPECT_EQ(slots[0].buffer, longer);
    for (auto& s : slots) EXPECT_NE(s.tag, &tagB);
}

TEST_F(Mixer, ExactSums) {
    const VxSoundBuffer* a = wav(1000, 100);
    const VxSoundBuffer* b = wav(-300, 700);
    mixer->playSound(a, nullptr, 64);
    mixer->playSound(b, nullptr, 128);
    EXPECT_EQ(callback(), cat(repeat(500 - 300, 100), repeat(-300, 412)));
    EXPECT_TRUE(impl->sources[0].available());
    EXPECT_EQ(callback(), cat(repeat(-300, 188), repeat(0, 324)));
    EXPECT_TRUE(impl->sources[1].available());
    EXPECT_EQ(callback(), repeat(0, 512));

    // Sums are held to the 16-bit range.
    const VxSoundBuffer* loud = wav(30000, 512);
    for (int i = 0; i < 3; ++i) mixer->playSound(loud, nullptr, 128);
    EXPECT_EQ(callback(), repeat(32767, 512));
}

TEST_F(Mixer, PositionalVolume) {
    const VxSoundBuffer* tone = wav(1000, 512);
    mixer->setListenerPosition(Vector3d(10, 0, 0));
    struct Case {
        Vector3d position;
        int volume;
    };
    const Case cases[] = {
        {Vector3d(10, 0, 0), 32},       {Vector3d(15, 0, 0), 32},  // up to 5 units: full
        {Vector3d(10, 17.5, 0), 16},    {Vector3d(10, 0, -30), 0},
        {Vector3d(50, 0, 0), 0},        {Vector3d(10, 0, 20), 12},  // 0.4 of 32, truncated
        {Vector3d(std::nan(""), 0, 0), 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.volume);
        VxSoundSource* slot = mixer->playSound(tone, tone, c.position);
        EXPECT_EQ(slot->volume, c.volume);
        EXPECT_EQ(callback(), repeat(int16_t(1000 * c.volume / 128), 512));
    }
    mixer->setSEVolume(Fraction(1, 1));
    EXPECT_EQ(mixer->playSound(tone, tone, Vector3d(10, -17.5, 0))->volume, 64);
    EXPECT_EQ(callback(), repeat(500, 512));
}

TEST_F(Mixer, DestroyingABufferSilencesBothOfItsSlots) {
    const VxSoundBuffer* other = wav(7, 5000);
    const std::string path = dir.file("shared.wav");
    testsupport::writeWav(path, {}, testsupport::pcm16Bytes(repeat(1000, 5000)));
    auto sound = VxSoundBuffer::load(path.c_str());
    EXPECT_EQ(VxSoundBuffer::load(path.c_str()), sound);  // cached while alive
    int t1 = 0, t2 = 0;
    VxSoundSource* s1 = mixer->playSound(sound.get(), &t1, 128);
    VxSoundSource* s2 = mixer->playSound(sound.get(), &t2, 128);
    mixer->playSound(other, nullptr, 128);
    EXPECT_EQ(callback(), repeat(2007, 512));
    sound.reset();
    EXPECT_TRUE(s1->available());
    EXPECT_TRUE(s2->available());
    EXPECT_TRUE(s1->hasTag(&t1));
    EXPECT_EQ(callback(), repeat(7, 512));
}

TEST_F(Mixer, WavLoading) {
    // Missing and broken files: every chunk up to "data" must lie inside the
    // file, "fmt " (a 16-byte record at least) must come before "data".
    using testsupport::riffWave;
    const std::string good = testsupport::wavBytes({}, std::string(400, '\1'));
    const std::string format = testsupport::wavFormatChunk({});
    const std::string samples(64, '\1');
    std::string huge = good;
    huge.replace(40, 4, "\xF0\xFF\xFF\xFF");  // the data chunk's length
    struct Broken {
        const char* name;
        std::string bytes;
        std::string reason;  // after "<path>: "
    };
    const std::string load = "not a WAV file: ";
    const std::string plays = " (8- and 16-bit PCM and 4-bit IMA and Microsoft ADPCM play)";
    const auto extensible = [](uint16_t sub, uint16_t bits, uint16_t channels = 1, uint32_t rate = 22050) {
        return testsupport::wavExtensibleFormatChunk(sub, channels, rate, bits);
    };
    std::string unknownSub = extensible(1, 16);
    unknownSub[30] = 'x';  // within the sub-format's GUID
    const Broken broken[] = {
        {"junk.wav", "RIFF....WAVEjunk", load + "no \"fmt \" chunk"},
        {"empty.wav", "", load + "the file is empty"},
        {"short.wav", good.substr(0, 30), load + "the \"fmt \" chunk runs past the end of the file"},
        {"nodata.wav", good.substr(0, 36), load + "no \"data\" chunk"},
        {"huge.wav", huge, load + "the \"data\" chunk runs past the end of the file"},
        {"noriff.wav", "RIFX" + good.substr(4), load + "no RIFF header"},
        {"notwave.wav", "RIFFsizeAVI LIST", load + "a RIFF file of another form than WAVE"},
        {"nofmt.wav", riffWave({{"LIST", "INFO"}, {"data", samples}, {"fmt ", format, 0x7FFFFFF0}}),
         load + "a \"data\" chunk before the \"fmt \" chunk"},
        {"fmtafterdata.wav", riffWave({{"data", samples}, {"fmt ", format}}),
         load + "a \"data\" chunk before the \"fmt \" chunk"},
        {"shortfmt.wav", riffWave({{"fmt ", format.substr(0, 8)}, {"data", samples}}),
         load + "a \"fmt \" chunk of 8 bytes (16 at least)"},
        {"longlist.wav", riffWave({{"LIST", "INFO", 0x7FFFFFF0}, {"fmt ", format}, {"data", samples}}),
         load + "the \"LIST\" chunk runs past the end of the file"},
        {"longju?k.wav", riffWave({{"ju\x01k", "ab", 0x7FFFFFF0}, {"fmt ", format}, {"data", samples}}),
         load + "the \"ju?k\" chunk runs past the end of the file"},
        {"shortextensible.wav", riffWave({{"fmt ", extensible(1, 16).substr(0, 38)}, {"data", samples}}),
         load + "an extensible \"fmt \" chunk of 38 bytes (40 at least)"},
        // WAV files in formats that do not play.
        {"pcm24.wav", testsupport::wavBytes({1, 2, 44100, 24}, samples), "unsupported WAV format: 24-bit PCM" + plays},
        {"pcm32.wav", riffWave({{"fmt ", extensible(1, 32)}, {"data", samples}}),
         "unsupported WAV format: 32-bit PCM in an extensible header" + plays},
        {"float.wav", testsupport::wavBytes({3, 1, 22050, 32}, samples), "unsupported WAV format: 32-bit float" + plays},
        {"float64.wav", riffWave({{"fmt ", extensible(3, 64)}, {"data", samples}}),
         "unsupported WAV format: 64-bit float in an extensible header" + plays},
        {"alaw.wav", testsupport::wavBytes({6, 1, 8000, 8}, samples), "unsupported WAV format: A-law" + plays},
        {"mulaw.wav", testsupport::wavBytes({7, 1, 8000, 8}, samples), "unsupported WAV format: mu-law" + plays},
        {"mp3.wav", testsupport::wavBytes({0x55, 1, 8000, 0}, samples), "unsupported WAV format: format 0x0055" + plays},
        {"ima8.wav", testsupport::wavBytes({0x11, 1, 8000, 8}, samples),
         "unsupported WAV format: 8-bit IMA ADPCM" + plays},
        {"unknownsub.wav", riffWave({{"fmt ", unknownSub}, {"data", samples}}),
         "unsupported WAV format: an unknown sub-format in an extensible header" + plays},
        // Rates that do not play.
        {"slow.wav", testsupport::wavBytes({1, 1, 999, 16}, samples),
         "unsupported WAV format: 999 Hz (1000 to 384000 Hz play)"},
        {"fast.wav", testsupport::wavBytes({1, 1, 400000, 16}, samples),
         "unsupported WAV format: 400000 Hz (1000 to 384000 Hz play)"},
    };
    for (const auto& b : broken) {
        testsupport::writeFile(dir.file(b.name), b.bytes);
        try {
            VxSoundBuffer::load(dir.file(b.name).c_str());
            ADD_FAILURE() << b.name;
        } catch (const std::out_of_range& e) {
            EXPECT_EQ(std::string(e.what()), dir.file(b.name) + ": " + b.reason);
        }
        EXPECT_EQ(VxCache_get(dir.file(b.name).c_str()), nullptr) << b.name;
    }
    // A file that cannot be read: the path and the system's reason.
    const struct {
        std::string path;
        const char* reason;
    } unreadable[] = {{dir.file("missing.wav"), "No such file or directory"}, {dir.path(), "Is a directory"}};
    for (const auto& u : unreadable) {
        try {
            VxSoundBuffer::load(u.path.c_str());
            ADD_FAILURE() << u.path;
        } catch (const VxFileError& e) {
            EXPECT_EQ(std::string(e.what()), u.path + ": couldn't read! " + u.reason);
        }
    }

    // 8-bit stereo, three channels and as many as a file can have, the
    // extensible header, ADPCM, odd chunks with their pad byte and chunks
    // of any kind before the format: converted to 16-bit mono, the mean of
    // the channels.
    struct Converted {
        const char* name;
        std::string bytes;
        int16_t value;
        size_t frames;
    };
    std::vector<int16_t> three(900, 0);
    for (size_t i = 0; i < three.size(); i += 3) three[i] = 300;
    std::string many;
    for (int i = 0; i < 300; ++i)
        for (int c = 0; c < 255; ++c) many += c % 2 ? char(128 + 64) : char(128);
    const std::string pcm = testsupport::pcm16Bytes(repeat(500, 100));
    const std::string odd("INFOx\0", 6);  // five bytes and the pad byte
    const Converted converted[] = {
        {"u8stereo.wav", testsupport::wavBytes({1, 2, 22050, 8}, std::string(2 * 300, char(192))), 16384, 300},
        {"three.wav", testsupport::wavBytes({1, 3, 22050, 16}, testsupport::pcm16Bytes(three)), 100, 300},
        {"many.wav", testsupport::wavBytes({1, 255, 22050, 8}, many), 8192 - 8192 / 255, 300},
        {"extensible16.wav",
         riffWave({{"fmt ", extensible(1, 16, 4)}, {"data", testsupport::pcm16Bytes(repeat(1000, 4 * 200))}}), 1000,
         200},
        {"extensible8.wav", riffWave({{"fmt ", extensible(1, 8, 2)}, {"data", std::string(2 * 300, char(192))}}),
         16384, 300},
        {"padded.wav", riffWave({{"LIST", odd, 5}, {"fmt ", format}, {"junk", std::string("abc\0", 4), 3}, {"data", pcm}}),
         500, 100},
        {"broadcast.wav", riffWave({{"JUNK", std::string(28, '\0')}, {"bext", "recorder's note."}, {"fmt ", format},
                                    {"data", pcm}}),
         500, 100},
        {"ima.wav",
         riffWave({{"LIST", odd, 5}, {"fmt ", testsupport::imaAdpcmFormatChunk(22050)}, {"fact", std::string("\x82\0\0\0", 4)},
                   {"data", testsupport::imaAdpcmBlocks(1234, 2)}}),
         1234, 130},
        // Without samples: a silent sound.
        {"nosamples.wav", testsupport::wavBytes({}, ""), 0, 0},
        {"halfasample.wav", testsupport::wavBytes({}, "x"), 0, 0},
        {"noadpcm.wav", riffWave({{"fmt ", testsupport::imaAdpcmFormatChunk(22050)}, {"data", ""}}), 0, 0},
    };
    for (const auto& c : converted) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.file(c.name);
        testsupport::writeFile(path, c.bytes);
        auto sound = VxSoundBuffer::load(path.c_str());
        ASSERT_EQ(sound->size(), c.frames * 2);
        for (size_t i = 0; i < sound->size(); i += 2)
            ASSERT_NEAR(int16_t(sound->ptr()[i] | (sound->ptr()[i + 1] << 8)), c.value, 1) << i;
    }
    // A silent sound plays nothing and frees its slot.
    VxSoundSource* slot = mixer->playSound(VxSoundBuffer::load(dir.file("nosamples.wav").c_str()).get());
    EXPECT_EQ(callback(), repeat(0, 512));
    EXPECT_TRUE(slot->available());

    // Anything between the format and the data, nothing read after the
    // data, the short header without the RIFF length, a data chunk of
    // unknown length, and the rates at
    // both ends of the range (in frames of the device).
    std::string noLength = riffWave({{"fmt ", format}, {"data", samples}});
    noLength.erase(4, 4);
    const struct {
        const char* name;
        std::string bytes;
        double frames;
    } accepted[] = {
        {"chunks.wav", riffWave({{"LIST", "INFO"}, {"fact", "abcd"}, {"fmt ", format}, {"junk", "xy"},
                                 {"data", samples}, {"more", "", 0x7FFFFFF0}}),
         32},
        {"nolength.wav", noLength, 32},
        // Streamed to a pipe: the data's length unknown, the rest of the
        // file; a trailing half frame is dropped.
        {"streamed.wav", riffWave({{"fmt ", format}, {"data", samples + "x", 0xFFFFFFFF}}), 32},
        {"slowest.wav", testsupport::wavBytes({1, 1, 1000, 16}, pcm), 100 * 22050 / 1000.0},
        {"fastest.wav", testsupport::wavBytes({1, 1, 384000, 16}, testsupport::pcm16Bytes(repeat(500, 3840))),
         3840 * 22050 / 384000.0},
    };
    for (const auto& a : accepted) {
        testsupport::writeFile(dir.file(a.name), a.bytes);
        EXPECT_NEAR(double(VxSoundBuffer::load(dir.file(a.name).c_str())->size() / 2), a.frames, 1.0) << a.name;
    }
}

namespace {

// The bytes a fresh stream gives from its start to its end, and from its
// loop point to its end, read in the mixer's chunks.
struct Reference {
    std::string whole, fromLoop;
};

Reference reference(const std::string& path) {
    VxOgg ogg(path.c_str());
    Reference r;
    std::vector<char> chunk(4096);
    for (std::string* out : {&r.whole, &r.fromLoop}) {
        for (int guard = 0; guard < 100000; ++guard) {
            size_t n = 0;
            bool ended = false;
            ogg.read(chunk.data(), chunk.size(), n, ended);
            out->append(chunk.data(), n);
            if (ended) break;
        }
        ogg.seek(ogg.getLoopPosition());
    }
    return r;
}

std::string writeMusic(const TempDir& dir, const std::string& name, const std::vector<std::string>& comments,
                       int channels = 1) {
    const std::string path = dir.file(name);
    // Noise needs many pages, so a page-granular seek lands near its target.
    testsupport::writeOggVorbis(path, testsupport::noiseWave(4.0, 22050, channels, 0.3), channels, 22050, comments,
                                0.3f);
    return path;
}

}  // namespace

TEST_F(Mixer, MusicLoopsFromItsLoopPoint) {
    struct Case {
        std::vector<std::string> comments;
        bool loopsToStart;
    };
    const Case cases[] = {{{"LOOP=2.0"}, false}, {{}, true}, {{"LOOP=7.5"}, true}};
    int i = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(i);
        const std::string path = writeMusic(dir, "m" + std::to_string(i++) + ".ogg", c.comments);
        mixer->playMusic(path.c_str());
        const Reference ref = reference(path);
        const size_t second = 22050 * 2;
        ASSERT_EQ(ref.whole.size(), 4 * second);
        if (c.loopsToStart) {
            EXPECT_EQ(ref.fromLoop, ref.whole);
        } else {
            // On the sample: the stream from 2 s on, to the byte.
            EXPECT_TRUE(ref.fromLoop == ref.whole.substr(2 * second));
        }
        const std::string expected = ref.whole + ref.fromLoop + ref.fromLoop;
        std::string played;
        while (played.size() < expected.size()) played += callbackBytes();
        EXPECT_TRUE(played.compare(0, expected.size(), expected) == 0);
    }
}

TEST_F(Mixer, MusicMuteVolumeAndStop) {
    const std::string path = writeMusic(dir, "m.ogg", {});
    const Reference ref = reference(path);
    const std::string silence(kCallbackBytes, '\0');
    mixer->playMusic(path.c_str());
    std::string played = callbackBytes();

    // Muted, the music neither sounds nor advances.
    mixer->muteMusic();
    EXPECT_EQ(callbackBytes(), silence);
    mixer->unmuteMusic();
    played += callbackBytes();
    EXPECT_EQ(played, ref.whole.substr(0, played.size()));

    // At volume 0 the music is silent at once but keeps running; raised
    // again, it is back at its level once the chunk decoded at 0 (four
    // callbacks at most) has played.
    mixer->setMusicVolume(Fraction(0, 1));
    EXPECT_EQ(callbackBytes(), silence);
    mixer->setMusicVolume(Fraction(64, 255));
    for (int i = 0; i < 4; ++i) callbackBytes();
    EXPECT_EQ(callbackBytes(), ref.whole.substr(played.size() + 5 * kCallbackBytes, kCallbackBytes));

    // playMusic unmutes and starts from the beginning.
    mixer->muteMusic();
    mixer->playMusic(path.c_str());
    EXPECT_FALSE(impl->mutesMusic);
    EXPECT_EQ(callbackBytes(), ref.whole.substr(0, kCallbackBytes));

    mixer->stopMusic();
    EXPECT_EQ(impl->currentMusic, nullptr);
    EXPECT_EQ(callbackBytes(), silence);
}

TEST_F(Mixer, MusicIsNeverLouderThanItsVolume) {
    // The same music opened at a volume, and set to a quarter while it plays:
    // once the chunk decoded before the change has played, the output is
    // the one of the music opened at a quarter, to the byte.
    const std::string path = writeMusic(dir, "m.ogg", {});
    mixer->setMusicVolume(Fraction(1, 4));
    const Reference quarter = reference(path);
    auto peak = [](const std::string& pcm) {
        int best = 0;
        for (size_t i = 0; i + 1 < pcm.size(); i += 2)
            best = std::max(best, std::abs(int(int16_t(uint8_t(pcm[i]) | uint8_t(pcm[i + 1]) << 8))));
        return best;
    };
    for (int opened : {0, 255}) {
        SCOPED_TRACE("opened at " + std::to_string(opened));
        mixer->setMusicVolume(Fraction(opened, 255));
        mixer->playMusic(path.c_str());
        std::string played;
        for (int i = 0; i < 3; ++i) played += callbackBytes();
        EXPECT_EQ(peak(played) == 0, opened == 0);
        mixer->setMusicVolume(Fraction(1, 4));
        for (int i = 0; i < 4; ++i) played += callbackBytes();
        std::string after = callbackBytes();
        after += callbackBytes();
        EXPECT_EQ(after, quarter.whole.substr(played.size(), after.size()));
        EXPECT_GT(peak(after), 0);
    }
    mixer->stopMusic();
}

TEST_F(Mixer, FailedPlayMusicKeepsTheMusicPlaying) {
    const std::string path = writeMusic(dir, "m.ogg", {});
    const Reference ref = reference(path);
    mixer->playMusic(path.c_str());
    const std::string first = callbackBytes();
    const auto* playing = impl->currentMusic.get();
    mixer->muteMusic();

    // Formats that do not play, also in a later link of a chained file.
    const std::string slow = dir.file("slow.ogg"), chained = dir.file("chained.ogg"), formats = dir.file("nine.ogg");
    testsupport::writeOggVorbis(slow, testsupport::sineWave(100, 0.1, 999, 1, 0.5), 1, 999, {});
    testsupport::writeChainedOgg(chained, {{testsupport::sineWave(100, 0.1, 22050, 1, 0.5), 1, 22050, {}},
                                           {testsupport::sineWave(100, 0.1, 999, 1, 0.5), 1, 999, {}}});
    std::vector<testsupport::OggLink> nine;
    for (int rate : {8000, 11025, 12000, 16000, 22050, 24000, 32000, 44100, 48000})
        nine.push_back({testsupport::sineWave(100, 0.05, rate, 1, 0.5), 1, rate, {}});
    testsupport::writeChainedOgg(formats, nine);
    const std::pair<std::string, std::string> failures[] = {
        {dir.file("missing.ogg"), "couldn't read! No such file or directory"},
        {dir.put("text.ogg", std::string(10000, 'x')), "ov_open() failed. Not Ogg Vorbis data"},
        {slow, "unsupported music format: 999 Hz (1000 to 384000 Hz play)"},
        {chained, "unsupported music format: 999 Hz (1000 to 384000 Hz play) in link 2 of 2"},
        {formats, "unsupported music format: links in more than 8 formats"},
    };
    for (const auto& [file, reason] : failures) {
        try {
            mixer->playMusic(file.c_str());
            ADD_FAILURE() << file;
        } catch (const std::exception& e) {
            EXPECT_EQ(std::string(e.what()), file + ": " + reason);
        }
    }
    EXPECT_EQ(impl->currentMusic.get(), playing);
    EXPECT_TRUE(impl->mutesMusic);
    mixer->unmuteMusic();
    EXPECT_EQ(first + callbackBytes(), ref.whole.substr(0, 2 * kCallbackBytes));
}
