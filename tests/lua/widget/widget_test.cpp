// libwidget without a window: its table, the slide, the renderers' roles,
// sizes worked out before drawing, script text files, timers and Lua nodes.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cmath>
#include <set>
#include <string>

#include "lua/commands/commands.hpp"
#include "lua/widget/text.hpp"
#include "lua/widget/utilities.hpp"
#include "lua/widget/window.hpp"
#include "script_text/codec.hpp"
#include "support/process.hpp"
#include "support/tempdir.hpp"
#include "vx/file/path.hpp"
#include "widget_script.hpp"

using namespace widgettest;
using testsupport::readFile;

namespace {

// The module's table in registration order.
const char* const TABLE[42] = {
    "getScreenHeight", "getScreenAspect", "createFont", "setFontPixelSizes", "createFontWidget",
    "createScreenTextureWidget", "createWindowWidget", "createWidgetRenderer", "createSlideWidgetRenderer",
    "listenTalkPlayButton", "listenListBoxButton", "listenErrorMessageButton", "setListBoxFocus",
    "setListBoxFocusEventHandler", "createGridWidget", "createPageBoxWidget", "setWidgetToGrid",
    "setXMerginOfGrid", "createGridViewer", "setWidgetToGridViewer", "createPushButtonWidget",
    "detectInputDevice", "detectJoystick", "detectJoystickButtonPress", "getInputOf", "getMouse",
    "createCallbackTimer", "createIconWidget", "createMessageFolder", "terminateOnMenu", "loadSE", "playSE",
    "writeFile", "readFile", "fileExists", "removeFile", "createLuaAnimator", "drawBitmap", "listenSkipButton",
    "showHandleName", "useLegacyMipmap", "isLegacyMipmapEnabled",
};

// Walks the global widget table with lua_next: the pushed nil starts the walk, each step leaves
// the key at -2 and the value at -1, and popping only the value leaves the key that lua_next needs
// for the next step. Comparing sets catches a missing name and an extra one alike.
TEST(LibWidget, TableHoldsItsFortyTwoFunctionsAndNothingElse) {
    Script s;
    lua_State* L = s.L();
    lua_getglobal(L, "widget");
    std::set<std::string> names;
    lua_pushnil(L);
    while (lua_next(L, -2)) {
        EXPECT_EQ(lua_type(L, -1), LUA_TFUNCTION);
        names.insert(lua_tostring(L, -2));
        lua_pop(L, 1);
    }
    std::set<std::string> expected;
    for (const char* name : TABLE) expected.insert(name);
    // Guards the list itself: a name written twice would leave fewer than 42 in the set.
    EXPECT_EQ(expected.size(), 42u);
    EXPECT_EQ(names, expected);
    // Loading the module must not also put its functions into globals.
    lua_getglobal(L, "getScreenHeight");
    EXPECT_TRUE(lua_isnil(L, -1)) << "the module sets no global";
}

// Traced from the cases: entering, x falls from 1 to 0 over the fade as 1 - t/f, so t = 5 gives
// 0.5; leaving, x falls from 0 to -1 over the last fade as -(t - (T - f))/f, so t = 55 gives -0.5.
// Once t passes T - f the leaving formula wins even inside the first fade: t = 6 of 15 gives -(6 -
// 5)/10 = -0.1, while t = 3 still gives 1 - 0.3 = 0.7. A fade of zero or below always yields 0.
TEST(SlideWidgetRenderer, SlideIsAFunctionOfTheTimer) {
    struct Case {
        double t, T, f, x;
    } cases[] = {
        {0, 60, 10, 1.0},   {5, 60, 10, 0.5},    {10, 60, 10, 0.0}, {30, 60, 10, 0.0},
        {50, 60, 10, 0.0},  {55, 60, 10, -0.5},  {60, 60, 10, -1.0},
        // Shorter than two fades: sliding out takes over early.
        {3, 15, 10, 0.7},   {6, 15, 10, -0.1},
        // No fade: centred throughout, no division.
        {0, 60, 0, 0.0},    {60, 60, 0, 0.0},    {5, 60, -10, 0.0},
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(SlideWidgetRenderer::slideAt(c.t, c.T, c.f), c.x, 1e-12) << c.t << " of " << c.T << ", fade " << c.f;
    }
}

// The renderer reads the node's timer and length on each update, while ENTER alone ignores them.
TEST(SlideWidgetRenderer, EnterStartsOffTheRightEdgeUpdatesFollowTheTimer) {
    auto node = std::make_shared<Clocked>();
    SlideWidgetRenderer r(std::make_shared<Box>(0.5, 0.5), 10.0);
    node->timer.current.time = 30.0;
    r.executeCommand(*node, event(Animator::Event::UPDATE));
    // An update before ENTER already follows the timer: time 30 lies between the fades, so the
    // widget is centred.
    EXPECT_EQ(r.transform->x, 0.0);
    r.executeCommand(*node, event(Animator::Event::ENTER));
    EXPECT_EQ(r.transform->x, 1.0) << "whatever the timer says";
    node->timer.current.time = 55.0;
    EXPECT_EQ(r.executeCommand(*node, event(Animator::Event::UPDATE)), Animator::CONTINUE);
    EXPECT_EQ(r.transform->x, -0.5);
    // The length is read again on each update: with 100, time 5 is in the entering fade, 1 - 5/10
    // = 0.5.
    node->length = 100.0;
    node->timer.current.time = 5.0;
    r.executeCommand(*node, event(Animator::Event::UPDATE));
    EXPECT_EQ(r.transform->x, 0.5);
}

// Both renderers must answer find only for POSITION, returning themselves there, and nullptr for
// every other type.
TEST(WidgetRenderer, AnswersThePositionRoleOnly) {
    auto box = std::make_shared<Box>(0.5, 0.25);
    WidgetRenderer plain(box);
    SlideWidgetRenderer slide(box, 10.0);
    for (Command* c : {static_cast<Command*>(&plain), static_cast<Command*>(&slide)}) {
        for (int t = 0; t < Animator::TYPE_TOTAL; ++t)
            EXPECT_EQ(c->find(Animator::Type(t)), t == Animator::POSITION ? c : nullptr) << t;
        // setPosition keeps z, and the width and height reported are the child box's size.
        c->setPosition(Vector3d(1, -1, 3));
        EXPECT_EQ(c->getPosition().z, 3.0);
        EXPECT_EQ(c->getWidth(), 0.5);
        EXPECT_EQ(c->getHeight(), 0.25);
    }
    // The plain renderer stores the position in its transform's location.
    EXPECT_EQ(plain.transform->location.x, 1.0);
    EXPECT_EQ(plain.transform->getPosition().y, -1.0);
    EXPECT_EQ(plain.getChild(), box);
}

// In Lua 0/0 is NaN and 1/0 is infinity; both must be refused with an argument error before any
// renderer is built, as must a nil widget.
TEST(WidgetRenderer, SlideRendererRefusesANonFiniteFadeTime) {
    Script s;
    s.setWidget("box", new Box(0.5, 0.5));
    EXPECT_EQ(s.run("widget.createSlideWidgetRenderer(box, 0/0)"),
              "scene.lua:1: bad argument #2 to 'createSlideWidgetRenderer' (finite number expected)");
    EXPECT_NE(s.run("widget.createSlideWidgetRenderer(box, 1/0)"), "");
    EXPECT_NE(s.run("widget.createWidgetRenderer(nil)"), "");
    // A negative fade passes the check and acts as no fade: after ENTER puts x at 1, the first
    // update brings it straight to 0.
    s.ok("r = widget.createSlideWidgetRenderer(box, -5)");
    auto r = std::dynamic_pointer_cast<SlideWidgetRenderer>(s.get<Command>("r"));
    ASSERT_TRUE(r);
    auto node = std::make_shared<Clocked>();
    r->executeCommand(*node, event(Animator::Event::ENTER));
    r->executeCommand(*node, event(Animator::Event::UPDATE));
    EXPECT_EQ(r->transform->x, 0.0);
}

// The colour flips every 512 ms: cyan for 0 to 511, white for 512 to 1023, cyan again from 1024, a
// period of 1024 ms.
TEST(PushButtonWidget, BlinksEvery512Milliseconds) {
    const VxColor cyan(0, 255, 255, 255), white(255, 255, 255, 255);
    EXPECT_EQ(PushButtonWidget::blinkColor(0), cyan);
    EXPECT_EQ(PushButtonWidget::blinkColor(511), cyan);
    EXPECT_EQ(PushButtonWidget::blinkColor(512), white);
    EXPECT_EQ(PushButtonWidget::blinkColor(1023), white);
    EXPECT_EQ(PushButtonWidget::blinkColor(1024), cyan);
}

// For a 37 x 12 text at a scale of 480 the mesh spans 74/480 across and 24/480 up, two units of
// 1/480 for each texel; the odd width puts the extra unit on the right, 38 against 36, keeping
// both edges on pixel boundaries. The texture coordinates divide by 64 and 16, so the text fills
// only a corner of a larger texture.
TEST(TextWidget, OneTexelAPixelOnPixelBoundaries) {
    const ScreenTexturePlane p = ScreenTexturePlane::ofText(nullptr, 37, 12, 480.0);
    EXPECT_FLOAT_EQ(p.vertices[3].mesh.x, 38.0f / 480);   // R
    EXPECT_FLOAT_EQ(p.vertices[0].mesh.x, -36.0f / 480);  // L
    EXPECT_FLOAT_EQ(p.vertices[3].mesh.y, 12.0f / 480);   // T
    EXPECT_FLOAT_EQ(p.vertices[0].mesh.y, -12.0f / 480);  // B
    EXPECT_FLOAT_EQ(p.vertices[3].texture.x, 37.0f / 64);
    EXPECT_FLOAT_EQ(p.vertices[3].texture.y, 12.0f / 16);
    // Strip order: (L, B), (R, B), (L, T), (R, T); row 0 at the bottom.
    EXPECT_EQ(p.vertices[1].mesh.x, p.vertices[3].mesh.x);
    EXPECT_EQ(p.vertices[2].mesh.y, p.vertices[3].mesh.y);
    EXPECT_EQ(p.vertices[0].texture.y, 0.0f);
    EXPECT_EQ(p.vertices[2].texture.x, 0.0f);
}

// Each number is cut to an integer whose low 32 bits are read as red, green, blue, alpha: -1 is
// all ones, so opaque white; -256 clears only the alpha byte; 255.9 truncates to 255, alpha alone;
// 0x1FF0000FF loses its ninth hex digit. NaN and values beyond any integer range give all zeros.
TEST(Colors, NumbersReadAs0xRRGGBBAA) {
    struct Case {
        double n;
        VxColor c;
    } cases[] = {
        {double(0xFF0000FFu), VxColor(255, 0, 0, 255)},
        {double(0x11223344u), VxColor(0x11, 0x22, 0x33, 0x44)},
        {-1.0, VxColor(255, 255, 255, 255)},
        {-256.0, VxColor(255, 255, 255, 0)},
        {255.9, VxColor(0, 0, 0, 255)},
        {double(0x1FF0000FFull), VxColor(255, 0, 0, 255)},
        {std::nan(""), VxColor(0, 0, 0, 0)},
        {1e300, VxColor(0, 0, 0, 0)},
        {-1e300, VxColor(0, 0, 0, 0)},
    };
    for (const Case& c : cases) EXPECT_EQ(libcommands::double2Color(c.n), c.c) << c.n;
}

// For a 0.5 x 0.25 child the frame reaches 0.296875 = 0.25 + 0.046875 across and 0.15625 = 0.125 +
// 0.03125 up, with every vertex at z 0.
TEST(WindowWidget, FrameAroundTheChildSize) {
    VxColoredVertex v[WindowWidget::VERTICES];
    WindowWidget::createWindowVertices(0.5f, 0.25f, v);
    float right = -1, top = -1, left = 1, bottom = 1;
    for (const VxColoredVertex& p : v) {
        right = std::max(right, p.mesh.x);
        left = std::min(left, p.mesh.x);
        top = std::max(top, p.mesh.y);
        bottom = std::min(bottom, p.mesh.y);
        EXPECT_EQ(p.mesh.z, 0.0f);
    }
    EXPECT_EQ(right, 0.296875f);
    EXPECT_EQ(left, -0.296875f);
    EXPECT_EQ(top, 0.15625f);
    EXPECT_EQ(bottom, -0.15625f);
    // Vertices 0 to 33 are the frame band in FRAME_COLOR, and every vertex from 34 on fills the
    // inside in INSIDE_COLOR.
    for (int i = 0; i < WindowWidget::VERTICES; ++i)
        EXPECT_EQ(v[i].color, i < 34 ? WindowWidget::FRAME_COLOR : WindowWidget::INSIDE_COLOR) << i;
    // The band closes on its first pair; mirrored corners keep inner before outer.
    EXPECT_EQ(v[32].mesh.x, v[0].mesh.x);
    EXPECT_EQ(v[33].mesh.y, v[1].mesh.y);
    // Vertices 14 and 15 are the first pair mirrored across the vertical axis, 16 is 14 mirrored
    // across the horizontal axis, and 31 is 1 mirrored the same way, so the band goes round all
    // four corners.
    EXPECT_EQ(v[14].mesh.x, -v[0].mesh.x);
    EXPECT_EQ(v[15].mesh.x, -v[1].mesh.x);
    EXPECT_EQ(v[16].mesh.y, -v[14].mesh.y);
    EXPECT_EQ(v[16].mesh.x, v[14].mesh.x);
    EXPECT_EQ(v[31].mesh.x, v[1].mesh.x);
    EXPECT_EQ(v[31].mesh.y, -v[1].mesh.y);
    // A 0 x 0 child: a white disc of the inner radius.
    WindowWidget::createWindowVertices(0.0f, 0.0f, v);
    // With no child, each inside vertex lies INNER_R from the centre, to within 1e-6.
    for (int i = 34; i < WindowWidget::VERTICES; ++i)
        EXPECT_NEAR(std::hypot(v[i].mesh.x, v[i].mesh.y), WindowWidget::INNER_R, 1e-6) << i;
}

// The switch starts off; nil, a number and a missing argument are all refused at argument 1, so
// only true and false reach the process-wide VxTextureInstance::useLegacyMipmap flag.
TEST(Mipmaps, TheSwitchTakesBooleansOnly) {
    Script s;
    s.ok("assert(widget.isLegacyMipmapEnabled() == false)");
    for (const char* bad : {"widget.useLegacyMipmap(nil)", "widget.useLegacyMipmap(1)", "widget.useLegacyMipmap()"})
        EXPECT_NE(s.run(bad).find("bad argument #1 to 'useLegacyMipmap'"), std::string::npos) << bad;
    s.ok("widget.useLegacyMipmap(true); assert(widget.isLegacyMipmapEnabled() == true)");
    EXPECT_TRUE(VxTextureInstance::useLegacyMipmap);
    // Turning it off again resets the process-wide flag, which outlives this Script.
    s.ok("widget.useLegacyMipmap(false)");
    EXPECT_FALSE(VxTextureInstance::useLegacyMipmap);
}

class Files : public ::testing::Test {
protected:
    // Points the executable's folder at the temporary folder, so the scripts' '$LIB/' paths land
    // in dir before any test body uses s.
    void SetUp() override { VxPath_setExeDirForTesting(dir.path()); }
    std::string read(const char* name) { return readFile(dir.file(name)); }
    testsupport::TempDir dir;
    Script s;
};

TEST_F(Files, WrittenTextsReadBack) {
    s.ok("widget.writeFile('$LIB/a.dat', 'x = 1')");
    // What is stored is the scripttext encoding, not the plain text.
    EXPECT_EQ(read("a.dat"), scripttext::encode("x = 1"));
    s.ok("assert(widget.readFile('$LIB/a.dat') == 'x = 1')");
    s.ok("widget.writeFile('$LIB/e.dat', '')");
    // Even an empty text is stored as four bytes.
    EXPECT_EQ(read("e.dat").size(), 4u);
    s.ok("assert(widget.readFile('$LIB/e.dat') == '')");
    // A text with a zero byte is stored up to it.
    s.ok("widget.writeFile('$LIB/z.dat', 'ab\\0cd')");
    EXPECT_EQ(read("z.dat"), scripttext::encode("ab"));
}

// Files under four bytes read as nil, and any four bytes read as an empty text; neither raises an
// error.
TEST_F(Files, ShortAndDamagedFiles) {
    struct Case {
        const char* bytes;
        size_t size;
        const char* result;  // a Lua expression
    } cases[] = {
        {"", 0, "nil"}, {"abc", 3, "nil"}, {"\x01\x02\x03\x04", 4, "''"}, {"\x00\x00\x00\x00", 4, "''"},
    };
    for (const Case& c : cases) {
        dir.put("f.dat", std::string(c.bytes, c.size));
        s.ok(std::string("assert(widget.readFile('$LIB/f.dat') == ") + c.result + ")");
    }
    std::string file = scripttext::encode("x = 1");
    // Flipping one bit of the first byte damages the encoding, and the file then reads as an empty
    // text rather than an error.
    file[0] = char(file[0] ^ 1);
    dir.put("f.dat", file);
    s.ok("assert(widget.readFile('$LIB/f.dat') == '')");
}

TEST_F(Files, ErrorsAndFailedWrites) {
    // The text is read before the path.
    EXPECT_NE(s.run("widget.writeFile(nil, nil)").find("bad argument #2 to 'writeFile'"), std::string::npos);
    // A missing file is an error a script can catch; it names the path.
    s.ok("local ok, e = pcall(widget.readFile, '$LIB/missing.dat')\n"
         "assert(not ok and e:find('$LIB/missing.dat: couldn\\'t read! ', 1, true))");
    // A write that fails is an error naming the path and the reason, and
    // stores nothing: in a folder that does not exist, or on a full disk
    // (where the old file stays whole).
    s.ok("local ok, e = pcall(widget.writeFile, '$LIB/none/a.dat', 'x')\n"
         "assert(not ok and e:find('$LIB/none/a.dat: couldn\\'t write! No such file or directory', 1, true), e)");
    // The failed write creates no folder on its way.
    EXPECT_FALSE(testsupport::fileExists(dir.file("none")));
    dir.put("old.dat", scripttext::encode("old"));
    {
        // While full is alive, growing a file fails with File too large; the limit ends with the
        // block.
        testsupport::NoFileGrowth full;
        s.ok("local ok, e = pcall(widget.writeFile, '$LIB/old.dat', 'new')\n"
             "assert(not ok and e:find('$LIB/old.dat: couldn\\'t write! File too large', 1, true), e)");
    }
    // The old content survives the failed replace whole.
    EXPECT_EQ(read("old.dat"), scripttext::encode("old"));
    // A file nobody may write stays as it is.
    ASSERT_EQ(::chmod(dir.file("old.dat").c_str(), 0444), 0);
    s.ok("local ok, e = pcall(widget.writeFile, '$LIB/old.dat', 'new')\n"
         "assert(not ok and e:find('$LIB/old.dat: couldn\\'t write! Permission denied', 1, true), e)");
    EXPECT_EQ(read("old.dat"), scripttext::encode("old"));
}

TEST_F(Files, TheLongestNamesAFolderHoldsAreWritten) {
    // A file's own name, and a folder's (its temporary file goes beside the
    // file, not beside the folder).
    const std::string folder(250, 'f');
    ::mkdir(dir.file(folder).c_str(), 0777);
    // 251 n's plus '.dat' makes 255 bytes, the longest single name that Linux file systems
    // commonly allow; the second name puts a short file inside a 250-byte folder name.
    for (const std::string& name : {std::string(251, 'n') + ".dat", folder + "/a.dat"}) {
        dir.put(name, scripttext::encode("old"));
        s.ok("widget.writeFile('$LIB/" + name + "', 'new')");
        EXPECT_EQ(read(name.c_str()), scripttext::encode("new"));
        s.ok("assert(widget.readFile('$LIB/" + name + "') == 'new')");
    }
}

TEST_F(Files, ExistsAndRemove) {
    dir.put("a.dat", "x");
    ::mkdir(dir.file("folder").c_str(), 0777);
    s.ok("assert(widget.fileExists('$LIB/a.dat'))");
    // fileExists is true for a folder as well as a file.
    s.ok("assert(widget.fileExists('$LIB/folder'))");
    s.ok("assert(not widget.fileExists('$LIB/b.dat'))");
    // Removing a file that does not exist is not an error.
    s.ok("widget.removeFile('$LIB/a.dat'); widget.removeFile('$LIB/b.dat')");
    EXPECT_FALSE(testsupport::fileExists(dir.file("a.dat")));
    // Files only: an empty folder stays.
    s.ok("widget.removeFile('$LIB/folder')");
    EXPECT_TRUE(testsupport::fileExists(dir.file("folder")));
}

// Runs the node's updates with the steps given; the update in which it
// ends (1-based), or 0.
int endsAt(NodeAnimator& root, const std::shared_ptr<NodeAnimator>& node, double td, int most) {
    root.addChild(node, 0.0);
    // ENTER goes through the tree first; it is what starts a timer's count, as
    // EnteringAgainRestartsTheCount shows.
    root.executeEnterR(event(Animator::Event::ENTER));
    for (int i = 1; i <= most; ++i) {
        root.executeR(event(Animator::Event::UPDATE, td));
        // A node that has ended is detached from the root, so a null parent marks the update in
        // which it ended.
        if (!node->parent) return i;
    }
    return 0;
}

// A timer ends, calling back once, in the first update whose summed steps reach its life: 30 at
// steps of 0.5 takes 60 updates, and a life of 0 or 0.5 at steps of 1 ends on the first.
TEST(CallbackTimer, CallsOnceAfterItsLife) {
    struct Case {
        double life, td;
        int update;
    } cases[] = {{0, 1.0, 1}, {30, 1.0, 30}, {30, 0.5, 60}, {0.5, 1.0, 1}};
    for (const Case& c : cases) {
        Script s;
        s.ok("calls = 0; t = widget.createCallbackTimer(" + std::to_string(c.life) +
             ", function() calls = calls + 1 end)");
        NodeAnimator root;
        EXPECT_EQ(endsAt(root, s.get<NodeAnimator>("t"), c.td, 100), c.update) << c.life << " at " << c.td;
        EXPECT_EQ(s.number("calls"), 1.0);
    }
}

TEST(CallbackTimer, EnteringAgainRestartsTheCount) {
    Script s;
    s.ok("calls = 0; t = widget.createCallbackTimer(10, function() calls = calls + 1 end)");
    auto t = s.get<NodeAnimator>("t");
    for (int i = 0; i < 9; ++i) t->execute(event(Animator::Event::UPDATE));
    // ENTER resets the count after nine updates, so nine more still continue, the tenth ends it,
    // and the callback runs only once.
    t->execute(event(Animator::Event::ENTER));
    for (int i = 0; i < 9; ++i) EXPECT_EQ(t->execute(event(Animator::Event::UPDATE)), Animator::CONTINUE);
    EXPECT_EQ(t->execute(event(Animator::Event::UPDATE)), Animator::DONE);
    EXPECT_EQ(s.number("calls"), 1.0);
    // The second argument must be a function; a number is refused.
    EXPECT_NE(s.run("widget.createCallbackTimer(10, 5)"), "") << "the callback must be a function";
}

TEST(LuaAnimator, UpdateGetsTheStepAndEndsOnTrue) {
    Script s;
    // The function receives each update's step and ends the animator by returning true, here on
    // its third call.
    s.ok("steps = {}; a = widget.createLuaAnimator(false, function(td) steps[#steps + 1] = td; return #steps == 3 end)");
    NodeAnimator root;
    auto a = s.get<NodeAnimator>("a");
    EXPECT_EQ(endsAt(root, a, 0.5, 10), 3);
    s.ok("assert(#steps == 3 and steps[1] == 0.5 and steps[3] == 0.5)");
    auto* animator = dynamic_cast<LuaAnimator*>(a.get());
    ASSERT_TRUE(animator);
    // The draw call passes nothing.
    s.ok("drawn = 'no'; b = widget.createLuaAnimator(false, function(...) drawn = select('#', ...) end)");
    // The renderer's draw calls the same function with no arguments, which select('#', ...) counts
    // as 0.
    dynamic_cast<LuaAnimator&>(*s.get<NodeAnimator>("b")).renderer->draw();
    EXPECT_EQ(s.number("drawn"), 0.0);
}

// Only nil and false choose the plain screen layer; Lua counts 0 as true, and a function given
// alone as the first argument also takes the alpha layer.
TEST(LuaAnimator, AlphaFlagChoosesTheLayer) {
    struct Case {
        const char* args;
        VxGLLayer layer;
    } cases[] = {
        {"nil, f", VxGLL_SCREEN}, {"false, f", VxGLL_SCREEN}, {"0, f", VxGLL_SCREEN_ALPHA},
        {"true, f", VxGLL_SCREEN_ALPHA}, {"f", VxGLL_SCREEN_ALPHA},
    };
    Script s;
    s.ok("f = function() end");
    for (const Case& c : cases) {
        s.ok(std::string("a = widget.createLuaAnimator(") + c.args + ")");
        auto& a = dynamic_cast<LuaAnimator&>(*s.get<NodeAnimator>("a"));
        EXPECT_EQ(a.renderer->getLayer(), c.layer) << c.args;
        EXPECT_EQ(a.renderer->getPosition().z, 0.0);
    }
}

TEST(LuaAnimator, ErrorsInTheFunctionLeaveWithTheirMessage) {
    Script s;
    // error with level 0 adds no position, so the C++ side sees exactly 'broken', raised as
    // std::out_of_range.
    s.ok("a = widget.createLuaAnimator(function() error('broken', 0) end)");
    auto a = s.get<NodeAnimator>("a");
    lua_pushinteger(s.L(), 7);  // a value the caller owns stays
    EXPECT_THROW(
        {
            try {
                a->execute(event(Animator::Event::UPDATE));
            } catch (const std::out_of_range& e) {
                EXPECT_STREQ(e.what(), "broken");
                throw;
            }
        },
        std::out_of_range);
    // The failed call pops everything it pushed, leaving only the caller's 7 on the stack.
    EXPECT_EQ(lua_gettop(s.L()), 1);
    EXPECT_EQ(lua_tointeger(s.L(), 1), 7);
}

// A plain Box has no texture, so drawBitmap refuses it at argument 1 before reading the other
// arguments.
TEST(DrawBitmap, RefusesWidgetsWithoutATexture) {
    Script s;
    s.setWidget("box", new Box(0.5, 0.5));
    EXPECT_NE(s.run("widget.drawBitmap(box, 0, 0, 0, 0, 1, 1, 1, -1)")
                  .find("bad argument #1 to 'drawBitmap' (text, icon or screen texture widget expected)"),
              std::string::npos);
}

}  // namespace
