// The addressed command frame, its transmission with the line turned around
// by RTS, the reply time-out, and the collection of reply characters.
#include <algorithm>
#include <cstring>
#include <string>

#include "base/line_rates.h"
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
    const LineRate& rate = timing_rate(user_br);
    return long_timeout ? rate.long_reply_ticks : rate.reply_ticks;
}

void delete_reply_timer() {
    if (!S.reply_timer) return;
    platform::timer_delete(S.reply_timer);
    S.reply_timer = 0;
}

void send_with_turnaround(std::string_view bytes, bool start_timer) {
    const platform::PortHandle port = S.port_handle;
    S.sent_frame = bytes;
    S.noisy_exchange = 0;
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
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// The received text with every byte the buffer kept, zero bytes included:
// the zero-terminated reply ends at the first of them, the check does not.
std::string_view stored_text() {
    const int kept = S.reply_write_pointer < 0 ? 0 : S.reply_write_pointer;
    return {S.reply_buffer, static_cast<std::size_t>(kept)};
}

// Answers are printable ASCII with carriage returns and line feeds. The one
// exception is a fault-status answer, whose first characters after its
// "PACFS_" are bit fields read by their codes: a terminal's five, the switch
// unit's four, any 7-bit code but zero (a clear bit field below 0x20 is a
// control character).
constexpr std::string_view fault_status_word = "PACFS_";
constexpr std::size_t fault_status_bit_fields = 5;

bool plain_answer_byte(unsigned char c) { return c == '\r' || c == '\n' || (c >= 0x20 && c < 0x7F); }

// Where the text after its last byte that no answer carries begins: 0 when
// it has none. Noise before an answer ends there.
std::size_t after_foreign_bytes(std::string_view text, std::string_view word) {
    std::size_t bits_from = std::string_view::npos;  // the bit fields of the latest "PACFS_"
    std::size_t after = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (word == "PACFS" && i >= fault_status_word.size() &&
            text.substr(i - fault_status_word.size(), fault_status_word.size()) == fault_status_word)
            bits_from = i;
        const auto c = static_cast<unsigned char>(text[i]);
        if (plain_answer_byte(c)) continue;
        const bool bit_field = bits_from != std::string_view::npos && i < bits_from + fault_status_bit_fields;
        if (bit_field && c != 0 && c < 0x80) continue;
        after = i + 1;
    }
    return after;
}

// Where the first answer header at or after `from` begins: a ">" or a line
// end followed by the address digits and "/" (">2/", "\n2/"), or the address
// digits right at `from`. npos when there is none.
std::size_t header_start(std::string_view text, std::size_t from) {
    for (std::size_t i = from; i < text.size(); ++i) {
        const bool marker = text[i] == '>' || text[i] == '\r' || text[i] == '\n';
        if (!marker && i != from) continue;
        std::size_t j = marker ? i + 1 : i;
        const std::size_t digits = j;
        while (j < text.size() && is_digit(text[j])) ++j;
        if (j > digits && j < text.size() && text[j] == '/') return i;
    }
    return std::string_view::npos;
}

// Where the header at the start of an answer ends (after its "/"); npos
// when the answer does not begin with one.
std::size_t header_end(std::string_view text) {
    if (header_start(text, 0) != 0) return std::string_view::npos;
    return text.find('/') + 1;
}

// The command an answer names: the letters right after its header (or at
// its start, behind line ends, when it has none) when a "_" follows them
// ("\n2/PACOS_..." names PACOS). Empty when it names none (">2/OFF\r\n]").
std::string_view named_command(std::string_view text) {
    std::size_t from = header_end(text);
    if (from == std::string_view::npos) from = std::min(text.find_first_not_of("\r\n"), text.size());
    std::size_t end = from;
    while (end < text.size() && is_letter(text[end])) ++end;
    if (end == from || end >= text.size() || text[end] != '_') return {};
    return text.substr(from, end - from);
}

// The command word standing on its own somewhere in the text, not inside a
// longer run of letters.
bool holds_word(std::string_view text, std::string_view word) {
    for (std::size_t at = text.find(word); at != std::string_view::npos; at = text.find(word, at + 1)) {
        const std::size_t after = at + word.size();
        if ((at == 0 || !is_letter(text[at - 1])) && (after >= text.size() || !is_letter(text[after]))) return true;
    }
    return false;
}

// Where the answer in a completed text begins: after any noise (bytes no
// answer carries, and what came before them) and at its header when
// printable noise stands in front of one ("xA\n1/ET_..."), so that no parser
// reads noise for a value.
struct AnswerPlace {
    std::size_t start;
    bool behind_noise;  // bytes no answer carries came before it
};

AnswerPlace answer_place(std::string_view text, std::string_view word) {
    const std::size_t clean = after_foreign_bytes(text, word);
    const std::size_t header = header_start(text, clean);
    return {header == std::string_view::npos ? clean : header, clean > 0};
}

// Why a completed text cannot be the answer to the frame last sent; empty
// when it can be. Only what no answer looks like is refused: a poll answer
// is not tested for the command it answers, so an answer without its command
// word, or without any "_" (its payload is then empty), is taken. Refused
// are a text while no command is outstanding, a late answer that names
// another command, and a text with neither the command word nor an answer's
// header (random bytes). An error answer ("?"), the switch unit's POLL_
// report (read only by its "Unable" and "= " marks) and the answer to a
// frame without a command word are taken too, and on the terminal screen
// every text is shown as it came. On a noisy line, though, random bytes
// make headers and "?" often enough: once noise or a line error came since
// the frame was sent, only a text with the command word is an answer (on the
// terminal screen, one with the word or a header), and the tail of noise is
// no error answer for holding a "?".
std::string not_an_answer(std::string_view text, std::string_view word, bool behind_noise) {
    const bool noisy = behind_noise || S.noisy_exchange;
    const bool with_word = !word.empty() && holds_word(text, word);
    const bool with_header = header_start(text, 0) != std::string_view::npos;
    const char* noise = behind_noise ? "bytes no answer carries" : "no command word on a noisy line";
    if (S.current_screen == screen_terminal) return !noisy || with_word || with_header ? "" : noise;
    if (noisy && !with_word) return noise;
    if (!S.reply_timer) return "no command outstanding";
    if (text.find('?') != std::string_view::npos) return {};
    if (word.empty() || word == "POLL") return {};
    const std::string_view named = named_command(text);
    if (!named.empty() && named != word) return "an answer to " + std::string(named) + "_, not to " + std::string(word) + "_";
    if (with_word || with_header) return {};
    return "not an answer to " + std::string(word) + "_";
}

// The answer moved to the front of the buffer, what stood before it gone.
void keep_from(std::size_t start) {
    const std::size_t kept = static_cast<std::size_t>(S.reply_write_pointer) - start;
    std::memmove(S.reply_buffer, S.reply_buffer + start, kept);
    std::memset(S.reply_buffer + kept, 0, sizeof S.reply_buffer - kept);
    S.reply_write_pointer = static_cast<int>(kept);
}

// A text ended by "]": the reply, or a line error that is dropped while the
// real answer is still awaited. Noise in front of the answer is a line error
// of its own and is dropped from the reply.
void end_of_text() {
    const std::string_view text = stored_text();
    const std::string_view word = command_word(S.sent_frame.view());
    const AnswerPlace place = answer_place(text, word);
    const std::string why = not_an_answer(text.substr(place.start), word, place.behind_noise);
    if (!why.empty()) {
        S.noisy_exchange = 1;
        ++S.line_errors;
        trace_line_error(text, why);
        empty_reply_buffer();
        return;
    }
    if (place.start > 0) {
        ++S.line_errors;
        trace_line_error(text.substr(0, place.start), "noise before the answer");
        keep_from(place.start);
    }
    S.reply_complete = 1;
    trace_answer(received_reply());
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

void reply_timer_callback() { S.reply_timed_out = 1; }

void note_reply_timeout() {
    ++S.reply_timeouts;
    trace_reply_timeout(S.sent_frame.view());
}

}  // namespace korvan
