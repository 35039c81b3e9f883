/*
 * Tests the Ogg Vorbis stream class against files that the helpers encode on the fly. It covers
 * how opening fails, the reported format, PCM reads and seeks, the loop position taken from LOOP
 * comments, the gain chosen from ReplayGain tags, the clipping filter, and chained links.
 * writeTone puts a 440 Hz sine at half amplitude into a temporary file with the given comments,
 * and decodeAll drains read() until it reports the end. VxOgg::scaleOfVolume is static, shared by
 * every stream and taken when one opens, so tests that change it hold a ScaleGuard that puts the
 * old value back.
 */
#include "vx/audio/ogg.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/audio_writers.hpp"
#include "support/tempdir.hpp"
#include "vx/file/path.hpp"

using testsupport::TempDir;

namespace {

// A short mono tone with the given comments.
std::string writeTone(const TempDir& dir, const std::string& name, const std::vector<std::string>& comments,
                      double seconds = 1.0, int channels = 1, int rate = 22050) {
    const std::string path = dir.file(name);
    // Amplitude 0.5 here is why the level test expects a 16-bit peak near 16384, half of full
    // scale.
    testsupport::writeOggVorbis(path, testsupport::sineWave(440.0, seconds, rate, channels, 0.5), channels, rate,
                                comments, 0.0f);
    return path;
}

// Keeps the music-volume factor of a test from leaking into the next.
struct ScaleGuard {
    // Captured when the guard is constructed, so it must be declared before the test changes the
    // factor; the destructor restores it even if a failed ASSERT returns early.
    double saved = VxOgg::scaleOfVolume;
    ~ScaleGuard() { VxOgg::scaleOfVolume = saved; }
};

std::string decodeAll(VxOgg& ogg) {
    std::string out;
    std::vector<char> chunk(4096);
    // The guard count bounds the loop, so a stream that never reports its end fails the test
    // instead of hanging.
    for (int guard = 0; guard < 100000; ++guard) {
        size_t n = 0;
        bool ended = false;
        ogg.read(chunk.data(), chunk.size(), n, ended);
        // Bytes from the read that also reports the end are appended before returning, so a final
        // partial chunk is kept.
        out.append(chunk.data(), n);
        if (ended) return out;
    }
    ADD_FAILURE() << "no end";
    return out;
}

}  // namespace

// Each error text starts with the caller's path as given. A missing file and a folder raise
// VxFileError with the system's reason, while readable bytes that are not Vorbis raise
// std::out_of_range from the decoder's open.
TEST(Ogg, OpenErrorsNameTheCallersPath) {
    TempDir dir;
    try {
        VxOgg ogg(dir.file("missing.ogg").c_str());
        FAIL();
    } catch (const VxFileError& e) {
        EXPECT_EQ(std::string(e.what()), dir.file("missing.ogg") + ": couldn't read! No such file or directory");
    }
    // 10000 bytes of 'x' can be read but hold no Ogg data, so the decoder's open is what fails.
    testsupport::writeFile(dir.file("text.ogg"), std::string(10000, 'x'));
    try {
        VxOgg ogg(dir.file("text.ogg").c_str());
        FAIL();
    } catch (const std::out_of_range& e) {
        EXPECT_EQ(std::string(e.what()), dir.file("text.ogg") + ": ov_open() failed. Not Ogg Vorbis data");
    }
    // A folder is refused before the decoder sees it.
    try {
        VxOgg ogg(dir.path().c_str());
        FAIL();
    } catch (const VxFileError& e) {
        EXPECT_EQ(std::string(e.what()), dir.path() + ": couldn't read! Is a directory");
    }
}

TEST(Ogg, FormatAndReading) {
    TempDir dir;
    // Two channels at 11025 Hz differ from the helper's defaults, so the getters must report what
    // the file holds.
    VxOgg ogg(writeTone(dir, "s.ogg", {}, 0.5, 2, 11025).c_str());
    EXPECT_EQ(ogg.getChannels(), 2);
    EXPECT_EQ(ogg.getRate(), 11025);

    // Below 4096 bytes of room nothing is decoded and the end is not reported.
    std::vector<char> small(4095);
    // n and ended start at values read() must overwrite, so the checks prove the call set them to
    // 0 and false.
    size_t n = 99;
    bool ended = true;
    ogg.read(small.data(), small.size(), n, ended);
    EXPECT_EQ(n, 0u);
    EXPECT_FALSE(ended);

    const std::string all = decodeAll(ogg);
    // Half a second of stereo 16-bit PCM at 11025 Hz is 0.5*11025*4 = 22050 bytes; the decoded
    // total may differ from that by up to one 4096-byte chunk.
    EXPECT_NEAR(double(all.size()), 0.5 * 11025 * 4, 4096.0);
    // The total is a whole number of 4-byte stereo frames.
    EXPECT_EQ(all.size() % 4, 0u);

    // Back at the start the same bytes come again.
    ogg.seek(0.0);
    EXPECT_EQ(decodeAll(ogg), all);
    // A NaN position is refused with std::out_of_range.
    EXPECT_THROW(ogg.seek(std::nan("")), std::out_of_range);
}

TEST(Ogg, DecodedLevelFollowsTheFilter) {
    ScaleGuard guard;
    TempDir dir;
    const std::string path = writeTone(dir, "t.ogg", {}, 0.3);
    // peak sets the shared factor before opening, because the factor is taken at open. It then
    // decodes everything and returns the largest absolute 16-bit sample.
    auto peak = [&](double scale) {
        VxOgg::scaleOfVolume = scale;
        VxOgg ogg(path.c_str());
        const std::string pcm = decodeAll(ogg);
        int best = 0;
        for (size_t i = 0; i + 1 < pcm.size(); i += 2)
            best = std::max(best, std::abs(int(int16_t(uint8_t(pcm[i]) | (uint8_t(pcm[i + 1]) << 8)))));
        return best;
    };
    const int full = peak(1.0);
    EXPECT_NEAR(full, 16384, 1500);  // the tone's amplitude is one half
    // At factor 0.25 the tone's level is 0.125, well under the knee, so the peak scales linearly
    // to about 16384/4 = 4096.
    EXPECT_NEAR(peak(0.25), full / 4, 200);
}

TEST(Ogg, LoopPosition) {
    TempDir dir;
    struct Case {
        std::vector<std::string> comments;
        double expected;
    };
    // The expectations show that only comments starting with upper-case LOOP= count, and that the
    // first one of acceptable length decides even when its value is no number. Positions at or
    // past the end of the one-second tone, negative positions, and positions that are no number
    // all fall back to 0.
    const Case cases[] = {
        {{}, 0.0},
        {{"LOOP=0.5"}, 0.5},
        {{"LOOP="}, 0.0},                    // too short: skipped
        {{"LOOP=", "LOOP=0.25"}, 0.25},      // the first of acceptable length decides
        {{"LOOP=0.25", "LOOP=0.75"}, 0.25},
        {{"loop=0.5"}, 0.0},                 // case-sensitive
        {{"LOOP=abc", "LOOP=0.5"}, 0.0},     // decides, but is no number
        {{"LOOP=5"}, 0.0},                   // past the end: loops to the start
        {{"LOOP=1.0"}, 0.0},                 // exactly the end
        {{"LOOP=-2"}, 0.0},
        {{"LOOP=nan"}, 0.0},
        {{"LOOP=" + std::string(260, '1')}, 0.0},  // too long: skipped
        {{"LOOP=0.5 seconds"}, 0.5},
    };
    int i = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.comments.empty() ? std::string("none") : c.comments[0]);
        // Each case gets its own file, named by the running index.
        VxOgg ogg(writeTone(dir, "l" + std::to_string(i++) + ".ogg", c.comments).c_str());
        EXPECT_DOUBLE_EQ(ogg.getLoopPosition(), c.expected);
    }
    // A 13-second tone with another tag first shows that LOOP need not be the first comment, and
    // that 12.5 is kept when it lies inside the stream.
    VxOgg longer(writeTone(dir, "long.ogg", {"TITLE=x", "LOOP=12.5"}, 13.0).c_str());
    EXPECT_DOUBLE_EQ(longer.getLoopPosition(), 12.5);
}

TEST(Ogg, ReplayGain) {
    ScaleGuard guard;
    TempDir dir;
    // This is 10^(6/20), about 1.995, the linear factor for +6 dB. The cases expect a -4 dB tag to
    // give it and a -10 dB tag to give 1.0, so the factor is the tag's gain plus 10 dB.
    const float boost6 = float(std::pow(10.0, 6.0 * 0.05));
    struct Case {
        std::vector<std::string> comments;
        float scale, max;
    };
    // max is max_scale, which comes out as 1/peak: a peak of 0.5 gives 2.0. Tag names match in any
    // case. Album gain and RG_AUDIOPHILE outrank track gain, and album peak outranks track peak.
    // Zero, negative or NaN peaks and non-numeric or huge gains are passed over, leaving a
    // lower-ranked tag or the default 1.0 to apply.
    const Case cases[] = {
        {{}, 1.0f, 1.0f},
        {{"REPLAYGAIN_TRACK_GAIN=-10.00 dB"}, 1.0f, 1.0f},
        {{"replaygain_track_gain=-4 dB"}, boost6, 1.0f},
        {{"REPLAYGAIN_TRACK_GAIN=-4 dB", "REPLAYGAIN_ALBUM_GAIN=-10 dB"}, 1.0f, 1.0f},  // album wins
        {{"REPLAYGAIN_TRACK_GAIN=-4 dB", "RG_AUDIOPHILE=-10"}, 1.0f, 1.0f},             // audiophile wins
        {{"RG_RADIO=-4"}, boost6, 1.0f},
        {{"REPLAYGAIN_TRACK_PEAK=0.5"}, 1.0f, 2.0f},
        {{"REPLAYGAIN_TRACK_PEAK=0.25", "REPLAYGAIN_ALBUM_PEAK=0.5"}, 1.0f, 2.0f},
        // Tags that are no usable number are passed over.
        {{"REPLAYGAIN_TRACK_GAIN=-10 dB", "REPLAYGAIN_TRACK_PEAK=0"}, 1.0f, 1.0f},
        {{"REPLAYGAIN_TRACK_PEAK=-0.5"}, 1.0f, 1.0f},
        {{"REPLAYGAIN_TRACK_PEAK=nan"}, 1.0f, 1.0f},
        {{"REPLAYGAIN_ALBUM_PEAK=0", "RG_PEAK=0.5"}, 1.0f, 2.0f},
        {{"REPLAYGAIN_TRACK_GAIN=loud"}, 1.0f, 1.0f},
        {{"REPLAYGAIN_ALBUM_GAIN=x", "REPLAYGAIN_TRACK_GAIN=-4"}, boost6, 1.0f},
        {{"REPLAYGAIN_TRACK_GAIN=1e300"}, 1.0f, 1.0f},
    };
    // The music factor is held at 1, so scale_factor shows the tag's gain alone.
    VxOgg::scaleOfVolume = 1.0;
    int i = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(i);
        VxOgg ogg(writeTone(dir, "g" + std::to_string(i++) + ".ogg", c.comments, 0.2).c_str());
        // state holds the gain filter's values fixed at open; the filter test below drives these
        // same two fields by hand.
        EXPECT_FLOAT_EQ(ogg.state.scale_factor, c.scale);
        EXPECT_FLOAT_EQ(ogg.state.max_scale, c.max);
    }

    // The music volume is taken when a stream opens.
    VxOgg::scaleOfVolume = (127.0 / 255.0) * (127.0 / 255.0);
    VxOgg quiet(writeTone(dir, "q.ogg", {"REPLAYGAIN_TRACK_GAIN=-4"}, 0.2).c_str());
    EXPECT_FLOAT_EQ(quiet.state.scale_factor, float(std::pow(10.0, 0.3) * VxOgg::scaleOfVolume));
    VxOgg::scaleOfVolume = 0.0;
    // Reopening the same file with factor 0 gives a scale of exactly 0, which the filter test
    // shows yields silence.
    VxOgg silent(dir.file("q.ogg").c_str());
    EXPECT_EQ(silent.state.scale_factor, 0.0f);
}

TEST(Ogg, FilterAndSoftKnee) {
    std::vector<float> in;
    // These are 201 inputs from -1.0 to 1.0 in steps of 0.01; index 100 holds 0.0.
    for (int i = -100; i <= 100; ++i) in.push_back(float(i) / 100.0f);

    // run filters two identical channels in place and checks that they come out equal, so every
    // channel gets the same treatment.
    auto run = [&](float scale, float max) {
        VxOgg::vgain_state st;
        st.scale_factor = scale;
        st.max_scale = max;
        std::vector<float> a = in, b = in;
        float* pcm[2] = {a.data(), b.data()};
        st.filter(pcm, 2, long(a.size()));
        EXPECT_EQ(a, b);
        return a;
    };

    // Clipping path: bounded, monotonic, untouched up to 0.5.
    const std::vector<float> knee = run(4.0f, 1.0f);
    for (size_t i = 0; i < in.size(); ++i) {
        EXPECT_GE(knee[i], -1.0f);
        EXPECT_LE(knee[i], 1.0f);
        if (std::fabs(in[i] * 4.0f) <= 0.5f) {
            EXPECT_EQ(knee[i], in[i] * 4.0f);
        }
        if (i > 0) {
            EXPECT_GE(knee[i], knee[i - 1]);
        }
    }
    EXPECT_GT(knee.back(), 0.99f);
    // Index 125 holds input 0.25, so s = 0.25*4 = 1.0. The expectation is 0.5 + 0.5*tanh(2*(1.0 -
    // 0.5)), about 0.881.
    EXPECT_FLOAT_EQ(knee[in.size() / 2 + 25], float(std::tanh(2.0 * 0.5) * 0.5 + 0.5));  // s = 1.0

    // Below the limit: a plain product; factor 0: silence.
    const std::vector<float> plain = run(0.5f, 2.0f);
    for (size_t i = 0; i < in.size(); ++i) EXPECT_EQ(plain[i], in[i] * 0.5f);
    for (float x : run(0.0f, 1.0f)) EXPECT_EQ(x, 0.0f);
}

TEST(Ogg, SeeksToTheExactSample) {
    TempDir dir;
    const std::string path = dir.file("noise.ogg");
    // Noise at the encoder's default quality: pages of about a tenth of a
    // second, so that a page-granular seek lands early.
    testsupport::writeOggVorbis(path, testsupport::noiseWave(3.0, 22050, 2, 0.3), 2, 22050, {});
    VxOgg ogg(path.c_str());
    const std::string whole = decodeAll(ogg);
    // Three seconds of stereo 16-bit PCM at 22050 Hz is 3*22050*4 = 264600 bytes, and the decoded
    // total must match it exactly.
    ASSERT_EQ(whole.size(), 3u * 22050 * 4);
    for (double seconds : {2.0, 1.23456, 0.5, 2.99, 0.0}) {
        SCOPED_TRACE(seconds);
        ogg.seek(seconds);
        // The offset rounds to the nearest frame. For example, 1.23456 s * 22050 = 27222.05,
        // giving frame 27222 and byte 108888. Comparing with == inside EXPECT_TRUE reports only
        // false on a mismatch, not both strings.
        const size_t at = size_t(std::lround(seconds * 22050)) * 4;
        EXPECT_TRUE(decodeAll(ogg) == whole.substr(at));
    }
    // Past the end: the end; not a number: an error.
    ogg.seek(7.0);
    EXPECT_EQ(decodeAll(ogg), "");
    EXPECT_THROW(ogg.seek(std::nan("")), std::out_of_range);
    EXPECT_THROW(ogg.seek(-1.0), std::out_of_range);
}

TEST(Ogg, ChainedLinksReadInOrderEachInItsFormat) {
    TempDir dir;
    const std::string path = dir.file("chain.ogg");
    struct Link {
        int channels, rate;
    };
    // Three links of 0.5 s each, with different channel counts and rates, make 1.5 s in all.
    const Link links[] = {{1, 22050}, {2, 44100}, {1, 11025}};
    std::vector<testsupport::OggLink> chain;
    for (const Link& l : links)
        chain.push_back({testsupport::sineWave(441.0, 0.5, l.rate, l.channels, 0.5), l.channels, l.rate, {}});
    // Only the first link carries LOOP. Before any read, the stream reports that loop point, and
    // the no-argument getters report the first link's format.
    chain[0].comments = {"LOOP=0.75"};
    testsupport::writeChainedOgg(path, chain);

    VxOgg ogg(path.c_str());
    ASSERT_EQ(ogg.getLinks(), 3);
    EXPECT_EQ(ogg.getChannels(), 1);
    EXPECT_EQ(ogg.getRate(), 22050);
    EXPECT_DOUBLE_EQ(ogg.getLoopPosition(), 0.75);
    // length is the total in seconds across all links.
    EXPECT_NEAR(ogg.length, 1.5, 1e-3);
    // Every read holds bytes of one link: the links in order, each whole.
    auto readLinks = [&] {
        std::vector<std::pair<int, size_t>> read;  // link, bytes
        std::vector<char> chunk(16384);
        for (int guard = 0; guard < 10000; ++guard) {
            size_t n = 0;
            bool ended = false;
            ogg.read(chunk.data(), chunk.size(), n, ended);
            if (ended) return read;
            // During reads, the no-argument getters follow the link being read, which ogg.link
            // tells.
            EXPECT_EQ(ogg.getChannels(), ogg.getChannels(ogg.link));
            EXPECT_EQ(ogg.getRate(), ogg.getRate(ogg.link));
            // A new entry starts whenever the link number changes, so bytes of two links returned
            // by one read would be counted under one link and change the totals.
            if (read.empty() || read.back().first != ogg.link) read.emplace_back(ogg.link, 0);
            read.back().second += n;
        }
        ADD_FAILURE() << "no end";
        return read;
    };
    using Bytes = std::vector<std::pair<int, size_t>>;
    // 0.5 s mono at 22050 Hz is 11025 frames of 2 bytes, and stereo at 44100 Hz is 22050 frames of
    // 4 bytes. Mono at 11025 Hz is 5512 frames of 2 bytes, the half frame of 5512.5 dropped.
    EXPECT_EQ(readLinks(), (Bytes{{0, 11025 * 2}, {1, 22050 * 4}, {2, 5512 * 2}}));
    // Seconds count through the links at their own rates.
    ogg.seek(ogg.getLoopPosition());
    EXPECT_EQ(readLinks(), (Bytes{{1, 11025 * 4}, {2, 5512 * 2}}));
    ogg.seek(0.0);
    EXPECT_EQ(readLinks(), (Bytes{{0, 11025 * 2}, {1, 22050 * 4}, {2, 5512 * 2}}));
}
