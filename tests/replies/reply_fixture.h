// Reply tests: the virtual platform with its display in the 640 x 480 mode,
// COM1 open, a redundant system on the status screen and a distinct colour
// for each text role, so that a test can tell them apart.
#pragma once

#include <cstring>
#include <string>
#include <string_view>

#include "base/state.h"
#include "link/poll_codes.h"
#include "platform/platform.h"
#include "replies/replies.h"
#include "tests/support/fixture.h"

namespace korvan::test {

class ReplyTest : public KorvanTest {
protected:
    ReplyTest() {
        platform::set_video_mode(platform::mode_vga16);
        S.redundant_flag = 1;
        S.current_screen = screen_status;
        S.reply_screen = screen_status;
        S.normal_text_colour = normal_colour;
        S.value_text_colour = value_colour;
        S.label_text_colour = label_colour;
        S.alert_text_colour = alert_colour;
        S.baud_string = "9600";
        S.port_handle = open_com1();
        vp.serial(0).clear_record();
    }

    // The reply as the link layer leaves it in the receive buffer.
    static void receive(std::string_view text) {
        std::memset(S.reply_buffer, 0, sizeof S.reply_buffer);
        std::size_t n = text.size() < sizeof S.reply_buffer - 1 ? text.size() : sizeof S.reply_buffer - 1;
        std::memcpy(S.reply_buffer, text.data(), n);
        S.reply_write_pointer = static_cast<int16_t>(n);
    }

    // A poll reply for catalogue code `code` from `device`.
    static void poll(int code, int device, std::string_view text) {
        S.pending_command = static_cast<uint8_t>(code);
        S.polled_device = static_cast<uint8_t>(device);
        S.poll_busy = 1;
        receive(text);
        dispatch_reply();
    }

    // The same reply handed to its parser alone, without the screen drawing
    // that follows (which marks every field drawn), to see the drawn flags.
    static void parse(int code, int device, std::string_view text, void (*parser)()) {
        S.pending_command = static_cast<uint8_t>(code);
        S.polled_device = static_cast<uint8_t>(device);
        receive(text);
        parser();
    }

    // The serial calls named `op`, their details joined by "|".
    std::string serial_calls(std::string_view op) {
        std::string out;
        for (const auto& call : vp.serial(0).calls)
            if (call.op == op) out += (out.empty() ? "" : "|") + call.detail;
        return out;
    }

    // The text on screen at an absolute row and column (1-based).
    std::string screen_text(int row, int col, int length) const {
        return vp.screen_row(row).substr(static_cast<std::size_t>(col - 1), static_cast<std::size_t>(length));
    }
};

}  // namespace korvan::test
