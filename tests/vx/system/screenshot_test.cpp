// Screenshots without a window: free numbers, taken names, the end of the
// numbers.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/fs_refusals.hpp"
#include "support/png_writer.hpp"
#include "support/tempdir.hpp"
#include "vx/file/path.hpp"
#include "vx/system/screenshot.hpp"

namespace {

using namespace testsupport;

// Builds the name the screenshot code is expected to use: the number padded to three digits, so 7
// becomes "007.png". 16 bytes fit any int plus ".png".
std::string numbered(int n) {
    char name[16];
    std::snprintf(name, sizeof name, "%03d.png", n);
    return name;
}

// A 2 x 1 picture: a red and a blue pixel.
const unsigned char picture[] = {255, 0, 0, 0, 0, 255};

TEST(ScreenShot, ANameTakenJustBeforeTheRenameMovesOnToTheNextNumber) {
    struct Case {
        const char* what;
        bool fat;  // neither the no-replace rename nor hard links
    } cases[] = {{"a local disk", false}, {"FAT", true}};
    for (const Case& c : cases) {
        TempDir dir;
        VxPath_setExeDirForTesting(dir.path());
        const int first = VxScreenShot_counter();
        // Keeps room below 999 for the move on to first + 1.
        ASSERT_LT(first, 990);
        std::vector<std::unique_ptr<FsRefusal>> refused;
        // For FAT, renameat2 fails with EINVAL and link with EPERM, so the save cannot rely on
        // either to avoid replacing a file.
        if (c.fat) {
            refused.push_back(std::make_unique<FsRefusal>(FsCall::RENAMEAT2, EINVAL));
            refused.push_back(std::make_unique<FsRefusal>(FsCall::LINK, EPERM));
        }
        // Another game saves its screenshot under the same number meanwhile.
        BeforeNextRenameat2 other([](const char* target) { writeFile(target, "another game's"); });
        // The hook has filled the name first, so the shot must leave that file alone and go to
        // first + 1.
        EXPECT_NO_THROW(takeScreenShot(2, 1, picture)) << c.what;
        EXPECT_EQ(readFile(dir.file(numbered(first))), "another game's") << c.what;
        const RgbImage saved = readPngRgb(readFile(dir.file(numbered(first + 1))));
        EXPECT_EQ(saved.width, 2) << c.what;
        EXPECT_EQ(saved.rgb, std::vector<uint8_t>(picture, picture + 6)) << c.what;
    }
}

TEST(ScreenShot, NoFreeNumberIsSaidInWords) {
    TempDir dir;
    VxPath_setExeDirForTesting(dir.path());
    const int first = VxScreenShot_counter();
    // Fills every number from the counter up to 999, so no name is free.
    for (int n = first; n <= 999; ++n) writeFile(dir.file(numbered(n)), "x");
    char from[8];
    std::snprintf(from, sizeof from, "%03d", first);
    const std::string expected[] = {
        "999.png: couldn't write the screenshot: no free number from " + std::string(from) + " to 999",
        // Numbers are not reused in a run, freed or not.
        "999.png: couldn't write the screenshot: no free number left: screenshots stop at 999",
    };
    for (const std::string& message : expected) {
        try {
            takeScreenShot(2, 1, picture);
            ADD_FAILURE() << "no error";
        } catch (const std::runtime_error& e) {
            EXPECT_EQ(e.what(), message);
        }
        // Freeing 999.png does not help the second call, which must still fail with the "stop at
        // 999" message.
        std::remove(dir.file("999.png").c_str());
    }
    // Neither failed call may leave a file behind.
    EXPECT_FALSE(fileExists(dir.file("999.png")));
}

}  // namespace
