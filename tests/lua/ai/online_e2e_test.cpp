// Two real games playing together through the real relay server: the host's
// game (started by the server) and a game that joins it.
#include <gtest/gtest.h>

#include <dirent.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "support/loopback.hpp"
#include "support/private_network.hpp"
#include "support/process.hpp"
#include "support/tempdir.hpp"

namespace {

using testsupport::fileExists;
using testsupport::readFile;
using testsupport::Running;
using testsupport::TempDir;
using testsupport::writeFile;

// What both scripts use: a call every frame, and a character whose place
// comes from a remote controller and whose input and clock come from a
// remote timer.
const char* const COMMON = R"(
local action, ai, commands, commands2, enemy, machine = ...
-- Written whole, then renamed, so the test never reads a half-written file.
local function write(name, text) local f = io.open(name .. '.part', 'w') f:write(text) f:close() os.rename(name .. '.part', name) end
local function append(name, text) local f = io.open(name, 'a') f:write(text, '\n') f:close() end
local function everyFrame(scene, f)
  local provider = commands.createTimeEventProvider2()
  for k = 1, 3600 do commands.addTimeEventListener(provider, k, commands.createLuaCallbackCommand(f)) end
  local m = machine.createMachine()
  machine.setCommandToMachine(m, provider)
  commands.addChild(scene, m)
end
local function character(id)
  local m = machine.createIDMachine(id)
  local list = commands.createCommandList()
  local timer = ai.createRemoteTimer()
  commands.addToCommandList(list, ai.createRemoteController(1, 2))
  commands.addToCommandList(list, timer)
  machine.setCommandToMachine(m, list)
  return m, timer
end
)";

// The host: announces its player and name, moves its player and mirrors
// it, has an enemy with id 7 whose load text is "ogre", writes the text of
// a drop mail to drop.txt and every leave to leaves.txt.
const char* const HOST = R"(
function game_main(name, client, buffer)
  action.setNextScene(function()
    local scene = action.createActionScene(0, 0)
    commands.addChild(scene, ai.createMailReceiver(client, buffer, function(t, from, text)
      if t == 0 then write('ready.txt', tostring(from)) end
      if t == 12 then write('drop.txt', text) end
      if t == 2 then append('leaves.txt', tostring(from)) end
    end))
    ai.sendMail(client, 5, 'knight')
    ai.sendMail(client, 11, name)
    local player = character(1)
    commands.addChild(player, ai.createUpdateMailSender(client, ''))
    action.addPlayer(scene, player)
    local ogre = character(7)
    commands.addChild(ogre, ai.createUpdateMailSender(client, 'ogre'))
    action.addEnemy(scene, ogre)
    local x = 0
    everyFrame(scene, function()
      x = x + 0.5
      commands.setPosition(player, commands.createVector(x, 0, 0))
    end)
    return scene
  end)
end
)";

// The joiner: writes every callback to calls.txt, makes a remote character
// for the host's player, writes its x every frame to x.txt, sends a drop
// once x has grown over ten frames, and writes left.txt when the host
// leaves.
const char* const JOINER = R"(
function game_main(name, client, buffer)
  action.setNextScene(function()
    local scene = action.createActionScene(0, 0)
    local remote, xs, dropped
    local receiver
    receiver = ai.createMailReceiver(client, buffer, function(...)
      local t, from = ...
      local parts = {}
      for i = 1, select('#', ...) do parts[i] = tostring((select(i, ...))) end
      append('calls.txt', table.concat(parts, ','))
      if t == 5 and from == 0 and not remote then
        local timer
        remote, timer = character(2)
        action.addPlayer(scene, remote)
        ai.addUpdaterToReceiver(receiver, timer, 0, true)
        xs = {}
      end
      if t == 2 and from == 0 then write('left.txt', 'left') end
    end)
    commands.addChild(scene, receiver)
    everyFrame(scene, function()
      if not remote then return end
      local x = commands.unpackVector(commands.getPosition(remote))
      append('x.txt', tostring(x))
      xs[#xs + 1] = x
      if not dropped and #xs > 10 and x > xs[#xs - 10] then
        ai.sendMail(client, 12, 'loot')
        dropped = true
      end
    end)
    return scene
  end)
end
)";

// A joiner that mirrors its hero, as the demo does: the hero's update
// sender runs before the receiver in every update, so a send may be the
// first to find the connection gone. Writes the number of frames so far to
// frames.txt in every frame.
const char* const MIRRORING_JOINER = R"(
function game_main(name, client, buffer)
  action.setNextScene(function()
    local scene = action.createActionScene(0, 0)
    local hero = character(1)
    commands.addChild(hero, ai.createUpdateMailSender(client, ''))
    action.addPlayer(scene, hero)
    commands.addChild(scene, ai.createMailReceiver(client, buffer, function(t, from)
      if t == 0 then write('ready.txt', tostring(from)) end
    end))
    local frames = 0
    everyFrame(scene, function() frames = frames + 1 write('frames.txt', tostring(frames)) end)
    return scene
  end)
end
)";

// Waits, boundedly, until the file exists while `watched` runs.
bool waitForFile(Running& watched, const std::string& path, int ms) {
    for (int i = 0; i < ms / 10; ++i) {
        if (fileExists(path)) return true;
        if (!watched.alive()) return false;
        ::usleep(10000);
    }
    return false;
}

// The process running the program at `exe` (a game that the relay server
// started, not a child of the test); -1 if none.
pid_t processOf(const std::string& exe) {
    pid_t found = -1;
    if (DIR* d = ::opendir("/proc")) {
        while (dirent* e = ::readdir(d)) {
            const pid_t pid = pid_t(std::atoi(e->d_name));
            if (pid <= 0) continue;
            char target[4096];
            const std::string link = std::string("/proc/") + e->d_name + "/exe";
            const ssize_t n = ::readlink(link.c_str(), target, sizeof target - 1);
            if (n > 0 && std::string(target, size_t(n)) == exe) found = pid;
        }
        ::closedir(d);
    }
    return found;
}

bool gone(pid_t pid, int ms) {
    for (int i = 0; i < ms / 10; ++i) {
        if (::kill(pid, 0) != 0) return true;
        ::usleep(10000);
    }
    return false;
}

std::vector<double> numbers(const std::string& text) {
    std::vector<double> v;
    std::istringstream in(text);
    for (double x; in >> x;) v.push_back(x);
    return v;
}

// The relay server in h on a free port, with the host's game, which it
// starts and which connects first.
struct Hosting {
    TempDir h;
    std::string port = std::to_string(testsupport::freePort());
    std::unique_ptr<Running> server;

    Hosting() {
        testsupport::installGame(h.path(), std::string(COMMON) + HOST);
        testsupport::copyExecutable(testsupport::binDir() + "/zarvik-server", h.file("zarvik-server"));
        server.reset(new Running({h.file("zarvik-server"), "host", port}, h.path(), h.file("server.txt"),
                                 h.file("server-err.txt")));
    }
    bool ready() { return waitForFile(*server, h.file("ready.txt"), 60000); }
    std::string errors() const { return readFile(h.file("server-err.txt")) + readFile(h.file("stderr.txt")); }
    // The host's player closes its window: the server ends with it.
    void end() {
        const pid_t host = processOf(h.file("zarvik"));
        ASSERT_GT(host, 0);
        ::kill(host, SIGTERM);
        EXPECT_TRUE(gone(host, 60000));
        EXPECT_EQ(server->wait(60000), 0);
    }
};

TEST(OnlineGame, TwoGamesPlayTogetherThroughTheRelayServer) {
    Hosting hosting;
    const TempDir& h = hosting.h;
    TempDir j;
    testsupport::installGame(j.path(), std::string(COMMON) + JOINER);
    ASSERT_TRUE(hosting.ready()) << hosting.errors();
    EXPECT_EQ(readFile(h.file("ready.txt")), "0");
    EXPECT_NE(readFile(h.file("server.txt")).find("new client 0\n"), std::string::npos);

    Running joiner({j.file("zarvik"), "joiner", hosting.port, "127.0.0.1"}, j.path());
    ASSERT_TRUE(waitForFile(*hosting.server, h.file("drop.txt"), 60000)) << readFile(j.file("stderr.txt"));
    EXPECT_EQ(readFile(h.file("drop.txt")), "loot");

    // The joiner hears that the host has left.
    hosting.end();
    ASSERT_TRUE(waitForFile(joiner, j.file("left.txt"), 60000)) << readFile(j.file("stderr.txt"));
    ::kill(joiner.pid, SIGTERM);
    EXPECT_EQ(joiner.wait(60000), 0);

    const std::vector<double> xs = numbers(readFile(j.file("x.txt")));
    ASSERT_GT(xs.size(), 11u);
    for (size_t i = 1; i < xs.size(); ++i) EXPECT_GE(xs[i], xs[i - 1]) << i;
    EXPECT_GT(xs.back(), xs.front());

    const std::string calls = readFile(j.file("calls.txt"));
    EXPECT_EQ(calls.find("0,1\n"), 0u) << calls;
    for (const char* call : {"1,0\n", "11,0,host\n", "5,0,knight\n", "8,0,ogre,7\n", "2,0\n"})
        EXPECT_NE(calls.find(call), std::string::npos) << call << " in\n" << calls;
    const std::string out = readFile(h.file("server.txt"));
    EXPECT_NE(out.find("enemy load(id = 7, count = 1)\n"), std::string::npos) << out;
    EXPECT_NE(out.find("new client 1\n"), std::string::npos) << out;
    EXPECT_EQ(readFile(h.file("stderr.txt")), "");
    const std::string joinerErrors = readFile(j.file("stderr.txt"));
    EXPECT_TRUE(joinerErrors.empty() || joinerErrors == "connection to the relay server lost: closed by the relay server\n")
        << joinerErrors;
}

// The session of the host's game and a joiner (both playing), ended by
// `cut`: each game hears its own leave, then the other's, within `seconds`,
// says once on its error stream why, and plays on; both end as usual.
void bothHearTheEnd(const std::function<void(Hosting&)>& cut, int seconds, const std::string& why) {
    Hosting hosting;
    const TempDir& h = hosting.h;
    TempDir j;
    testsupport::installGame(j.path(), std::string(COMMON) + JOINER);
    ASSERT_TRUE(hosting.ready()) << hosting.errors();
    Running joiner({j.file("zarvik"), "joiner", hosting.port, "127.0.0.1"}, j.path());
    ASSERT_TRUE(waitForFile(*hosting.server, h.file("drop.txt"), 60000)) << readFile(j.file("stderr.txt"));
    const pid_t host = processOf(h.file("zarvik"));
    ASSERT_GT(host, 0);

    cut(hosting);
    auto readIfAny = [](const std::string& path) { return fileExists(path) ? readFile(path) : std::string(); };
    const std::string joinerLeaves = "2,1\n2,0\n";
    bool told = false;
    for (int i = 0; i < seconds * 100 && !told && joiner.alive(); ++i) {
        const std::string calls = readFile(j.file("calls.txt"));
        told = readIfAny(h.file("leaves.txt")) == "0\n1\n" && calls.size() >= joinerLeaves.size() &&
               calls.compare(calls.size() - joinerLeaves.size(), std::string::npos, joinerLeaves) == 0;
        if (!told) ::usleep(10000);
    }
    EXPECT_TRUE(told) << "host: " << readIfAny(h.file("leaves.txt")) << "joiner: " << readFile(j.file("calls.txt"));

    // Both play on, and end as usual.
    ::usleep(200000);
    EXPECT_EQ(::kill(host, 0), 0);
    ::kill(host, SIGTERM);
    EXPECT_TRUE(gone(host, 60000));
    ::kill(joiner.pid, SIGTERM);
    EXPECT_EQ(joiner.wait(60000), 0);
    for (const std::string& errors : {readFile(h.file("stderr.txt")), readFile(j.file("stderr.txt"))}) {
        EXPECT_EQ(errors.rfind("connection to the relay server lost: " + why, 0), 0u) << errors;
        EXPECT_EQ(std::count(errors.begin(), errors.end(), '\n'), 1) << errors;
    }
    // Told once.
    const std::string calls = "\n" + readFile(j.file("calls.txt"));
    for (const char* leave : {"\n2,0\n", "\n2,1\n"}) EXPECT_EQ(calls.find(leave), calls.rfind(leave)) << calls;
    EXPECT_EQ(readIfAny(h.file("leaves.txt")), "0\n1\n");
}

// The relay server is killed in the middle of a session.
TEST(OnlineGame, BothGamesHearTheSessionEndWhenTheRelayServerIsKilled) {
    bothHearTheEnd(
        [](Hosting& hosting) {
            ::kill(hosting.server->pid, SIGKILL);
            hosting.server->wait(60000);
        },
        30, "");
}

// The network goes dead under the session (every packet of the relay
// server's connections lost, in a network of the test's own): nothing
// closes a connection, yet once the system gives up on them each game's
// session ends as when the relay server dies.
TEST(OnlineGame, BothGamesHearTheSessionEndWhenTheNetworkGoesDead) {
    ENTER_PRIVATE_NETWORK();
    bothHearTheEnd(
        [](Hosting& hosting) {
            ASSERT_EQ(testsupport::dropPackets(std::stoi(hosting.port), testsupport::Direction::BOTH), "");
        },
        90, "Connection timed out");
}

// The relay server ends under a joiner that mirrors its hero: the joiner
// says so once, and plays on alone.
TEST(OnlineGame, AJoinerSaysOnceThatTheRelayServerIsGoneAndPlaysOn) {
    Hosting hosting;
    TempDir j;
    testsupport::installGame(j.path(), std::string(COMMON) + MIRRORING_JOINER);
    ASSERT_TRUE(hosting.ready()) << hosting.errors();
    Running joiner({j.file("zarvik"), "joiner", hosting.port, "127.0.0.1"}, j.path());
    ASSERT_TRUE(waitForFile(joiner, j.file("ready.txt"), 60000)) << readFile(j.file("stderr.txt"));
    ASSERT_TRUE(waitForFile(joiner, j.file("frames.txt"), 60000));

    hosting.end();
    const std::string prefix = "connection to the relay server lost: ";
    bool told = false;
    for (int i = 0; i < 3000 && !told && joiner.alive(); ++i) {
        told = readFile(j.file("stderr.txt")).find(prefix) != std::string::npos;
        if (!told) ::usleep(10000);
    }
    ASSERT_TRUE(told) << readFile(j.file("stderr.txt"));

    // Frames go on.
    const double before = std::atof(readFile(j.file("frames.txt")).c_str());
    bool goesOn = false;
    for (int i = 0; i < 3000 && !goesOn && joiner.alive(); ++i) {
        goesOn = std::atof(readFile(j.file("frames.txt")).c_str()) > before + 10;
        if (!goesOn) ::usleep(10000);
    }
    EXPECT_TRUE(goesOn);
    ::kill(joiner.pid, SIGTERM);
    EXPECT_EQ(joiner.wait(60000), 0);

    const std::string errors = readFile(j.file("stderr.txt"));
    EXPECT_EQ(errors.rfind(prefix, 0), 0u) << errors;
    EXPECT_EQ(std::count(errors.begin(), errors.end(), '\n'), 1) << errors;
    EXPECT_EQ(errors.back(), '\n');
}

}  // namespace
