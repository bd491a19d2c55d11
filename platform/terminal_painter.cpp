#include "platform/terminal_painter.h"

#include <curses.h>
#include <langinfo.h>

#include <climits>
#include <clocale>
#include <cstring>
#include <cwchar>

namespace korvan::platform {

namespace {

// The terminal shows the character set of the user's locale.
bool locale_is_utf8() {
    std::setlocale(LC_CTYPE, "");
    return std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
}

// Whether the locale's character set has the character.
bool locale_has(char32_t u) {
    if (u < 0x80) return true;
    char bytes[MB_LEN_MAX];
    std::mbstate_t state{};
    return std::wcrtomb(bytes, wchar_t(u), &state) != size_t(-1);
}

// Whether the terminal's line-drawing set has the character of this VT100
// letter (terminfo's acsc: pairs of the letter and the terminal's own).
bool line_drawing_has(char letter) {
    const char* acsc = tigetstr("acsc");
    if (!acsc || acsc == reinterpret_cast<const char*>(-1)) return false;
    for (size_t i = 0; acsc[i] && acsc[i + 1]; i += 2)
        if (acsc[i] == letter) return true;
    return false;
}

// PC colour numbers (0 black, 1 blue, 2 green, 3 cyan, 4 red, 5 magenta,
// 6 brown, 7 grey) in the terminal's order (0 black, 1 red, 2 green, 3 yellow,
// 4 blue, 5 magenta, 6 cyan, 7 white).
constexpr short curses_colour[8] = {COLOR_BLACK, COLOR_BLUE, COLOR_GREEN, COLOR_CYAN,
                                    COLOR_RED,   COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};

}  // namespace

// Sixteen pairs (colour n on black is pair n + 1) where the terminal has
// sixteen colours; eight and bold for the bright ones where it has eight.
void TerminalPainter::start() {
    utf8_ = locale_is_utf8();
    whole_ = true;
    has_block_ = line_drawing_has('0');
    if (!has_colors()) return;
    start_color();
    sixteen_ = COLORS >= 16 && COLOR_PAIRS > 16;
    for (int c = 0; c < (sixteen_ ? 16 : 8); ++c)
        init_pair(short(c + 1), short(curses_colour[c & 7] + (c & 8)), COLOR_BLACK);
}

void TerminalPainter::put(int y, int x, const TerminalCell& cell) {
    attr_t a = (cell.underline ? A_UNDERLINE : A_NORMAL) | (cell.reverse ? A_REVERSE : A_NORMAL);
    short pair = 0;
    char32_t ch = cell.ch;
    if (has_colors()) {
        pair = short(sixteen_ ? cell.colour + 1 : (cell.colour & 7) + 1);
        if (!sixteen_ && cell.colour >= 8) a |= A_BOLD;
    } else if (cell.colour == 0) {
        ch = U' ';  // black on black is blank, not plain text
    }
    if (!utf8_ && !locale_has(ch) && ch == U'█') {
        ch = U' ';  // a solid cell is a blank in reverse video on every terminal
        a ^= A_REVERSE;
    }
    if (!utf8_ && !locale_has(ch)) {
        if (char letter = acs_letter(ch)) {
            if (letter == '0' && !has_block_) letter = 'a';  // its checkerboard, not ncurses' '#'
            mvaddch(y, x, NCURSES_ACS(letter) | a | COLOR_PAIR(pair));
            return;
        }
        ch = char32_t(ascii_fallback(ch));
    }
    wchar_t text[2] = {wchar_t(ch), 0};
    cchar_t cc;
    setcchar(&cc, text, a, pair, nullptr);
    mvadd_wch(y, x, &cc);
}

void TerminalPainter::paint(const GraphicsPage& page) {
    if (whole_) {
        clearok(curscr, TRUE);
        erase();
        picture_.reset();
        whole_ = false;
    }
    for (auto [r, c] : picture_.update(page))
        if (r <= LINES) put(r - 1, c - 1, picture_.cell(r, c));
}

}  // namespace korvan::platform
