// Taps as touchpads, remote desktops and quick fingers make them: a click
// or a key whose press and release come between two frames of the game
// still acts, a second click right after the first is a second click, and
// a tap in the frame the pointer reaches a row chooses that row.
#include <gtest/gtest.h>

#include "demo_game.hpp"

namespace {

using namespace demotest;

TEST_F(DemoGame, TapsOnTheTitleActEachTime) {
    ASSERT_FALSE(waitFor("demo: title entered", 60).empty()) << errors();
    ASSERT_TRUE(focus(MUSIC_Y, 2)) << text << errors();

    // One tap steps the music volume; two taps in one go step it twice.
    xdotool({"click", "1"});
    ASSERT_FALSE(waitFor("demo: music volume 4/4", 30).empty()) << text << errors();
    xdotool({"click", "--repeat", "2", "--delay", "1", "1"});
    ASSERT_FALSE(waitFor("demo: music volume 0/4", 30).empty()) << text << errors();
    ASSERT_FALSE(waitFor("demo: music volume 1/4", 30).empty()) << text << errors();

    // A tap of the space bar goes back; so do a right tap and a space tap
    // right after it, each once.
    xdotool({"key", "space"});
    ASSERT_FALSE(waitFor("demo: title menu: back", 30).empty()) << text << errors();
    xdotool({"click", "3"});
    xdotool({"key", "space"});
    ASSERT_FALSE(waitFor("demo: title menu: back", 30, {}, 3).empty()) << text << errors();
    std::this_thread::sleep_for(1s);
    EXPECT_EQ(countOf("demo: title menu: back"), 3) << text;
    EXPECT_EQ(countOf("demo: music volume 2/4"), 0) << "no step beyond the taps";

    // The pointer flicked from the music volume's row onto "Play alone" and
    // a tap at once: the level starts, and the volume stays.
    ASSERT_TRUE(focusBecomes(2)) << text << errors();
    xdotool({"mousemove", std::to_string(MENU_X), std::to_string(PLAY_ALONE_Y), "click", "1"});
    ASSERT_FALSE(waitFor("demo: level entered", 60).empty()) << text << errors();
    EXPECT_EQ(countOf("demo: title menu: Play alone"), 1) << text;
    EXPECT_EQ(countOf("demo: music volume 2/4"), 0) << text;

    key("Escape");
    EXPECT_EQ(running->wait(30000), 0) << errors();
}

}  // namespace
