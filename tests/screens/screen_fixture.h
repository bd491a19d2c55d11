// Screens on the memory display: the 640 x 480 page, program state at its
// start values and one of the two colour sets.
#pragma once

#include <ostream>
#include <string>

#include "platform/platform.h"
#include "screens/screens.h"
#include "tests/support/fixture.h"

namespace korvan::test {

struct ColourSet {
    const char* name;
    int display_type;
    int alert, value, normal, label, border, leader;
};

inline void PrintTo(const ColourSet& c, std::ostream* os) { *os << c.name; }

// The colour set a colour display and an LCD choose at start-up.
constexpr ColourSet colour_display{"colour", 0, 12, 14, 15, 7, 9, 14};
constexpr ColourSet lcd_display{"lcd", 1, 15, 15, 15, 14, 14, 0};

class ScreenTest : public KorvanTest {
protected:
    ScreenTest() {
        platform::set_video_mode(platform::mode_vga16);
        const platform::VideoConfig vc = platform::get_video_config();
        S.screen_width_px = vc.num_x_pixels;
        S.screen_height_px = vc.num_y_pixels;
        platform::set_clip_region(0, 0, vc.num_x_pixels - 1, vc.num_y_pixels - 1);
        platform::clear_screen();
        use_colours(colour_display);
    }

    void use_colours(const ColourSet& c) {
        S.display_type = static_cast<uint8_t>(c.display_type);
        S.alert_text_colour = static_cast<int16_t>(c.alert);
        S.value_text_colour = static_cast<int16_t>(c.value);
        S.normal_text_colour = static_cast<int16_t>(c.normal);
        S.label_text_colour = static_cast<int16_t>(c.label);
        S.border_colour = static_cast<int16_t>(c.border);
        S.leader_line_colour = static_cast<int16_t>(c.leader);
        S.background_colour = 0;
        S.splash_colour = static_cast<int16_t>(c.display_type == 1 ? 14 : 13);
    }

    // The cells from (r, c) on: text and, separately, whether all have `colour`.
    std::string text_at(int r, int c, int length) const { return vp.screen_row(r).substr(c - 1, length); }
    bool coloured(int r, int c, int length, int colour) const {
        for (int i = 0; i < length; ++i)
            if (vp.colour_at(r, c + i) != colour) return false;
        return true;
    }
    int pixel(int x, int y) { return vp.page().pixel(x, y); }
    platform::TextPosition cursor() const { return platform::get_text_position(); }
};

}  // namespace korvan::test
