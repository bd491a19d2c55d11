// The addressed command frame, its transmission with the line turned around
// by RTS, the reply time-out, and the collection of reply characters.
#include <cstring>
#include <string>

#include "base/state.h"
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
    // What is left of an unfinished text can answer nothing sent from now on.
    if (!S.reply_complete) empty_reply_buffer();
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

namespace {

// The command word of a frame: what follows the "/" of its header up to its
// first "_" ("<2/PACFS_\r" gives "PACFS"); empty when the frame has none.
std::string_view command_word(std::string_view frame) {
    const std::size_t slash = frame.find('/');
    if (slash == std::string_view::npos) return {};
    const std::size_t mark = frame.find('_', slash + 1);
    if (mark == std::string_view::npos) return {};
    return frame.substr(slash + 1, mark - slash - 1);
}

bool is_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// The equipment answers a command either with an error ("?" anywhere, the
// parity errors of a wrong line included) or with the command word right
// before the first "_" of its text ("\n2/PACFS_...", "\nPGM_1 PROG ...").
// The switch unit's POLL_ answer is the report of its own search, read only
// by its "Unable" and "= " marks, so any text is taken for it.
// Why a completed text cannot be the answer to the frame last sent; empty
// when it can be. On the terminal screen every text is shown as it came: the
// operator reads the line raw there.
std::string not_an_answer(std::string_view text) {
    if (S.current_screen == screen_terminal || S.sent_frame.empty()) return {};
    if (!S.reply_timer) return "no command outstanding";
    if (text.find('?') != std::string_view::npos) return {};
    const std::string_view word = command_word(S.sent_frame.view());
    if (word.empty() || word == "POLL") return {};
    const std::size_t mark = text.find('_');
    if (mark != std::string_view::npos && mark >= word.size()) {
        const std::size_t start = mark - word.size();
        if (text.substr(start, word.size()) == word && (start == 0 || !is_letter(text[start - 1]))) return {};
    }
    return "not an answer to " + std::string(word) + "_";
}

// A text ended by "]": the reply, or a line error that is dropped while the
// real answer is still awaited.
void end_of_text() {
    const std::string why = not_an_answer(received_reply());
    if (why.empty()) {
        S.reply_complete = 1;
        trace_answer(received_reply());
        return;
    }
    ++S.line_errors;
    trace_line_error(received_reply(), why);
    empty_reply_buffer();
}

}  // namespace

void collect_reply_characters() {
    constexpr int last = static_cast<int>(sizeof S.reply_buffer) - 1;  // room for the terminator
    for (;;) {
        const int c = platform::read_char(S.port_handle);
        if (c == platform::rx_buffer_empty) break;
        // Characters beyond the buffer are dropped, but the end mark still
        // ends the text.
        if (S.reply_write_pointer >= 0 && S.reply_write_pointer < last) {
            S.reply_buffer[S.reply_write_pointer] = static_cast<char>(c);
            ++S.reply_write_pointer;
            S.reply_buffer[S.reply_write_pointer] = '\0';
        }
        // Characters after a reply's end mark stay behind it.
        if (c == ']' && !S.reply_complete) end_of_text();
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
