// Build-time font converter: reads the 8 x 16 and 8 x 8 PSF1 console fonts
// and writes a C++ source with one glyph per PC code page 437 byte. The
// fonts' glyph order is their own, so each byte goes through code page 437 to
// Unicode and then through the font's Unicode table to its glyph.
//
//   psf2cpp vga16.psf vga8.psf fonts.cpp
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

namespace {

// Code page 437: the Unicode character that each byte shows on a PC.
constexpr uint16_t cp437[256] = {
    0x0000, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,
    0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,
    0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,
    0x0020, 0x0021, 0x0022, 0x0023, 0x0024, 0x0025, 0x0026, 0x0027,
    0x0028, 0x0029, 0x002A, 0x002B, 0x002C, 0x002D, 0x002E, 0x002F,
    0x0030, 0x0031, 0x0032, 0x0033, 0x0034, 0x0035, 0x0036, 0x0037,
    0x0038, 0x0039, 0x003A, 0x003B, 0x003C, 0x003D, 0x003E, 0x003F,
    0x0040, 0x0041, 0x0042, 0x0043, 0x0044, 0x0045, 0x0046, 0x0047,
    0x0048, 0x0049, 0x004A, 0x004B, 0x004C, 0x004D, 0x004E, 0x004F,
    0x0050, 0x0051, 0x0052, 0x0053, 0x0054, 0x0055, 0x0056, 0x0057,
    0x0058, 0x0059, 0x005A, 0x005B, 0x005C, 0x005D, 0x005E, 0x005F,
    0x0060, 0x0061, 0x0062, 0x0063, 0x0064, 0x0065, 0x0066, 0x0067,
    0x0068, 0x0069, 0x006A, 0x006B, 0x006C, 0x006D, 0x006E, 0x006F,
    0x0070, 0x0071, 0x0072, 0x0073, 0x0074, 0x0075, 0x0076, 0x0077,
    0x0078, 0x0079, 0x007A, 0x007B, 0x007C, 0x007D, 0x007E, 0x2302,
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};

// Look-alikes for characters a font may lack.
constexpr uint16_t fallbacks[][2] = {
    {0x25BA, 0x25B6}, {0x25C4, 0x25C0}, {0x00A0, 0x0020}, {0x2219, 0x00B7},
};

struct Font {
    int height = 0;
    std::vector<uint8_t> glyphs;            // count x height bytes
    std::map<uint32_t, int> glyph_of;       // Unicode -> glyph index
};

bool fail(const std::string& what) {
    std::fprintf(stderr, "psf2cpp: %s\n", what.c_str());
    return false;
}

uint16_t le16(const std::vector<uint8_t>& b, size_t at) { return uint16_t(b[at] | (b[at + 1] << 8)); }

// PSF1: magic 36 04, mode (1: 512 glyphs, 2: Unicode table), glyph height,
// the glyphs, then per glyph its Unicode values ending in FFFF (FFFE starts
// sequences, which are skipped).
bool read_psf1(const char* path, int height, Font& font) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return fail(std::string("cannot read ") + path);
    std::vector<uint8_t> b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (b.size() < 4 || b[0] != 0x36 || b[1] != 0x04) return fail(std::string(path) + ": not a PSF1 font");
    int mode = b[2];
    font.height = b[3];
    if (font.height != height) return fail(std::string(path) + ": unexpected glyph height");
    if (!(mode & 2)) return fail(std::string(path) + ": no Unicode table");
    size_t count = (mode & 1) ? 512 : 256;
    size_t table = 4 + count * size_t(height);
    if (b.size() < table) return fail(std::string(path) + ": truncated");
    font.glyphs.assign(b.begin() + 4, b.begin() + long(table));
    size_t at = table;
    for (size_t g = 0; g < count; ++g) {
        bool in_sequence = false;
        for (;;) {
            if (at + 2 > b.size()) return fail(std::string(path) + ": truncated Unicode table");
            uint16_t u = le16(b, at);
            at += 2;
            if (u == 0xFFFF) break;
            if (u == 0xFFFE) in_sequence = true;
            else if (!in_sequence) font.glyph_of.emplace(u, int(g));
        }
    }
    return true;
}

// The glyph of one code page byte; -1 for a blank cell. The Uni2 fonts lack
// some symbols of the control range and a few block shapes; those show blank.
int glyph_for(const Font& font, int byte) {
    uint16_t u = cp437[byte];
    if (u == 0) return -1;
    if (auto it = font.glyph_of.find(u); it != font.glyph_of.end()) return it->second;
    for (const auto& f : fallbacks)
        if (f[0] == u)
            if (auto it = font.glyph_of.find(f[1]); it != font.glyph_of.end()) return it->second;
    return -1;
}

bool write_table(std::FILE* out, const char* name, const Font& font) {
    std::fprintf(out, "const uint8_t %s[256][%d] = {\n", name, font.height);
    for (int c = 0; c < 256; ++c) {
        int g = glyph_for(font, c);
        if (g < 0 && c >= 0x20 && c < 0x7F) return fail("the font lacks a printable ASCII character");
        std::fprintf(out, "    {");
        for (int r = 0; r < font.height; ++r)
            std::fprintf(out, "%s0x%02X", r ? ", " : "", g < 0 ? 0 : font.glyphs[size_t(g * font.height + r)]);
        std::fprintf(out, "},  // 0x%02X\n", c);
    }
    std::fprintf(out, "};\n\n");
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: psf2cpp FONT8x16.psf FONT8x8.psf OUT.cpp\n");
        return 2;
    }
    Font tall, short_font;
    if (!read_psf1(argv[1], 16, tall) || !read_psf1(argv[2], 8, short_font)) return 1;
    std::string tmp = std::string(argv[3]) + ".tmp";
    std::FILE* out = std::fopen(tmp.c_str(), "w");
    if (!out) return fail("cannot write " + tmp), 1;
    std::fprintf(out, "// Generated by psf2cpp from the console fonts; do not edit.\n");
    std::fprintf(out, "#include \"platform/fonts.h\"\n\nnamespace korvan::platform {\n\n");
    bool ok = write_table(out, "font_8x16", tall) && write_table(out, "font_8x8", short_font);
    std::fprintf(out, "}  // namespace korvan::platform\n");
    if (std::fclose(out) != 0 || !ok) {
        std::remove(tmp.c_str());
        return 1;
    }
    if (std::rename(tmp.c_str(), argv[3]) != 0) return fail("cannot write " + std::string(argv[3])), 1;
    return 0;
}
