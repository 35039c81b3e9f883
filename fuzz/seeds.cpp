// fuzz_seeds <target> <folder>: writes the seed inputs of one fuzz target,
// made by the fixture writers the tests use.

#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "support/armature_writer.hpp"
#include "support/audio_writers.hpp"
#include "support/mail_builder.hpp"
#include "launcher/net_settings.hpp"
#include "script_text/codec.hpp"
#include "support/physics_mesh.hpp"
#include "support/png_writer.hpp"
#include "support/qdm_writer.hpp"
#include "support/tempdir.hpp"
#include "support/terrain_writer.hpp"
#include "zarv/settings.hpp"

using namespace testsupport;

namespace {

// Each seed is a whole PNG file made by the test writers, from ordinary colour types through a
// palette with transparency to cut and oversized files.
std::vector<std::string> pngSeeds() {
    std::vector<uint8_t> rgba(4 * 4 * 4);
    // Multiplying by 7 and wrapping at 256 gives every one of the 64 bytes of the 4×4 RGBA image a
    // different value, so no pixel repeats.
    for (size_t i = 0; i < rgba.size(); ++i) rgba[i] = uint8_t(i * 7);
    PngImage grey1;
    grey1.width = 8;
    grey1.height = 1;
    grey1.colorType = 0;
    grey1.bitDepth = 1;
    // Eight pixels at one bit each fill exactly one byte.
    grey1.data = {0xA5};
    PngImage rgb16;
    rgb16.width = 2;
    rgb16.height = 1;
    rgb16.colorType = 2;
    rgb16.bitDepth = 16;
    // Two pixels of three 16-bit channels take 2 × 3 × 2 = 12 bytes.
    rgb16.data = std::vector<uint8_t>(12, 0x5A);
    // Kept by name because the IDAT-cut seed is made from it.
    const std::string solid = makeSolidPng(16, 16, 1, 2, 3, 4);
    return {makeRgbaPng(4, 4, rgba),
            makeRgbaPng(4, 4, rgba, true),
            makeRgbPng(2, 2, std::vector<uint8_t>(12, 9)),
            makeGreyPng(3, 1, {1, 2, 3}),
            makeGreyAlphaPng(1, 2, {7, 8, 9, 10}),
            encodePng(paletteWithTransparency()),
            encodePng(grey1),
            encodePng(rgb16),
            solid,
            pngCutInIdat(solid),
            pngWithHugeHeader(60000, 60000)};
}

// Model files from zero sub-meshes up to skinned grids, followed by every broken file the tests
// use.
std::vector<std::string> qdmSeeds() {
    std::vector<std::string> out = {
        writeQdm({}),
        writeQdm({makeFormat3Example()}),
        writeQdm({makeSquare(QDM_NORMAL, "sq"), makeSquare(QDM_COLOR, "c")}),
        writeQdm({makeSquare(QDM_TEXTURE | QDM_NORMAL | QDM_COLOR, "all")}),
        writeQdm({makeSquare(QDM_WEIGHTS | QDM_NORMAL, "skin", 1.0f, {0, 1, 2})}),
        writeQdm({makeGrid(QDM_WEIGHTS | QDM_TEXTURE | QDM_NORMAL, 3, 4)}),
    };
    for (const BrokenFile& b : brokenModelFiles()) out.push_back(b.bytes);
    return out;
}

// The fuzz target's framing: the action-file count, then each action file
// after its 16-bit length, then the base file.
std::string armatureInput(const std::string& base, const std::vector<std::string>& actions = {}) {
    // The count goes in a single byte, so the framing holds at most 255 action files.
    std::string s(1, char(actions.size()));
    for (const std::string& a : actions) {
        // The length is written low byte first: a 300-byte action file gives the bytes 0x2C, 0x01.
        s += char(a.size() & 0xFF);
        s += char(a.size() >> 8);
        s += a;
    }
    // The base file takes whatever bytes are left after the last action file.
    return s + base;
}

std::vector<std::string> armatureSeeds() {
    const std::string base = writeArmature(makeArmature(3, {2, 3}));
    const std::string action = writeArmature(makeArmature(0, {2}, "act", 2, 3));
    std::vector<std::string> out = {
        armatureInput(base),
        armatureInput(writeArmature(makeArmature(0, {1}))),
        armatureInput(writeArmature(makeArmature(8, {1, 1, 4}))),
        armatureInput(base, {action}),
        armatureInput(base, {action, writeArmature(makeArmature(0, {1, 2}, "more", 3, 3))}),
    };
    // Broken files are framed with no action files, so each seed is a zero byte followed by the
    // file.
    for (const BrokenFile& b : brokenArmatureFiles()) out.push_back(armatureInput(b.bytes));
    return out;
}

std::vector<std::string> wavSeeds() {
    const std::string mono = pcm16Bytes(sineWave(440, 0.01, 22050, 1, 0.5));
    const std::string stereo = pcm16Bytes(sineWave(440, 0.01, 44100, 2, 0.5));
    return {wavBytes({}, mono),
            wavBytes({1, 2, 44100, 16}, stereo),
            wavBytes({1, 1, 11025, 8}, std::string(100, '\x80')),
            wavBytes({1, 2, 8000, 8}, std::string(64, '\x40')),
            riffWave({{"LIST", "INFOabcd"}, {"fmt ", wavFormatChunk({})}, {"junk", "xy"}, {"data", mono}}),
            riffWave({{"fmt ", wavFormatChunk({2, 1, 22050, 4})}, {"data", std::string(64, '\x11')}}),
            riffWave({{"fmt ", wavFormatChunk({0x11, 1, 22050, 4})}, {"data", std::string(64, '\x22')}})};
}

// Vorbis files with and without "LOOP=" and ReplayGain tags, followed by chained files.
std::vector<std::string> oggSeeds() {
    struct Stream {
        int channels, rate;
        std::vector<std::string> comments;
    };
    const Stream streams[] = {
        {1, 22050, {"LOOP=0.05"}},
        {2, 44100, {"replaygain_track_gain=-3.5 dB", "replaygain_track_peak=0.9", "LOOP=0.01"}},
        {1, 8000, {"replaygain_album_gain=+12 dB", "rg_peak=0.25"}},
        {2, 48000, {"LOOP=0.02"}},
        {3, 11025, {}},
    };
    TempDir dir;
    std::vector<std::string> out;
    for (const Stream& s : streams) {
        // Every stream reuses one path; each is read back before the next one overwrites it.
        const std::string path = dir.file("seed.ogg");
        writeOggVorbis(path, sineWave(300, 0.1, s.rate, s.channels, 0.5), s.channels, s.rate, s.comments);
        out.push_back(readFile(path));
    }
    // Chained links: one file after another, the second at another rate
    // and channel count.
    out.push_back(out[0] + out[1]);
    out.push_back(out[3] + out[2] + out[4]);
    return out;
}

std::vector<std::string> settingsSeeds() {
    GameSettings custom;
    custom.screen = {1024, 768, true};
    custom.mixer = {200, 10};
    // A single changed joystick table entry makes this file differ from the defaults in a place
    // deep inside it.
    custom.input.configOfJoysticks[3].table[5] = 2;
    std::vector<std::string> out;
    for (const GameSettings& s : {GameSettings(), custom}) {
        // Zero-filled to FILE_SIZE so that the encoding writes into a buffer of exactly the file's
        // size.
        std::string bytes(GameSettings::FILE_SIZE, '\0');
        s.encode(reinterpret_cast<unsigned char*>(&bytes[0]));
        out.push_back(bytes);
    }
    return out;
}

std::vector<std::string> mailSeeds() {
    // The first byte seeds the chunking generator of the mail target, and a mail of each type 0 to
    // 13 follows it.
    std::string all(1, '\x01');
    for (uint32_t type = 0; type <= 13; ++type) all += mail::example(type, int(type));
    std::string largest(1, '\x07');
    // At 65536 bytes this mail is the largest size the stream accepts: a 12-byte header followed
    // by 65524 bytes of text.
    largest += mail::raw(65536u, mail::HANDLE_NAME, 3, std::string(65536u - 12, 'm'));
    // A short mail after the largest one checks that the stream keeps going past it.
    largest += mail::bare(mail::LEAVE);
    // A size of 11 is one below the minimum, so this stream breaks at its first mail.
    return {all, largest, std::string(1, '\x02') + mail::raw(11, mail::ENTER, 0)};
}

std::vector<std::string> terrainSeeds() {
    const std::vector<Vector3> tri = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    std::vector<std::string> out = {writeTerrainFile(tri), writeTerrainFile(tri, -1, "trailing"),
                                    writeTerrainFile(support::terrainCorners(3, 10.0f, 2.0f))};
    for (const BrokenFile& b : brokenTerrainFiles()) out.push_back(b.bytes);
    return out;
}

std::vector<std::string> netSettingsSeeds() {
    SaveData custom;
    // The first item is made of non-ASCII bytes, so the round trip of formatNetSettings covers
    // multi-byte text.
    custom.items = {"\xE5\xA4\xAA\xE9\x83\x8E", "30001", "example.org"};
    return {formatNetSettings(custom),
            "",
            "A\nB",
            "  A \r\n 8080\t\r\n   \r\n",
            std::string(254, 'a') + "\xE3\x81\x82\r\nB\r\n",
            std::string(300, ' ') + std::string(300, 'b') + "\n\v\fC\f\v\nD\n"};
}

std::vector<std::string> scriptTextSeeds() {
    std::string everyByte;
    // Every byte except zero, so the whole text survives decoding.
    for (int c = 1; c < 256; ++c) everyByte += char(c);
    std::vector<std::string> out;
    // The function reference triggers repair, and the embedded zero ends the decoded text at "ab".
    for (const std::string& text : {std::string(), std::string("x = 1"), everyByte, std::string(40, 'q'),
                                    std::string("x = function: 0042F0A8\ny = 1"), std::string("ab\0cd", 5)})
        out.push_back(scripttext::encode(text));
    // A file cut to its first seven bytes.
    out.push_back(out[1].substr(0, 7));
    return out;
}

std::vector<std::string> mailReceiverSeeds() {
    // The first byte cuts the stream; the receiver has timers for player 1
    // and enemy 2, and enemy 2 is in the scene.
    std::string all(1, '\x80');
    for (uint32_t type = 0; type <= 13; ++type) all += mail::example(type, int(type));
    mail::RemoteState s;
    s.time = 1.5;
    mail::Attack hit;
    hit.damage = 5;
    mail::Attack wild;
    wild.damage = -7;
    // Negative damage, an extreme velocity and a long pause all fall outside the bounds the
    // receiver target requires, so the clamping is exercised.
    wild.velocity = -1e9f;
    wild.pause = 1e6f;
    // 0xFF cuts at the very end, so the whole stream arrives before the first update.
    const std::string registered = std::string(1, '\xFF') + mail::playerUpdate(s, 1) + mail::enemyUpdate(2, s, 3) +
                                   mail::enemyUpdate(2, s, 4) + mail::attack(2, hit, 3) + mail::attack(2, wild, 3) +
                                   mail::loadEnemy(2, "enemy/2", 3) + mail::enemy(mail::UNLOAD_ENEMY, 2, 3);
    // These mails have sizes that their types may reject, text with no zero byte, a bare header,
    // and a size-11 mail that breaks the stream.
    const std::string odd = std::string(1, '\x40') + mail::raw(20, mail::UNLOAD_ENEMY, 1, "abcdefgh") +
                            mail::raw(16, mail::LOAD_ENEMY, 1, "abcd") + mail::raw(20, mail::HANDLE_NAME, 2, "no zero!") +
                            mail::raw(12, mail::HANDLE_NAME, 2) + mail::raw(11, mail::ENTER, 0);
    return {all, registered, odd};
}

// Maps each name accepted on the command line to the function that builds that target's seeds.
const struct {
    const char* name;
    std::function<std::vector<std::string>()> make;
} targets[] = {
    {"png", pngSeeds},           {"qdm", qdmSeeds}, {"armature", armatureSeeds}, {"wav", wavSeeds},
    {"ogg", oggSeeds},           {"settings", settingsSeeds}, {"mail", mailSeeds},
    {"terrain", terrainSeeds},   {"net_settings", netSettingsSeeds}, {"script_text", scriptTextSeeds},
    {"mail_receiver", mailReceiverSeeds},
};

}  // namespace

// Seeds are written as seed-0, seed-1 and so on, in the order their function returns them.
int main(int argc, char** argv) {
    if (argc == 3) {
        for (const auto& t : targets) {
            if (std::strcmp(t.name, argv[1]) != 0) continue;
            const std::vector<std::string> seeds = t.make();
            for (size_t i = 0; i < seeds.size(); ++i)
                writeFile(std::string(argv[2]) + "/seed-" + std::to_string(i), seeds[i]);
            return 0;
        }
    }
    // Reached when the argument count is wrong or no target has the given name; the program prints
    // the known targets and returns 2.
    std::fprintf(stderr, "usage: fuzz_seeds <target> <folder>; targets:");
    for (const auto& t : targets) std::fprintf(stderr, " %s", t.name);
    std::fprintf(stderr, "\n");
    return 2;
}
