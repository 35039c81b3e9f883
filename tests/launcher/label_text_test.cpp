// The launcher's messages as its labels show them: every '@' drawn as itself.
#include "launcher/label_text.hpp"

#include <gtest/gtest.h>

namespace {

TEST(LauncherLabels, EveryAtSignIsDoubled) {
    const struct {
        std::string text, shown;
    } cases[] = {
        {"", ""},
        {"ポート番号: a whole number in 1..65535 is needed", "ポート番号: a whole number in 1..65535 is needed"},
        // A host typed with a user name, and a folder with '@' in a message.
        {"user@host", "user@@host"},
        {"couldn't start /home/a@b/zarvik: No such file or directory",
         "couldn't start /home/a@@b/zarvik: No such file or directory"},
        // Where FLTK would read a symbol: at the start, and the last '@'.
        {"@->", "@@->"},
        {"x@", "x@@"},
        {"@", "@@"},
        {"@@", "@@@@"},
        {"フォルダ@学校", "フォルダ@@学校"},
    };
    for (const auto& c : cases) EXPECT_EQ(labelText(c.text), c.shown) << c.text;
}

}  // namespace
