// The addressed command frame, its transmission with the line turned around
// by RTS, the reply time-out, and the collection of reply characters.
#include <cstring>

#include "app/state.h"
#include "link/bus_trace.h"
#include "link/link.h"
#include "platform/platform.h"

namespace korvan {

namespace {

// The address the frame for `device` goes to. During an address change on
// the comm/util screen the device still answers to its old address, and a
// unit's new address in a redundant system is set through the RSU.
std::string_view frame_address(int device) {
    const auto own = [](int d) { return S.commutil_fields[d][0].text(); };
    const bool address_change = S.change_in_progress && S.current_screen == screen_commutil && S.selected_row == 0;
    if (!address_change) return own(device);
    if (!S.redundant_flag) return device == device_unit_a ? S.edited_value.view() : own(device);
    if (device != S.selected_column) return own(device);
    return device == device_rsu ? S.edited_value.view() : own(device_rsu);
}

}  // namespace

void build_command_header(int device) {
    S.command_buffer = "<";
    S.command_buffer.append(frame_address(device));
    S.command_buffer.append("/");
}

int reply_timeout_ticks(bool long_timeout, int user_br) {
    const bool fast = user_br < 4;  // 9600 to 1200 baud; 19200 counts with the slow rates
    if (long_timeout) return fast ? 72 : 126;
    return fast ? 36 : 72;
}

void delete_reply_timer() {
    if (!S.reply_timer) return;
    platform::timer_delete(S.reply_timer);
    S.reply_timer = 0;
}

void send_with_turnaround(std::string_view bytes, bool start_timer) {
    const platform::PortHandle port = S.port_handle;
    S.sent_frame = bytes;
    trace_frame_sent(bytes);
    platform::rx_enable(port, 0);
    platform::flush_rx(port);
    platform::tx_release(port, 0);
    platform::flush_tx(port);
    platform::write_buffer(port, bytes.data(), static_cast<uint32_t>(bytes.size()), 0);
    platform::set_rts(port, 1);
    platform::tx_release(port, 1);
    while (!platform::tx_empty(port)) platform::wait_for_event();
    if (start_timer) {
        // A timer still left from an earlier command would count the same
        // countdown down a second time.
        delete_reply_timer();
        S.reply_timer = platform::timer_create(&S.reply_countdown, reply_timer_callback);
    }
    platform::set_rts(port, 0);
    platform::rx_enable(port, 1);
}

void transmit_command() {
    S.awaiting_reply = 1;
    S.reply_countdown = reply_timeout_ticks(S.long_timeout, S.user_br);
    send_with_turnaround(S.command_buffer.view(), true);
}

void collect_reply_characters() {
    constexpr int last = static_cast<int>(sizeof S.reply_buffer) - 1;  // room for the terminator
    for (;;) {
        const int c = platform::read_char(S.port_handle);
        if (c == platform::rx_buffer_empty) break;
        // Characters beyond the buffer are dropped, but the end mark still
        // completes the reply.
        if (S.reply_write_pointer >= 0 && S.reply_write_pointer < last) {
            S.reply_buffer[S.reply_write_pointer] = static_cast<char>(c);
            ++S.reply_write_pointer;
            S.reply_buffer[S.reply_write_pointer] = '\0';
        }
        if (c == ']') {
            S.reply_complete = 1;
            trace_answer(received_reply());
        }
    }
}

std::string_view received_reply() { return {S.reply_buffer, ::strnlen(S.reply_buffer, sizeof S.reply_buffer)}; }

void empty_reply_buffer() {
    std::memset(S.reply_buffer, 0, sizeof S.reply_buffer);
    S.reply_write_pointer = 0;
}

int receive_callback(int, int) {
    S.data_received = 1;
    return 0;
}

void reply_timer_callback() {
    S.reply_timed_out = 1;
    ++S.reply_timeouts;
    trace_reply_timeout(S.sent_frame.view());
}

}  // namespace korvan
