// Writes the terminal's picture of the graphics page into the current
// ncurses screen: each cell in its colour and attributes, in the characters
// the locale has (Unicode where it is UTF-8, else the locale's own, the
// terminal's line drawing, ASCII), and only the cells that changed.
#pragma once

#include "platform/graphics_page.h"
#include "platform/terminal_render.h"

namespace korvan::platform {

class TerminalPainter {
public:
    // After newterm: takes the locale's character set (LC_CTYPE from the
    // environment) and sets up the terminal's colours.
    void start();
    // Writes what changed since the last paint; after reset(), every cell of
    // a cleared screen. Rows below the terminal's last are left out.
    void paint(const GraphicsPage& page);
    void reset() { whole_ = true; }

private:
    void put(int y, int x, const TerminalCell& cell);

    TerminalPicture picture_;
    bool whole_ = true;
    bool utf8_ = true;
    bool sixteen_ = false;
    bool has_block_ = false;  // a solid block in the terminal's line drawing
};

}  // namespace korvan::platform
