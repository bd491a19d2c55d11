#include "platform/terminal_render.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <string_view>
#include <vector>

namespace korvan::platform {

namespace {

constexpr std::u32string_view cp437_table =
    U" ☺☻♥♦♣♠•◘○◙♂♀♪♫☼►◄↕‼¶§▬↨↑↓→←∟↔▲▼"
    U" !\"#$%&'()*+,-./0123456789:;<=>?"
    U"@ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\]^_"
    U"`abcdefghijklmnopqrstuvwxyz{|}~⌂"
    U"ÇüéâäàåçêëèïîìÄÅÉæÆôöòûùÿÖÜ¢£¥₧ƒ"
    U"áíóúñÑªº¿⌐¬½¼¡«»░▒▓│┤╡╢╖╕╣║╗╝╜╛┐"
    U"└┴┬├─┼╞╟╚╔╩╦╠═╬╧╨╤╥╙╘╒╓╫╪┘┌█▄▌▐▀"
    U"αßΓπΣσµτΦΘΩδ∞φε∩≡±≥≤⌠⌡÷≈°∙·√ⁿ²■\u00A0";
static_assert(cp437_table.size() == 256);

// Box characters by the directions their lines leave the cell:
// bit 1 left, 2 right, 4 up, 8 down.
enum Dir { left = 1, right = 2, up = 4, down = 8 };
enum Style { light, heavy, twin };  // twin: the double lines of boxes drawn 4 pixels apart

constexpr std::u32string_view box_light = U" ╴╶─╵┘└┴╷┐┌┬│┤├┼";
constexpr std::u32string_view box_heavy = U" ╸╺━╹┛┗┻╻┓┏┳┃┫┣╋";
constexpr std::u32string_view box_twin = U" ═══║╝╚╩║╗╔╦║╣╠╬";
constexpr std::u32string_view box_twin_h = U" ═══│╛╘╧│╕╒╤│╡╞╪";   // double across, single up and down
constexpr std::u32string_view box_twin_v = U" ───║╜╙╨║╖╓╥║╢╟╫";   // single across, double up and down
constexpr std::u32string_view box_heavy_h = U" ╸╺━╵┙┕┷╷┑┍┯│┥┝┿";
constexpr std::u32string_view box_heavy_v = U" ╴╶─╹┚┖┸╻┒┎┰┃┨┠╂";
constexpr std::u32string_view box_round = U" ╴╶─╵╯╰┴╷╮╭┬│┤├┼";  // outlines of arcs

constexpr int cell_w = 8;
// A stroke shorter than this (counting its continuation into the next cell)
// is not a line: the pixels of a slanted or curved outline, or a line's end.
constexpr int min_line_length = 4;

// The pixels of one cell (local coordinates), and its neighbours' beyond it.
struct CellPixels {
    const GraphicsPage& page;
    int x0, y0, h;

    bool on(int x, int y) const { return page.pixel(x0 + x, y0 + y) != 0; }
};

// One stroke across the cell: a row's (or column's) longest run of pixels,
// from a to b, with whether it carries on into the neighbouring cells.
struct Stroke {
    bool line = false;
    int a = 0, b = -1;
    bool reaches_start = false, reaches_end = false;  // left/right, or up/down
};

// on(i) for i in 0..length-1 is the cell's own pixel, outside it the neighbours'.
template <class On>
Stroke stroke(int length, On on) {
    Stroke s;
    for (int i = 0; i < length;) {
        if (!on(i)) {
            ++i;
            continue;
        }
        int a = i;
        while (i < length && on(i)) ++i;
        if (i - a > s.b - s.a + 1) s.a = a, s.b = i - 1;
    }
    if (s.b < s.a) return s;
    // how far the line goes on past the edge, up to what makes it a line
    auto beyond = [&](int from, int step) {
        int n = 0;
        while (n < min_line_length - 1 && on(from + step * (n + 1))) ++n;
        return n;
    };
    int before = s.a == 0 ? beyond(0, -1) : 0;
    int after = s.b == length - 1 ? beyond(length - 1, 1) : 0;
    s.line = s.b - s.a + 1 + before + after >= min_line_length;
    s.reaches_start = before > 0;
    s.reaches_end = after > 0;
    return s;
}

// One line: neighbouring strokes together. A horizontal line takes the rows
// first..last and runs from column a to b; a vertical one the other way round.
struct Line {
    int first, last, a, b;
    bool reaches_start, reaches_end;
    int thickness() const { return last - first + 1; }
};

using Lines = std::vector<Line>;

template <class StrokeAt>
Lines axis_lines(int count, StrokeAt stroke_at) {
    Lines lines;
    for (int i = 0; i < count;) {
        Stroke s = stroke_at(i);
        if (!s.line) {
            ++i;
            continue;
        }
        Line l{i, i, s.a, s.b, false, false};
        for (; i < count && (s = stroke_at(i)).line; ++i) {
            l.last = i;
            l.a = std::min(l.a, s.a), l.b = std::max(l.b, s.b);
            l.reaches_start |= s.reaches_start, l.reaches_end |= s.reaches_end;
        }
        if (l.thickness() < l.b - l.a + 1) lines.push_back(l);  // else a blob, not a line
    }
    return lines;
}

// The sides of the cell the lines of one axis leave by: those they carry on
// through, and those they cover far enough past the lines they meet (past
// the middle of the cell where they meet none) to be more than a line's end.
struct Sides {
    int start = 0, end = 0;  // lines leaving by each side
    bool thick = false;
};

Sides sides(const Lines& lines, const Lines& crossing, int length) {
    const int margin = length / 4;
    Sides s;
    for (const Line& l : lines) {
        double js = (length - 1) / 2.0, je = js;
        bool met = false;
        for (const Line& c : crossing) {
            bool meets = c.a <= l.last + 1 && c.b >= l.first - 1 && c.first <= l.b && c.last >= l.a;
            if (!meets) continue;
            js = met ? std::min<double>(js, c.first) : c.first;
            je = met ? std::max<double>(je, c.last) : c.last;
            met = true;
        }
        bool at_start = l.reaches_start || l.a <= js - margin;
        bool at_end = l.reaches_end || l.b >= je + margin;
        s.start += at_start;
        s.end += at_end;
        s.thick |= l.thickness() >= 3;
    }
    return s;
}

std::u32string_view box_table(Style h, Style v, bool has_h, bool has_v) {
    if (!has_v) v = h;
    if (!has_h) h = v;
    if (h == twin && v == twin) return box_twin;
    if (h == twin) return box_twin_h;
    if (v == twin) return box_twin_v;
    if (h == heavy && v == heavy) return box_heavy;
    if (h == heavy) return box_heavy_h;
    if (v == heavy) return box_heavy_v;
    return box_light;
}

Style axis_style(const Sides& a) {
    if (a.start > 1 || a.end > 1) return twin;
    return a.thick ? heavy : light;
}

// Cells mostly covered, or with a quarter filled (the inside of a flood
// fill, the edge of a bar): the block of the quarters at least half covered.
char32_t block_char(const CellPixels& p) {
    constexpr std::u32string_view quarters = U" ▘▝▀▖▌▞▛▗▚▐▜▄▙▟█";  // bit 1 top left, 2 top right, 4, 8 bottom
    int n[4] = {};
    for (int y = 0; y < p.h; ++y)
        for (int x = 0; x < cell_w; ++x)
            if (p.on(x, y)) ++n[(y < p.h / 2 ? 0 : 2) + (x < cell_w / 2 ? 0 : 1)];
    double quarter = cell_w * p.h / 4.0;
    int half_covered = 0, total = 0;
    bool one_full = false;
    for (int q = 0; q < 4; ++q) {
        total += n[q];
        if (n[q] >= quarter / 2) half_covered |= 1 << q;
        one_full |= n[q] >= 0.75 * quarter;
    }
    if (!one_full && total < 2 * quarter) return 0;
    return quarters[half_covered];
}

// The outline of an arc or a slanted line: by its slant, or by the sides
// through which it leaves the cell.
char32_t outline_char(const CellPixels& p) {
    double n = 0, sx = 0, sy = 0, sxx = 0, syy = 0, sxy = 0;
    int exits = 0;
    for (int y = 0; y < p.h; ++y)
        for (int x = 0; x < cell_w; ++x) {
            if (!p.on(x, y)) continue;
            n += 1, sx += x, sy += y, sxx += x * x, syy += y * y, sxy += x * y;
            for (int d = -1; d <= 1; ++d) {
                if (x == 0 && p.on(-1, y + d)) exits |= left;
                if (x == cell_w - 1 && p.on(cell_w, y + d)) exits |= right;
                if (y == 0 && p.on(x + d, -1)) exits |= up;
                if (y == p.h - 1 && p.on(x + d, p.h)) exits |= down;
            }
        }
    if (n <= 2) return U' ';  // a speck: the very end of a line
    double vx = sxx / n - (sx / n) * (sx / n), vy = syy / n - (sy / n) * (sy / n);
    double cov = sxy / n - (sx / n) * (sy / n);
    if (vx > 0 && vy > 0 && std::fabs(cov) >= 0.7 * std::sqrt(vx * vy)) return cov < 0 ? U'╱' : U'╲';
    int bits = (exits & 1) + (exits >> 1 & 1) + (exits >> 2 & 1) + (exits >> 3 & 1);
    return bits >= 2 ? box_round[exits] : U'·';
}

char32_t graphics_char(const CellPixels& p) {
    if (char32_t b = block_char(p)) return b;
    Lines rows = axis_lines(p.h, [&](int y) { return stroke(cell_w, [&](int x) { return p.on(x, y); }); });
    Lines columns = axis_lines(cell_w, [&](int x) { return stroke(p.h, [&](int y) { return p.on(x, y); }); });
    Sides h = sides(rows, columns, cell_w), v = sides(columns, rows, p.h);
    if (columns.empty() && rows.size() == 1 && !rows[0].reaches_start && !rows[0].reaches_end) {
        // a short line of its own, such as a mark under a blank
        if (rows[0].first >= p.h * 3 / 4) return U'_';
        if (rows[0].last < p.h / 4) return U'‾';
    }
    int mask = (h.start ? left : 0) | (h.end ? right : 0) | (v.start ? up : 0) | (v.end ? down : 0);
    if (mask) {
        bool has_h = mask & (left | right), has_v = mask & (up | down);
        return box_table(axis_style(h), axis_style(v), has_h, has_v)[mask];
    }
    return outline_char(p);
}

// A line under a letter: a row near the bottom of the cell mostly drawn.
bool underlined(const CellPixels& p) {
    for (int y = p.h * 3 / 4; y < p.h; ++y) {
        int n = 0;
        for (int x = 0; x < cell_w; ++x) n += p.on(x, y);
        if (n >= cell_w - 2) return true;
    }
    return false;
}

}  // namespace

char32_t cp437_to_unicode(unsigned char c) { return cp437_table[c]; }

int unicode_to_cp437(char32_t u) {
    if (u >= 0x20 && u < 0x7F) return int(u);
    for (int c = 0x80; c < 0x100; ++c)
        if (cp437_table[c] == u) return c;
    return -1;
}

char ascii_fallback(char32_t u) {
    if (u >= 0x20 && u < 0x7F) return char(u);
    constexpr std::u32string_view horizontal = U"─━═╴╶╸╺‾▬";
    constexpr std::u32string_view vertical = U"│┃║╵╷╹╻";
    constexpr std::u32string_view solid = U"█▀▄▌▐■▓▒░";
    if (horizontal.find(u) != horizontal.npos) return '-';
    if (vertical.find(u) != vertical.npos) return '|';
    if (solid.find(u) != solid.npos) return '#';
    if (u == U'╱') return '/';
    if (u == U'╲') return '\\';
    if (u == U'·' || u == U'∙' || u == U'•') return '.';
    if (u >= 0x2500 && u < 0x2580) return '+';  // corners, tees and crossings
    return u == 0xA0 ? ' ' : '?';
}

char acs_letter(char32_t u) {
    // by the directions a box character's lines leave the cell (bit 1 left, 2 right, 4 up, 8 down)
    constexpr std::string_view box_letters{"\0qqqxjmvxklwxutn", 16};
    for (auto table : {box_light, box_heavy, box_twin, box_twin_h, box_twin_v, box_heavy_h, box_heavy_v, box_round}) {
        size_t mask = table.find(u);
        if (mask != table.npos && mask != 0) return box_letters[mask];
    }
    if (u >= U'▀' && u <= U'▟' && u != U'░' && u != U'▒' && u != U'▓') return '0';  // solid blocks
    struct Other {
        char32_t u;
        char letter;
    };
    constexpr Other others[] = {
        {U'■', '0'}, {U'▒', 'a'}, {U'▓', 'a'}, {U'░', 'h'}, {U'·', '~'}, {U'∙', '~'}, {U'•', '~'},
        {U'°', 'f'}, {U'±', 'g'}, {U'≤', 'y'}, {U'≥', 'z'}, {U'π', '{'}, {U'£', '}'}, {U'♦', '`'},
        {U'←', ','}, {U'→', '+'}, {U'↑', '-'}, {U'↓', '.'}, {U'‾', 'o'},
    };
    for (const Other& o : others)
        if (o.u == u) return o.letter;
    return 0;
}

namespace {

bool is_text(const GridCell& g) { return g.ch != ' ' && g.ch != 0 && g.ch != 0xFF; }
bool is_red(const GridCell& g) { return (g.colour & 7) == 4; }

// On the two-colour page an alert is reversed as one run, its blanks
// included ("No Communication "): a red blank beside red text belongs to
// it. A field blanked in red with no text beside it stays dark.
bool reversed_on_two_colours(const GraphicsPage& page, int row, int col) {
    const GridCell& g = page.cell(row, col);
    if (!is_red(g)) return false;
    if (is_text(g)) return true;
    auto red_text = [&](int c) {
        return c >= 1 && c <= GraphicsPage::cols && is_red(page.cell(row, c)) && is_text(page.cell(row, c));
    };
    return red_text(col - 1) || red_text(col + 1);
}

}  // namespace

TerminalCell terminal_cell(const GraphicsPage& page, int row, int col) {
    const GridCell& g = page.cell(row, col);
    bool text = is_text(g);
    if (page.colours() == 2)
        return {cp437_to_unicode(g.ch), uint8_t(g.colour ? 15 : 0), false, reversed_on_two_colours(page, row, col)};
    TerminalCell out{cp437_to_unicode(g.ch), uint8_t(g.colour & 15), false, false};
    if (!page.cell_has_graphics(row, col)) return out;

    CellPixels p{page, (col - 1) * cell_w, (row - 1) * page.cell_height(), page.cell_height()};
    if (text) {  // text keeps its character
        out.underline = underlined(p);
        return out;
    }
    std::array<int, 16> count{};
    for (int y = 0; y < p.h; ++y)
        for (int x = 0; x < cell_w; ++x) ++count[page.pixel(p.x0 + x, p.y0 + y) & 15];
    int dominant = 0;
    for (int c = 1; c < 16; ++c)
        if (count[c] > (dominant ? count[dominant] : 0)) dominant = c;
    if (dominant == 0) return {};  // drawn in black only
    return {graphics_char(p), uint8_t(dominant), false, false};
}

// How far past its edges a cell's derivation reads: a stroke's continuation.
constexpr int margin_px = min_line_length - 1;

namespace {

static_assert(cell_w == 8 && std::endian::native == std::endian::little, "a cell's pixel row is read as one word");

// Which of a cell's row of eight pixels are lit, a bit each (the leftmost
// lowest): each byte folded onto its lowest bit, then the eight gathered.
uint8_t lit_bits(const uint8_t* pixels) {
    uint64_t v = 0;
    std::memcpy(&v, pixels, sizeof v);
    v |= v >> 4;
    v |= v >> 2;
    v |= v >> 1;
    return uint8_t(((v & 0x0101010101010101ULL) * 0x0102040810204080ULL) >> 56);
}

}  // namespace

// The lit bits of one cell's pixels, as they are now (the cell lies inside
// the page: its pixel rows are read straight).
void TerminalPicture::keep_lit(const GraphicsPage& page, int row, int col) {
    const int x0 = (col - 1) * cell_w, y0 = (row - 1) * page.cell_height();
    for (int y = y0; y < y0 + page.cell_height(); ++y)
        lit_[size_t(y) * GraphicsPage::cols + size_t(col - 1)] =
            lit_bits(&page.pixels()[size_t(y) * size_t(page.width()) + size_t(x0)]);
}

// Whether a pixel of the cell's window (the cell and a margin of its
// neighbours) is lit now where it was not at the last update, or the other
// way round: compared a cell's row of eight pixels at a time.
bool TerminalPicture::window_changed(const GraphicsPage& page, int row, int col) const {
    const int h = page.cell_height();
    const int x0 = std::max((col - 1) * cell_w - margin_px, 0), x1 = std::min(col * cell_w + margin_px, page.width());
    const int y0 = std::max((row - 1) * h - margin_px, 0), y1 = std::min(row * h + margin_px, page.height());
    const std::vector<uint8_t>& pixels = page.pixels();
    for (int y = y0; y < y1; ++y) {
        const uint8_t* line = &pixels[size_t(y) * size_t(page.width())];
        for (int c = x0 / cell_w; c * cell_w < x1; ++c) {
            const int from = std::max(x0 - c * cell_w, 0), to = std::min(x1 - c * cell_w, cell_w);
            const auto mask = uint8_t(((1u << to) - 1) & ~((1u << from) - 1));
            if ((lit_bits(line + size_t(c) * cell_w) ^ lit_[size_t(y) * GraphicsPage::cols + size_t(c)]) & mask)
                return true;
        }
    }
    return false;
}

// Only the rows with a cell to derive are gone through: a change touches a
// few cells of a page of thousands.
const std::vector<TerminalPicture::Place>& TerminalPicture::update(const GraphicsPage& page) {
    changed_.clear();
    const int rows = page.rows(), cols = GraphicsPage::cols;
    const uint64_t drawn = generation_;
    bool whole = whole_ || page.mode() != mode_ || page.generation() < drawn;
    if (whole) {
        cells_.assign(size_t(rows) * cols, TerminalCell{});
        derive_.assign(cells_.size(), 1);
        derive_rows_.assign(size_t(rows) + 1, 1);
        lit_.assign(size_t(page.height()) * cols, 0);
    } else if (page.generation() == drawn) {
        return changed_;
    } else {
        // 1: changed, 2: next to a change.
        derive_.assign(cells_.size(), 0);
        derive_rows_.assign(size_t(rows) + 1, 0);
        for (int r = 1; r <= rows; ++r) {
            if (page.row_generation(r) <= drawn) continue;
            for (int c = 1; c <= cols; ++c) {
                if (page.cell_generation(r, c) <= drawn) continue;
                for (int nr = std::max(r - 1, 1); nr <= std::min(r + 1, rows); ++nr) {
                    derive_rows_[size_t(nr)] = 1;
                    for (int nc = std::max(c - 1, 1); nc <= std::min(c + 1, cols); ++nc)
                        if (!derive_[index(nr, nc)]) derive_[index(nr, nc)] = 2;
                }
                derive_[index(r, c)] = 1;
            }
        }
        // A neighbour's look changes only through the pixels it reads.
        for (int r = 1; r <= rows; ++r)
            for (int c = 1; derive_rows_[size_t(r)] && c <= cols; ++c) {
                uint8_t& d = derive_[index(r, c)];
                if (d == 2 && page.cell_has_graphics(r, c) && !window_changed(page, r, c)) d = 0;
            }
    }
    for (int r = 1; r <= rows; ++r)
        for (int c = 1; derive_rows_[size_t(r)] && c <= cols; ++c)
            if (derive_[index(r, c)] == 1) keep_lit(page, r, c);
    for (int r = 1; r <= rows; ++r)
        for (int c = 1; derive_rows_[size_t(r)] && c <= cols; ++c) {
            size_t i = index(r, c);
            if (!derive_[i]) continue;
            TerminalCell t = terminal_cell(page, r, c);
            if (!whole && t == cells_[i]) continue;
            cells_[i] = t;
            changed_.push_back({r, c});
        }
    mode_ = page.mode();
    generation_ = page.generation();
    whole_ = false;
    return changed_;
}

bool terminal_large_enough(int cols, int rows) { return cols >= terminal_min_cols && rows >= terminal_min_rows; }

int terminal_mode(int cols, int rows, bool colours) {
    if (!terminal_large_enough(cols, rows)) return 0;
    return colours && rows >= terminal_full_rows ? mode_vga16 : mode_cga2;
}

std::string too_small_text(int cols, int rows) {
    auto size = [](int c, int r) { return std::to_string(c) + " x " + std::to_string(r); };
    return "Terminal too small: KORVAN needs " + size(terminal_min_cols, terminal_min_rows) + ", this one is " +
           size(cols, rows) + " - please enlarge";
}

std::string resize_request(int cols, int rows, bool colours) {
    int want_rows = std::max(rows, colours ? terminal_full_rows : terminal_min_rows);
    return "\x1b[8;" + std::to_string(want_rows) + ";" + std::to_string(std::max(cols, terminal_min_cols)) + "t";
}

}  // namespace korvan::platform
