// Acquire Comm: finding a device whose address or line settings no longer
// match the program's. The searches probe every address at every rate until
// the device answers (or a key stops them); a terminal behind the switch unit
// is found by the switch unit itself. While they wait, "WORKING" blinks at
// the device's Acquire Comm field; every wait blocks on the platform's events.
#include <charconv>
#include <cstdint>
#include <string>

#include "base/base.h"
#include "base/line_rates.h"
#include "base/state.h"
#include "input/input.h"
#include "link/link.h"
#include "platform/platform.h"
#include "replies/replies.h"
#include "screens/screens.h"

namespace korvan {

namespace {

constexpr int last_address = 255;
constexpr int block_size = 9;

// A found rate goes into the Baud Rate field padded to four characters only
// ("600 "), not five as the field's steps and the RSU's report give it.
Text<6> found_rate_field_text(const LineRate& rate) {
    Text<6> text;
    text = rate.text;
    while (text.size() < 4) text.append(' ');
    return text;
}

// How long the switch unit may take to find a terminal: 30 seconds.
constexpr int switch_poll_ticks = 546;

DisplayField& acquire_field(int column) { return S.commutil_fields[column][3]; }

void write_at_field(const DisplayField& f, std::string_view text) {
    platform::set_text_position(f.row, f.col);
    platform::out_text(text);
    platform::set_text_position(f.row, f.col);
}

// "WORKING" on odd half-second counts, blanks on even ones.
void blink_working(const DisplayField& f) {
    sample_half_second_tick();
    if (S.half_second_ticks == S.working_blink_ticks) return;
    S.working_blink_ticks = S.half_second_ticks;
    write_at_field(f, (S.half_second_ticks & 1) ? "WORKING" : "       ");
}

// The field back at its value (normally "NO ") over the blink.
void show_acquire_value(DisplayField& f, std::string_view value) {
    f.set(value);
    platform::set_text_colour(S.value_text_colour);
    write_at_field(f, "       ");
    write_at_field(f, f.text());
    platform::set_text_colour(S.normal_text_colour);
}

void show_acquire_failed(DisplayField& f) {
    f.set("NO ");
    platform::set_text_colour(S.value_text_colour);
    write_at_field(f, "       ");
    platform::set_text_colour(S.alert_text_colour);
    write_at_field(f, "FAILED");
    platform::set_text_colour(S.normal_text_colour);
}

// The poll indicators of row 24 go while a procedure runs.
void begin_procedure() {
    platform::display_cursor(false);
    for (int device : {device_unit_a, device_unit_b, device_rsu}) {
        platform::set_text_position(poll_indicator_row, device_record(device).poll_indicator_col);
        platform::out_text(poll_indicator_blank);
    }
}

void end_procedure() {
    platform::display_cursor(true);
    clear_change_flags();
}

// Sends command_buffer and waits for a complete reply or the time-out on
// reply_countdown, blinking meanwhile. True when the reply is complete.
bool exchange(const DisplayField& blink_at, int timeout_ticks) {
    S.reply_countdown = timeout_ticks;
    S.reply_timed_out = 0;
    S.reply_complete = 0;
    empty_reply_buffer();
    send_with_turnaround(S.command_buffer.view(), true);
    for (;;) {
        if (S.data_received) {
            S.data_received = 0;
            collect_reply_characters();
        }
        blink_working(blink_at);
        if (S.reply_complete || S.reply_timed_out) break;
        platform::wait_for_event();
    }
    delete_reply_timer();
    if (!S.reply_complete) note_reply_timeout();
    return S.reply_complete != 0;
}

void frame_to(int address, std::string_view command) {
    S.command_buffer = "<";
    S.command_buffer.append(address_text(address).view());
    S.command_buffer.append(command);
}

// The text after the first "= " from `from` on up to the next carriage return, when it fits a
// field of `capacity` characters; false leaves the field alone.
bool value_after(std::string_view reply, std::size_t from, std::size_t capacity, std::string_view& value) {
    if (from == std::string_view::npos) return false;
    const std::size_t at = reply.find("= ", from);
    if (at == std::string_view::npos) return false;
    const std::size_t start = at + 2;
    const std::size_t end = reply.find('\r', start);
    if (end == std::string_view::npos || end - start > capacity) return false;
    value = reply.substr(start, end - start);
    return true;
}

void store_reported(DisplayField& f, std::string_view value) {
    f.set(value);
    f.drawn = 0;
}

// A search of the bus for the device of `column`.
struct Search {
    int column;
    const char* probe;   // command word of the probe
    bool switch_unit;
    bool found = false;
    bool stop = false;
    bool key_pressed = false;
};

void take_parity_from_error_reply(int column) {
    const std::string_view reply = received_reply();
    if (!is_error_reply(reply)) return;
    const std::size_t blank = reply.find(' ');
    // Without a blank the reply tells nothing about the parity.
    if (blank == std::string_view::npos) return;
    const bool odd = reply_char(reply, blank + 1) != ' ';
    const LineParity& parity = line_parities[odd ? odd_parity : no_parity];
    S.commutil_fields[column][2].set(parity.field_text);
    switch_line_parity(parity.code);
}

void read_switch_unit_status(int address, const LineRate& rate) {
    DisplayField& acquire = acquire_field(device_rsu);
    frame_to(address, "/PACOS_\r");
    const bool answered = exchange(acquire, rate.probe_ticks);
    // The field shows its value again over the blink, answered or not.
    show_acquire_value(acquire, "NO ");
    if (!answered) return;
    S.command_buffer = received_reply();
    parse_rsu_operating_status();
    platform::set_text_colour(S.value_text_colour);
    for (int column : {device_unit_a, device_unit_b}) {
        const DisplayField& address_field = S.commutil_fields[column][0];
        write_at_field(address_field, "   ");
        write_at_field(address_field, address_field.text());
    }
    platform::set_text_colour(S.normal_text_colour);
    empty_reply_buffer();
    S.reply_complete = 0;
}

void take_found_device(Search& s, int address, const LineRate& rate) {
    S.user_br = rate.code;
    S.commutil_fields[s.column][1].set(found_rate_field_text(rate).view());
    S.baud_string = rate.text;
    take_parity_from_error_reply(s.column);
    S.commutil_fields[s.column][0].set(address_text(address).view());
    S.user_addr = int16_t(address);
    show_acquire_value(acquire_field(s.column), "NO ");
    S.current_screen = screen_commutil;
    mark_all_fields_for_redraw();
    if (s.switch_unit)
        draw_commutil_rsu_values();
    else
        draw_commutil_unit_values(s.column);
    S.reply_complete = 0;
    empty_reply_buffer();
    s.found = true;
    s.stop = true;
    if (s.switch_unit) read_switch_unit_status(address, rate);
}

// What the search is probing, on the poll indicators' row under the
// device's column (no field lives there): a full search takes the better
// part of an hour.
constexpr std::size_t progress_width = 23;  // "19200 baud, address 255"

void show_progress(const Search& s, std::string_view text) {
    std::string line(text.substr(0, progress_width));
    line.resize(progress_width, ' ');
    write_text_at(poll_indicator_row, device_record(s.column).progress_col, line);
}

// One probe; true when the address should be tried no more at this rate.
bool probe(Search& s, int address, const LineRate& rate) {
    show_progress(s, std::string(rate.text) + " baud, address " + std::to_string(address));
    frame_to(address, s.probe);
    const bool complete = exchange(acquire_field(s.column), rate.probe_ticks);
    if (platform::key_waiting() || platform::host_exit_requested()) {
        s.stop = true;
        s.key_pressed = true;   // the key stays for the keyboard dispatcher
    }
    // A terminal answering the switch unit's probe is not the switch unit.
    if (complete && !(s.switch_unit && received_reply().find('U') != std::string_view::npos)) take_found_device(s, address, rate);
    return s.found;
}

void finish_search(Search& s) {
    show_progress(s, "");
    DisplayField& acquire = acquire_field(s.column);
    if (s.key_pressed) {
        show_acquire_value(acquire, "NO ");
        // Back to the rate the device's Baud Rate field shows.
        const std::string_view rate = S.commutil_fields[s.column][1].text();
        unsigned baud = 0;
        std::from_chars(rate.data(), rate.data() + rate.size(), baud);
        platform::set_baud(S.port_handle, baud);
    } else if (!s.found) {
        platform::set_baud(S.port_handle, 9600);
        show_acquire_failed(acquire);
    }
    empty_reply_buffer();
    end_procedure();
}

void run_search(Search s) {
    begin_procedure();
    const LineParity& even = line_parities[even_parity];
    platform::set_line(S.port_handle, line_rates[0].baud, even.parity_bits, even.data_bits, 2);
    platform::set_rx_callback(S.port_handle, receive_callback);
    platform::set_parity(S.port_handle, even.parity_bits);
    // Every block of nine addresses is tried at every rate before the next
    // block, so the low addresses, where devices usually sit, come first.
    for (int block = 1; block <= last_address && !s.stop; block += block_size) {
        for (const LineRate& rate : line_rates) {
            if (s.stop) break;
            platform::set_baud(S.port_handle, rate.baud);
            for (int a = block; a < block + block_size && a <= last_address && !s.stop; ++a)
                if (probe(s, a, rate)) break;
        }
    }
    finish_search(s);
}

// The switch unit's poll answer: "= " address, then "Rate ... = " and
// "Par ... = " values, each ended by a carriage return.
void take_unit_report(int column, std::string_view reply) {
    std::string_view value;
    DisplayField& address = S.commutil_fields[column][0];
    if (value_after(reply, 0, address.capacity, value)) {
        store_reported(address, value);
        store_reported(S.status_fields[device_rsu][device_record(column).switch_address_row], value);
    }
    DisplayField& rate = S.commutil_fields[column][1];
    if (value_after(reply, reply.find("Rate"), rate.capacity, value)) store_reported(rate, value);
    DisplayField& parity = S.commutil_fields[column][2];
    if (value_after(reply, reply.find("Par"), parity.capacity, value)) store_reported(parity, value);
}

void redraw_and_poll_unit_next(int column) {
    S.current_screen = screen_commutil;
    mark_all_fields_for_redraw();
    draw_commutil_unit_values(column);
    leave_only_slot(column);
}

}  // namespace

bool acquire_comm() {
    const int column = S.selected_column;
    DisplayField& field = acquire_field(column);
    if (field.at(0) != 'Y') {
        field.set("NO ");
        return false;
    }
    if (!S.redundant_flag)
        search_terminal();
    else if (column == device_rsu)
        search_switch_unit();
    else
        poll_unit_through_switch(column);
    return true;
}

void search_terminal() { run_search({device_unit_a, "/PS_\r", false}); }

void search_switch_unit() { run_search({device_rsu, "/DLS_\r", true}); }

void poll_unit_through_switch(int column) {
    DisplayField& acquire = acquire_field(column);
    build_command_header(device_rsu);
    S.command_buffer.append(device_record(column).poll_word);
    S.command_buffer.append('\r');
    begin_procedure();
    // The switch unit searches for the terminal itself, which can take long;
    // it is given a bound, after which the search counts as failed.
    const bool answered = exchange(acquire, switch_poll_ticks);
    const bool key_pressed = platform::key_waiting();
    const std::string_view reply = received_reply();
    if (answered && is_error_reply(reply)) {
        show_acquire_value(acquire, acquire.text());   // keeps "YES"
    } else {
        const bool failed = !answered || reply.find("Unable") != std::string_view::npos;
        if (!failed) take_unit_report(column, reply);
        // Redrawn first, so that the redraw does not cover "FAILED".
        redraw_and_poll_unit_next(column);
        if (failed)
            show_acquire_failed(acquire);
        else
            show_acquire_value(acquire, "NO ");
    }
    if (key_pressed) show_acquire_value(acquire, "NO ");
    // The answer is used up here; it is no poll reply.
    S.reply_timed_out = 0;
    S.reply_complete = 0;
    empty_reply_buffer();
    end_procedure();
}

Text<4> address_text(int address) {
    char digits[12] = {};
    auto end = std::to_chars(digits, digits + sizeof digits, address).ptr;
    Text<4> text;
    text.assign(std::string_view(digits, std::size_t(end - digits)));
    return text;
}

}  // namespace korvan
