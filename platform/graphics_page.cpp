// The software graphics page: pixels, the text grid beside them, and the
// drawing operations of the graphics library the screens were written for.
#include "platform/graphics_page.h"

#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>
#include <utility>

#include "platform/fonts.h"

namespace korvan::platform {

namespace {

constexpr int cell_w = 8;
constexpr int max_rows = 30;  // text rows of the 640 x 480 mode

const GridCell blank_cell{};

// libpng reports errors by longjmp, so this part keeps no C++ objects with
// destructors alive.
bool write_rgb_png(std::FILE* f, int w, int h, const uint8_t* rgb) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (!png) return false;
    png_infop info = png_create_info_struct(png);
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_init_io(png, f);
    png_set_IHDR(png, info, png_uint_32(w), png_uint_32(h), 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < h; ++y) png_write_row(png, rgb + size_t(y) * size_t(w) * 3);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

}  // namespace

void GraphicsPage::set_mode(int mode) {
    mode_ = mode;
    if (mode == mode_vga16) {
        width_ = 640, height_ = 480, cell_h_ = 16, rows_ = 30;
    } else if (mode == mode_cga2) {
        width_ = 640, height_ = 200, cell_h_ = 8, rows_ = 25;
    } else {  // no graphics mode: an empty page
        width_ = 0, height_ = 0, cell_h_ = 16, rows_ = 0;
    }
    pix_.assign(size_t(width_) * size_t(height_), 0);
    grid_.assign(size_t(rows_) * cols, GridCell{});
    graphics_in_cell_.assign(grid_.size(), 0);
    cell_generation_.assign(grid_.size(), 0);
    row_generation_.assign(size_t(rows_), 0);
    stamp_all();
    clip_x1_ = 0, clip_y1_ = 0, clip_x2_ = width_ - 1, clip_y2_ = height_ - 1;
    win_r1_ = 1, win_c1_ = 1, win_r2_ = std::max(rows_, 1), win_c2_ = cols;
    pos_ = TextPosition{};
    text_colour_ = 15, colour_ = 15;
    cur_x_ = 0, cur_y_ = 0;
    cursor_on_ = false;
    cursor_blinking_ = false;
    touch();
}

void GraphicsPage::set_clip_region(int x1, int y1, int x2, int y2) {
    if (x1 > x2) std::swap(x1, x2);
    if (y1 > y2) std::swap(y1, y2);
    clip_x1_ = std::max(x1, 0), clip_y1_ = std::max(y1, 0);
    clip_x2_ = std::min(x2, width_ - 1), clip_y2_ = std::min(y2, height_ - 1);
}

void GraphicsPage::clear_screen() {
    std::fill(pix_.begin(), pix_.end(), 0);
    std::fill(grid_.begin(), grid_.end(), GridCell{});
    std::fill(graphics_in_cell_.begin(), graphics_in_cell_.end(), 0);
    stamp_all();
    pos_ = TextPosition{};
    touch();
}

void GraphicsPage::stamp_all() {
    std::fill(cell_generation_.begin(), cell_generation_.end(), generation_ + 1);
    std::fill(row_generation_.begin(), row_generation_.end(), generation_ + 1);
}

// ---- text ---------------------------------------------------------------------

void GraphicsPage::set_text_position(int row, int col) {
    pos_.row = int16_t(std::clamp(row, 1, win_r2_ - win_r1_ + 1));
    pos_.col = int16_t(std::clamp(col, 1, win_c2_ - win_c1_ + 1));
}

// Rows are limited to the 30 of the 640 x 480 mode in both modes, so a screen
// laid out for 30 rows keeps its positions in the 25-row mode; what lies
// below the page there is simply not shown.
void GraphicsPage::set_text_window(int row1, int col1, int row2, int col2) {
    if (row1 > row2) std::swap(row1, row2);
    if (col1 > col2) std::swap(col1, col2);
    win_r1_ = std::clamp(row1, 1, max_rows), win_r2_ = std::clamp(row2, 1, max_rows);
    win_c1_ = std::clamp(col1, 1, cols), win_c2_ = std::clamp(col2, 1, cols);
    pos_ = TextPosition{};
}

void GraphicsPage::scroll_text_window(int lines) {
    int top = win_r1_, bottom = std::min(win_r2_, rows_);
    if (lines == 0 || top > bottom) return;
    int height = bottom - top + 1;
    int n = std::min(std::abs(lines), height);
    bool up = lines > 0;
    // Text rows: row `dst` takes row `dst + shift`, or blank when that lies
    // outside the window. Walk in the direction that never reads a row
    // already overwritten.
    int shift = up ? n : -n;
    for (int i = 0; i < height; ++i) {
        int dst = up ? top + i : bottom - i;
        int src = dst + shift;
        bool keep = src >= top && src <= bottom;
        for (int c = win_c1_; c <= win_c2_; ++c) {
            size_t d = size_t(dst - 1) * cols + size_t(c - 1);
            size_t s = size_t(src - 1) * cols + size_t(c - 1);
            grid_[d] = keep ? grid_[s] : GridCell{};
            graphics_in_cell_[d] = keep ? graphics_in_cell_[s] : 0;
            stamp(d);
        }
        int x0 = (win_c1_ - 1) * cell_w, x1 = win_c2_ * cell_w;
        for (int y = 0; y < cell_h_; ++y) {
            uint8_t* d = &pix_[size_t((dst - 1) * cell_h_ + y) * size_t(width_)];
            if (keep) {
                const uint8_t* s = &pix_[size_t((src - 1) * cell_h_ + y) * size_t(width_)];
                std::copy(s + x0, s + x1, d + x0);
            } else {
                std::fill(d + x0, d + x1, 0);
            }
        }
    }
    touch();
}

// A cell without graphics shows exactly the glyph its text names, so the
// same character in the same colour again changes nothing: screens rewrite
// their values after every answer, and a backend then has nothing to redraw.
bool GraphicsPage::draw_glyph(int row, int col, unsigned char ch, int colour) {
    if (row < 1 || row > rows_ || col < 1 || col > cols) return false;
    const size_t i = size_t(row - 1) * cols + size_t(col - 1);
    const GridCell cell{ch, uint8_t(colour)};
    if (grid_[i].ch == cell.ch && grid_[i].colour == cell.colour && !graphics_in_cell_[i]) return false;
    const uint8_t* glyph = cell_h_ == 16 ? font_8x16[ch] : font_8x8[ch];
    for (int y = 0; y < cell_h_; ++y) {
        uint8_t* p = &pix_[size_t((row - 1) * cell_h_ + y) * size_t(width_) + size_t((col - 1) * cell_w)];
        for (int x = 0; x < cell_w; ++x) p[x] = (glyph[y] & (0x80 >> x)) ? cell.colour : 0;
    }
    grid_[i] = cell;
    graphics_in_cell_[i] = 0;
    stamp(i);
    return true;
}

// A character written in the window's last column leaves the position just
// past it; the wrap (and the scroll at the bottom) happens only when another
// character follows, so a line that exactly fills the window followed by
// "\n" does not leave an empty line, and text ending in the bottom right
// corner does not scroll the window.
void GraphicsPage::out_text(std::string_view text) {
    int width = win_c2_ - win_c1_ + 1, height = win_r2_ - win_r1_ + 1;
    auto next_row = [&] {
        if (pos_.row < height) ++pos_.row;
        else scroll_text_window(1);
        pos_.col = 1;
    };
    bool drawn = false;
    for (char c : text) {
        if (c == '\n') {
            next_row();
        } else if (c == '\r') {
            pos_.col = 1;
        } else {
            if (pos_.col > width) next_row();
            drawn |= draw_glyph(win_r1_ + pos_.row - 1, win_c1_ + pos_.col - 1, static_cast<unsigned char>(c),
                                text_colour_);
            ++pos_.col;
        }
    }
    if (drawn) touch();
}

// ---- graphics -----------------------------------------------------------------

void GraphicsPage::plot(int x, int y, int colour) {
    if (x < clip_x1_ || x > clip_x2_ || y < clip_y1_ || y > clip_y2_) return;
    pix_[size_t(y) * size_t(width_) + size_t(x)] = uint8_t(colour);
    size_t cell = size_t(y / cell_h_) * cols + size_t(x / cell_w);
    if (cell >= graphics_in_cell_.size()) return;
    graphics_in_cell_[cell] = 1;
    stamp(cell);
}

void GraphicsPage::move_to(int x, int y) {
    cur_x_ = x;
    cur_y_ = y;
}

void GraphicsPage::segment(int x0, int y0, int x1, int y1) {
    int dx = std::abs(x1 - x0), dy = -std::abs(y1 - y0);
    int sx = x0 < x1 ? 1 : -1, sy = y0 < y1 ? 1 : -1;
    int err = dx + dy;
    for (;;) {
        plot(x0, y0, colour_);
        if (x0 == x1 && y0 == y1) break;
        int e2 = 2 * err;
        if (e2 >= dy) err += dy, x0 += sx;
        if (e2 <= dx) err += dx, y0 += sy;
    }
}

void GraphicsPage::line_to(int x, int y) {
    segment(cur_x_, cur_y_, x, y);
    move_to(x, y);
    touch();
}

void GraphicsPage::rectangle(bool filled, int x1, int y1, int x2, int y2) {
    if (x1 > x2) std::swap(x1, x2);
    if (y1 > y2) std::swap(y1, y2);
    if (filled) {
        for (int y = std::max(y1, clip_y1_); y <= std::min(y2, clip_y2_); ++y)
            for (int x = std::max(x1, clip_x1_); x <= std::min(x2, clip_x2_); ++x) plot(x, y, colour_);
    } else {
        segment(x1, y1, x2, y1);
        segment(x1, y2, x2, y2);
        segment(x1, y1, x1, y2);
        segment(x2, y1, x2, y2);
    }
    touch();
}

// Counter-clockwise on the screen (y grows downwards), 0 degrees east; equal
// start and end angles give the whole ellipse. Consecutive points are joined
// so the outline has no gaps for a flood fill to leak through.
void GraphicsPage::arc(int cx, int cy, int rx, int ry, int start_deg, int end_deg) {
    rx = std::abs(rx), ry = std::abs(ry);
    int start = ((start_deg % 360) + 360) % 360;
    int span = ((end_deg % 360) + 360) % 360 - start;
    if (span <= 0) span += 360;
    int steps = std::max(8, int(span * std::max(rx, ry) * 2 * std::numbers::pi / 360.0) + 1);
    auto point = [&](int i) {
        double a = (start + double(span) * i / steps) * std::numbers::pi / 180.0;
        return std::pair{cx + int(std::lround(rx * std::cos(a))), cy - int(std::lround(ry * std::sin(a)))};
    };
    auto [px, py] = point(0);
    for (int i = 1; i <= steps; ++i) {
        auto [x, y] = point(i);
        segment(px, py, x, y);
        px = x, py = y;
    }
    touch();
}

// Scanline fill with an explicit stack: fills the 4-connected area around
// (x, y) inside the clip region up to pixels of the boundary colour.
void GraphicsPage::flood_fill(int x, int y, int boundary_colour) {
    boundary_colour &= 15;
    auto inside = [&](int px, int py) { return px >= clip_x1_ && px <= clip_x2_ && py >= clip_y1_ && py <= clip_y2_; };
    if (!inside(x, y) || pixel(x, y) == boundary_colour) return;
    std::vector<uint8_t> done(pix_.size(), 0);
    auto open = [&](int px, int py) {
        size_t i = size_t(py) * size_t(width_) + size_t(px);
        return inside(px, py) && !done[i] && pix_[i] != boundary_colour;
    };
    std::vector<std::pair<int, int>> stack{{x, y}};
    while (!stack.empty()) {
        auto [sx, sy] = stack.back();
        stack.pop_back();
        if (!open(sx, sy)) continue;
        int left = sx, right = sx;
        while (open(left - 1, sy)) --left;
        while (open(right + 1, sy)) ++right;
        for (int px = left; px <= right; ++px) {
            done[size_t(sy) * size_t(width_) + size_t(px)] = 1;
            plot(px, sy, colour_);
        }
        for (int ny : {sy - 1, sy + 1}) {
            bool in_run = false;
            for (int px = left; px <= right; ++px) {
                bool o = open(px, ny);
                if (o && !in_run) stack.emplace_back(px, ny);
                in_run = o;
            }
        }
    }
    touch();
}

// ---- reading ------------------------------------------------------------------

const GridCell& GraphicsPage::cell(int row, int col) const {
    if (row < 1 || row > rows_ || col < 1 || col > cols) return blank_cell;
    return grid_[size_t(row - 1) * cols + size_t(col - 1)];
}

bool GraphicsPage::cell_has_graphics(int row, int col) const {
    if (row < 1 || row > rows_ || col < 1 || col > cols) return false;
    return graphics_in_cell_[size_t(row - 1) * cols + size_t(col - 1)] != 0;
}

uint64_t GraphicsPage::cell_generation(int row, int col) const {
    if (row < 1 || row > rows_ || col < 1 || col > cols) return 0;
    return cell_generation_[size_t(row - 1) * cols + size_t(col - 1)];
}

std::string GraphicsPage::row_text(int row) const {
    std::string s(cols, ' ');
    for (int c = 1; c <= cols; ++c) s[size_t(c - 1)] = char(cell(row, c).ch);
    return s;
}

bool GraphicsPage::write_png(const std::string& path, int scale) const {
    if (scale < 1 || width_ == 0) return false;
    int w = width_ * scale, h = height_ * scale;
    std::vector<uint8_t> rgb_rows(size_t(w) * size_t(h) * 3);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint32_t c = rgb(pixel(x / scale, y / scale));
            uint8_t* p = &rgb_rows[(size_t(y) * size_t(w) + size_t(x)) * 3];
            p[0] = uint8_t(c >> 16), p[1] = uint8_t(c >> 8), p[2] = uint8_t(c);
        }
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    bool ok = write_rgb_png(f, w, h, rgb_rows.data());
    if (std::fclose(f) != 0) ok = false;
    if (!ok) std::remove(path.c_str());
    return ok;
}

}  // namespace korvan::platform
