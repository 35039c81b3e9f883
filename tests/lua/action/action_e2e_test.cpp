// The real game program running an action scene that a script builds, and
// the window size a script asks for reaching the next cycle and conf.dat.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <X11/Xlib.h>
#include <X11/Xatom.h>
#include <X11/keysym.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "support/process.hpp"
#include "support/tempdir.hpp"

namespace {

using testsupport::fileExists;
using testsupport::readFile;
using testsupport::Running;
using testsupport::TempDir;
using testsupport::writeFile;

// The process that owns a window, as SDL records it; 0 if unknown.
long ownerOf(Display* d, Window w) {
    Atom type;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    long pid = 0;
    if (XGetWindowProperty(d, w, XInternAtom(d, "_NET_WM_PID", False), 0, 1, False, XA_CARDINAL, &type,
                           &format, &count, &after, &data) == Success &&
        data) {
        if (format == 32 && count == 1) pid = *reinterpret_cast<long*>(data);
        XFree(data);
    }
    return pid;
}

// The window titled `name` of process `pid` (other tests may run games on
// the same display), searched from `w` down; 0 if none.
Window findWindow(Display* d, Window w, const char* name, long pid, int depth) {
    char* title = nullptr;
    if (XFetchName(d, w, &title) && title) {
        const bool match = std::string(title) == name;
        XFree(title);
        if (match && ownerOf(d, w) == pid) return w;
    }
    if (depth == 0) return 0;
    Window root, parent, *children = nullptr;
    unsigned n = 0;
    Window found = 0;
    if (XQueryTree(d, w, &root, &parent, &children, &n)) {
        for (unsigned i = 0; i < n && !found; ++i) found = findWindow(d, children[i], name, pid, depth - 1);
        if (children) XFree(children);
    }
    return found;
}

// Presses and releases Esc in the game's window, as a player would; gives
// the window's size first.
bool pressEscape(Display* d, pid_t pid, int* width, int* height) {
    if (!d) return false;
    const Window w = findWindow(d, DefaultRootWindow(d), "zarvik", pid, 3);
    if (w) {
        XWindowAttributes a{};
        XGetWindowAttributes(d, w, &a);
        *width = a.width;
        *height = a.height;
        XKeyEvent e{};
        e.display = d;
        e.window = w;
        e.root = DefaultRootWindow(d);
        e.same_screen = True;
        e.keycode = XKeysymToKeycode(d, XK_Escape);
        for (int type : {KeyPress, KeyRelease}) {
            e.type = type;
            XSendEvent(d, w, True, type == KeyPress ? KeyPressMask : KeyReleaseMask,
                       reinterpret_cast<XEvent*>(&e));
        }
        XSync(d, False);
    }
    return w != 0;
}

// Waits, boundedly, until the file holds `text` while the game runs.
bool waitForText(Running& game, const std::string& path, const std::string& text, int ms) {
    for (int i = 0; i < ms / 10; ++i) {
        if (fileExists(path) && readFile(path) == text) return true;
        if (!game.alive()) return false;
        ::usleep(10000);
    }
    return false;
}

// Each cycle appends to cycles.txt from its scene function, which runs
// while the game loop is up; the first cycle asks for 800 x 600.
const char* const SCRIPT =
    "local action = ...\n"
    "local function mark(text)\n"
    "  local f = io.open('cycles.txt', 'a') f:write(text) f:close()\n"
    "end\n"
    "local cycle = 0\n"
    "do local f = io.open('cycles.txt') if f then cycle = #f:read('*a') f:close() end end\n"
    "function game_main()\n"
    "  action.setNextScene(function()\n"
    "    local scene = action.createActionScene(0, 0)\n"
    "    action.getPool(scene, 'createDamageViewer')\n"
    "    if cycle == 0 then action.setScreenSize(800, 600) end\n"
    "    mark(tostring(cycle + 1))\n"
    "    return scene\n"
    "  end)\n"
    "end\n"
    "function createDamageViewer() return action.createDamageViewer() end\n";

// A connection of the test's own for the whole run: between two cycles the
// game has none, and an X server left without clients resets and refuses
// the next connection for a moment. Other tests' windows come and go while
// the tree is searched: a window gone in between is skipped, not fatal.
struct Connection {
    Connection() { XSetErrorHandler([](Display*, XErrorEvent*) { return 0; }); }
    ~Connection() {
        if (d) XCloseDisplay(d);
    }
    Display* d = XOpenDisplay(nullptr);
};

TEST(ActionGame, ScreenSizeThenQuitRestartsAndTheSecondQuitExits) {
    TempDir dir;
    const std::string exe = testsupport::installGame(dir.path(), SCRIPT);
    Connection connection;
    Display* display = connection.d;
    ASSERT_TRUE(display);
    Running game({exe}, dir.path());
    ASSERT_TRUE(game.alive());
    const std::string cycles = dir.file("cycles.txt");
    ASSERT_TRUE(waitForText(game, cycles, "1", 60000)) << readFile(dir.file("stderr.txt"));
    EXPECT_TRUE(game.alive()) << "the scene keeps running";
    int w = 0, h = 0;
    ASSERT_TRUE(pressEscape(display, game.pid, &w, &h));
    EXPECT_EQ(w, 640);
    EXPECT_EQ(h, 480);
    ASSERT_TRUE(waitForText(game, cycles, "12", 60000)) << "restarted: " << readFile(dir.file("stderr.txt"));
    ASSERT_TRUE(pressEscape(display, game.pid, &w, &h));
    EXPECT_EQ(w, 800) << "the second cycle opened the new size";
    EXPECT_EQ(h, 600);
    EXPECT_EQ(game.wait(60000), 0) << readFile(dir.file("stderr.txt"));

    const std::string conf = readFile(dir.file(".zarvik/conf.dat"));
    ASSERT_EQ(conf.size(), 4108u);
    EXPECT_EQ(conf.substr(4, 5), std::string("\x20\x03\x58\x02\x00", 5)) << "800 x 600, windowed";
}

TEST(ActionGame, ASavedSizeTheScreenCannotTakeFallsBackTo640x480AndIsSavedSo) {
    TempDir dir;
    const std::string exe = testsupport::installGame(dir.path(),
                                        "local action = ...\n"
                                        "function game_main()\n"
                                        "  action.setNextScene(function()\n"
                                        "    local f = io.open('cycles.txt', 'a') f:write('1') f:close()\n"
                                        "    return action.createActionScene(0, 0)\n"
                                        "  end)\n"
                                        "end\n");
    std::string record(4108, '\0');
    record.replace(4, 4, "\xff\xff\xff\xff");  // 65535 x 65535, windowed
    record[10] = record[11] = 64;
    ::mkdir(dir.file(".zarvik").c_str(), 0777);
    writeFile(dir.file(".zarvik/conf.dat"), record);

    Connection connection;
    ASSERT_TRUE(connection.d);
    Running game({exe}, dir.path());
    ASSERT_TRUE(waitForText(game, dir.file("cycles.txt"), "1", 60000)) << readFile(dir.file("stderr.txt"));
    // Esc is read by a frame's event pump: the game draws frames at that size.
    int w = 0, h = 0;
    ASSERT_TRUE(pressEscape(connection.d, game.pid, &w, &h));
    EXPECT_EQ(w, 640);
    EXPECT_EQ(h, 480);
    EXPECT_EQ(game.wait(60000), 0) << readFile(dir.file("stderr.txt"));

    const std::string err = readFile(dir.file("stderr.txt"));
    EXPECT_EQ(err.find("VxScreen: couldn't open 65535x65535 ("), 0u) << err;
    EXPECT_EQ(err.find("OpenGL error"), std::string::npos) << err;
    const std::string conf = readFile(dir.file(".zarvik/conf.dat"));
    ASSERT_EQ(conf.size(), 4108u);
    EXPECT_EQ(conf.substr(4, 5), std::string("\x80\x02\xe0\x01\x00", 5)) << "640 x 480, windowed";
}

}  // namespace
