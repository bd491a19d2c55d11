// The graphics page: text in windows, wrapping and scrolling, the drawing
// operations, clipping, the fonts and the PNG picture.
#include <gtest/gtest.h>
#include <png.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/fonts.h"
#include "platform/graphics_page.h"

namespace korvan::platform {
namespace {

// Picks the font by the page's cell height: 8x16 for 16-line cells, 8x8 otherwise. A glyph is one
// byte per pixel row, with the top bit as the leftmost pixel.
const uint8_t* glyph(const GraphicsPage& page, unsigned char ch) {
    return page.cell_height() == 16 ? font_8x16[ch] : font_8x8[ch];
}

// The pixels of one text cell show the byte's glyph in `colour` on colour 0.
void expect_glyph_at(const GraphicsPage& page, int row, int col, unsigned char ch, int colour) {
    const uint8_t* g = glyph(page, ch);
    // Rows and columns count from 1, so with 16-line cells row 4, column 5 starts at pixel (32,
    // 48).
    int x0 = (col - 1) * 8, y0 = (row - 1) * page.cell_height();
    for (int y = 0; y < page.cell_height(); ++y)
        for (int x = 0; x < 8; ++x) {
            int want = (g[y] & (0x80 >> x)) ? colour : 0;
            // The ASSERT leaves only this helper at the first wrong pixel; the calling test
            // carries on.
            ASSERT_EQ(page.pixel(x0 + x, y0 + y), want) << "cell " << row << "," << col << " pixel " << x << "," << y;
        }
}

int count_pixels(const GraphicsPage& page, int colour) {
    int n = 0;
    for (uint8_t p : page.pixels()) n += p == colour;
    return n;
}

// ---- geometry of the two modes ----------------------------------------------

TEST(GraphicsPageMode, GeometryAndPaletteOfEachMode) {
    struct Case {
        int mode, width, height, cell_h, rows, colours;
    } cases[] = {{mode_vga16, 640, 480, 16, 30, 16}, {mode_cga2, 640, 200, 8, 25, 2}};
    // Both modes are 640 pixels and so 80 columns wide; the rows follow from the heights, 480 / 16
    // = 30 and 200 / 8 = 25.
    for (const Case& c : cases) {
        GraphicsPage page;
        page.set_mode(c.mode);
        EXPECT_EQ(page.width(), c.width);
        EXPECT_EQ(page.height(), c.height);
        EXPECT_EQ(page.cell_height(), c.cell_h);
        EXPECT_EQ(page.rows(), c.rows);
        EXPECT_EQ(page.colours(), c.colours);
        EXPECT_EQ(page.pixels().size(), size_t(c.width * c.height));
        EXPECT_EQ(page.row_text(c.rows), std::string(80, ' '));
    }
}

TEST(GraphicsPageMode, PaletteIsVgaInColourModeAndBlackOrWhiteInTwoColourMode) {
    const uint32_t vga[16] = {0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
                              0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};
    GraphicsPage page;
    page.set_mode(mode_vga16);
    for (int c = 0; c < 16; ++c) EXPECT_EQ(page.rgb(c), vga[c]) << c;
    // The two-colour mode still keeps the colour numbers in the page, as the window text test
    // shows by reading back 14 in both modes; it is the palette that turns each nonzero number
    // into white.
    page.set_mode(mode_cga2);
    for (int c = 0; c < 16; ++c) EXPECT_EQ(page.rgb(c), c ? 0xFFFFFFu : 0u) << c;
}

// The 25-row mode keeps the positions of screens laid out for 30 rows: the
// rows below its page are not shown, and writing there is harmless.
TEST(GraphicsPageMode, TwoColourModeDropsTextBelowItsPage) {
    GraphicsPage page;
    page.set_mode(mode_cga2);
    // The window reaches row 27 though the page ends at 25: positions are limited by the window
    // and not by the page.
    page.set_text_window(1, 1, 27, 79);
    page.set_text_position(25, 1);
    page.out_text("LAST");
    page.set_text_position(27, 12);
    page.out_text("<F5> - Fault Log");
    EXPECT_EQ(page.row_text(25).substr(0, 4), "LAST");
    // No text colour was set, so 15 is the one a page starts with in this mode.
    expect_glyph_at(page, 25, 1, 'L', 15);
    EXPECT_EQ(page.text_position().row, 27);
    // The hidden text still moves the position on: column 12 plus 16 characters gives 28.
    EXPECT_EQ(page.text_position().col, 28);
    EXPECT_EQ(page.cell(26, 1).ch, ' ');
}

// ---- text ----------------------------------------------------------------------

TEST(GraphicsPageText, TextInAWindowLandsInItsCellsAndPixels) {
    for (int mode : {mode_vga16, mode_cga2}) {
        GraphicsPage page;
        page.set_mode(mode);
        page.set_text_window(3, 2, 23, 50);
        page.set_text_position(2, 3);
        page.set_text_colour(14);
        page.out_text("A/z");
        // Row 2, column 3 of the window is absolute row 4, column 4.
        const char* want = "A/z";
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(page.cell(4, 4 + i).ch, want[i]);
            EXPECT_EQ(page.cell(4, 4 + i).colour, 14);
            expect_glyph_at(page, 4, 4 + i, static_cast<unsigned char>(want[i]), 14);
        }
        EXPECT_EQ(page.cell(4, 3).ch, ' ');
        // The text position counts from the window's corner and the cursor from the page's. Three
        // characters from column 3 leave the position at 6, and with the window's left edge at 2
        // the cursor is at 6 + 2 - 1 = 7.
        EXPECT_EQ(page.text_position().row, 2);
        EXPECT_EQ(page.text_position().col, 6);
        EXPECT_EQ(page.cursor_row(), 4);
        EXPECT_EQ(page.cursor_col(), 7);
    }
}

// Text paints its whole cell: what was drawn there before is gone.
TEST(GraphicsPageText, TextReplacesTheCellBackgroundAndItsGraphicsMark) {
    GraphicsPage page;
    page.set_mode(mode_vga16);
    page.set_colour(9);
    // Pixels 0 to 79 across and 0 to 31 down cover columns 1 to 10 of rows 1 and 2 exactly, so
    // cells (2, 10) and (3, 1) test both sides of the edge.
    page.rectangle(true, 0, 0, 79, 31);
    EXPECT_TRUE(page.cell_has_graphics(1, 1));
    EXPECT_TRUE(page.cell_has_graphics(2, 10));
    EXPECT_FALSE(page.cell_has_graphics(3, 1));
    page.set_text_colour(12);
    page.out_text("-");
    expect_glyph_at(page, 1, 1, '-', 12);
    EXPECT_FALSE(page.cell_has_graphics(1, 1));
    EXPECT_TRUE(page.cell_has_graphics(1, 2));
}

// Window rows 3..5, columns 2..6 (5 wide, 3 high).
TEST(GraphicsPageText, WrapsNewlinesAndScrollsInsideTheWindow) {
    // A full line does not wrap until another character comes: "VWXYZ" fills the bottom row,
    // leaves the position at column 6, one past the edge, and scrolls nothing; a newline after
    // "ABCDE" moves down one row, not two. A return goes back to column 1 of the same row, so the
    // X after "ABC" overwrites the A. With "AB" and four newlines, the first two reach the bottom
    // row and the other two scroll, the third pushing AB out.
    struct Case {
        const char* name;
        int start_row, start_col;
        const char* text;
        const char* rows[3];
        int end_row, end_col;
    } cases[] = {
        {"fits", 1, 1, "ABC", {"ABC  ", "     ", "     "}, 1, 4},
        {"wraps at the right edge", 1, 1, "ABCDEFG", {"ABCDE", "FG   ", "     "}, 2, 3},
        {"a full line then newline", 1, 1, "ABCDE\nX", {"ABCDE", "X    ", "     "}, 2, 2},
        {"newline goes to column 1", 1, 3, "AB\nC", {"  AB ", "C    ", "     "}, 2, 2},
        {"return goes to column 1", 2, 1, "ABC\rX", {"     ", "XBC  ", "     "}, 2, 2},
        {"scrolls at the bottom", 1, 1, "1\n2\n3\n4", {"2    ", "3    ", "4    "}, 3, 2},
        {"wrap on the bottom row scrolls", 3, 4, "PQRS", {"     ", "   PQ", "RS   "}, 3, 3},
        {"filling the bottom row does not scroll", 3, 1, "VWXYZ", {"     ", "     ", "VWXYZ"}, 3, 6},
        {"newlines only", 1, 1, "AB\n\n\n\n", {"     ", "     ", "     "}, 3, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GraphicsPage page;
        page.set_mode(mode_vga16);
        page.set_text_window(3, 2, 5, 6);
        page.set_text_position(c.start_row, c.start_col);
        page.out_text(c.text);
        // Column 1 of the page is skipped, so the five characters compared are those in the
        // window's columns 2 to 6.
        for (int r = 0; r < 3; ++r) EXPECT_EQ(page.row_text(3 + r).substr(1, 5), c.rows[r]) << "window row " << r + 1;
        EXPECT_EQ(page.row_text(2), std::string(80, ' '));
        EXPECT_EQ(page.row_text(6), std::string(80, ' '));
        for (int r = 3; r <= 5; ++r) {
            EXPECT_EQ(page.cell(r, 1).ch, ' ');
            EXPECT_EQ(page.cell(r, 7).ch, ' ');
        }
        EXPECT_EQ(page.text_position().row, c.end_row);
        EXPECT_EQ(page.text_position().col, c.end_col);
        // After a full line the position is one past the edge, but the cursor must not pass the
        // window's last column, which is 6 on the page.
        EXPECT_LE(page.cursor_col(), 6);
    }
}

TEST(GraphicsPageText, PositionsAreClampedIntoTheWindow) {
    struct Case {
        int row, col, want_row, want_col;
    } cases[] = {{0, 0, 1, 1}, {-3, 2, 1, 2}, {4, 99, 4, 20}, {99, 5, 5, 5}, {5, 20, 5, 20}};
    GraphicsPage page;
    page.set_mode(mode_vga16);
    // Rows 10 to 14 and columns 11 to 30 make a window of 5 by 20, so (0, 0) becomes (1, 1) and
    // (99, 5) becomes (5, 5).
    page.set_text_window(10, 11, 14, 30);
    for (const Case& c : cases) {
        page.set_text_position(c.row, c.col);
        EXPECT_EQ(page.text_position().row, c.want_row) << c.row << "," << c.col;
        EXPECT_EQ(page.text_position().col, c.want_col) << c.row << "," << c.col;
    }
    // Writes at the last case's position, (5, 20), which is the window's lower right corner and
    // the page's cell (14, 30).
    page.out_text("X");
    EXPECT_EQ(page.cell(14, 30).ch, 'X');
}

TEST(GraphicsPageText, ClearScreenKeepsTheWindowAndHomesThePosition) {
    GraphicsPage page;
    page.set_mode(mode_vga16);
    page.set_text_window(3, 2, 23, 50);
    page.set_text_position(5, 5);
    page.out_text("TEXT");
    page.set_colour(4);
    // The outline runs along the page's edge, outside the window, so the checks below show that
    // the whole page is cleared.
    page.rectangle(false, 0, 0, 639, 479);
    page.clear_screen();
    EXPECT_EQ(count_pixels(page, 0), 640 * 480);
    EXPECT_EQ(page.row_text(7), std::string(80, ' '));
    EXPECT_FALSE(page.cell_has_graphics(1, 1));
    EXPECT_EQ(page.text_position().row, 1);
    EXPECT_EQ(page.text_position().col, 1);
    // Position (1, 1) of the kept window is the page's cell (3, 2); had the window been reset, the
    // Q would land in cell (1, 1).
    page.out_text("Q");
    EXPECT_EQ(page.cell(3, 2).ch, 'Q');
}

// ---- scrolling -------------------------------------------------------------------

// Window rows 4..9, columns 3..12, with text on every row and a box line
// inside it; text and a line outside it must not move.
TEST(GraphicsPageScroll, MovesPixelsAndGridInsideTheWindowOnly) {
    // Positive counts move the contents up, negative ones down. The window is 6 rows high, so 6,
    // 40 and -40 leave nothing of the old contents in it.
    for (int lines : {1, 2, -1, -3, 6, 40, -40}) {
        SCOPED_TRACE(lines);
        GraphicsPage page;
        page.set_mode(mode_vga16);
        for (int r = 1; r <= 12; ++r) {
            // No window is set yet, so these positions are the page's own, and 16 characters from
            // column 1 run past both sides of the later window at columns 3 to 12.
            page.set_text_position(r, 1);
            page.set_text_colour(r);
            page.out_text(std::string(16, char('A' + r)));
        }
        page.set_colour(14);
        page.move_to(0, 100);
        page.line_to(200, 100);  // crosses the window on row 7
        page.set_text_window(4, 3, 9, 12);
        page.set_text_position(2, 2);
        // The copies are taken after the last drawing and before the scroll, and the expected page
        // is worked out from them alone.
        std::vector<uint8_t> before = page.pixels();
        std::vector<GridCell> cells_before;
        std::vector<bool> marks_before;
        for (int r = 1; r <= 30; ++r)
            for (int c = 1; c <= 80; ++c) {
                cells_before.push_back(page.cell(r, c));
                marks_before.push_back(page.cell_has_graphics(r, c));
            }

        page.scroll_text_window(lines);

        // With lines = 2, row 4 takes row 6, while rows 8 and 9 would take 10 and 11, which lie
        // outside the window, and so become blank.
        auto source_row = [&](int r) { return r + lines; };  // text row r now shows this row
        for (int y = 0; y < 480; ++y)
            for (int x = 0; x < 640; ++x) {
                int r = y / 16 + 1, c = x / 8 + 1;
                uint8_t want = before[size_t(y * 640 + x)];
                if (r >= 4 && r <= 9 && c >= 3 && c <= 12) {
                    int s = source_row(r);
                    // The pixel is looked up only when its source row lies in the window; for 40
                    // lines the index would run past the end of the copy.
                    want = (s >= 4 && s <= 9) ? before[size_t((y + lines * 16) * 640 + x)] : 0;
                }
                ASSERT_EQ(page.pixel(x, y), want) << x << "," << y;
            }
        for (int r = 1; r <= 30; ++r)
            for (int c = 1; c <= 80; ++c) {
                size_t i = size_t((r - 1) * 80 + c - 1);
                GridCell want = cells_before[i];
                bool mark = marks_before[i];
                if (r >= 4 && r <= 9 && c >= 3 && c <= 12) {
                    int s = source_row(r);
                    bool kept = s >= 4 && s <= 9;
                    // Rows uncovered by the scroll take the default GridCell, in both character
                    // and colour, and lose their graphics mark.
                    want = kept ? cells_before[size_t((s - 1) * 80 + c - 1)] : GridCell{};
                    mark = kept && marks_before[size_t((s - 1) * 80 + c - 1)];
                }
                ASSERT_EQ(page.cell(r, c).ch, want.ch) << r << "," << c;
                ASSERT_EQ(page.cell(r, c).colour, want.colour) << r << "," << c;
                ASSERT_EQ(page.cell_has_graphics(r, c), mark) << r << "," << c;
            }
        EXPECT_EQ(page.text_position().row, 2);
        EXPECT_EQ(page.text_position().col, 2);
    }
}

// ---- graphics ----------------------------------------------------------------------

TEST(GraphicsPageDraw, LinesIncludeBothEndsAndMoveTheCurrentPoint) {
    // A line sets one pixel per step along its longer axis, so the count is the larger of the two
    // distances plus 1: (0, 0) to (10, 3) gives 11, (50, 40) to (30, 50) gives 21.
    struct Case {
        int x0, y0, x1, y1, pixels;
    } cases[] = {
        {10, 10, 20, 10, 11}, {10, 10, 10, 30, 21}, {0, 0, 10, 3, 11}, {50, 40, 30, 50, 21},
        {5, 5, 5, 5, 1},      {0, 0, 9, 9, 10},
    };
    for (const Case& c : cases) {
        GraphicsPage page;
        page.set_mode(mode_vga16);
        page.set_colour(10);
        page.move_to(c.x0, c.y0);
        page.line_to(c.x1, c.y1);
        EXPECT_EQ(count_pixels(page, 10), c.pixels) << c.x0 << "," << c.y0 << " " << c.x1 << "," << c.y1;
        EXPECT_EQ(page.pixel(c.x0, c.y0), 10);
        EXPECT_EQ(page.pixel(c.x1, c.y1), 10);
        page.line_to(c.x1 + 5, c.y1);  // continues from the end point
        EXPECT_EQ(page.pixel(c.x1 + 5, c.y1), 10);
        EXPECT_EQ(page.pixel(c.x1 + 3, c.y1), 10);
    }
}

TEST(GraphicsPageDraw, RectangleCornersAreInclusive) {
    struct Case {
        bool filled;
        int x1, y1, x2, y2;
    } cases[] = {
        {false, 4, 39, 211, 388}, {true, 4, 39, 211, 388}, {false, 300, 200, 100, 50},
        {true, 300, 200, 100, 50}, {false, 7, 7, 7, 7},     {true, 0, 0, 639, 479},
    };
    for (const Case& c : cases) {
        GraphicsPage page;
        page.set_mode(mode_vga16);
        page.set_colour(9);
        page.rectangle(c.filled, c.x1, c.y1, c.x2, c.y2);
        int lx = std::min(c.x1, c.x2), hx = std::max(c.x1, c.x2);
        int ly = std::min(c.y1, c.y2), hy = std::max(c.y1, c.y2);
        int w = hx - lx + 1, h = hy - ly + 1;
        // Adding up the four sides counts each corner twice, hence the - 4: 208 by 350 gives 416 +
        // 700 - 4 = 1112. An outline one pixel wide or high is a single line, and for the 1 by 1
        // case the formula would give 0.
        int want = c.filled ? w * h : (w == 1 || h == 1 ? w * h : 2 * w + 2 * h - 4);
        EXPECT_EQ(count_pixels(page, 9), want) << lx << "," << ly << " " << hx << "," << hy;
        for (auto [x, y] : {std::pair{lx, ly}, {hx, ly}, {lx, hy}, {hx, hy}}) EXPECT_EQ(page.pixel(x, y), 9);
        // For the rectangle that covers the page these points lie outside it, where pixel returns
        // 0.
        EXPECT_EQ(page.pixel(lx - 1, ly), 0);
        EXPECT_EQ(page.pixel(hx + 1, hy), 0);
        EXPECT_EQ(page.pixel(lx, hy + 1), 0);
    }
}

TEST(GraphicsPageDraw, ClippingLimitsEveryDrawingOperation) {
    GraphicsPage page;
    page.set_mode(mode_vga16);
    // The region runs from 10 to 20 with both ends included, so 11 pixels of the line and 11 x 11
    // = 121 of the filled page remain.
    page.set_clip_region(20, 20, 10, 10);  // given in either order
    page.set_colour(5);
    page.move_to(0, 15);
    page.line_to(639, 15);
    EXPECT_EQ(count_pixels(page, 5), 11);
    page.rectangle(true, 0, 0, 639, 479);
    EXPECT_EQ(count_pixels(page, 5), 121);
    page.set_colour(6);
    // No pixel has the boundary colour 12, so the clip region is all that stops this fill.
    page.flood_fill(15, 15, 12);
    EXPECT_EQ(count_pixels(page, 6), 121);
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 640; ++x)
            if (x < 10 || x > 20 || y < 10 || y > 20) {
                ASSERT_EQ(page.pixel(x, y), 0) << x << "," << y;
            }

    // A clip region past the page's edges, and lines far outside it.
    page.set_clip_region(-100, -100, 5000, 5000);
    page.move_to(-300, -200);
    page.line_to(900, 700);
    page.arc(0, 0, 2000, 2000, 0, 0);
    page.rectangle(true, -10, 470, 10, 900);
    EXPECT_EQ(page.pixel(0, 479), 6);
    EXPECT_EQ(page.pixel(10, 479), 6);
    EXPECT_EQ(page.pixel(-1, 479), 0);  // outside the page reads as 0
}

TEST(GraphicsPageDraw, ArcsRunCounterClockwiseFromStartToEnd) {
    const int cx = 320, cy = 240, r = 50;
    struct Case {
        // Angles are in degrees with 0 at the right. An end that is not above the start runs on
        // through 360, so 90 to 0 covers three quadrants and 0 to 0 the whole circle. A start may
        // be negative: -90 to 90 is the right half.
        int start, end;
        bool quadrant[4];  // upper right, upper left, lower left, lower right
    } cases[] = {
        {0, 90, {true, false, false, false}},
        {90, 180, {false, true, false, false}},
        {180, 360, {false, false, true, true}},
        {90, 0, {false, true, true, true}},
        {0, 0, {true, true, true, true}},
        {-90, 90, {true, false, false, true}},
    };
    for (const Case& c : cases) {
        GraphicsPage page;
        page.set_mode(mode_vga16);
        page.set_colour(13);
        page.arc(cx, cy, r, r, c.start, c.end);
        bool seen[4] = {};
        for (int y = 0; y < 480; ++y)
            for (int x = 0; x < 640; ++x) {
                if (page.pixel(x, y) != 13) continue;
                int dx = x - cx, dy = cy - y;
                // Allowing 2r on the squared distance is about one pixel of radius: 2400 to 2600
                // means 49 to 51.
                ASSERT_NEAR(dx * dx + dy * dy, r * r, 2 * r) << x << "," << y;
                // Strictly inside a quadrant; the axes belong to both sides.
                if (dx > 1 && dy > 1) seen[0] = true;
                if (dx < -1 && dy > 1) seen[1] = true;
                if (dx < -1 && dy < -1) seen[2] = true;
                if (dx > 1 && dy < -1) seen[3] = true;
            }
        for (int q = 0; q < 4; ++q) EXPECT_EQ(seen[q], c.quadrant[q]) << c.start << ".." << c.end << " quadrant " << q;
    }
}

TEST(GraphicsPageDraw, ArcEndsLieOnTheEllipse) {
    GraphicsPage page;
    page.set_mode(mode_vga16);
    page.set_colour(2);
    page.arc(200, 100, 80, 30, 0, 90);
    EXPECT_EQ(page.pixel(280, 100), 2);  // east
    EXPECT_EQ(page.pixel(200, 70), 2);   // north
    EXPECT_EQ(page.pixel(120, 100), 0);  // west is not on this arc
}

// ---- flood fill ------------------------------------------------------------------

TEST(GraphicsPageFill, StaysInsideARectangleBorder) {
    GraphicsPage page;
    page.set_mode(mode_vga16);
    page.set_colour(9);
    page.rectangle(false, 100, 100, 200, 150);
    page.set_colour(3);
    page.rectangle(true, 120, 110, 130, 120);  // another colour inside is filled over
    page.set_text_position(1, 1);
    page.out_text("X");  // outside: untouched
    std::vector<uint8_t> before = page.pixels();
    page.set_colour(13);
    // The fill stops at colour 9 alone and replaces whatever else it meets, here both 0 and 3.
    page.flood_fill(150, 125, 9);
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 640; ++x) {
            bool interior = x > 100 && x < 200 && y > 100 && y < 150;
            ASSERT_EQ(page.pixel(x, y), interior ? 13 : before[size_t(y * 640 + x)]) << x << "," << y;
        }
}

// An outline made of arcs and lines, as the splash emblem is drawn: the fill
// must not leak through the steps of diagonal or curved lines.
TEST(GraphicsPageFill, StaysInsideACurvedOutline) {
    GraphicsPage page;
    page.set_mode(mode_vga16);
    page.set_colour(14);
    // Upper half of an ellipse from (420, 200) over (300, 130) to (180, 200), closed by two lines
    // that meet at (300, 280). The fill stays in only if the pieces join without a gap.
    page.arc(300, 200, 120, 70, 0, 180);
    page.move_to(180, 200);
    page.line_to(300, 280);
    page.line_to(420, 200);
    page.set_colour(4);
    page.flood_fill(300, 200, 14);
    EXPECT_EQ(page.pixel(300, 200), 4);
    EXPECT_EQ(page.pixel(300, 140), 4);
    EXPECT_EQ(page.pixel(300, 270), 4);
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 640; ++x) {
            bool outside_box = x < 180 || x > 420 || y < 130 || y > 280;
            if (outside_box) {
                ASSERT_EQ(page.pixel(x, y), 0) << x << "," << y;
            }
        }
    // This point is within the bounding box but not in the shape: at x = 200 the lower left edge
    // is near y = 213.
    EXPECT_EQ(page.pixel(200, 260), 0);  // outside the lower edges
}

TEST(GraphicsPageFill, StartOnTheBoundaryFillsNothingAndAWholePageFills) {
    GraphicsPage page;
    page.set_mode(mode_vga16);
    page.set_colour(9);
    page.rectangle(false, 10, 10, 50, 50);
    page.set_colour(4);
    page.flood_fill(10, 30, 9);
    EXPECT_EQ(count_pixels(page, 4), 0);
    // The whole page around the box: far more than any call stack would
    // take if the fill recursed.
    page.flood_fill(300, 300, 9);
    // The box from 10 to 50 is 41 pixels wide, with 4 x 41 - 4 = 160 on the border and 39 x 39 =
    // 1521 inside, so 307200 - 1521 - 160 = 305519 are filled.
    EXPECT_EQ(count_pixels(page, 4), 640 * 480 - 39 * 39 - (4 * 41 - 4));
    EXPECT_EQ(page.pixel(30, 30), 0);
}

// ---- the font -------------------------------------------------------------------

// The console fonts are in Unicode order; the page shows PC code page bytes.
TEST(GraphicsPageFont, CodePageBytesShowTheirGlyphs) {
    // Both fonts go through the same checks as flat byte arrays; the address of the first byte
    // tells which one it is and so how high its glyphs are.
    for (auto* font : {&font_8x16[0][0], &font_8x8[0][0]}) {
        int h = font == &font_8x16[0][0] ? 16 : 8;
        auto g = [&](int ch) { return font + ch * h; };
        auto rows_equal = [&](int ch, uint8_t v) {
            int n = 0;
            for (int y = 0; y < h; ++y) n += g(ch)[y] == v;
            return n;
        };
        EXPECT_EQ(rows_equal(0xDB, 0xFF), h) << "full block";
        EXPECT_EQ(rows_equal(0x20, 0x00), h) << "blank";
        EXPECT_EQ(rows_equal(0xC4, 0xFF), 1) << "horizontal box line";
        // Each row must equal the first, and the next check rules out a blank one, so the line
        // joins up from cell to cell.
        EXPECT_EQ(rows_equal(0xB3, g(0xB3)[0]), h) << "vertical box line";
        EXPECT_NE(g(0xB3)[0], 0);
        EXPECT_GT(h - rows_equal('A', 0), 4) << "A";
        EXPECT_NE(std::vector<uint8_t>(g('A'), g('A') + h), std::vector<uint8_t>(g('B'), g('B') + h));
    }
}

// ---- PNG ---------------------------------------------------------------------------

TEST(GraphicsPagePng, WritesThePageScaledThroughThePalette) {
    GraphicsPage page;
    page.set_mode(mode_cga2);
    page.set_colour(9);
    // Three by two pixels, which at scale 2 become x 20 to 25 and y 10 to 13 in the picture; the
    // points checked below lie on and just outside those edges.
    page.rectangle(true, 10, 5, 12, 6);
    auto path = std::filesystem::temp_directory_path() / ("korvan_page_" + std::to_string(::getpid()) + ".png");
    ASSERT_TRUE(page.write_png(path.string(), 2));

    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    ASSERT_TRUE(png_image_begin_read_from_file(&image, path.c_str()));
    // Asking for RGB makes libpng convert what the file holds to three bytes per pixel. It must be
    // set before PNG_IMAGE_SIZE, which depends on it.
    image.format = PNG_FORMAT_RGB;
    ASSERT_EQ(image.width, 1280u);
    ASSERT_EQ(image.height, 400u);
    std::vector<uint8_t> rgb(PNG_IMAGE_SIZE(image));
    ASSERT_TRUE(png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr));
    // The file goes once it is read, and the last check relies on that: a refused scale of 0 must
    // not create it again.
    std::filesystem::remove(path);
    auto at = [&](int x, int y) {
        const uint8_t* p = &rgb[size_t(y * 1280 + x) * 3];
        return uint32_t(p[0] << 16 | p[1] << 8 | p[2]);
    };
    EXPECT_EQ(at(20, 10), 0xFFFFFFu);
    EXPECT_EQ(at(25, 13), 0xFFFFFFu);
    EXPECT_EQ(at(19, 10), 0u);
    EXPECT_EQ(at(26, 13), 0u);
    EXPECT_EQ(at(20, 14), 0u);

    EXPECT_FALSE(page.write_png("/nonexistent-folder/page.png", 1));
    EXPECT_FALSE(page.write_png(path.string(), 0));
    EXPECT_FALSE(std::filesystem::exists(path));
}

TEST(GraphicsPageGeneration, MovesWithEveryChange) {
    GraphicsPage page;
    page.set_mode(mode_vga16);
    uint64_t g = page.generation();
    page.out_text("A");
    EXPECT_GT(page.generation(), g);
    g = page.generation();
    page.set_colour(3);
    page.move_to(1, 1);
    EXPECT_EQ(page.generation(), g);  // nothing drawn yet
    page.line_to(5, 5);
    EXPECT_GT(page.generation(), g);
}


// Screens rewrite their values after every answer: the same character in the
// same colour over a plain text cell changes nothing, so there is nothing to
// redraw. Another colour, another character, or graphics drawn over the cell
// since make the text drawn again, whole.
TEST(GraphicsPageGeneration, TheSameTextAgainChangesNothing) {
    struct Case {
        const char* rewrite;
        // An empty function means nothing happens between the two writes; it has to be tested
        // before the call, as calling it would throw.
        std::function<void(GraphicsPage&)> between;  // after "AB" at (4, 10) in colour 14
        const char* text;
        int colour;
        bool changes;
    } cases[] = {
        {"same text, same colour", nullptr, "AB", 14, false},
        {"another colour", nullptr, "AB", 12, true},
        {"another character", nullptr, "AC", 14, true},
        {"over a line drawn since", [](GraphicsPage& p) { p.move_to(72, 55), p.line_to(87, 55); }, "AB", 14, true},
        {"over a box filled since", [](GraphicsPage& p) { p.rectangle(true, 72, 48, 87, 63); }, "AB", 14, true},
    };
    for (const auto& c : cases) {
        GraphicsPage page, fresh;
        for (GraphicsPage* p : {&page, &fresh}) p->set_mode(mode_vga16);
        page.set_text_colour(14);
        page.set_text_position(4, 10);
        page.out_text("AB");
        if (c.between) c.between(page);
        // Taken after the drawing in between, so that any increase comes from the second write.
        const uint64_t before = page.generation();
        page.set_text_colour(c.colour);
        page.set_text_position(4, 10);
        page.out_text(c.text);
        EXPECT_EQ(page.generation() > before, c.changes) << c.rewrite;
        EXPECT_EQ(page.cell_generation(4, 10) > before || page.cell_generation(4, 11) > before, c.changes) << c.rewrite;
        EXPECT_FALSE(page.cell_has_graphics(4, 10) || page.cell_has_graphics(4, 11)) << c.rewrite;
        // the pixels are those of the text written on a clean page
        fresh.set_text_colour(c.colour);
        fresh.set_text_position(4, 10);
        fresh.out_text(c.text);
        // Row 4, columns 10 and 11, is pixels 48 to 63 down and 72 to 87 across.
        for (int y = 48; y < 64; ++y)
            for (int x = 72; x < 88; ++x) ASSERT_EQ(page.pixel(x, y), fresh.pixel(x, y)) << c.rewrite << " " << x << "," << y;
        EXPECT_EQ(page.cursor_col(), 12) << c.rewrite << ": the position moves on all the same";
    }
}


// Each change stamps exactly the cells it touched (and their rows) with the
// generation it started; the rest keep theirs, so a backend redraws only those.
TEST(GraphicsPageGeneration, StampsTheCellsEachChangeTouches) {
    struct Case {
        const char* change;
        std::function<void(GraphicsPage&)> apply;
        // Cells follow from the pixels: the line at y = 100 is in row 100 / 16 + 1 = 7, and x from
        // 76 to 83 crosses from column 10 into 11. Showing the cursor or moving the position
        // stamps nothing.
        std::vector<std::pair<int, int>> touched;  // every other cell keeps its stamp
    } cases[] = {
        {"text", [](GraphicsPage& p) { p.set_text_position(4, 10), p.out_text("AB"); }, {{4, 10}, {4, 11}}},
        {"line across two cells", [](GraphicsPage& p) { p.move_to(76, 100), p.line_to(83, 100); }, {{7, 10}, {7, 11}}},
        {"filled box", [](GraphicsPage& p) { p.rectangle(true, 0, 16, 15, 31); }, {{2, 1}, {2, 2}}},
        {"scroll of a window", [](GraphicsPage& p) { p.set_text_window(3, 5, 4, 6), p.scroll_text_window(1); },
         {{3, 5}, {3, 6}, {4, 5}, {4, 6}}},
        {"cursor and position", [](GraphicsPage& p) { p.set_cursor_visible(true), p.set_text_position(2, 2); }, {}},
    };
    for (const auto& c : cases) {
        GraphicsPage page;
        page.set_mode(mode_vga16);
        // The stamps left by set_mode are at most this value, so a cell above it was touched by
        // the change under test.
        uint64_t before = page.generation();
        c.apply(page);
        std::set<std::pair<int, int>> touched(c.touched.begin(), c.touched.end());
        for (int r = 1; r <= page.rows(); ++r) {
            bool row_touched = false;
            for (int col = 1; col <= GraphicsPage::cols; ++col) {
                bool t = touched.count({r, col}) > 0;
                row_touched |= t;
                EXPECT_EQ(page.cell_generation(r, col) > before, t) << c.change << " " << r << "," << col;
                if (t) {
                    EXPECT_LE(page.cell_generation(r, col), page.generation()) << c.change;
                }
            }
            EXPECT_EQ(page.row_generation(r) > before, row_touched) << c.change << " row " << r;
        }
    }
    GraphicsPage page;
    page.set_mode(mode_cga2);
    uint64_t before = page.generation();
    page.clear_screen();
    EXPECT_GT(page.cell_generation(25, 80), before) << "a clear touches every cell";
    EXPECT_EQ(page.cell_generation(26, 1), 0u) << "outside the page";
}

}  // namespace
}  // namespace korvan::platform
