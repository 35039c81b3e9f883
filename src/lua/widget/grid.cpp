// Grids, page boxes and grid viewers, and the Lua functions that make and
// fill them.
#include "lua/widget/grid.hpp"

#include <GL/gl.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <unordered_set>

#include "lua/widget/window.hpp"
#include "vx/system/gameloop.hpp"
#include "zarv/lua_args.hpp"

using namespace grid;

namespace {

// The largest of f over the cells [begin, end) with a stride; 0 for none.
template <class F>
double largest(const std::vector<std::shared_ptr<Widget>>& items, size_t begin, size_t end, size_t stride, F f) {
    // With no non-empty cell this 0 is returned; otherwise the first value replaces it even when
    // negative, so widths -1 and -3 give -1.
    double m = 0.0;
    bool any = false;
    for (size_t i = begin; i < end; i += stride) {
        if (!items[i]) continue;
        // The pointer to member lets one helper measure widths or heights.
        const double v = (items[i].get()->*f)();
        if (!any || v > m) m = v;
        any = true;
    }
    return m;
}

// A small triangle whose tip points along +x, 0.0625 from the origin; drawn rotated by 180 degrees
// it points left.
const Vector3 ARROW[3] = {Vector3(0.0f, -0.0625f, 0.0f), Vector3(0.0625f, 0.0f, 0.0f), Vector3(0.0f, 0.0625f, 0.0f)};

}  // namespace

// ---- tables -------------------------------------------------------------------

double WidgetTable::measureColumns() {
    // Clearing first keeps a second fix() from appending a second set of widths.
    colWidthOf.clear();
    double sum = 0.0;
    for (size_t c = 0; c < cols; ++c) {
        // The cells of column c sit at c, c + cols, c + 2 x cols and so on.
        const double w = largest(items, c, items.size(), cols, &Widget::getWidth);
        colWidthOf.push_back(w);
        sum += w;
    }
    return sum;
}

GridWidget::GridWidget(size_t r, size_t c, size_t view) : WidgetTable(r, c), viewCount(view) {
    // A table with no cells never gets a bottom-right cell set, so it is measured here once, to
    // zero sizes.
    if (items.empty()) fix();
}

void GridWidget::fix() {
    width = measureColumns();
    height = 0.0;
    // Margins go only between columns: three columns add two margins.
    if (cols > 0) width += double(cols - 1) * merginOfX;
    if (rows > 0) {
        // Every row gets the same height, the tallest cell of the whole grid.
        rowHeight = largest(items, 0, items.size(), 1, &Widget::getHeight);
        const size_t m = std::min(viewCount, rows);
        // With rowHeight 0.1, viewCount 3 and 5 rows: m = 3 and height = 2 x 0.1 x 1.618 + 0.1 =
        // 0.4236.
        height = m == 0 ? 0.0 : double(m - 1) * rowHeight * PHI + rowHeight;
    }
}

double GridWidget::getRowYOf(size_t r) const {
    // The row at viewOffset sits at the top and each later row is rowHeight x phi lower; with the
    // numbers above, rows y = 0.1618, 0 and -0.1618.
    return (height - rowHeight) * 0.5 - (double(r) - double(viewOffset)) * rowHeight * PHI;
}

double GridWidget::getRowIndexAt(const Vector3d& p) const {
    // This inverts getRowYOf with half a band added: for p.y = 0.1618 and offset 0, (0.2427 -
    // 0.1618) / 0.1618 = 0.5, so a centre line maps to r + 0.5 and truncates to r.
    return ((height + PHI_1 * rowHeight) * 0.5 - p.y) / (rowHeight * PHI) + double(viewOffset);
}

size_t GridWidget::visibleEnd() const {
    // An offset at or past the last row gives an empty range and keeps rows - viewOffset from
    // wrapping below zero.
    if (viewOffset >= rows) return viewOffset;
    return viewOffset + std::min(viewCount, rows - viewOffset);
}

void GridWidget::draw() const {
    const size_t end = visibleEnd();
    for (size_t r = viewOffset; r < end; ++r) {
        // Each row gets its own matrix scope, so every row starts again from the grid's centre.
        GLMatrixStack matrix;
        myTranslate(-width * 0.5, getRowYOf(r));
        for (size_t c = 0; c < cols; ++c) {
            const double w = getColWidthOf(c);
            // Half-width steps put each cell at its column's centre, then move past the rest of
            // the column and the margin.
            myTranslate(w * 0.5, 0.0);
            // A grid may be shown while it is being filled.
            if (const std::shared_ptr<Widget>& cell = get(r, c)) cell->draw();
            myTranslate(w * 0.5 + merginOfX, 0.0);
        }
    }
}

// ---- page bar -----------------------------------------------------------------

RationalWidget::RationalWidget(int n, int d) : l(int(BCD(d).length)), n(n), d(d) {}

void RationalWidget::draw() const {
    GLMatrixStack matrix;
    // One glyph unit becomes 0.0625, as getWidth counts it.
    glScaled(0.0625, 0.0625, 1.0);
    VxColor(255, 255, 255, 255).apply();
    digit.draw(n, d);
}

PageButtonWidget::PageButtonWidget(int n, int d)
    : RationalWidget(n, d), arrow(std::make_shared<VxDisplayListInstance>(VxMaterial(), VxPrimitive(ARROW, 3))) {}

double PageButtonWidget::arrowPulse(uint32_t ticks) {
    // Only the low 10 bits of ticks count, so the pulse repeats every 1024 ticks; at 256 the
    // cosine is 0 and the pulse 0.5.
    return (std::cos((ticks & 0x3FFu) * 0.006135923151542565) + 1.0) * 0.5;
}

void PageButtonWidget::drawArrow(bool highlighted) const {
    if (!highlighted) {
        VxColor(0, 0, 255, 255).apply();
        arrow->call();
        return;
    }
    const double k = arrowPulse(VxGameLoop().getTicks());
    // The green channel and the scale follow the pulse: scale 1 when k = 0, up to 1.5 when k = 1.
    VxColor(0, uint8_t(k * 255.0), 255, 255).apply();
    const double s = k * 0.5 + 1.0;
    glScaled(s, s, 1.0);
    arrow->call();
    // The inverse scale undoes the growth so the caller's matrix is left as it was.
    glScaled(1.0 / s, 1.0 / s, 1.0);
}

void PageButtonWidget::draw() const {
    RationalWidget::draw();
    GLMatrixStack matrix;
    // The arrow offset grows with l, the digit count of d, keeping the arrows clear of a longer
    // label.
    const double a = (2 * l + 1) * 0.050563562148434216;
    myTranslate(a, 0.0);
    drawArrow(focus > 0);
    // Moving back by 2a puts the second arrow the same distance to the label's left.
    myTranslate(-2.0 * a, 0.0);
    glRotated(180.0, 0.0, 0.0, 1.0);
    drawArrow(focus < 0);
}

void PageButtonWidget::addPage(int delta) {
    // Without pages there is nothing to turn to.
    if (d < 1) return;
    // Only one d is added or taken away: with d = 4, page 1 minus 1 gives 4 and page 4 plus 1
    // gives 1.
    int m = n + delta;
    if (m <= 0)
        m += d;
    else if (m > d)
        m -= d;
    n = m;
}

// ---- PageBoxWidget ------------------------------------------------------------

PageBoxWidget::PageBoxWidget(size_t rows, size_t cols, size_t rowsPerPage)
    : GridWidget(rows, cols, rowsPerPage), page(1, int((rows + rowsPerPage - 1) / rowsPerPage)) {}

// The box is as wide as its rows or the page bar, whichever is wider.
double PageBoxWidget::getWidth() const { return hasPageBar() ? std::max(width, page.getWidth()) : width; }

double PageBoxWidget::getHeight() const { return hasPageBar() ? height + PAGE_BAR : height; }

Vector3d PageBoxWidget::getWorldPositionOf(const Widget* w) const {
    if (!hasPageBar()) return Vector3d();
    // The rows area sits below the centre of the box by half the bar.
    if (w == this) return Vector3d(0.0, -PAGE_BAR * 0.5, 0.0);
    return Vector3d(0.0, (height + PAGE_GAP) * 0.5, 0.0);
}

void PageBoxWidget::addPage(int delta) {
    page.addPage(delta);
    // A page shows viewCount rows: page 3 with 5 rows a page starts at row 10.
    viewOffset = size_t(page.n - 1) * viewCount;
}

void PageBoxWidget::draw() const {
    if (!hasPageBar()) {
        GridWidget::draw();
        return;
    }
    const double h = height + PAGE_BAR;
    // The label is centred in the top 0.125 of the full height h.
    const double y = (h - 0.125) * 0.5;
    GLMatrixStack matrix;
    myTranslate(0.0, y);
    page.draw();
    // The translation so far is y, so subtracting y lands on the centre of the rows area, (height
    // - h) / 2 below the box's centre.
    myTranslate(0.0, (height - h) * 0.5 - y);
    GridWidget::draw();
}

// ---- GridViewer ---------------------------------------------------------------

GridViewer::GridViewer(size_t r, size_t c, double gap) : WidgetTable(r, c), mergin(gap) {
    if (items.empty()) fix();
}

void GridViewer::fix() {
    width = measureColumns();
    height = 0.0;
    if (rows > 0) {
        // The viewer's mergin goes only between rows: n rows have n - 1 gaps.
        height = double(rows - 1) * mergin;
        for (size_t r = 0; r < rows; ++r) height += getRowHeightOf(r);
    }
}

double GridViewer::getRowHeightOf(size_t r) const {
    // Row r holds the cells r x cols up to (r + 1) x cols.
    return largest(items, r * cols, (r + 1) * cols, 1, &Widget::getHeight);
}

void GridViewer::draw() const {
    GLMatrixStack matrix;
    // Drawing starts at the table's top-left corner.
    myTranslate(-width * 0.5, height * 0.5);
    for (size_t r = 0; r < rows; ++r) {
        const double hh = getRowHeightOf(r);
        myTranslate(0.0, -hh * 0.5);
        double across = 0.0;
        for (size_t c = 0; c < cols; ++c) {
            const double w = getColWidthOf(c);
            myTranslate(w * 0.5, 0.0);
            if (const std::shared_ptr<Widget>& cell = get(r, c)) cell->draw();
            myTranslate(w * 0.5, 0.0);
            across += w;
        }
        // This returns to the left edge and steps down the rest of the row plus the mergin.
        myTranslate(-across, -(hh * 0.5 + mergin));
    }
}

// ---- Lua ----------------------------------------------------------------------

namespace {

// Whether `table` is `w` or sits somewhere inside it (through decorators,
// windows, grids and viewers): such a cell would make drawing and measuring
// recurse without end.
bool holds(const Widget* w, const Widget* table) {
    // The walk uses an explicit stack; the seen set keeps widgets that are shared or reached twice
    // from being expanded again.
    std::vector<const Widget*> open{w};
    std::unordered_set<const Widget*> seen;
    while (!open.empty()) {
        const Widget* x = open.back();
        open.pop_back();
        if (x == table) return true;
        if (!seen.insert(x).second) continue;
        if (auto* d = dynamic_cast<const WidgetDecorator*>(x))
            open.push_back(d->getChild().get());
        else if (auto* window = dynamic_cast<const WindowWidget*>(x))
            open.push_back(window->getChild().get());
        else if (auto* table = dynamic_cast<const WidgetTable*>(x))
            for (const std::shared_ptr<Widget>& cell : table->items)
                if (cell) open.push_back(cell.get());
    }
    return false;
}

size_t count(lua_State* L, int i, lua_Integer least, const char* message) {
    // Values outside least..INT_MAX raise a Lua argument error carrying message.
    return size_t(luaargs::rangedInteger(L, i, least, INT_MAX, message));
}

// A table of kind T from the arguments (rows, cols, third): rows and cols
// within int, at most MAX_CELLS cells; `third` reads argument 3.
template <class T, class Third>
int createTable(lua_State* L, Third third) {
    const size_t rows = count(L, 1, 0, "row count out of range");
    const size_t cols = count(L, 2, 0, "column count out of range");
    // The cell limit is checked before the table allocates its items.
    if (rows * cols > MAX_CELLS) luaL_argerror(L, 2, "too many cells");
    // Argument 3 is read only after rows and cols pass their checks.
    const auto arg3 = third(L);
    Lua lua(L);
    push(lua, new T(rows, cols, arg3));
    return 1;
}

int createGridWidget(lua_State* L) {
    return createTable<GridWidget>(L, [](lua_State* L) { return count(L, 3, 0, "rows per view out of range"); });
}

int createPageBoxWidget(lua_State* L) {
    // The page count divides by it.
    return createTable<PageBoxWidget>(
        L, [](lua_State* L) { return count(L, 3, 1, "rows per page out of range (at least 1)"); });
}

int createGridViewer(lua_State* L) {
    return createTable<GridViewer>(L, [](lua_State* L) { return luaargs::finiteNumber(L, 3); });
}

// Sets a cell of a grid or viewer from the arguments (table, row, col,
// widget), read from the last to the first; measures the table when the
// bottom-right cell is set. Returns the table.
template <class Table>
int setCell(lua_State* L, const char* name, const char* expected) {
    Lua lua(L);
    const std::shared_ptr<Widget> cell = lua.getw(4);
    const size_t c = count(L, 3, 0, "column outside the table");
    const size_t r = count(L, 2, 0, "row outside the table");
    Table* table = dynamic_cast<Table*>(lua.getw(1).get());
    if (!table) luaL_argerror(L, 1, expected);
    if (r >= table->rows) luaL_argerror(L, 2, "row outside the table");
    if (c >= table->cols) luaL_argerror(L, 3, "column outside the table");
    // Refusing such a widget keeps fix() and draw() from recursing into the table itself.
    if (holds(cell.get(), table)) luaL_argerror(L, 4, "the widget holds the table itself");
    const size_t index = r * table->cols + c;
    const bool last = index + 1 == table->items.size();
    // The bottom-right cell may be set only once every earlier cell holds a widget; otherwise a
    // Lua error is raised and the cell is not set.
    if (last) {
        for (size_t i = 0; i < index; ++i)
            if (!table->items[i])
                luaL_error(L, "%s: cell (%d, %d) is still empty", name, int(i / table->cols), int(i % table->cols));
    }
    table->set(r, c, cell);
    // fix() runs after the set so that the new cell is measured too.
    if (last) table->fix();
    // Only the table stays on the stack, so it is the value returned.
    lua_settop(L, 1);
    return 1;
}

int setWidgetToGrid(lua_State* L) { return setCell<GridWidget>(L, "setWidgetToGrid", "grid or page box expected"); }

int setWidgetToGridViewer(lua_State* L) {
    return setCell<GridViewer>(L, "setWidgetToGridViewer", "grid viewer expected");
}

int setXMerginOfGrid(lua_State* L) {
    Lua lua(L);
    auto* g = dynamic_cast<GridWidget*>(lua.getw(1).get());
    if (!g) luaL_argerror(L, 1, "grid or page box expected");
    // The new margin reaches the grid's width only at the next fix().
    g->merginOfX = luaargs::finiteNumber(L, 2);
    lua_settop(L, 1);
    return 1;
}

}  // namespace

namespace libwidget {

extern const luaL_Reg grids[] = {
    ZARV_LUA_FUNCTION(createGridWidget),
    ZARV_LUA_FUNCTION(createPageBoxWidget),
    ZARV_LUA_FUNCTION(setWidgetToGrid),
    ZARV_LUA_FUNCTION(setXMerginOfGrid),
    ZARV_LUA_FUNCTION(createGridViewer),
    ZARV_LUA_FUNCTION(setWidgetToGridViewer),
    {nullptr, nullptr},
};

}  // namespace libwidget
