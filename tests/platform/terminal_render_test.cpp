#include "platform/terminal_render.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <utility>

#include "app/app.h"
#include "base/state.h"
#include "platform/platform.h"
#include "screens/screens.h"
#include "tests/support/fixture.h"

namespace korvan::platform {
namespace {

std::string utf8(char32_t c) {
    std::string s;
    if (c < 0x80) {
        s += char(c);
    } else if (c < 0x800) {
        s += char(0xC0 | (c >> 6)), s += char(0x80 | (c & 0x3F));
    } else {
        s += char(0xE0 | (c >> 12)), s += char(0x80 | ((c >> 6) & 0x3F)), s += char(0x80 | (c & 0x3F));
    }
    return s;
}

std::string shown(const GraphicsPage& page, int row, int col) { return utf8(terminal_cell(page, row, col).ch); }

// The rows as the terminal shows them, for failure messages.
std::string picture(const GraphicsPage& page) {
    std::string out;
    for (int r = 1; r <= page.rows(); ++r) {
        for (int c = 1; c <= GraphicsPage::cols; ++c) out += shown(page, r, c);
        out += '\n';
    }
    return out;
}

struct Expect {
    int row, col;
    const char* ch;
};

void check(const GraphicsPage& page, std::initializer_list<Expect> cells) {
    for (const auto& e : cells)
        EXPECT_EQ(shown(page, e.row, e.col), e.ch) << "row " << e.row << " col " << e.col << "\n" << picture(page);
}

class TerminalRender : public ::testing::Test {
protected:
    TerminalRender() { page.set_mode(mode_vga16); }
    void line(int x1, int y1, int x2, int y2, int colour = 9) {
        page.set_colour(colour);
        page.move_to(x1, y1);
        page.line_to(x2, y2);
    }
    void box(int x1, int y1, int x2, int y2, int colour = 9, bool filled = false) {
        page.set_colour(colour);
        page.rectangle(filled, x1, y1, x2, y2);
    }
    GraphicsPage page;
};

// A box from column 11 to 31, rows 3 to 7, with a divider at row 5 and a
// vertical line through column 21: corners, tees and a crossing.
TEST_F(TerminalRender, BoxCornersTeesAndCrossings) {
    box(84, 40, 243, 103);
    line(84, 72, 243, 72);
    line(164, 40, 164, 103);
    check(page, {
                    {3, 11, "┌"}, {3, 31, "┐"}, {7, 11, "└"}, {7, 31, "┘"},   // corners
                    {3, 15, "─"}, {7, 25, "─"}, {4, 11, "│"}, {6, 31, "│"},   // sides
                    {5, 11, "├"}, {5, 31, "┤"}, {3, 21, "┬"}, {7, 21, "┴"},   // tees
                    {5, 21, "┼"}, {5, 15, "─"}, {4, 21, "│"},                 // crossing
                    {4, 15, " "}, {3, 10, " "}, {3, 32, " "}, {2, 11, " "},   // nothing stray around
                });
}

// The frame of the parameter screens: an outer box with three column boxes
// 4 pixels inside it shows as double lines, with the column walls meeting it.
TEST_F(TerminalRender, NestedBoxesShowAsDoubleLines) {
    box(0, 35, 639, 392);
    box(4, 39, 211, 388);
    box(216, 39, 421, 388);
    box(426, 39, 635, 388);
    check(page, {
                    {3, 1, "╔"}, {3, 80, "╗"}, {25, 1, "╚"}, {25, 80, "╝"},
                    {3, 10, "═"}, {25, 40, "═"}, {10, 1, "║"}, {10, 80, "║"},
                    {3, 27, "╤"}, {3, 28, "╤"}, {25, 27, "╧"}, {25, 28, "╧"},
                    {10, 27, "│"}, {10, 28, "│"}, {10, 53, "│"}, {10, 54, "│"}, {10, 40, " "},
                });
}

TEST_F(TerminalRender, FilledAreasShowAsBlocks) {
    box(80, 160, 159, 167, 9, true);   // top half of row 11
    box(80, 184, 159, 191, 9, true);   // bottom half of row 12
    box(80, 208, 159, 223, 9, true);   // all of row 14
    box(80, 224, 83, 239, 9, true);    // left half of a cell in row 15
    box(415, 69, 630, 73, 9, true);    // a bar 5 pixels high within row 5
    check(page, {
                    {11, 11, "▀"}, {11, 20, "▀"}, {12, 15, "▄"}, {14, 11, "█"}, {14, 20, "█"},
                    {15, 11, "▌"}, {5, 60, "━"}, {5, 53, "━"}, {5, 79, "━"},
                });
    EXPECT_EQ(terminal_cell(page, 14, 15).colour, 9);
}

TEST_F(TerminalRender, TextKeepsItsCharactersAndMarksUnderlineLetters) {
    page.set_text_colour(14);
    page.set_text_position(15, 10);
    page.out_text("LOCK = ");
    line(72, 238, 79, 238, 14);  // under the L
    for (int c = 10; c <= 16; ++c) {
        TerminalCell cell = terminal_cell(page, 15, c);
        EXPECT_EQ(cell.ch, char32_t("LOCK = "[c - 10])) << c;
        EXPECT_EQ(cell.colour, 14);
        EXPECT_EQ(cell.underline, c == 10) << c;
    }
    line(0, 254, 7, 254, 14);  // a mark under a blank cell (row 16)
    check(page, {{16, 1, "_"}});
}

TEST_F(TerminalRender, TextWrittenOverGraphicsWins) {
    box(0, 0, 639, 47);
    page.set_text_colour(15);
    page.set_text_position(1, 1);
    page.out_text("AB");
    check(page, {{1, 1, "A"}, {1, 2, "B"}, {1, 3, "─"}, {1, 80, "┐"}});
}

// The two-colour page shows its text alone, white on black: the screens'
// boxes are placed for 480 lines and would cross the texts of its 200. What
// is written in red (the alerts) is reversed, so FLT never looks like OK;
// an alert's blanks with it, so "No Communication " reads as one notice.
TEST_F(TerminalRender, TwoColourPageShowsTextAloneWithAlertsReversed) {
    page.set_mode(mode_cga2);
    auto text = [&](int row, int col, int colour, const char* s) {
        page.set_text_colour(colour);
        page.set_text_position(row, col);
        page.out_text(s);
    };
    box(0, 35, 639, 112, 9);  // the parameter frame's outer box, rows 5 to 15 here
    line(0, 60, 639, 60, 9);  // and a divider through row 8
    text(8, 3, 15, "XVA = ");
    text(8, 9, 12, "FLT");
    text(8, 12, 15, " ");
    text(9, 9, 15, "OK ");
    text(10, 9, 4, "ERR");
    text(11, 9, 12, "   ");  // a field blanked in the alert colour
    text(12, 9, 7, "N/A");
    text(13, 9, 0, "X");
    text(14, 9, 12, "No Communication ");  // reversed as one run, its blanks included
    text(14, 26, 12, "  ");                // but not a blanking beyond it
    struct {
        int row, col;
        TerminalCell want;
    } cases[] = {
        {8, 3, {U'X', 15, false, false}},  {8, 8, {U' ', 15, false, false}},  {8, 9, {U'F', 15, false, true}},
        {8, 11, {U'T', 15, false, true}},  {8, 12, {U' ', 15, false, false}}, {9, 9, {U'O', 15, false, false}},
        {10, 9, {U'E', 15, false, true}},  {11, 9, {U' ', 15, false, false}}, {12, 9, {U'N', 15, false, false}},
        {13, 9, {U'X', 0, false, false}},  {5, 1, {U' ', 0, false, false}},   {8, 40, {U' ', 0, false, false}},
        {10, 80, {U' ', 0, false, false}},
        {14, 9, {U'N', 15, false, true}},  {14, 11, {U' ', 15, false, true}}, {14, 12, {U'C', 15, false, true}},
        {14, 25, {U' ', 15, false, true}}, {14, 26, {U' ', 15, false, false}}, {14, 27, {U' ', 15, false, false}},
    };
    for (const auto& c : cases) EXPECT_EQ(terminal_cell(page, c.row, c.col), c.want) << c.row << "," << c.col;
}

// Arcs and fills (the splash emblem): lines of the curve, blocks inside.
TEST_F(TerminalRender, CircleOutlineAndFill) {
    page.set_colour(13);
    page.arc(320, 240, 120, 120, 0, 360);
    page.flood_fill(320, 240, 13);
    for (int r = 1; r <= page.rows(); ++r)
        for (int c = 1; c <= GraphicsPage::cols; ++c) {
            int cx = (c - 1) * 8 + 4, cy = (r - 1) * 16 + 8;
            int d2 = (cx - 320) * (cx - 320) + (cy - 240) * (cy - 240);
            std::string s = shown(page, r, c);
            if (d2 < 100 * 100) {
                EXPECT_EQ(s, "█") << r << "," << c << "\n" << picture(page);
            } else if (d2 > 140 * 140) {
                EXPECT_EQ(s, " ") << r << "," << c;
            }
        }
}

TEST(TerminalCharacters, PcCharacterSet) {
    struct {
        unsigned char pc;
        char32_t u;
    } cases[] = {{'A', U'A'}, {0, U' '}, {0x1B, U'←'}, {0x82, U'é'}, {0xC4, U'─'}, {0xDB, U'█'}, {0xFE, U'■'}};
    for (auto c : cases) {
        EXPECT_EQ(cp437_to_unicode(c.pc), c.u) << int(c.pc);
        if (c.pc >= 0x20) {
            EXPECT_EQ(unicode_to_cp437(c.u), c.pc) << int(c.pc);
        }
    }
    EXPECT_EQ(unicode_to_cp437(U'€'), -1);
    for (int c = 0; c < 256; ++c) EXPECT_GE(cp437_to_unicode(uint8_t(c)), U' ') << "no control codes reach the terminal";
    EXPECT_EQ(ascii_fallback(U'┼'), '+');
    EXPECT_EQ(ascii_fallback(U'═'), '-');
    EXPECT_EQ(ascii_fallback(U'║'), '|');
    EXPECT_EQ(ascii_fallback(U'▀'), '#');
}

// Outside a UTF-8 locale the lines are the terminal's own: every box
// character by the directions its lines leave the cell, single or double.
TEST(TerminalCharacters, LineDrawingLetters) {
    struct {
        char32_t u;
        char letter;
    } cases[] = {
        {U'┌', 'l'}, {U'╔', 'l'}, {U'┐', 'k'}, {U'╗', 'k'}, {U'└', 'm'}, {U'╝', 'j'}, {U'─', 'q'}, {U'═', 'q'},
        {U'━', 'q'}, {U'╴', 'q'}, {U'│', 'x'}, {U'║', 'x'}, {U'╷', 'x'}, {U'├', 't'}, {U'╢', 'u'}, {U'╤', 'w'},
        {U'╧', 'v'}, {U'┼', 'n'}, {U'╬', 'n'}, {U'╭', 'l'}, {U'╯', 'j'}, {U'█', '0'}, {U'▀', '0'}, {U'▐', '0'},
        {U'▒', 'a'}, {U'░', 'h'}, {U'·', '~'}, {U'°', 'f'}, {U'±', 'g'}, {U'←', ','}, {U'‾', 'o'},
        {U'A', 0},   {U' ', 0},   {U'é', 0},   {U'╱', 0},   {U'☺', 0},
    };
    for (auto c : cases) EXPECT_EQ(acs_letter(c.u), c.letter) << int(c.u);
}

// One size rule at start and while running: 80 x 25 shows a page; the mode
// is 18 only with colours and 30 rows.
TEST(TerminalSize, OneRuleForStartAndRunning) {
    struct {
        int cols, rows;
        bool colours;
        int mode;
    } cases[] = {
        {80, 24, true, 0},  {79, 30, true, 0},  {80, 25, true, 6},    {80, 29, true, 6},  {80, 30, true, 18},
        {80, 30, false, 6}, {80, 25, false, 6}, {132, 50, true, 18}, {200, 10, true, 0},
    };
    for (auto c : cases) {
        EXPECT_EQ(terminal_mode(c.cols, c.rows, c.colours), c.mode) << c.cols << "x" << c.rows;
        EXPECT_EQ(terminal_large_enough(c.cols, c.rows), c.mode != 0) << c.cols << "x" << c.rows;
    }
    EXPECT_EQ(too_small_text(80, 24), "Terminal too small: KORVAN needs 80 x 25, this one is 80 x 24 - please enlarge");
    EXPECT_EQ(resize_request(80, 24, true), "\x1b[8;30;80t");
    EXPECT_EQ(resize_request(60, 24, false), "\x1b[8;25;80t");
    EXPECT_EQ(resize_request(132, 20, true), "\x1b[8;30;132t") << "never narrower";
}

// A stroke too short to be a line becomes one when the neighbouring cell
// carries it on: the picture derives again the cells next to a change.
TEST_F(TerminalRender, PictureFollowsAChangeIntoTheNeighbouringCells) {
    TerminalPicture picture;
    line(8, 8, 9, 8);  // two pixels at the left edge of column 2: a speck
    picture.update(page);
    EXPECT_EQ(picture.cell(1, 2).ch, U' ');
    line(4, 8, 7, 8);  // continued from column 1
    auto changed = picture.update(page);
    EXPECT_EQ(picture.cell(1, 2).ch, U'╴');
    EXPECT_EQ(picture.cell(1, 1), terminal_cell(page, 1, 1));
    std::set<std::pair<int, int>> places;
    for (auto p : changed) places.insert({p.row, p.col});
    EXPECT_EQ(places, (std::set<std::pair<int, int>>{{1, 1}, {1, 2}}));
    EXPECT_TRUE(picture.update(page).empty()) << "nothing changed since";
    picture.reset();
    EXPECT_EQ(picture.update(page).size(), size_t(page.rows() * GraphicsPage::cols));
}

// The lit pixels are told apart from the black ones in every colour, each
// bit of the colour alone included: a speck continued into the next cell
// is seen there.
TEST_F(TerminalRender, PictureFollowsAChangeInEveryColour) {
    for (int colour = 1; colour < 16; ++colour) {
        page.clear_screen();
        TerminalPicture picture;
        line(8, 8, 9, 8, colour);
        picture.update(page);
        line(4, 8, 7, 8, colour);
        picture.update(page);
        EXPECT_EQ(picture.cell(1, 2).ch, U'╴') << "colour " << colour;
        EXPECT_EQ(picture.cell(1, 2), terminal_cell(page, 1, 2)) << "colour " << colour;
    }
}

// Every screen of the program, drawn on the memory display: the terminal shows
// every text character the window shows, where it shows it.
class ScreensOnTheTerminal : public test::KorvanTest {};

TEST_F(ScreensOnTheTerminal, KeepEveryTextCharacter) {
    start_program(test::ini_text(1, 1, 0, 0, 0, 0));
    struct Screen {
        const char* name;
        int code;
        std::function<void()> draw;
    } screens[] = {
        {"status", 1, draw_status_screen},         {"pre-select", 2, draw_preselect_screen},
        {"comm/util", 3, draw_commutil_screen},    {"terminal", 4, draw_terminal_screen},
        {"fault log", 5, draw_fault_log_screen},   {"key definitions", 6, draw_key_screen},
    };
    for (const auto& s : screens) {
        clear_screen();
        S.current_screen = uint8_t(s.code);
        mark_all_fields_for_redraw();
        s.draw();
        const GraphicsPage& page = vp.page();
        int text_cells = 0, graphics_cells = 0;
        for (int r = 1; r <= page.rows(); ++r)
            for (int c = 1; c <= GraphicsPage::cols; ++c) {
                const GridCell& g = page.cell(r, c);
                TerminalCell t = terminal_cell(page, r, c);
                if (g.ch != ' ' && g.ch != 0) {
                    ++text_cells;
                    EXPECT_EQ(t.ch, cp437_to_unicode(g.ch)) << s.name << " row " << r << " col " << c;
                    EXPECT_EQ(t.colour, g.colour) << s.name << " row " << r << " col " << c;
                } else if (page.cell_has_graphics(r, c) && t.ch != U' ') {
                    ++graphics_cells;
                }
            }
        EXPECT_GT(text_cells, 40) << s.name << "\n" << picture(page);
        EXPECT_GT(graphics_cells, 100) << s.name << " has its boxes\n" << picture(page);
    }
}

// The picture kept up to date change by change shows what deriving every
// cell afresh shows, through screen changes and a running program's updates,
// and a field's update derives only the cells around it.
TEST_F(ScreensOnTheTerminal, PictureKeptUpToDateEqualsTheWholePage) {
    start_program(test::ini_text(1, 1, 0, 0, 0, 0));
    const GraphicsPage& page = vp.page();
    TerminalPicture kept;
    auto same_as_whole = [&](const char* when) {
        kept.update(page);
        for (int r = 1; r <= page.rows(); ++r)
            for (int c = 1; c <= GraphicsPage::cols; ++c)
                ASSERT_EQ(kept.cell(r, c), terminal_cell(page, r, c)) << when << " row " << r << " col " << c;
    };
    same_as_whole("start");
    for (int key : {scan::f2, scan::f3, scan::f4, scan::f5, scan::f1}) {
        vp.press_extended(key);
        run_for(3 * test::seconds);
        same_as_whole("after a screen change and polling");
    }
    kept.update(page);
    platform::set_text_colour(S.alert_text_colour);
    platform::set_text_position(7, 23);
    platform::out_text("FLT");
    size_t changed = kept.update(page).size();
    EXPECT_GE(changed, 3u);
    EXPECT_LE(changed, 15u) << "the three cells and the neighbours whose look changed";
    same_as_whole("after a field");
}

}  // namespace
}  // namespace korvan::platform
