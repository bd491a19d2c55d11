// The software graphics page: 640 x 480 with 16 colours (mode 18, text cells
// 8 x 16, 30 rows) or 640 x 200 with 2 colours (mode 6, cells 8 x 8, 25 rows),
// with every drawing operation the screens use. Beside the pixels it keeps the
// text grid: the character and colour last written in each cell, which the
// terminal backend and the tests read.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"

namespace korvan::platform {

struct GridCell {
    unsigned char ch = ' ';
    uint8_t colour = 0;
};

class GraphicsPage {
public:
    static constexpr int cols = 80;

    // Sets the geometry of a mode (18 or 6) and clears everything.
    void set_mode(int mode);
    int mode() const { return mode_; }
    int width() const { return width_; }
    int height() const { return height_; }
    int cell_height() const { return cell_h_; }
    int rows() const { return rows_; }
    int colours() const { return mode_ == mode_cga2 ? 2 : 16; }

    // Drawing operations (semantics as in platform.h).
    void set_clip_region(int x1, int y1, int x2, int y2);
    void clear_screen();
    void set_text_position(int row, int col);
    TextPosition text_position() const { return pos_; }
    void set_text_window(int row1, int col1, int row2, int col2);
    TextWindow text_window() const {
        return {int16_t(win_r1_), int16_t(win_c1_), int16_t(win_r2_), int16_t(win_c2_)};
    }
    void scroll_text_window(int lines);
    void set_text_colour(int colour) { text_colour_ = colour & 15; }
    int text_colour() const { return text_colour_; }
    void out_text(std::string_view text);
    void set_colour(int colour) { colour_ = colour & 15; }
    int colour() const { return colour_; }
    void move_to(int x, int y);
    void line_to(int x, int y);
    void rectangle(bool filled, int x1, int y1, int x2, int y2);
    void arc(int cx, int cy, int rx, int ry, int start_deg, int end_deg);
    void flood_fill(int x, int y, int boundary_colour);
    void set_cursor_visible(bool on) {
        cursor_on_ = on;
        cursor_blinking_ = false;
    }
    // One step of the cursor's blink: on or off as above, and marked as the
    // blink, which a display that blinks the cursor itself shows as on.
    void blink_cursor(bool on) {
        cursor_on_ = on;
        cursor_blinking_ = true;
    }
    bool cursor_visible() const { return cursor_on_; }
    bool cursor_blinking() const { return cursor_blinking_; }
    // The cursor as a display shows it: by the blink's steps where it shows
    // them, else on throughout the blink.
    bool cursor_shown(bool blink_steps_shown) const { return cursor_on_ || (cursor_blinking_ && !blink_steps_shown); }
    // The absolute text cell of the text position (1-based row, column);
    // just after a character in the window's last column it stays on that
    // column until the next character wraps.
    int cursor_row() const { return win_r1_ + pos_.row - 1; }
    int cursor_col() const { return std::min(win_c1_ + pos_.col - 1, win_c2_); }

    // Reading the page.
    // Colour 0..15, 0 outside the page. Inline: the terminal reads every
    // pixel of a cell with graphics to tell which box character it shows.
    uint8_t pixel(int x, int y) const {
        if (x < 0 || x >= width_ || y < 0 || y >= height_) return 0;
        return pix_[size_t(y) * size_t(width_) + size_t(x)];
    }
    const std::vector<uint8_t>& pixels() const { return pix_; }
    const GridCell& cell(int row, int col) const;  // absolute, 1-based
    // Whether graphics (not text) were drawn in the cell since its text was
    // last written: the terminal shows such cells as box lines or bars.
    bool cell_has_graphics(int row, int col) const;
    std::string row_text(int row) const;  // the 80 characters of an absolute row
    // Increases with every change, so a backend can tell whether to redraw.
    uint64_t generation() const { return generation_; }
    // The generation of the last change to a cell (its text or any of its
    // pixels), and to any cell of a row: a backend that drew the page at
    // generation g redraws only what changed after g. 0 outside the page.
    uint64_t cell_generation(int row, int col) const;
    uint64_t row_generation(int row) const {  // inline for the window module
        return row >= 1 && row <= rows_ ? row_generation_[size_t(row - 1)] : 0;
    }

    // The palette: the usual 16 text colours as 0xRRGGBB; mode 6 shows 0 as
    // black and every other colour as white. Inline, as the window module
    // reads the page without linking the page's code.
    uint32_t rgb(int colour) const {
        constexpr uint32_t vga_palette[16] = {
            0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
            0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF,
        };
        if (mode_ == mode_cga2) return colour & 15 ? 0xFFFFFF : 0x000000;
        return vga_palette[colour & 15];
    }

    // A PNG of the page, scaled by an integer factor (memory backend, README).
    bool write_png(const std::string& path, int scale = 1) const;

private:
    // Every change stamps the cells it touches with the generation that
    // touch() then starts.
    void touch() { ++generation_; }
    void stamp(size_t cell) { cell_generation_[cell] = row_generation_[cell / cols] = generation_ + 1; }
    void stamp_all();
    void plot(int x, int y, int colour);
    void segment(int x0, int y0, int x1, int y1);  // Bresenham, in the graphics colour
    bool draw_glyph(int row, int col, unsigned char ch, int colour);  // true when the cell changed

    int mode_ = -1;
    int width_ = 0, height_ = 0, cell_h_ = 16, rows_ = 0;
    int clip_x1_ = 0, clip_y1_ = 0, clip_x2_ = -1, clip_y2_ = -1;
    int win_r1_ = 1, win_c1_ = 1, win_r2_ = 1, win_c2_ = cols;
    TextPosition pos_{};
    int text_colour_ = 15, colour_ = 15;
    int cur_x_ = 0, cur_y_ = 0;
    bool cursor_on_ = false;
    bool cursor_blinking_ = false;
    std::vector<uint8_t> pix_;
    std::vector<GridCell> grid_;
    std::vector<uint8_t> graphics_in_cell_;
    std::vector<uint64_t> cell_generation_;
    std::vector<uint64_t> row_generation_;
    uint64_t generation_ = 0;
};

}  // namespace korvan::platform
