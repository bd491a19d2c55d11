// The VGA console fonts, compiled in at build time (tools/psf2cpp) and
// indexed by PC code page 437 byte: 8 x 16 cells for the 640 x 480 mode and
// 8 x 8 cells for the 640 x 200 mode. Each byte is one glyph row, the most
// significant bit the leftmost pixel.
#pragma once

#include <cstdint>

namespace korvan::platform {

extern const uint8_t font_8x16[256][16];
extern const uint8_t font_8x8[256][8];

}  // namespace korvan::platform
