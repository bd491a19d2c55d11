// What one text cell of the graphics page looks like on a text terminal:
// its character in its colour, box-drawing characters where graphics lines
// cross it, block characters where it is filled, and underlined text where a
// short line is drawn under a letter.
#pragma once

#include <cstdint>

#include "platform/graphics_page.h"

namespace korvan::platform {

struct TerminalCell {
    char32_t ch = U' ';
    uint8_t colour = 0;  // foreground 0..15, on black
    bool underline = false;
    bool operator==(const TerminalCell&) const = default;
};

// The cell at the absolute, 1-based text row and column of the page. In the
// two-colour mode every colour but 0 is 15 (white).
TerminalCell terminal_cell(const GraphicsPage& page, int row, int col);

// The PC character set (code page 437) in Unicode; 0 shows as a blank.
char32_t cp437_to_unicode(unsigned char c);
// The PC character of a Unicode character, or -1 when it has none.
int unicode_to_cp437(char32_t u);
// A stand-in from printable ASCII, for a terminal that cannot show Unicode.
char ascii_fallback(char32_t u);

}  // namespace korvan::platform
