// Operator input tests: the virtual platform with the 640 x 480 page, COM1
// open at 9600 baud with even parity, distinct colours for the text roles,
// and helpers that type keys through the keyboard dispatcher.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/app.h"
#include "base/state.h"
#include "input/input.h"
#include "link/link.h"
#include "platform/platform.h"
#include "replies/replies.h"
#include "screens/screens.h"
#include "tests/support/fixture.h"

namespace korvan::test {

class InputTest : public KorvanTest {
protected:
    InputTest() {
        platform::set_video_mode(platform::mode_vga16);
        port_ = open_com1();
        restart();
    }

    // Program state back at its start, with the display, colours and port of
    // the fixture; the port at 9600 baud, even parity.
    void restart() {
        reset_state();
        const platform::VideoConfig vc = platform::get_video_config();
        S.screen_width_px = vc.num_x_pixels;
        S.screen_height_px = vc.num_y_pixels;
        S.normal_text_colour = normal_colour;
        S.value_text_colour = value_colour;
        S.label_text_colour = label_colour;
        S.alert_text_colour = alert_colour;
        S.baud_string = "9600";
        S.port_handle = port_;
        set_polled_line(S.port_handle);
        port().on_transmit = nullptr;
        port().clear_record();
        bursts.clear();
    }
    platform::PortHandle port_ = 0;

    platform::VirtualSerialPort& port() { return vp.serial(0); }
    std::string sent() { return port().transmitted; }

    // Types ordinary characters and hands every waiting key to the dispatcher.
    void keys(std::string_view chars) {
        vp.type(chars);
        drain();
    }
    void ext(int scan_code) {
        vp.press_extended(scan_code);
        drain();
    }
    void drain() {
        while (platform::key_waiting()) dispatch_key();
    }

    // A parameter screen as F1 to F3 leave it, with the system's addresses.
    void show_screen(int screen, bool redundant) {
        S.redundant_flag = redundant ? 1 : 0;
        S.commutil_fields[device_rsu][0].set("1");
        S.commutil_fields[device_unit_a][0].set("2");
        S.commutil_fields[device_unit_b][0].set("3");
        switch_to_parameter_screen(screen);
    }

    // Selects a field and loads the edit buffers as a selection move does.
    void select(int column, int row) {
        S.selected_column = uint8_t(column);
        S.selected_row = uint8_t(row);
        goto_selected_field();
        reload_edit_buffers();
    }

    std::string text_at(int r, int c, int length) const { return vp.screen_row(r).substr(c - 1, length); }

    // The (baud, text) of every burst that left the port, in order.
    std::vector<std::pair<uint32_t, std::string>> bursts;
    void record_bursts() {
        port().on_transmit = [this](std::string_view bytes, const platform::LineSettings& line, int64_t) {
            bursts.emplace_back(line.baud, std::string(bytes));
        };
    }
};

}  // namespace korvan::test
