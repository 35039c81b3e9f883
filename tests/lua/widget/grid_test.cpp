// Grids and grid viewers without a window: when and how they measure their
// cells, and the calls they refuse.
#include <gtest/gtest.h>

#include <string>

#include "lua/widget/grid.hpp"
#include "widget_script.hpp"

using namespace widgettest;
using grid::PHI;

namespace {

// Casts the named script global to a grid. The pointer is empty when that value is another widget
// kind, so callers check it before use.
std::shared_ptr<GridWidget> gridOf(Script& s, const char* name) {
    return std::dynamic_pointer_cast<GridWidget>(s.get<Widget>(name));
}

// Each column is as wide as its widest cell: column 0 holds a (0.2) and d (0.05), giving 0.2;
// column 1 gives 0.3; column 2 gives 0.1. The gaps come between columns only, so two of them for
// three columns.
TEST(Grid, MeasuresOnlyWhenTheBottomRightCellIsSet) {
    Script s;
    s.setWidget("a", new Box(0.2, 0.1));
    s.setWidget("b", new Box(0.3, 0.15));
    s.setWidget("c", new Box(0.1, 0.05));
    s.setWidget("d", new Box(0.05, 0.05));
    s.ok("g = widget.createGridWidget(2, 3, 5)\n"
         "widget.setXMerginOfGrid(g, 0.01)\n"
         "widget.setWidgetToGrid(g, 0, 0, a); widget.setWidgetToGrid(g, 0, 1, b)\n"
         "widget.setWidgetToGrid(g, 0, 2, c); widget.setWidgetToGrid(g, 1, 0, d)\n"
         "widget.setWidgetToGrid(g, 1, 1, d)");
    auto g = gridOf(s, "g");
    ASSERT_TRUE(g);
    // Exact comparison is intended, since an unmeasured grid still holds its starting width of
    // exactly zero.
    EXPECT_EQ(g->getWidth(), 0.0) << "nothing measured before the bottom-right cell";
    s.ok("same = widget.setWidgetToGrid(g, 1, 2, d) == g");
    // The comparison result was stored as a global, so it is read off the Lua stack and popped to
    // keep the stack balanced.
    lua_getglobal(s.L(), "same");
    EXPECT_TRUE(lua_toboolean(s.L(), -1)) << "the setter returns the grid";
    lua_pop(s.L(), 1);
    // With 0.01 gaps this traces to 0.6 + 0.02 = 0.62.
    EXPECT_DOUBLE_EQ(g->getWidth(), 0.2 + 0.3 + 0.1 + 2 * 0.01);
    // Five rows per view, two rows: both shown, rowHeight x phi apart.
    EXPECT_DOUBLE_EQ(g->rowHeight, 0.15);
    // From the first row's centre to the last row's centre is (rows - 1) x rowHeight x PHI. Half a
    // row above and half below add one more rowHeight.
    EXPECT_DOUBLE_EQ(g->getHeight(), 0.15 * PHI + 0.15);
    EXPECT_DOUBLE_EQ(g->getRowYOf(0) - g->getRowYOf(1), 0.15 * PHI);

    // A new gap is kept but not measured; neither is another cell.
    s.ok("widget.setXMerginOfGrid(g, 0.05); widget.setWidgetToGrid(g, 0, 0, d)");
    // The new gap is stored at once, while the width below still uses the old 0.01.
    EXPECT_EQ(g->merginOfX, 0.05);
    EXPECT_DOUBLE_EQ(g->getWidth(), 0.2 + 0.3 + 0.1 + 2 * 0.01);
    // Setting the bottom-right cell again measures again.
    s.ok("widget.setWidgetToGrid(g, 1, 2, d)");
    // Column 0 now holds only d, so it is 0.05 wide: 0.05 + 0.3 + 0.1 + 2 x 0.05 = 0.55.
    EXPECT_DOUBLE_EQ(g->getWidth(), 0.05 + 0.3 + 0.1 + 2 * 0.05);
}

TEST(Grid, HeightCountsTheRowsOfOneView) {
    Script s;
    s.setWidget("cell", new Box(0.4, 0.1));
    // Each case pairs a row count and rows per view with the height the grid should measure.
    struct Case {
        int rows, view;
        double height;
    } cases[] = {
        {10, 4, 3 * 0.1 * PHI + 0.1},  // the first four rows
        {3, 4, 2 * 0.1 * PHI + 0.1},   // fewer rows than a view
        {1, 1, 0.1},
        {2, 0, 0.0},  // no rows in view
    };
    // Each pass builds a fresh grid under the same global. The Lua loop fills every row of the
    // single column, so its last set is the bottom-right cell and triggers the measurement.
    for (const Case& c : cases) {
        s.ok("g = widget.createGridWidget(" + std::to_string(c.rows) + ", 1, " + std::to_string(c.view) +
             ")\nfor r = 0, " + std::to_string(c.rows - 1) + " do widget.setWidgetToGrid(g, r, 0, cell) end");
        auto g = gridOf(s, "g");
        // For example, 10 rows with 4 in view counts only the first four: 3 x 0.1 x PHI + 0.1.
        EXPECT_DOUBLE_EQ(g->getHeight(), c.height) << c.rows << " rows, " << c.view << " in view";
        EXPECT_DOUBLE_EQ(g->getWidth(), 0.4);
        // A new grid shows its rows starting from the first.
        EXPECT_EQ(g->viewOffset, 0u);
    }
    // No cells at all: measured at once, everything 0.
    s.ok("g = widget.createGridWidget(0, 3, 2); widget.setXMerginOfGrid(g, 0.5)\n"
         "e = widget.createGridWidget(4, 0, 2)");
    // g has no rows and e no columns. Both stay at 0 in each direction, and the 0.5 gap set on g
    // adds nothing to its width.
    for (const char* name : {"g", "e"}) {
        auto g = gridOf(s, name);
        EXPECT_EQ(g->getWidth(), 0.0) << name;
        EXPECT_EQ(g->getHeight(), 0.0) << name;
    }
}

// Row 0 holds two low cells (0.1); row 1 holds high (0.2) and low. The viewer's height is 0.1 +
// 0.2 plus the single 0.05 gap between them. Column 0's widest cell is low (0.3) over high, and
// column 1 holds only low, giving 0.6.
TEST(GridViewer, RowsAreAsTallAsTheirTallestCell) {
    Script s;
    s.setWidget("low", new Box(0.3, 0.1));
    s.setWidget("high", new Box(0.2, 0.2));
    s.ok("v = widget.createGridViewer(2, 2, 0.05)\n"
         "widget.setWidgetToGridViewer(v, 0, 0, low); widget.setWidgetToGridViewer(v, 0, 1, low)\n"
         "widget.setWidgetToGridViewer(v, 1, 0, high)\n"
         "same = widget.setWidgetToGridViewer(v, 1, 1, low) == v");
    // The viewer is cast directly, because gridOf only yields grid widgets.
    auto v = std::dynamic_pointer_cast<GridViewer>(s.get<Widget>("v"));
    ASSERT_TRUE(v);
    EXPECT_DOUBLE_EQ(v->getHeight(), 0.35);
    EXPECT_DOUBLE_EQ(v->getWidth(), 0.6) << "no gap between columns";
    EXPECT_DOUBLE_EQ(v->getRowHeightOf(1), 0.2);
    lua_getglobal(s.L(), "same");
    EXPECT_TRUE(lua_toboolean(s.L(), -1));
    lua_pop(s.L(), 1);
}

// Every refused call: the argument it names and why; nothing is made or
// changed.
TEST(Grid, RefusesWhatItCannotLayOut) {
    // g is a full 2x2 grid held by outer. holder holds the viewer v. h has only cell (0, 0) set,
    // so setting its bottom-right cell must be refused.
    Script s;
    s.setWidget("box", new Box(0.1, 0.1));
    s.ok("g = widget.createGridWidget(2, 2, 2)\n"
         "for r = 0, 1 do for c = 0, 1 do widget.setWidgetToGrid(g, r, c, box) end end\n"
         "outer = widget.createGridWidget(1, 1, 1); widget.setWidgetToGrid(outer, 0, 0, g)\n"
         "v = widget.createGridViewer(1, 1, 0)\n"
         "holder = widget.createGridWidget(1, 1, 1); widget.setWidgetToGrid(holder, 0, 0, v)\n"
         "h = widget.createGridWidget(2, 2, 2); widget.setWidgetToGrid(h, 0, 0, box)");
    // Each case pairs a Lua chunk with a substring that the error must contain.
    const struct {
        const char* chunk;
        const char* error;
    } cases[] = {
        {"widget.createGridWidget(-1, 2, 1)", "bad argument #1 to 'createGridWidget' (row count out of range)"},
        {"widget.createGridWidget(2, -1, 1)", "bad argument #2 to 'createGridWidget' (column count out of range)"},
        {"widget.createGridWidget(2, 2, -1)", "bad argument #3 to 'createGridWidget' (rows per view out of range)"},
        {"widget.createGridWidget(2^40, 1, 1)", "bad argument #1 to 'createGridWidget' (row count out of range)"},
        {"widget.createGridWidget(65536, 65536, 1)", "bad argument #2 to 'createGridWidget' (too many cells)"},
        {"widget.createGridWidget(0/0, 1, 1)", "bad argument #1 to 'createGridWidget' (row count out of range)"},
        {"widget.createPageBoxWidget(10, 1, 0)",
         "bad argument #3 to 'createPageBoxWidget' (rows per page out of range (at least 1))"},
        {"widget.createPageBoxWidget(-3, 1, 2)", "bad argument #1 to 'createPageBoxWidget' (row count out of range)"},
        {"widget.createPageBoxWidget(8192, 8192, 2)", "bad argument #2 to 'createPageBoxWidget' (too many cells)"},
        {"widget.createGridViewer(2, 2^31, 0)", "bad argument #2 to 'createGridViewer' (column count out of range)"},
        {"widget.createGridViewer(1, 1, 0/0)", "bad argument #3 to 'createGridViewer' (finite number expected)"},
        // Cells outside the table.
        {"widget.setWidgetToGrid(g, 2, 0, box)", "bad argument #2 to 'setWidgetToGrid' (row outside the table)"},
        {"widget.setWidgetToGrid(g, 0, 2, box)", "bad argument #3 to 'setWidgetToGrid' (column outside the table)"},
        {"widget.setWidgetToGrid(g, -1, 0, box)", "bad argument #2 to 'setWidgetToGrid' (row outside the table)"},
        {"widget.setWidgetToGridViewer(v, 0, 1, box)",
         "bad argument #3 to 'setWidgetToGridViewer' (column outside the table)"},
        // Other kinds.
        {"widget.setWidgetToGrid(v, 0, 0, box)", "bad argument #1 to 'setWidgetToGrid' (grid or page box expected)"},
        {"widget.setWidgetToGrid(box, 0, 0, box)", "bad argument #1 to 'setWidgetToGrid' (grid or page box expected)"},
        {"widget.setWidgetToGridViewer(g, 0, 0, box)",
         "bad argument #1 to 'setWidgetToGridViewer' (grid viewer expected)"},
        {"widget.setXMerginOfGrid(v, 1)", "bad argument #1 to 'setXMerginOfGrid' (grid or page box expected)"},
        {"widget.setXMerginOfGrid(g, 1/0)", "bad argument #2 to 'setXMerginOfGrid' (finite number expected)"},
        // Arguments are read from the last to the first.
        {"widget.setWidgetToGrid(nil, 'x', nil, nil)", "bad argument #4 to 'setWidgetToGrid'"},
        {"widget.setWidgetToGrid(nil, 'x', 0, box)", "bad argument #2 to 'setWidgetToGrid'"},
        {"widget.setWidgetToGrid(nil, 0, 0, box)", "bad argument #1 to 'setWidgetToGrid'"},
        // Cycles: the grid itself, or a widget that holds it.
        {"widget.setWidgetToGrid(g, 0, 0, g)",
         "bad argument #4 to 'setWidgetToGrid' (the widget holds the table itself)"},
        {"widget.setWidgetToGrid(g, 0, 0, outer)",
         "bad argument #4 to 'setWidgetToGrid' (the widget holds the table itself)"},
        {"widget.setWidgetToGridViewer(v, 0, 0, holder)",
         "bad argument #4 to 'setWidgetToGridViewer' (the widget holds the table itself)"},
        // The bottom-right cell while another is empty.
        {"widget.setWidgetToGrid(h, 1, 1, box)", "setWidgetToGrid: cell (0, 1) is still empty"},
    };
    // g's width is taken before the refused calls, to show that none of them re-measured it.
    auto g = gridOf(s, "g");
    auto h = gridOf(s, "h");
    const double width = g->getWidth();
    for (const auto& c : cases) {
        // The chunk's result is assigned to made. A refused call raises before the assignment, so
        // made stays nil.
        const std::string e = s.run(std::string("made = ") + c.chunk);
        // Only containment is checked, since the error text may carry more than the message
        // itself.
        EXPECT_NE(e.find(c.error), std::string::npos) << c.chunk << "\n  gave: " << e;
        lua_getglobal(s.L(), "made");
        EXPECT_TRUE(lua_isnil(s.L(), -1)) << c.chunk;
        lua_pop(s.L(), 1);
    }
    // Every cell still holding box shows that the cycle cases stored neither g nor outer.
    for (const auto& cell : g->items) EXPECT_EQ(cell, s.get<Widget>("box"));
    EXPECT_EQ(g->getWidth(), width);
    // The margin stays 0, so the infinite gap was refused before being stored.
    EXPECT_EQ(g->merginOfX, 0.0);
    // Cell (0, 1) of h was never set, so the refused call left h's bottom-right cell unset as
    // well.
    EXPECT_FALSE(h->get(1, 1)) << "the bottom-right cell stays empty";
}

}  // namespace
