// Layout widgets: grids of equally spaced rows, page boxes (a grid with a
// page bar n/d and two arrows above its rows) and grid viewers (every row as
// tall as its tallest cell).
//
// Row spacing follows the golden ratio: rows are rowHeight tall and
// rowHeight x phi apart. Sizes are worked out by fix(), which runs when a
// table without cells is made and whenever its bottom-right cell is set.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "lua/widget/widget.hpp"
#include "vx/model/displaylist.hpp"
#include "zarv/digit.hpp"

namespace grid {
const double PHI = 1.618033988749895;
const double PHI_1 = 0.6180339887498949;  // phi - 1
// The page bar above the rows: the label's 0.125 and a gap of PAGE_GAP.
const double PAGE_BAR = 0.16362712429686843;
const double PAGE_GAP = 0.03862712429686843;
// The most cells a table may have.
const size_t MAX_CELLS = size_t(1) << 24;
}  // namespace grid

// rows x cols cells, row-major (cell (r, c) is item r x cols + c), each
// empty until set; the sizes are filled by the kind's fix().
class WidgetTable : public Widget {
public:
    WidgetTable(size_t r, size_t c) : items(r * c), rows(r), cols(c) {}

    double getWidth() const override { return width; }
    double getHeight() const override { return height; }

    void set(size_t r, size_t c, std::shared_ptr<Widget> w) { items[r * cols + c] = std::move(w); }
    const std::shared_ptr<Widget>& get(size_t r, size_t c) const { return items[r * cols + c]; }
    // 0 before the table is measured.
    double getColWidthOf(size_t c) const { return c < colWidthOf.size() ? colWidthOf[c] : 0.0; }
    // Measures each column as its widest cell (empty cells count as 0);
    // the sum of the widths.
    double measureColumns();

    std::vector<std::shared_ptr<Widget>> items;
    size_t rows, cols;
    std::vector<double> colWidthOf;
    double width = 0.0, height = 0.0;
};

// Shows viewCount rows from viewOffset.
class GridWidget : public WidgetTable {
public:
    GridWidget(size_t rows, size_t cols, size_t viewCount);

    void draw() const override;

    // Measures the columns and rows of the cells (empty ones count as 0).
    void fix();
    double getRowHeightOf(size_t) const { return rowHeight; }
    // The centre line of row r relative to the grid's centre.
    double getRowYOf(size_t r) const;
    Vector3d getRowPositionOf(size_t r) const { return Vector3d(0.0, getRowYOf(r), 0.0); }
    // The row whose band (rowHeight x phi tall around its centre line) holds
    // the point p (relative to the centre), before truncation and unclamped.
    double getRowIndexAt(const Vector3d& p) const;
    // One past the last visible row.
    size_t visibleEnd() const;

    size_t viewOffset = 0;
    size_t viewCount;
    double rowHeight = 0.0;
    double merginOfX = 0.0;
};

// The label n/d drawn with the number glyphs, 0.0625 units a glyph.
class RationalWidget : public Widget {
public:
    RationalWidget(int n, int d);
    void draw() const override;
    double getWidth() const override { return (2 * l + 1) * 0.0625; }
    double getHeight() const override { return 0.125; }

    Digit digit;
    int l;  // digits of d
    int n, d;
};

// The page label with a next-page arrow to its right and a previous-page
// arrow to its left; the highlighted one pulses.
class PageButtonWidget : public RationalWidget {
public:
    PageButtonWidget(int n, int d);
    void draw() const override;
    double getWidth() const override { return (2 * l + 1) * 0.10112712429686843 + 0.125; }

    void drawArrow(bool highlighted) const;
    // One step forwards or backwards, wrapping once past either end.
    void addPage(int delta);
    void setFocus(int f) { focus = f; }

    // The highlight at a tick count in milliseconds: 1 at 0, 0 at 512,
    // every 1024 ms.
    static double arrowPulse(uint32_t ticks);

    VxDisplayList arrow;
    int focus = 0;  // 1 the next-page arrow is highlighted, -1 the previous one
};

// A grid with pages of viewCount rows and the page bar above them (only
// with two pages or more).
class PageBoxWidget : public GridWidget {
public:
    PageBoxWidget(size_t rows, size_t cols, size_t rowsPerPage);

    void draw() const override;
    double getWidth() const override;
    double getHeight() const override;
    // For the box itself the centre of its rows area, for anything else
    // the centre of the page label.
    Vector3d getWorldPositionOf(const Widget* w) const override;

    // Turns the page and shows its rows.
    void addPage(int delta);
    bool hasPageBar() const { return page.d >= 2; }

    PageButtonWidget page;
};

// Every row as tall as its tallest cell, `mergin` apart; all rows shown.
class GridViewer : public WidgetTable {
public:
    GridViewer(size_t rows, size_t cols, double mergin);

    void draw() const override;

    void fix();
    double getRowHeightOf(size_t r) const;

    double mergin;
};
