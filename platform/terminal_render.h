// What one text cell of the graphics page looks like on a text terminal:
// its character in its colour, box-drawing characters where graphics lines
// cross it, block characters where it is filled, and underlined text where a
// short line is drawn under a letter. The picture of the whole page is kept
// cell by cell, and only what changed is derived again.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/graphics_page.h"

namespace korvan::platform {

struct TerminalCell {
    char32_t ch = U' ';
    uint8_t colour = 0;  // foreground 0..15, on black
    bool underline = false;
    bool reverse = false;
    bool operator==(const TerminalCell&) const = default;
};

// The cell at the absolute, 1-based text row and column of the page.
// The two-colour page shows its text alone, white on black: the screens
// place their boxes in pixels of the 480-line page, so on its 200 lines they
// would run through the texts. Text written there in red (the alerts, such
// as "FLT") shows in reverse video, so that it stands out without colour.
TerminalCell terminal_cell(const GraphicsPage& page, int row, int col);

// The terminal's picture of a page, brought up to date by deriving again
// only the cells that changed since the last update and those neighbours
// with graphics whose box characters can join the lines of a changed cell:
// the pixels a cell's derivation reads (its own and a margin of its
// neighbours') changed since the last update.
class TerminalPicture {
public:
    struct Place {
        int row, col;  // absolute, 1-based
    };
    // The cells whose look changed; every cell after reset() or a new mode.
    const std::vector<Place>& update(const GraphicsPage& page);
    void reset() { whole_ = true; }
    const TerminalCell& cell(int row, int col) const { return cells_[index(row, col)]; }

private:
    static size_t index(int row, int col) { return size_t(row - 1) * GraphicsPage::cols + size_t(col - 1); }

    void keep_lit(const GraphicsPage& page, int row, int col);
    bool window_changed(const GraphicsPage& page, int row, int col) const;

    std::vector<TerminalCell> cells_;
    std::vector<uint8_t> derive_;
    std::vector<uint8_t> derive_rows_;  // by row (1-based): whether any of its cells is derived
    std::vector<uint8_t> lit_;  // the page's drawn (non-black) pixels at the last update, a bit each
    std::vector<Place> changed_;
    int mode_ = -1;
    uint64_t generation_ = 0;
    bool whole_ = true;
};

// The one size rule of the terminal: from 80 x 25 it shows the page, as
// many of its rows as fit (the 25-row mode never shows rows 26 to 30 of the
// screens' layout either); below that it says what it needs and waits.
constexpr int terminal_min_cols = 80;
constexpr int terminal_min_rows = 25;
constexpr int terminal_full_rows = 30;  // the whole of a mode-18 page
bool terminal_large_enough(int cols, int rows);
// The mode a terminal of this size takes at start: 18 with colours and 80 x
// 30, else 6; 0 while it is too small.
int terminal_mode(int cols, int rows, bool colours);
std::string too_small_text(int cols, int rows);
// xterm's request to resize the window (CSI 8 ; rows ; cols t) to what shows
// the whole page of the best mode the terminal has, never narrower.
std::string resize_request(int cols, int rows, bool colours);

// The PC character set (code page 437) in Unicode; 0 shows as a blank.
char32_t cp437_to_unicode(unsigned char c);
// The PC character of a Unicode character, or -1 when it has none.
int unicode_to_cp437(char32_t u);
// A stand-in from printable ASCII, for a terminal that cannot show Unicode.
char ascii_fallback(char32_t u);
// The character of the terminal's own line-drawing set (ncurses' alternate
// character set, in the VT100's letters: 'l' the top left corner, 'q' a
// horizontal line ...) that stands for a character outside the locale's
// character set, or 0 when it has none.
char acs_letter(char32_t u);

}  // namespace korvan::platform
