// Grids, page boxes and viewers as drawn (probe cells record where they
// land), list boxes driven by a mouse, a joystick or a scripted input, and
// messages that wait for the screen, in the game's window.
//
// Sections: layout, page bar, list box by mouse, by joystick, by scripted
// input, cursor pixels, message folders.
#include <gtest/gtest.h>

#include <GL/gl.h>

#include <climits>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "lua/host/host.hpp"
#include "lua/widget/grid.hpp"
#include "lua/widget/inputs.hpp"
#include "lua/widget/listbox.hpp"
#include "support/digit_model.hpp"
#include "support/fake_input.hpp"
#include "widget_gl.hpp"

using namespace widgettest;
using grid::PAGE_BAR;
using grid::PAGE_GAP;
using grid::PHI;
using luahost::Host;

namespace {

const RGB CYAN = {0, 255, 255};
const double PX = 2.0 / H;  // one pixel in screen units

struct Mark {
    int id;
    double x, y;
};

// A cell that records where it is drawn: the model-view translation.
class Probe : public Widget {
public:
    Probe(int i, double w, double h, std::vector<Mark>& l) : id(i), width(w), height(h), log(l) {}
    double getWidth() const override { return width; }
    double getHeight() const override { return height; }
    void draw() const override {
        GLdouble m[16];
        glGetDoublev(GL_MODELVIEW_MATRIX, m);
        log.push_back({id, m[12], m[13]});
    }

    int id;
    double width, height;
    std::vector<Mark>& log;
};

class Lists : public WidgetGl {
protected:
    static void SetUpTestSuite() { setenv("SDL_AUDIODRIVER", "dummy", 0); }
    void SetUp() override {
        WidgetGl::SetUp();
        dir.put("digit/digit.qdm", testsupport::writeDigitModel());
        // Long enough to be still playing when a test looks.
        testsupport::writeWidgetSounds(dir.path(), 5.0);
        joystick = driver->addJoystick(4);
        InputDriver_set(driver);
        inputs = std::make_unique<InputList>();
        VxGameLoop::setTickSource(&ticks);
    }
    void TearDown() override {
        VxGameLoop::setTickSource(nullptr);
        inputs.reset();
        InputDriver_set(nullptr);
    }

    // Where the cells of w land when it is drawn at the origin.
    std::vector<Mark> drawn(const Widget& w) {
        marks.clear();
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        w.draw();
        return marks;
    }
    std::vector<int> ids(const Widget& w) {
        std::vector<int> out;
        for (const Mark& m : drawn(w)) out.push_back(m.id);
        return out;
    }
    void probe(const char* name, int id, double w, double h) { s.setWidget(name, new Probe(id, w, h, marks)); }
    template <class T>
    std::shared_ptr<T> widgetAs(const char* name) {
        return std::dynamic_pointer_cast<T>(s.get<Widget>(name));
    }
    // Pixels of colour c in a rectangle (pixel coordinates, y up).
    int count(int x0, int y0, int x1, int y1, const RGB& c) const {
        int n = 0;
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x) n += at(x, y) == c ? 1 : 0;
        return n;
    }

    std::vector<Mark> marks;
    std::shared_ptr<testsupport::FakeDriver> driver = std::make_shared<testsupport::FakeDriver>();
    std::shared_ptr<testsupport::FakeJoystick> joystick;
    std::unique_ptr<InputList> inputs;
    testsupport::FixedTicks ticks;
    VxMixer mixer;
};

// A drawn coordinate: on a whole pixel, and short of the exact place by
// less than one pixel per move that led there.
void expectSnapped(double got, double want, int moves, const std::string& what) {
    // The matrix holds floats.
    EXPECT_NEAR(got / PX, std::round(got / PX), 1e-4) << what;
    EXPECT_LE(got, want + 1e-9) << what;
    EXPECT_GT(got, want - moves * PX - 1e-9) << what;
}

// ---- layout -------------------------------------------------------------------

TEST_F(Lists, GridCellsSitInTheirColumnsAndRows) {
    const double cw[3] = {0.2, 0.3, 0.1};
    for (int id = 0; id < 6; ++id) {
        const std::string name = "p" + std::to_string(id);
        probe(name.c_str(), id, cw[id % 3], id == 1 ? 0.15 : 0.1);
    }
    s.ok("g = widget.createGridWidget(2, 3, 5); widget.setXMerginOfGrid(g, 0.01)\n"
         "for id = 0, 5 do widget.setWidgetToGrid(g, math.floor(id / 3), id % 3, _ENV['p' .. id]) end");
    auto g = widgetAs<GridWidget>("g");
    const double width = g->getWidth();
    // The centre of column c after a row starts at -width / 2.
    auto columnX = [&](int c, double gap) {
        double x = -width / 2;
        for (int k = 0; k < c; ++k) x += cw[k] + gap;
        return x + cw[c] / 2;
    };
    for (double gap : {0.01, 0.05}) {
        s.ok("widget.setXMerginOfGrid(g, " + std::to_string(gap) + ")");
        const std::vector<Mark> m = drawn(*g);
        ASSERT_EQ(m.size(), 6u);
        for (const Mark& mark : m) {
            const int r = mark.id / 3, c = mark.id % 3;
            const std::string what = "cell " + std::to_string(mark.id) + ", gap " + std::to_string(gap);
            expectSnapped(mark.x, columnX(c, gap), 2 * c + 2, what);
            expectSnapped(mark.y, g->getRowYOf(size_t(r)), 1, what);
        }
        // A gap set after the last cell widens the drawing, not the width.
        EXPECT_EQ(g->getWidth(), width);
    }
    EXPECT_GT(drawn(*g)[2].x - columnX(2, 0.01), 0.08 - 3 * PX);

    // Ten rows, four in view: the first four are drawn.
    for (int id = 0; id < 10; ++id) probe(("q" + std::to_string(id)).c_str(), id, 0.5, 0.1);
    s.ok("tall = widget.createGridWidget(10, 1, 4)\n"
         "for r = 0, 9 do widget.setWidgetToGrid(tall, r, 0, _ENV['q' .. r]) end");
    EXPECT_EQ(ids(*widgetAs<GridWidget>("tall")), (std::vector<int>{0, 1, 2, 3}));
}

TEST_F(Lists, GridViewerRowsFollowTheirTallestCells) {
    probe("low", 0, 0.3, 0.1);
    probe("high", 1, 0.2, 0.2);
    s.ok("v = widget.createGridViewer(2, 1, 0.05)\n"
         "widget.setWidgetToGridViewer(v, 0, 0, low); widget.setWidgetToGridViewer(v, 1, 0, high)");
    auto v = widgetAs<GridViewer>("v");
    EXPECT_DOUBLE_EQ(v->getHeight(), 0.35);
    const std::vector<Mark> m = drawn(*v);
    ASSERT_EQ(m.size(), 2u);
    // The first centre 0.05 below the top, the second 0.1 + 0.05 + 0.1
    // further down.
    expectSnapped(m[0].y, 0.175 - 0.05, 2, "first row");
    expectSnapped(m[1].y, 0.175 - 0.05 - 0.05 - 0.05 - 0.1, 4, "second row");
    expectSnapped(m[0].x, 0.0, 2, "first row");
}

TEST_F(Lists, PageBoxesShowOnePageBelowTheirPageBar) {
    for (int id = 0; id < 10; ++id) probe(("p" + std::to_string(id)).c_str(), id, 0.5, 0.1);
    s.ok("box = widget.createPageBoxWidget(10, 1, 4)\n"
         "for r = 0, 9 do widget.setWidgetToGrid(box, r, 0, _ENV['p' .. r]) end");
    auto box = widgetAs<PageBoxWidget>("box");
    EXPECT_EQ(box->page.n, 1);
    EXPECT_EQ(box->page.d, 3);
    EXPECT_DOUBLE_EQ(box->getHeight(), box->height + PAGE_BAR);
    EXPECT_DOUBLE_EQ(box->getWidth(), 0.5) << "wider than its page bar";
    EXPECT_DOUBLE_EQ(box->page.getWidth(), 3 * 0.10112712429686843 + 0.125);
    EXPECT_DOUBLE_EQ(box->getWorldPositionOf(box.get()).y, -0.08181356214843422);
    EXPECT_DOUBLE_EQ(box->getWorldPositionOf(s.get<Widget>("p0").get()).y, (box->height + PAGE_GAP) / 2);
    // The rows area sits below the bar: its centre is half the bar down.
    const std::vector<Mark> m = drawn(*box);
    ASSERT_EQ(m.size(), 4u);
    for (const Mark& mark : m) {
        expectSnapped(mark.y, -PAGE_BAR / 2 + box->getRowYOf(size_t(mark.id)), 3, "row " + std::to_string(mark.id));
        expectSnapped(mark.x, 0.0, 2, "row " + std::to_string(mark.id));
    }
    // Turning pages wraps both ways.
    const struct {
        int delta, page;
        std::vector<int> rows;
    } turns[] = {{1, 2, {4, 5, 6, 7}}, {1, 3, {8, 9}}, {1, 1, {0, 1, 2, 3}}, {-1, 3, {8, 9}}, {-1, 2, {4, 5, 6, 7}}};
    for (const auto& t : turns) {
        box->addPage(t.delta);
        EXPECT_EQ(box->page.n, t.page);
        EXPECT_EQ(ids(*box), t.rows) << "page " << t.page;
    }

    // A single page has no bar: drawn and measured like a grid.
    s.ok("one = widget.createPageBoxWidget(3, 1, 4); plain = widget.createGridWidget(3, 1, 4)\n"
         "for r = 0, 2 do widget.setWidgetToGrid(one, r, 0, _ENV['p' .. r]); "
         "widget.setWidgetToGrid(plain, r, 0, _ENV['p' .. r]) end");
    auto one = widgetAs<PageBoxWidget>("one");
    auto plain = widgetAs<GridWidget>("plain");
    EXPECT_EQ(one->page.d, 1);
    EXPECT_EQ(one->getHeight(), plain->getHeight());
    EXPECT_EQ(one->getWorldPositionOf(one.get()).y, 0.0);
    const std::vector<Mark> a = drawn(*one), b = drawn(*plain);
    ASSERT_EQ(a.size(), 3u);
    ASSERT_EQ(b.size(), 3u);
    for (size_t i = 0; i < a.size(); ++i) {
        EXPECT_EQ(a[i].x, b[i].x);
        EXPECT_EQ(a[i].y, b[i].y);
    }
}

TEST_F(Lists, AWindowHoldingTheGridIsNoCell) {
    probe("p", 0, 0.1, 0.1);
    s.ok("g = widget.createGridWidget(1, 2, 1); win = widget.createWindowWidget(g)\n"
         "box = widget.createPageBoxWidget(1, 1, 1); framed = widget.createWindowWidget(box)");
    EXPECT_NE(s.run("widget.setWidgetToGrid(g, 0, 1, win)").find("the widget holds the table itself"),
              std::string::npos);
    EXPECT_NE(s.run("widget.setWidgetToGrid(box, 0, 0, framed)").find("the widget holds the table itself"),
              std::string::npos);
    s.ok("widget.setWidgetToGrid(g, 0, 0, p)");
    EXPECT_FALSE(widgetAs<GridWidget>("g")->get(0, 1));
}

// ---- page bar -----------------------------------------------------------------

TEST_F(Lists, PageArrowsSitBesideTheLabelAndPulse) {
    s.setWidget("cell", new Box(0.2, 0.1, VxColor(255, 255, 255, 255)));
    s.ok("box = widget.createPageBoxWidget(12, 1, 1)\n"
         "for r = 0, 11 do widget.setWidgetToGrid(box, r, 0, cell) end\n"
         "r = widget.createWidgetRenderer(box)");
    auto box = widgetAs<PageBoxWidget>("box");
    ASSERT_EQ(box->page.d, 12);
    EXPECT_EQ(box->page.l, 2);
    EXPECT_DOUBLE_EQ(box->getWidth(), 5 * 0.10112712429686843 + 0.125);
    // The arrows' bases at +-5 x 0.0505...: 60 pixels right, and 62 left
    // (each move snapped on its own). At tick 0 the highlighted one is
    // cyan and half as large again: 22.5 pixels long.
    const int cx = W / 2, cy = H / 2 + int((box->height + PAGE_GAP) / 2 / PX);
    const struct {
        int focus;
        uint32_t ticks;
        int rightCyan, leftCyan;
    } cases[] = {{1, 0, 1, 0}, {-1, 0, 0, 1}, {1, 512, 0, 0}, {0, 0, 0, 0}};
    for (const auto& c : cases) {
        box->page.setFocus(c.focus);
        ticks.ticks = c.ticks;
        frameOf(s.get<Command>("r"));
        const int right = count(cx + 61, cy - 6, cx + 80, cy + 6, CYAN);
        const int left = count(cx - 82, cy - 6, cx - 63, cy + 6, CYAN);
        EXPECT_EQ(right > 0, c.rightCyan != 0) << "focus " << c.focus << ", tick " << c.ticks;
        EXPECT_EQ(left > 0, c.leftCyan != 0) << "focus " << c.focus << ", tick " << c.ticks;
        EXPECT_EQ(count(cx + 84, cy - 20, cx + 100, cy + 20, CYAN) + count(cx + 40, cy - 20, cx + 58, cy + 20, CYAN) +
                      count(cx - 60, cy - 20, cx - 40, cy + 20, CYAN) + count(cx - 100, cy - 20, cx - 86, cy + 20, CYAN),
                  0)
            << "nothing beyond the tips or inside the bases";
    }
}

TEST(Pulses, CursorAndArrowFollowTheTicks) {
    EXPECT_DOUBLE_EQ(ListBoxButtonListener::cursorPulse(0), 0.015625);
    EXPECT_DOUBLE_EQ(ListBoxButtonListener::cursorPulse(1024), 0.015625) << "repeats every 1024 ticks";
    EXPECT_NEAR(ListBoxButtonListener::cursorPulse(1023), 0.015625, 1e-12) << "2 pi / 1023 a tick";
    EXPECT_NEAR(ListBoxButtonListener::cursorPulse(256), (std::sin(256 * 0.00614192112138767) + 1) / 64, 1e-15);
    EXPECT_GT(ListBoxButtonListener::cursorPulse(256), 0.031);
    EXPECT_DOUBLE_EQ(PageButtonWidget::arrowPulse(0), 1.0);
    EXPECT_NEAR(PageButtonWidget::arrowPulse(512), 0.0, 1e-15);
    EXPECT_DOUBLE_EQ(PageButtonWidget::arrowPulse(1024 + 256), PageButtonWidget::arrowPulse(256));
    EXPECT_NEAR(PageButtonWidget::arrowPulse(256), 0.5, 1e-12);
}

// ---- list boxes ---------------------------------------------------------------

// A list box in the action scene: a page box of `rows` white cells 0.5 wide
// and `cellHeight` tall, `perPage` a page, shown at the centre; its
// listener reads the node `input` gives (the global `pad` unless told) and
// runs in a machine of the widgets group. The callback appends its argument to `picked` and returns
// the global `keep`; the focus handler, once set, appends to `focused`.
class ListBox : public Lists {
protected:
    void make(int rows, int perPage, double cellHeight = 0.1, const std::string& input = "pad") {
        host.lua.push(std::shared_ptr<Widget>(std::make_shared<Box>(0.5, cellHeight, VxColor(255, 255, 255, 255))));
        lua_setglobal(host.L(), "cell");
        host.ok("box = widget.createPageBoxWidget(" + std::to_string(rows) + ", 1, " + std::to_string(perPage) +
                ")\nfor r = 0, " + std::to_string(rows - 1) +
                " do widget.setWidgetToGrid(box, r, 0, cell) end\n"
                "r = widget.createWidgetRenderer(box)\n"
                "picked = {}; focused = {}\n"
                "l = widget.listenListBoxButton(r, box, " + input +
                ", function(i) picked[#picked + 1] = i; return keep end)\n"
                "function follow(n, f) focused[#focused + 1] = f; lastNode = n end\n"
                "m = machine.createMachine(); list = commands.createCommandList()\n"
                "commands.addToCommandList(list, r); commands.addToCommandList(list, l)\n"
                "machine.setCommandToMachine(m, list); action.addWidget(scene, m)");
        box = std::dynamic_pointer_cast<PageBoxWidget>(host.shared<Widget>("box"));
        renderer = std::dynamic_pointer_cast<WidgetRenderer>(host.command("r"));
        listener = std::dynamic_pointer_cast<ListBoxButtonListener>(host.command("l"));
        ASSERT_TRUE(box && renderer && listener);
    }
    // The values of a Lua list global, joined by commas.
    std::string list(const char* name) {
        host.ok(std::string("s = table.concat(") + name + ", ',')");
        return host.text("s");
    }
    bool running() { return host.node("m")->parent != nullptr; }
    // The screen y of visible row k's centre.
    double rowY(int k) {
        const Vector3d g = renderer->getWorldPositionOf(box.get());
        return g.y + (box->height - box->rowHeight) / 2 - k * box->rowHeight * PHI;
    }
    // The pointer at a pixel, then one update.
    void point(int x, int y) {
        driver->mx = x;
        driver->my = y;
        host.update();
    }
    const VxSoundBuffer* playing() { return playingUnder(mixer, SECommand::tag()); }

    Host host;
    std::shared_ptr<PageBoxWidget> box;
    std::shared_ptr<WidgetRenderer> renderer;
    std::shared_ptr<ListBoxButtonListener> listener;
};

TEST_F(ListBox, AMouseFocusesRowsAndTurnsPagesAboveThem) {
    host.ok("pad = widget.getMouse(); action.addPlayer(scene, pad); action.setInputState(pad, true)");
    make(10, 4);
    EXPECT_EQ(listener->getFocus(), -1) << "a mouse starts on no row";
    host.enter();
    const Vector3d g = renderer->getWorldPositionOf(box.get());
    EXPECT_DOUBLE_EQ(g.y, -PAGE_BAR / 2) << "the centre of the rows area";
    FocusSE focusSound;

    // Over row 1 (the rows are 0.5 wide round the middle).
    stopUnder(mixer, SECommand::tag());
    point(340, int(std::lround(H / 2 - rowY(1) / PX)));
    EXPECT_EQ(listener->getFocus(), 1);
    EXPECT_EQ(playing(), focusSound.se.get());
    const double p = ListBoxButtonListener::cursorPulse(0);
    EXPECT_DOUBLE_EQ(listener->cursorWidget->width, box->width + p);
    EXPECT_DOUBLE_EQ(listener->cursorWidget->height, box->rowHeight + p);
    EXPECT_DOUBLE_EQ(listener->cursorTransform->location.y, rowY(1));
    EXPECT_EQ(listener->cursorTransform->location.z, 0.5);

    // At the top edge of the rows (the first pixel at or above it) and up:
    // the arrows; one pixel lower, the first row.
    const int edge = int(std::floor(H / 2 - (g.y + box->height / 2) / PX));
    const struct {
        int x, y, focus, arrow;
    } places[] = {{400, edge, -2, 1}, {340, edge + 1, 0, 0}, {200, edge, -3, -1}, {200, 0, -3, -1}, {330, 10, -2, 1}};
    for (const auto& at : places) {
        point(at.x, at.y);
        EXPECT_EQ(listener->getFocus(), at.focus) << at.x << "," << at.y;
        EXPECT_EQ(box->page.focus, at.arrow) << at.x << "," << at.y;
    }
    // Clicks on the next-page arrow turn pages, wrapping from 3 to 1.
    for (int page : {2, 3, 1}) {
        driver->mask = 1;
        host.update();
        driver->mask = 0;
        host.update();
        EXPECT_EQ(box->page.n, page);
        EXPECT_EQ(box->viewOffset, size_t(page - 1) * 4);
    }
    EXPECT_EQ(list("picked"), "") << "turning pages calls nobody";
    EXPECT_TRUE(running());
    // A click on row 2 of the page picks it; nil ends the list.
    point(340, int(std::lround(H / 2 - rowY(2) / PX)));
    driver->mask = 1;
    host.update();
    EXPECT_EQ(list("picked"), "2");
    EXPECT_FALSE(running());
}

// Only a pointer over a visible row picks it: beside the rows at a row's
// height, above them and below them it points at none (one page has no
// arrows either), and a click there calls back with -1.
TEST_F(ListBox, OnlyAPointerOverARowPicksIt) {
    host.ok("pad = widget.getMouse(); action.addPlayer(scene, pad); action.setInputState(pad, true)");
    make(3, 4);
    host.enter();
    const Vector3d g = renderer->getWorldPositionOf(box.get());
    const auto pixelX = [&](double x) { return int(std::lround(W / 2 + x / PX)); };
    const auto pixelY = [&](double y) { return int(std::lround(H / 2 - y / PX)); };
    const int left = pixelX(g.x - box->width / 2), right = pixelX(g.x + box->width / 2);
    // The bands the rows own, rh x phi tall round each row.
    const int top = pixelY(rowY(0) + box->rowHeight * PHI / 2), bottom = pixelY(rowY(2) - box->rowHeight * PHI / 2);
    const struct {
        int x, y, focus;
    } places[] = {
        {W / 2, pixelY(rowY(1)), 1},         {left + 2, pixelY(rowY(0)), 0},  {right - 2, pixelY(rowY(2)), 2},
        {left - 12, pixelY(rowY(1)), -1},    {right + 12, pixelY(rowY(1)), -1},
        {10, pixelY(rowY(0)), -1},           {W - 10, pixelY(rowY(2)), -1},
        {W / 2, top - 4, -1},                {W / 2, bottom + 4, -1},
        {10, 0, -1},                         {W - 10, H - 1, -1},
    };
    for (const auto& at : places) {
        point(at.x, at.y);
        EXPECT_EQ(listener->getFocus(), at.focus) << at.x << "," << at.y;
        EXPECT_EQ(box->page.focus, 0) << at.x << "," << at.y;
    }
    // A click beside the rows at row 1's height chooses no row.
    point(right + 12, pixelY(rowY(1)));
    driver->mask = 1;
    host.update();
    EXPECT_EQ(list("picked"), "-1");
}

// A click in the frame the pointer gets somewhere acts there (a quick flick,
// a tap on a touch screen): on a row it picks that row, beside the rows
// none, on an arrow it turns the page. The focus handler hears of the new
// focus once, before the callback; the click is what is heard.
TEST_F(ListBox, AClickPicksTheRowThePointerJustReached) {
    host.ok("pad = widget.getMouse(); action.addPlayer(scene, pad); action.setInputState(pad, true)");
    make(10, 4);
    // One log for both: the handler's entries start with "f".
    host.ok("keep = true\n"
            "widget.setListBoxFocusEventHandler(l, function(n, f) picked[#picked + 1] = 'f' .. f end)");
    host.enter();
    const Vector3d g = renderer->getWorldPositionOf(box.get());
    const auto pixelY = [&](int k) { return int(std::lround(H / 2 - rowY(k) / PX)); };
    const int beside = int(std::lround(W / 2 + (g.x + box->width / 2) / PX)) + 12;
    const int arrow = int(std::floor(H / 2 - (g.y + box->height / 2) / PX));
    FocusSE focusSound;
    ClickSE clickSound;

    // The pointer onto row 1 sounds once; moving on inside the row, nothing.
    stopUnder(mixer, SECommand::tag());
    point(340, pixelY(1));
    EXPECT_EQ(playing(), focusSound.se.get());
    stopUnder(mixer, SECommand::tag());
    point(300, pixelY(1) + 2);
    EXPECT_EQ(playing(), nullptr);
    EXPECT_EQ(list("picked"), "f-1,f1") << "ENTER tells -1 first";

    const struct {
        int x, y;
        const char* log;  // what the click frame adds
        int page;
    } flicks[] = {
        {340, pixelY(2), "f2,2", 1},     // from row 1 onto row 2
        {beside, pixelY(1), "f-1,-1", 1},  // off the rows at row 1's height
        {400, arrow, "f-2", 2},          // onto the next-page arrow: no callback
        {340, pixelY(1), "f5,5", 2},     // onto row 1 of page 2
    };
    std::string log = "f-1,f1";
    for (const auto& at : flicks) {
        driver->mx = at.x;
        driver->my = at.y;
        driver->mask = 1;
        stopUnder(mixer, SECommand::tag());
        host.update();
        log += std::string(",") + at.log;
        EXPECT_EQ(list("picked"), log) << at.x << "," << at.y;
        EXPECT_EQ(box->page.n, at.page) << at.x << "," << at.y;
        EXPECT_EQ(playing(), clickSound.se.get()) << at.x << "," << at.y;
        // The next frame, the button up and the pointer still: nothing.
        driver->mask = 0;
        stopUnder(mixer, SECommand::tag());
        host.update();
        EXPECT_EQ(list("picked"), log) << at.x << "," << at.y;
        EXPECT_EQ(playing(), nullptr) << at.x << "," << at.y;
    }
    EXPECT_TRUE(running());
}

TEST_F(ListBox, AJoystickStepsInsideThePageAndPagesWithTheStick) {
    host.ok("pad = widget.getInputOf(0); action.addPlayer(scene, pad); action.setInputState(pad, true)");
    make(10, 4);
    EXPECT_EQ(listener->getFocus(), 0) << "a joystick starts on the first row";
    host.ok("widget.setListBoxFocusEventHandler(l, follow)");
    // The stick and OK held when the list shows do nothing.
    joystick->axis[0] = 32767;
    joystick->pressed[0] = true;
    host.enter();
    EXPECT_EQ(list("focused"), "0") << "ENTER tells the focus";
    host.update(1.0, 2);
    EXPECT_EQ(listener->getFocus(), 0);
    EXPECT_EQ(box->page.n, 1);
    EXPECT_EQ(list("picked"), "");
    joystick->axis[0] = 0;
    joystick->pressed[0] = false;
    host.update();

    const int16_t F = 32767;
    const struct {
        int16_t x, y;  // stick; y down is positive
        int focus, page;
    } steps[] = {
        {0, -F, 3, 1},  // UP on the first row: the last of the page
        {0, 0, 3, 1},   {0, F, 0, 1},  // DOWN on the last: the first
        {0, F, 0, 1},   // held: no repeat
        {0, 0, 0, 1},   {F, 0, 4, 2},  // RIGHT: the same place a page on
        {0, 0, 4, 2},   {F, 0, 8, 3},  {0, 0, 8, 3},  {0, F, 9, 3},
        {0, 0, 9, 3},   {F, 0, 0, 1},  // past the last page; row 13 does not exist: the first row
        {0, 0, 0, 1},   {-F, 0, 9, 3},  // LEFT before the first page: row -4 does not exist: the last
        {0, 0, 9, 3},   {-F, 0, 5, 2},
    };
    for (size_t i = 0; i < sizeof steps / sizeof steps[0]; ++i) {
        joystick->axis[0] = steps[i].x;
        joystick->axis[1] = steps[i].y;
        host.update();
        EXPECT_EQ(listener->getFocus(), steps[i].focus) << "step " << i;
        EXPECT_EQ(box->page.n, steps[i].page) << "step " << i;
        EXPECT_EQ(box->viewOffset, size_t(steps[i].page - 1) * 4) << "step " << i;
    }
    EXPECT_EQ(list("focused"), "0,3,0,4,8,9,0,9,5") << "every change, once";
    EXPECT_EQ(host.node("lastNode"), host.node("m")) << "the node that runs the listener";

    // OK picks the row; true keeps the list. A stick pushed in the same
    // frame moves the focus only in the next. CANCEL (button 1) ends it.
    host.ok("keep = true");
    joystick->pressed[0] = true;
    joystick->axis[0] = 0;
    joystick->axis[1] = F;
    host.update();
    EXPECT_EQ(listener->getFocus(), 5);
    joystick->pressed[0] = false;
    host.update();
    EXPECT_EQ(listener->getFocus(), 6);
    EXPECT_TRUE(running());
    joystick->pressed[1] = true;
    host.update();
    EXPECT_EQ(list("picked"), "5,-1");
    EXPECT_FALSE(running());
}

TEST_F(ListBox, OnOnePageTheStickMovesToEitherEnd) {
    host.ok("pad = widget.getInputOf(0); action.addPlayer(scene, pad)");
    make(3, 4);
    host.enter();
    const struct {
        int16_t x;
        int focus;
    } steps[] = {{0, 0}, {-32767, 2}, {0, 2}, {32767, 0}, {0, 0}};
    for (const auto& s : steps) {
        joystick->axis[0] = s.x;
        host.update();
        EXPECT_EQ(listener->getFocus(), s.focus);
        EXPECT_EQ(box->page.n, 1);
    }
}

TEST(ListBoxStick, DirectionsPastTheDiagonalOnlyOneAtATime) {
    using Axis = ListBoxButtonListener::AxisState;
    const double d = 0.7071067811865476;
    const struct {
        double x, y;
        uint8_t bits;
    } cases[] = {
        {d, 0, 0},     {-d, 0, 0},   {0, d, 0},     {0, -d, 0},  // strictly past
        {std::nextafter(d, 1.0), 0, 1 << Axis::RIGHT}, {-0.8, 0.9, 1 << Axis::LEFT},  // x first
        {0.5, -0.8, 1 << Axis::DOWN},                 {0.7, 0.72, 1 << Axis::UP},
    };
    for (const auto& c : cases) {
        Axis a;
        a.update(Vector3d(c.x, c.y, 0));
        EXPECT_EQ(a.current, c.bits) << c.x << "," << c.y;
    }
    Axis a;
    a.initialize();
    a.update(Vector3d(1, 0, 0));
    EXPECT_FALSE(a.isPushed(Axis::RIGHT)) << "held since it started";
    a.update(Vector3d(0, 0, 0));
    a.update(Vector3d(1, 0, 0));
    EXPECT_TRUE(a.isPushed(Axis::RIGHT));
    a.update(Vector3d(1, 0, 0));
    EXPECT_FALSE(a.isPushed(Axis::RIGHT)) << "no repeat";
}

// ---- list boxes with a scripted input -------------------------------------------

class ScriptedListBox : public ListBox {
protected:
    void SetUp() override {
        ListBox::SetUp();
        host.set("pad", std::shared_ptr<NodeAnimator>(pad));
    }
    std::shared_ptr<Pad> pad = std::make_shared<Pad>();
};

TEST_F(ScriptedListBox, CancelWinsOverOkAndTrueKeepsTheList) {
    make(10, 4);
    host.enter();
    // OK alone: the focused row, or -1 off the rows; true keeps, nil ends.
    host.ok("keep = true");
    pad->input.gui = Vector3d(0.1, rowY(1), 0);
    host.update();
    pad->input.ok = true;
    host.update();
    pad->input.ok = false;
    pad->input.gui = Vector3d(0.1, 0.9, 0);  // the page bar
    host.update();
    EXPECT_EQ(listener->getFocus(), -2);
    host.ok("keep = 1");  // true in Lua's sense
    pad->input.ok = true;
    host.update();
    EXPECT_EQ(box->page.n, 2) << "OK on an arrow turns the page";
    pad->input.ok = false;
    host.update();
    EXPECT_EQ(list("picked"), "1");
    EXPECT_TRUE(running());
    // Both at once: only CANCEL acts.
    CancelSE cancelSound;
    stopUnder(mixer, SECommand::tag());
    pad->input.ok = pad->input.cancel = true;
    host.update();
    EXPECT_EQ(list("picked"), "1,-1");
    EXPECT_FALSE(running());
    EXPECT_EQ(playing(), cancelSound.se.get());

    // A callback that answers nothing ends the list.
    make(10, 4);
    host.enter();
    host.ok("keep = nil");
    pad->input.ok = pad->input.cancel = false;
    pad->input.gui = Vector3d(0.1, rowY(3), 0);
    host.update();
    pad->input.ok = true;
    host.update();
    EXPECT_EQ(list("picked"), "3");
    EXPECT_FALSE(running());
}

TEST_F(ScriptedListBox, SettingTheFocusTurnsToItsPage) {
    make(10, 4);
    const struct {
        const char* index;
        int focus, page;
    } cases[] = {
        {"12", 9, 3},  {"5", 5, 2},          {"-5", -5, 2},  // negative: kept, the page stays
        {"2.5", 2, 1}, {"1e300", 9, 3},      {"-1e300", INT_MIN, 3},
        {"0", 0, 1},   {"2^53", 9, 3},
    };
    for (const auto& c : cases) {
        host.ok(std::string("widget.setListBoxFocus(l, ") + c.index + ")");
        EXPECT_EQ(listener->getFocus(), c.focus) << c.index;
        EXPECT_EQ(box->page.n, c.page) << c.index;
        EXPECT_EQ(box->viewOffset, size_t(c.page - 1) * 4) << c.index;
    }
    // Without rows there is no row to focus.
    make(0, 4);
    host.ok("widget.setListBoxFocus(l, 3)");
    EXPECT_EQ(listener->getFocus(), -1);
    EXPECT_EQ(box->viewOffset, 0u);
}

TEST_F(ScriptedListBox, AFocusChangeSoundsAndTellsOnce) {
    pad->input.joystick = true;
    make(10, 4);
    host.ok("widget.setListBoxFocusEventHandler(l, follow)");
    host.enter();
    host.ok("widget.setListBoxFocus(l, 2); focused = {}");
    host.update();
    EXPECT_EQ(list("focused"), "") << "setting the focus tells nobody";
    FocusSE focusSound;
    stopUnder(mixer, SECommand::tag());
    pad->input.gui = Vector3d(0, -1, 0);
    host.update();
    EXPECT_EQ(list("focused"), "3");
    EXPECT_EQ(playing(), focusSound.se.get());
    stopUnder(mixer, SECommand::tag());
    pad->input.gui = Vector3d();
    host.update(1.0, 2);
    EXPECT_EQ(list("focused"), "3") << "staying on row 3 tells nothing";
    EXPECT_EQ(playing(), nullptr);

    // A handler that replaces itself finishes its own call first.
    host.ok("calls = 0\n"
            "widget.setListBoxFocusEventHandler(l, function(n, f)\n"
            "  widget.setListBoxFocusEventHandler(l, follow)\n"
            "  collectgarbage(); calls = calls + 1\n"
            "end)");
    pad->input.gui = Vector3d(0, -1, 0);
    host.update();
    pad->input.gui = Vector3d();
    host.update();
    pad->input.gui = Vector3d(0, -1, 0);
    host.update();
    EXPECT_EQ(host.number("calls"), 1.0) << "3 -> 0";
    EXPECT_EQ(list("focused"), "3,1");
}

TEST_F(ScriptedListBox, RowsOfHeightZeroPickNoRowWithoutFault) {
    // Pointer heights over the rows' centre: a band of height 0 gives
    // infinities or NaN where the row is worked out, and so no row.
    const struct {
        int rows;
        double dy;
        int focus;
    } cases[] = {
        {3, 0.0, -1}, {3, 0.5, -1}, {3, -0.5, -1}, {3, 1e300, -1}, {3, -1e300, -1},
        {10, -0.5, -1},  // under the rows of a paged box
        {10, 0.0, -2},   // at the top edge of its rows: the page bar
    };
    for (const auto& c : cases) {
        make(c.rows, 4, 0.0);
        EXPECT_EQ(box->rowHeight, 0.0);
        host.enter();
        const Vector3d g = renderer->getWorldPositionOf(box.get());
        pad->input.gui = Vector3d(0.1, g.y + c.dy, 0);
        host.update();
        EXPECT_EQ(listener->getFocus(), c.focus) << c.rows << " rows, dy " << c.dy;
        host.ok("action.terminateImmediately(m)");
    }
}

TEST_F(ScriptedListBox, RefusesWhatIsNoListBox) {
    make(10, 4);
    host.set("plain", std::make_shared<NodeAnimator>());
    host.ok("slide = widget.createSlideWidgetRenderer(box, 10); grid = widget.createGridWidget(1, 1, 1)");
    const struct {
        const char* chunk;
        const char* error;
    } cases[] = {
        {"widget.listenListBoxButton(slide, box, pad, print)",
         "bad argument #1 to 'listenListBoxButton' (widget renderer expected)"},
        {"widget.listenListBoxButton(box, box, pad, print)", "bad argument #1 to 'listenListBoxButton'"},
        {"widget.listenListBoxButton(r, grid, pad, print)",
         "bad argument #2 to 'listenListBoxButton' (page box expected)"},
        {"widget.listenListBoxButton(r, box, plain, print)",
         "bad argument #3 to 'listenListBoxButton' (node with an input expected)"},
        {"widget.listenListBoxButton(r, box, pad)", "function expected"},
        {"widget.setListBoxFocus(r, 1)", "bad argument #1 to 'setListBoxFocus' (list box listener expected)"},
        {"widget.setListBoxFocus(l, 0/0)", "bad argument #2 to 'setListBoxFocus' (integer expected)"},
        {"widget.setListBoxFocusEventHandler(r, print)",
         "bad argument #1 to 'setListBoxFocusEventHandler' (list box listener expected)"},
        {"widget.setListBoxFocusEventHandler(l, 5)", "function expected"},
    };
    for (const auto& c : cases) {
        const std::string e = host.run(c.chunk);
        EXPECT_NE(e.find(c.error), std::string::npos) << c.chunk << "\n  gave: " << e;
    }
}

TEST_F(ListBox, AnInputNodeMadeInlineStillAnswersAfterACollection) {
    host.ok("pad = widget.getMouse(); action.addPlayer(scene, pad); action.setInputState(pad, true)");
    make(10, 4, 0.1, "widget.getMouse()");
    host.ok("collectgarbage(); collectgarbage()");
    host.enter();
    point(340, int(std::lround(H / 2 - rowY(1) / PX)));
    EXPECT_EQ(listener->getFocus(), 1);
    driver->mask = 1;
    host.update();
    EXPECT_EQ(list("picked"), "1");
    EXPECT_FALSE(running());
}

TEST_F(ScriptedListBox, OnOrBelowItsInputNodeTheListenerDoesNotKeepIt) {
    // The listener reads `reader`, a machine with the pad's input, and runs
    // in a machine below it or in reader's own list. Either way reader
    // owns the listener, and a hold the other way round would keep both for
    // ever.
    const struct {
        const char* name;
        const char* chunk;
    } cases[] = {
        {"below", "commands.addChild(reader, m)"},
        {"on it", "commands.addToCommandList(own, l)"},
    };
    for (const auto& c : cases) {
        host.ok("reader = machine.createMachine(); own = commands.createCommandList()\n"
                "commands.addToCommandList(own, commands.attachInput(pad)); machine.setCommandToMachine(reader, own)");
        make(10, 4, 0.1, "reader");
        host.ok(std::string("action.terminateImmediately(m)\n") + c.chunk + "\naction.addWidget(scene, reader)");
        host.enter();
        std::weak_ptr<NodeAnimator> reader = host.node("reader");
        std::weak_ptr<Command> held = host.command("l");
        listener.reset();
        // It reads its node: the pointer over row 1, then OK.
        pad->input.gui = Vector3d(0.1, rowY(1), 0);
        host.update();
        pad->input.ok = true;
        host.update();
        pad->input.ok = false;
        EXPECT_EQ(list("picked"), "1") << c.name;
        host.ok("action.terminateImmediately(reader)\n"
                "reader = nil; own = nil; m = nil; list = nil; l = nil; collectgarbage()");
        EXPECT_TRUE(reader.expired()) << c.name;
        EXPECT_TRUE(held.expired()) << c.name;
    }

    // A running node that is no child of its parent cannot tell its focus.
    make(10, 4);
    host.ok("widget.setListBoxFocusEventHandler(l, follow)");
    NodeAnimator stray;
    try {
        listener->executeCommand(stray, event(Animator::Event::ENTER));
        ADD_FAILURE() << "a node without a parent cannot be handed to Lua";
    } catch (const std::out_of_range& e) {
        EXPECT_STREQ(e.what(), "the node has no parent");
    }
}

TEST_F(ScriptedListBox, ASubtreeDroppedBeforeItRanIsFreed) {
    // Built on or below the node it reads and dropped before any event
    // reached it (as after a script error): nothing is kept.
    const struct {
        const char* name;
        const char* reader;
        const char* place;
    } cases[] = {
        {"below a plain input node", "reader = widget.getMouse()", "commands.addChild(reader, m)"},
        {"below a character",
         "reader = machine.createMachine(); own = commands.createCommandList()\n"
         "commands.addToCommandList(own, commands.attachInput(pad)); machine.setCommandToMachine(reader, own)",
         "commands.addChild(reader, m)"},
        {"on a character",
         "reader = machine.createMachine(); own = commands.createCommandList()\n"
         "commands.addToCommandList(own, commands.attachInput(pad)); machine.setCommandToMachine(reader, own)",
         "commands.addToCommandList(own, l)"},
    };
    for (const auto& c : cases) {
        host.ok(c.reader);
        make(10, 4, 0.1, "reader");
        host.ok(std::string("action.terminateImmediately(m)\n") + c.place);
        std::weak_ptr<NodeAnimator> reader = host.node("reader");
        std::weak_ptr<Command> held = host.command("l");
        listener.reset();
        host.ok("reader = nil; own = nil; m = nil; list = nil; l = nil; collectgarbage()");
        EXPECT_TRUE(reader.expired()) << c.name;
        EXPECT_TRUE(held.expired()) << c.name;
    }
}

// ---- cursor pixels --------------------------------------------------------------

TEST_F(ScriptedListBox, RedBracketsMarkTheFocusedRowsCorners) {
    make(3, 4);
    host.enter();
    pad->input.gui = Vector3d(0.1, rowY(1), 0);
    host.update();
    ASSERT_EQ(listener->getFocus(), 1);
    frame([&] { host.render(); });
    // The rectangle around row 1 in pixels; brackets sit just outside it.
    const double p = ListBoxButtonListener::cursorPulse(0);
    const int cx = W / 2, cy = H / 2 + int(std::lround(rowY(1) / PX));
    const int hw = int((box->width + p) / 2 / PX), hh = int((box->rowHeight + p) / 2 / PX);
    for (int sx : {-1, 1}) {
        for (int sy : {-1, 1}) {
            const int x = cx + sx * hw, y = cy + sy * hh;
            EXPECT_GE(count(x - 5, y - 5, x + 5, y + 5, RED), 20) << "corner " << sx << "," << sy;
        }
        // The middle of each side has no bracket.
        EXPECT_EQ(count(cx + sx * hw - 2, cy - 3, cx + sx * hw + 2, cy + 3, RED), 0) << "side " << sx;
        EXPECT_EQ(count(cx - 10, cy + sx * hh - 2, cx + 10, cy + sx * hh + 2, RED), 0) << "edge " << sx;
    }
    EXPECT_EQ(at(cx, cy), WHITE) << "the row itself shows through";
    // No cursor without a row.
    pad->input.gui = Vector3d(0.1, 0.99, 0);
    host.ok("widget.setListBoxFocus(l, -1)");
    frame([&] { host.render(); });
    EXPECT_EQ(count(0, 0, W - 1, H - 1, RED), 0);
}

// ---- message folders -------------------------------------------------------------

// A player (ID 0) reading the mouse, and two messages, each a machine with
// a window and an error-message listener on the player, in folders that
// run before the widgets group.
class Messages : public Lists {
protected:
    void SetUp() override {
        Lists::SetUp();
        host.lua.push(std::shared_ptr<Widget>(std::make_shared<Box>(0.5, 0.2)));
        lua_setglobal(host.L(), "cell");
        host.ok("mouse = widget.getMouse()\n"
                "hero = machine.createIDMachine(0); local hl = commands.createCommandList()\n"
                "commands.addToCommandList(hl, commands.attachInput(mouse))\n"
                "machine.setCommandToMachine(hero, hl); action.addPlayer(scene, hero)\n"
                "closed = {}\n"
                "function message(text)\n"
                "  local m = machine.createMachine(); local list = commands.createCommandList()\n"
                "  commands.addToCommandList(list, widget.createWidgetRenderer(widget.createWindowWidget(cell)))\n"
                "  commands.addToCommandList(list, widget.listenErrorMessageButton(hero, function()\n"
                "    closed[#closed + 1] = text end))\n"
                "  machine.setCommandToMachine(m, list); return m\n"
                "end\n"
                "first = message('first'); second = message('second')\n"
                "action.addTalkable(scene, widget.createMessageFolder(first))\n"
                "action.addTalkable(scene, widget.createMessageFolder(second))");
        host.enter();
        host.update();
    }
    // The messages on screen, by name.
    std::string shown() {
        std::string out;
        for (const auto& w : host.scene->widgets()->children)
            out += w == host.node("first") ? "first " : w == host.node("second") ? "second " : "? ";
        return out;
    }
    void click() {
        driver->mask = 1;
        host.update();
        driver->mask = 0;
    }

    Host host;
};

TEST_F(Messages, OneAfterAnother) {
    EXPECT_EQ(shown(), "first ");
    EXPECT_EQ(host.scene->talkables()->countChildren(), 1u) << "the second folder waits";
    frame([&] { host.render(); });
    EXPECT_EQ(at(W / 2, H / 2), RED) << "the first message is on screen";
    click();
    host.ok("s = table.concat(closed, ',')");
    EXPECT_EQ(host.text("s"), "first");
    EXPECT_EQ(shown(), "");
    host.update();
    EXPECT_EQ(shown(), "second ");
    EXPECT_EQ(host.scene->talkables()->countChildren(), 0u);
}

TEST_F(Messages, AMenuDropsTheWaitingMessage) {
    host.ok("action.setInputState(hero, true)");
    host.update();
    EXPECT_EQ(host.scene->talkables()->countChildren(), 0u) << "dropped";
    host.ok("action.setInputState(hero, false)");
    click();
    host.update(1.0, 3);
    EXPECT_EQ(shown(), "");
}

}  // namespace
