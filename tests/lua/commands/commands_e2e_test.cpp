// The real game running machines built by a scene script: a clock that ends
// its machine at the wrap, a time mark, a leave hook that restarts the game.
#include <gtest/gtest.h>

#include <string>

#include "support/process.hpp"
#include "support/tempdir.hpp"

namespace {

using testsupport::fileExists;
using testsupport::readFile;

// The second cycle finds the log and sets no scene, so the game exits.
const char* const SCRIPT = R"(local action, ai, commands, commands2, enemy, machine = ...
local function mark(text)
  local f = io.open('log.txt', 'a') f:write(text) f:close()
end
local again = io.open('log.txt') ~= nil
function game_main()
  if again then return end
  action.setNextScene(function()
    local scene = action.createActionScene(0, 0)
    local m7 = machine.createIDMachine(7)
    local l7 = commands.createCommandList()
    commands.addToCommandList(l7, commands.createTimer(0))
    commands.addToCommandList(l7, commands.createStandardTimerUpdater())
    commands.addToCommandList(l7, commands.createAnimationTimes({10}))
    commands.addToCommandList(l7, commands.terminateOnAnimationEnd(function(n)
      mark('wrap ' .. commands.getIDOfAnimator(n) .. ' ' ..
           tostring(commands.isSameAnimator(n, commands.getEnemyOfID(n, 7))) .. ';')
    end))
    machine.setCommandToMachine(m7, l7)
    action.addEnemy(scene, m7)
    local m8 = machine.createIDMachine(8)
    local l8 = commands.createCommandList()
    local p = commands.createTimeEventProvider2()
    commands.addTimeEventListener(p, 20, commands.createLuaCallbackCommand(function(n)
      mark('t20 ' .. commands.getIDOfAnimator(n) .. ';')
    end))
    commands.addToCommandList(l8, p)
    commands.addToCommandList(l8, commands.terminateAfterTime(60))
    machine.setCommandToMachine(m8, l8)
    commands.addChild(scene, m8)
    commands.catchLeaveEventOf(m8, function(n)
      mark('left ' .. commands.getIDOfAnimator(n) .. ';')
      action.restartGame(true)
    end)
    return scene
  end)
end
)";

TEST(CommandsGame, MachinesRunTheirCommandsInTheRealGame) {
    testsupport::TempDir dir;
    const std::string exe = testsupport::installGame(dir.path(), SCRIPT);
    const auto r = testsupport::runProgram({exe}, dir.path(), 60000);
    EXPECT_FALSE(r.timedOut);
    EXPECT_EQ(r.status, 0) << readFile(dir.file("stderr.txt"));
    ASSERT_TRUE(fileExists(dir.file("log.txt"))) << readFile(dir.file("stderr.txt"));
    EXPECT_EQ(readFile(dir.file("log.txt")), "wrap 7 true;t20 8;left 8;");
}

}  // namespace
