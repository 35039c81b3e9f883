// Every engine loader names the file and the reason for a file that cannot be
// read (missing, locked, a folder, a FIFO) or is not of its kind; none waits
// on a FIFO. Under Xvfb for the textures, SDL's dummy driver for the sounds.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <ios>
#include <stdexcept>
#include <string>

#include "support/gl_test.hpp"
#include "support/tempdir.hpp"
#include "vx/anim/armature.hpp"
#include "vx/audio/mixer.hpp"
#include "vx/audio/sound_buffer.hpp"
#include "vx/audio/ogg.hpp"
#include "vx/file/path.hpp"
#include "vx/font/font.hpp"
#include "vx/model/model.hpp"
#include "vx/video/texture.hpp"

namespace {

// What a load ended with: the kind of error (empty for none) and its text
// after "<path>: ".
struct Outcome {
    std::string kind;
    std::string message;
};

std::string kindOf(const std::exception& e) {
    if (dynamic_cast<const VxFileError*>(&e)) return "file error";
    if (dynamic_cast<const std::ios_base::failure*>(&e)) return "input/output failure";
    if (dynamic_cast<const std::out_of_range*>(&e)) return "out of range";
    if (dynamic_cast<const std::runtime_error*>(&e)) return "runtime error";
    return "other";
}

Outcome outcomeOf(const std::function<void(const char*)>& load, const std::string& path) {
    try {
        load(path.c_str());
    } catch (const std::exception& e) {
        const std::string what = e.what();
        if (what.rfind(path + ": ", 0) != 0) return {kindOf(e), "without the path: " + what};
        return {kindOf(e), what.substr(path.size() + 2)};
    }
    return {};
}

bool operator==(const Outcome& a, const Outcome& b) { return a.kind == b.kind && a.message == b.message; }
std::ostream& operator<<(std::ostream& out, const Outcome& o) {
    return out << (o.kind.empty() ? "no error" : o.kind + ": \"" + o.message + "\"");
}

const std::string FILE_ERROR = "file error", RANGE = "out of range", RUNTIME = "runtime error";

struct Loader {
    const char* name;
    std::function<void(const char*)> load;
    // A file that cannot be read: the kind and the text before the reason.
    std::string readKind, readFailed;
    // An empty file, and a line of text.
    Outcome empty, text;
};

class LoaderErrors : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        setenv("SDL_AUDIODRIVER", "dummy", 0);
        testsupport::sharedLoop();
    }
    testsupport::TempDir dir;
};

TEST_F(LoaderErrors, EveryLoaderNamesTheFileAndTheReason) {
    VxMixer mixer;  // a sound device, so that sounds are read
    ASSERT_FALSE(mixer.getImpl()->silent);
    const Loader loaders[] = {
        {"file", [](const char* p) { VxFileData d(p); }, FILE_ERROR, "couldn't read! ", {}, {}},
        {"texture", [](const char* p) { VxTextureInstance::load(p, 0); }, FILE_ERROR, "couldn't read! ",
         {FILE_ERROR, "couldn't read! the file is empty"}, {RUNTIME, "not a PNG file"}},
        {"font", [](const char* p) { VxFont f(p, 0); }, FILE_ERROR, "couldn't read! ", {RANGE, "not a font file"},
         {RANGE, "not a font file"}},
        {"sound", [](const char* p) { VxSoundBuffer::load(p); }, FILE_ERROR, "couldn't read! ",
         {RANGE, "not a WAV file: the file is empty"}, {RANGE, "not a WAV file: no RIFF header"}},
        {"music", [](const char* p) { VxOgg o(p); }, FILE_ERROR, "couldn't read! ",
         {RANGE, "ov_open() failed. Not Ogg Vorbis data"}, {RANGE, "ov_open() failed. Not Ogg Vorbis data"}},
        {"model", [](const char* p) { VxMeshInstance::load(p); }, FILE_ERROR, "couldn't read! ", {RUNTIME, "is empty"},
         {RUNTIME, "too many materials(544501614)"}},  // "not " as the count
        {"armature", [](const char* p) { VxArmatureInstance::load(p); }, FILE_ERROR, "couldn't read! ",
         {RUNTIME, "shorter than its header"}, {RUNTIME, "shorter than its header"}},
    };

    const std::string locked = dir.put("locked", "x");
    ASSERT_EQ(chmod(locked.c_str(), 0), 0);
    ASSERT_EQ(mkdir(dir.file("folder").c_str(), 0777), 0);
    ASSERT_EQ(mkfifo(dir.file("fifo").c_str(), 0666), 0);
    const struct {
        std::string path, reason;
    } unreadable[] = {
        {dir.file("missing"), "No such file or directory"},
        {locked, "Permission denied"},
        {dir.file("folder"), "Is a directory"},
        {dir.file("fifo"), "not a regular file"},
    };
    const std::string empty = dir.put("empty", ""), text = dir.put("text", "not a file of these kinds\n");

    for (const Loader& l : loaders) {
        SCOPED_TRACE(l.name);
        for (const auto& u : unreadable) {
            // root reads a file whatever its mode says.
            if (u.path == locked && geteuid() == 0) continue;
            EXPECT_EQ(outcomeOf(l.load, u.path), (Outcome{l.readKind, l.readFailed + u.reason})) << u.path;
        }
        EXPECT_EQ(outcomeOf(l.load, empty), l.empty);
        EXPECT_EQ(outcomeOf(l.load, text), l.text);
    }
}

}  // namespace
