// The real game program, copied into a fresh data folder and run there.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "support/process.hpp"
#include "support/tempdir.hpp"

namespace {

using testsupport::fileExists;
using testsupport::readFile;
using testsupport::TempDir;
using testsupport::writeFile;

class Game : public ::testing::Test {
protected:
    void SetUp() override {
        // The program inherits SDL's dummy driver: no sound card needed.
        exe = testsupport::installGame(dir.path());
    }

    testsupport::ProcessResult run(const std::string& script, std::vector<std::string> args = {}) {
        writeFile(dir.file("scene.lua"), script);
        args.insert(args.begin(), exe);
        auto r = testsupport::runProgram(args, dir.path(), 60000);
        EXPECT_FALSE(r.timedOut);
        return r;
    }

    std::string stderrText() const { return readFile(dir.file("stderr.txt")); }
    std::string conf() const { return dir.file(".zarvik/conf.dat"); }

    TempDir dir;
    std::string exe;
};

const char* const NO_SCENE = "function game_main(...) end\n";

TEST_F(Game, NoSceneExitsAndWritesSettings) {
    auto r = run(NO_SCENE);
    EXPECT_EQ(r.status, 0) << stderrText();
    ASSERT_TRUE(fileExists(conf()));
    std::string c = readFile(conf());
    ASSERT_EQ(c.size(), 4108u);
    EXPECT_EQ(c.substr(0, 12), std::string("\0\0\0\0\x80\x02\xe0\x01\0\0\x40\x40", 12));
    EXPECT_TRUE(fileExists(dir.file("stdout.txt")));
    EXPECT_EQ(r.err, "");  // everything went to stderr.txt
}

TEST_F(Game, ValidSettingsAreNotRewritten) {
    std::string record(4108, '\0');
    record[4] = '\x20';  // 800 x 600, full screen 0, volumes 100 and 50
    record[5] = '\x03';
    record[6] = '\x58';
    record[7] = '\x02';
    record[10] = 100;
    record[11] = 50;
    record[12 + 4 * 3] = 7;  // joystick 0, button 3: down
    record += "tail";      // bytes after the record are ignored
    ::mkdir(dir.file(".zarvik").c_str(), 0777);
    writeFile(conf(), record);
    struct stat before;
    ASSERT_EQ(::stat(conf().c_str(), &before), 0);
    auto r = run(NO_SCENE);
    EXPECT_EQ(r.status, 0) << stderrText();
    struct stat after;
    ASSERT_EQ(::stat(conf().c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino) << "the file was replaced";
    EXPECT_EQ(readFile(conf()), record);
}

TEST_F(Game, RestartRunsANewCycleAndTheFinalExitSavesTheNewSize) {
    // The first cycle asks for 320 x 240 and a restart; the second one ends.
    auto r = run(
        "local action = ...\n"
        "function game_main()\n"
        "  local f = io.open('cycles.txt', 'a') f:write('c') f:close()\n"
        "  local g = io.open('cycles.txt') local n = #g:read('*a') g:close()\n"
        "  if n == 1 then action.setScreenSize(320, 240) action.restartGame(false) end\n"
        "end\n");
    EXPECT_EQ(r.status, 0) << stderrText();
    EXPECT_EQ(readFile(dir.file("cycles.txt")), "cc");
    std::string c = readFile(conf());
    ASSERT_EQ(c.size(), 4108u);
    EXPECT_EQ(c.substr(4, 5), std::string("\x40\x01\xf0\x00\x00", 5));
}

TEST_F(Game, MainChunkReceivesNineTablesAndNoGlobals) {
    auto r = run(
        "local n = select('#', ...)\n"
        "local kinds = {}\n"
        "for i = 1, n do kinds[#kinds + 1] = type((select(i, ...))) end\n"
        "local f = io.open('chunk.txt', 'w')\n"
        "f:write(n, ' ', table.concat(kinds, ','), ' ', tostring(rawget(_G, 'libaction')))\n"
        "f:close()\n"
        "function game_main(...) local g = io.open('main.txt', 'w') g:write(select('#', ...)) g:close() end\n");
    EXPECT_EQ(r.status, 0) << stderrText();
    EXPECT_EQ(readFile(dir.file("chunk.txt")), "9 table,table,table,table,table,table,table,table,table nil");
    EXPECT_EQ(readFile(dir.file("main.txt")), "0");
}

TEST_F(Game, LuaErrorInGameMain) {
    std::string old(4108, '\0');
    old[4] = 1;  // a valid record of its own
    ::mkdir(dir.file(".zarvik").c_str(), 0777);
    writeFile(conf(), old);
    auto r = run("function game_main() error('the castle gate is shut') end\n");
    EXPECT_EQ(r.status, 255);
    std::string err = stderrText();
    EXPECT_NE(err.find("the castle gate is shut\n"), std::string::npos) << err;
    EXPECT_EQ(readFile(conf()), old);
}

// A script error ends the game with exit status 255 and the message once
// in stderr.txt, and no settings are saved. One game a case, each a test
// of its own, so a busy machine slows them without adding them up.
struct ScriptError {
    const char* name;
    const char* script;  // null: no scene.lua
    const char* message;
};

const ScriptError SCRIPT_ERRORS[] = {
    {"MissingGameMain", "x = 1\n", "scene.lua: game_main is missing\n"},
    {"LocalGameMain", "local function game_main() end\n", "scene.lua: game_main is missing\n"},
    {"GameMainNotAFunction", "game_main = {}\n", "scene.lua: game_main is a table, not a function\n"},
    {"SyntaxError", "function game_main(\n", "scene.lua:2: "},
    {"FailingChunk", "error('broken chunk')\n", "scene.lua:1: broken chunk"},
    {"MissingSceneLua", nullptr, "/scene.lua: couldn't read the start-up script (No such file or directory)\n"},
    {"SceneFunctionWithoutAResult",
     "local action = ...\n"
     "function game_main() action.setNextScene(function() end) end\n",
     "the scene function must return a node, got nil\n"},
    {"FailingSceneFunction",
     "local action = ...\n"
     "function game_main() action.setNextScene(function() error('no stage today') end) end\n",
     "no stage today"},
    // Each scene is added under the players of the one before.
    {"ATreeTooDeep",
     "local action = ...\n"
     "function game_main()\n"
     "  local first = action.createActionScene(0, 0)\n"
     "  local last = first\n"
     "  for i = 1, 100000 do\n"
     "    local scene = action.createActionScene(0, 0)\n"
     "    action.addPlayer(last, scene)\n"
     "    last = scene\n"
     "  end\n"
     "end\n",
     "scene.lua:7: bad argument #2 to 'addPlayer' (the tree would be more than 4096 levels deep)\n"},
    {"AWrongArgument",
     "local action, ai, commands = ...\n"
     "function game_main()\n"
     "  commands.setPosition(commands.noneCommand(), commands.createVector(0, 0, 0))\n"
     "end\n",
     "scene.lua:3: bad argument #1 to 'setPosition' (node expected, got command)\n"},
};

void PrintTo(const ScriptError& c, std::ostream* os) { *os << c.name; }

class ScriptErrors : public Game, public ::testing::WithParamInterface<ScriptError> {};

TEST_P(ScriptErrors, EndTheGameWithTheMessageOnce) {
    const ScriptError& c = GetParam();
    if (c.script) writeFile(dir.file("scene.lua"), c.script);
    auto r = testsupport::runProgram({exe}, dir.path(), 60000);
    EXPECT_FALSE(r.timedOut);
    EXPECT_EQ(r.status, 255);
    std::string err = stderrText();
    const size_t at = err.find(c.message);
    EXPECT_NE(at, std::string::npos) << err;
    EXPECT_EQ(err.find(c.message, at + 1), std::string::npos) << "reported twice: " << err;
    EXPECT_EQ(err.back(), '\n');
    EXPECT_FALSE(fileExists(conf()));
}

INSTANTIATE_TEST_SUITE_P(Game, ScriptErrors, ::testing::ValuesIn(SCRIPT_ERRORS),
                         [](const ::testing::TestParamInfo<ScriptError>& info) { return info.param.name; });

// A listener on 127.0.0.1 at a free port.
class Listener {
public:
    Listener() {
        fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&a), len) != 0 || ::listen(fd, 4) != 0 ||
            ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) != 0)
            ADD_FAILURE() << "no listener";
        port = ntohs(a.sin_port);
    }
    ~Listener() {
        if (fd >= 0) ::close(fd);
    }
    // Whether a connection came in (waits at most a second).
    bool accepted() {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 1000) != 1) return false;
        int c = ::accept4(fd, nullptr, nullptr, SOCK_CLOEXEC);
        if (c < 0) return false;
        ::close(c);
        return true;
    }

    int fd = -1;
    int port = 0;
};

// A start-up with work in each of its stages: the main chunk and
// "game_main" each mark a file and then keep busy for half a second; the
// scene marks one when it is built and then runs until the game ends.
const char* const SLOW_START =
    "local action = ...\n"
    "local function mark(name) io.open(name, 'w'):close() end\n"
    "local function busy() local t = os.clock() while os.clock() - t < 0.5 do end end\n"
    "mark('chunk.txt') busy()\n"
    "function game_main()\n"
    "  mark('main.txt') busy()\n"
    "  action.setNextScene(function() local s = action.createActionScene(0, 0) mark('scene.txt') return s end)\n"
    "end\n";

// SIGTERM at any moment from the game's first step on ends it as closing its
// window does: exit status 0 and the settings saved. Moments: a time after
// the game made its stdout.txt (its first file), or the mark of a stage.
// Each moment is a test of its own, with a game in a folder of its own.
struct Moment {
    const char* name;
    const char* mark;
    int afterMs;
};

const Moment MOMENTS[] = {
    {"FirstFile", "stdout.txt", 0},           {"FirstFileAnd150ms", "stdout.txt", 150},
    {"FirstFileAnd400ms", "stdout.txt", 400}, {"FirstFileAnd800ms", "stdout.txt", 800},
    {"MainChunk", "chunk.txt", 0},            {"GameMain", "main.txt", 0},
    {"SceneBuilt", "scene.txt", 0},
};

void PrintTo(const Moment& m, std::ostream* os) { *os << m.name; }

class GameTermination : public ::testing::TestWithParam<Moment> {};

TEST_P(GameTermination, ASignalAtAnyMomentOfStartUpEndsTheGameNormally) {
    const Moment& m = GetParam();
    TempDir dir;
    testsupport::installGame(dir.path(), SLOW_START);
    testsupport::Running game({dir.file("zarvik")}, dir.path());
    for (int i = 0; i < 6000 && !fileExists(dir.file(m.mark)) && game.alive(); ++i) ::usleep(10000);
    ASSERT_TRUE(fileExists(dir.file(m.mark))) << "never reached; " << readFile(dir.file("stderr.txt"));
    ::usleep(useconds_t(m.afterMs) * 1000);
    ASSERT_EQ(::kill(game.pid, SIGTERM), 0) << "gone before the signal";
    EXPECT_EQ(game.wait(60000), 0) << readFile(dir.file("stderr.txt"));
    EXPECT_TRUE(fileExists(dir.file(".zarvik/conf.dat"))) << "settings not saved";
}

INSTANTIATE_TEST_SUITE_P(StartUp, GameTermination, ::testing::ValuesIn(MOMENTS),
                         [](const ::testing::TestParamInfo<Moment>& info) { return info.param.name; });

const char* const REPORT_ARGUMENTS =
    "function game_main(...)\n"
    "  local f = io.open('args.txt', 'w')\n"
    "  f:write(select('#', ...))\n"
    "  for i = 1, select('#', ...) do f:write(' ', type((select(i, ...)))) end\n"
    "  f:write(' ', tostring((...)))\n"
    "  f:close()\n"
    "end\n";

TEST_F(Game, OnlineModeConnectsAndPassesTheHandleName) {
    Listener listener;
    std::string name = "\xe5\xa4\xaa\xe9\x83\x8e";  // UTF-8 text
    auto r = run(REPORT_ARGUMENTS, {name, std::to_string(listener.port), "127.0.0.1", "ignored"});
    EXPECT_EQ(r.status, 0) << stderrText();
    EXPECT_EQ(readFile(dir.file("args.txt")), "3 string userdata userdata " + name);
    EXPECT_TRUE(listener.accepted());
}

TEST_F(Game, FewerThanThreeArgumentsIsOffline) {
    auto r = run(REPORT_ARGUMENTS, {"alice", "1234"});
    EXPECT_EQ(r.status, 0) << stderrText();
    EXPECT_EQ(readFile(dir.file("args.txt")), "0 nil");
}

// A case of a test that runs one game a case: its name in the test list
// and the value the game is given.
struct Named {
    const char* name;
    const char* value;
};

std::string nameOf(const ::testing::TestParamInfo<Named>& info) { return info.param.name; }
void PrintTo(const Named& c, std::ostream* os) { *os << c.name; }

class OneGameACase : public Game, public ::testing::WithParamInterface<Named> {};

// The host, the port and why: the system's reason, or the resolver's.
class BadHost : public OneGameACase {};

TEST_P(BadHost, EndsTheGameNamingTheHostPortAndReason) {
    int closedPort;
    {
        Listener gone;
        closedPort = gone.port;
    }
    const std::string host = GetParam().value;
    auto r = run(REPORT_ARGUMENTS, {"alice", std::to_string(closedPort), host});
    EXPECT_EQ(r.status, 255);
    const std::string said = "couldn't connect to " + host + " port " + std::to_string(closedPort) + ": " +
                             (host.empty() ? "" : "Connection refused\n");
    EXPECT_NE(stderrText().find(said), std::string::npos) << stderrText();
    EXPECT_FALSE(fileExists(dir.file("args.txt")));
    EXPECT_FALSE(fileExists(conf()));
}

INSTANTIATE_TEST_SUITE_P(Game, BadHost, ::testing::Values(Named{"Refused", "127.0.0.1"}, Named{"NoName", ""}), nameOf);

class BadPort : public OneGameACase {};

TEST_P(BadPort, EndsTheGameNamingThePort) {
    const std::string port = GetParam().value;
    auto r = run(NO_SCENE, {"alice", port, "127.0.0.1"});
    EXPECT_EQ(r.status, 255);
    std::string err = stderrText();
    EXPECT_NE(err.find("bad port \"" + port + "\""), std::string::npos) << err;
}

INSTANTIATE_TEST_SUITE_P(Game, BadPort,
                         ::testing::Values(Named{"Zero", "0"}, Named{"Above65535", "70000"},
                                           Named{"NotANumber", "http"}, Named{"Negative", "-5"}),
                         nameOf);

// Sets an environment variable for the programs this test starts.
class EnvironmentVariable {
public:
    EnvironmentVariable(const char* n, const std::string& value) : name(n) {
        if (const char* v = std::getenv(n)) old = v, had = true;
        ::setenv(n, value.c_str(), 1);
    }
    ~EnvironmentVariable() {
        if (had)
            ::setenv(name, old.c_str(), 1);
        else
            ::unsetenv(name);
    }
    EnvironmentVariable(const EnvironmentVariable&) = delete;
    EnvironmentVariable& operator=(const EnvironmentVariable&) = delete;

private:
    const char* name;
    std::string old;
    bool had = false;
};

// The driver the game is given: none by that name; and ALSA with a
// configuration that has no device, whose library would print lines of
// its own.
class WithoutASoundDevice : public OneGameACase {};

TEST_P(WithoutASoundDevice, TheGamePlaysOnSilently) {
    // The first cycle's scene plays music and a sound that do not exist,
    // then restarts the game; the second cycle registers no scene.
    const char* const script =
        "local action = ...\n"
        "local widget = select(9, ...)\n"
        "function game_main()\n"
        "  local f = io.open('scene.txt') if f then f:close() return end\n"
        "  action.setNextScene(function()\n"
        "    local scene = action.createActionScene(0, 0)\n"
        "    action.playMusic('bgm/missing.ogg')\n"
        "    widget.playSE(widget.loadSE('se/missing.wav'))\n"
        "    local g = io.open('scene.txt', 'w') g:write('entered') g:close()\n"
        "    action.restartGame(true)\n"
        "    return scene\n"
        "  end)\n"
        "end\n";
    EnvironmentVariable alsa("ALSA_CONFIG_PATH", dir.put("alsa.conf", ""));
    EnvironmentVariable audio("SDL_AUDIODRIVER", GetParam().value);
    auto r = run(script);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(readFile(dir.file("scene.txt")), "entered");
    EXPECT_EQ(stderrText(), "sound is off: couldn't open the audio device: No available audio device\n");
}

INSTANTIATE_TEST_SUITE_P(Game, WithoutASoundDevice,
                         ::testing::Values(Named{"NoSuchDriver", "none"}, Named{"AlsaWithoutADevice", "alsa"}),
                         nameOf);

}  // namespace
