// The reply dispatcher: one interpretation per complete reply, chosen from
// the program's own state (screen, change in progress, pending command), and
// the reply conventions and value helpers every parser uses.
#include "replies/replies.h"

#include <chrono>
#include <cstring>
#include <string>

#include "base/line_rates.h"
#include "base/state.h"
#include "link/link.h"
#include "platform/platform.h"
#include "screens/screens.h"

namespace korvan {


bool update_field(DisplayField& field, std::string_view text) {
    // Compared as it would be stored, so an overlong value that the device
    // repeats is not redrawn at every poll.
    std::string_view stored = text.substr(0, field.capacity);
    if (field.text() == stored) {
        field.drawn = 1;
        return false;
    }
    field.set(stored);
    field.drawn = 0;
    return true;
}

int polled_unit_column() { return S.polled_device == device_unit_a ? 1 : 2; }

int polled_command_device() {
    const CatalogueEntry* e = catalogue_entry(S.pending_command);
    return e ? e->device : S.polled_device;
}

static int hex_digit_value(char c) {
    auto code = static_cast<unsigned char>(c);
    return c >= '0' && c <= '9' ? c - '0' : code - 55;
}

int hex_pair_value(char first, char second) { return 16 * hex_digit_value(first) + hex_digit_value(second); }

Text<8> insert_tenths_point(std::string_view digits) {
    Text<8> shown;
    if (digits.empty()) return shown;
    if (digits.size() == 1) {
        shown = "0.";
    } else {
        shown = digits.substr(0, digits.size() - 1);
        shown.append('.');
    }
    shown.append(digits.back());
    return shown;
}

long scaled_tenths(int v, int k) { return static_cast<uint16_t>(v * k) / 100; }

void update_tenths_field(DisplayField& field, long tenths) {
    update_field(field, insert_tenths_point(std::to_string(tenths)).view());
}

char reply_char(std::string_view text, std::size_t i) { return i < text.size() ? text[i] : '\0'; }

int reply_pair_value(std::string_view text, std::size_t i) {
    return hex_pair_value(reply_char(text, i), reply_char(text, i + 1));
}

std::string_view reply_work_text(std::string_view reply) {
    std::size_t mark = reply.find('_');
    return mark == std::string_view::npos ? std::string_view() : reply.substr(mark + 1);
}

std::string_view reply_payload(std::string_view reply) {
    std::string_view work = reply_work_text(reply);
    return work.substr(0, work.find('\r'));
}

bool is_error_reply(std::string_view reply) { return reply.find('?') != std::string_view::npos; }

// ---- poll replies -----------------------------------------------------------

namespace {

enum class Then : uint8_t { nothing, rsu_status, unit_status, preselect, commutil, commutil_on_screen3, unit_commutil };

// Which devices a reply row is for: the switch unit, the terminals (Unit A
// and Unit B share every row), or both.
enum class From : uint8_t { switch_unit, terminal, either };

// How the answer to a catalogue command is read, by its command word and
// the kind of device it went to.
struct PollReply {
    From from;
    std::string_view word;
    void (*parse)();
    Then then;
};

constexpr PollReply poll_replies[] = {
    {From::switch_unit, "ET_", parse_rsu_identification, Then::nothing},
    {From::switch_unit, "PACOS_", parse_rsu_operating_status, Then::rsu_status},
    {From::switch_unit, "PACMS_", parse_rsu_monitor_values, Then::rsu_status},
    {From::switch_unit, "PACFS_", parse_rsu_fault_status, Then::rsu_status},
    {From::terminal, "ET_", parse_unit_identification, Then::nothing},
    {From::terminal, "PACOS_", parse_unit_operating_status, Then::unit_status},
    {From::terminal, "PACMS_", parse_unit_monitor_values, Then::unit_status},
    {From::terminal, "PACFS_", parse_unit_fault_status, Then::unit_status},
    {From::terminal, "SEL_", parse_preselect_settings, Then::preselect},
    {From::terminal, "PGM_", parse_programmed_channels, Then::nothing},
    {From::switch_unit, "ASR_", parse_commutil_reply, Then::commutil},
    {From::terminal, "AS_", parse_commutil_reply, Then::commutil},
    {From::either, "BR_", parse_commutil_reply, Then::commutil},
    {From::either, "PS_", parse_commutil_reply, Then::commutil},
    {From::either, "LM_", parse_commutil_reply, Then::commutil_on_screen3},
    {From::terminal, "RFJ_", parse_commutil_reply, Then::unit_commutil},
    {From::terminal, "LFE_", parse_commutil_reply, Then::unit_commutil},
    {From::terminal, "XFE_", parse_commutil_reply, Then::unit_commutil},
    {From::terminal, "LPE_", parse_commutil_reply, Then::unit_commutil},
    {From::terminal, "RSW_", parse_commutil_reply, Then::unit_commutil},
};

const PollReply* poll_reply(int code) {
    const CatalogueEntry* e = catalogue_entry(code);
    if (!e) return nullptr;
    const From from = device_record(e->device).terminal ? From::terminal : From::switch_unit;
    for (const PollReply& r : poll_replies)
        if ((r.from == from || r.from == From::either) && r.word == e->command) return &r;
    return nullptr;
}

void draw_commutil_of_polled_device() {
    if (S.polled_device == device_rsu)
        draw_commutil_rsu_values();
    else
        draw_commutil_unit_values(polled_unit_column());
}

void draw_after(Then then) {
    switch (then) {
        case Then::nothing: break;
        case Then::rsu_status: draw_status_rsu_values(); break;
        case Then::unit_status: draw_status_unit_values(polled_unit_column()); break;
        case Then::preselect: draw_preselect_unit_values(polled_unit_column()); break;
        case Then::commutil: draw_commutil_of_polled_device(); break;
        case Then::commutil_on_screen3:
            if (S.current_screen == screen_commutil) draw_commutil_of_polled_device();
            break;
        case Then::unit_commutil: draw_commutil_unit_values(polled_unit_column()); break;
    }
}

// The parsers read the reply where it was received (received_reply): the
// command buffer is smaller than a reply can be, so it is no work copy.
void interpret_poll_reply() {
    // Only the station's manager reads it (how old the device's values are).
    S.devices[S.polled_device].answered_ns =
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
    if (const PollReply* entry = poll_reply(S.pending_command)) {
        entry->parse();
        draw_after(entry->then);
    }
    S.poll_busy = 0;
}

// ---- terminal-mode echo -------------------------------------------------------

// The rate a reported baud-rate text names, by its first character (and for
// "1", which 1200 and 19200 share, its second); null when it names none.
const LineRate* reported_rate(std::string_view payload) {
    const char first = reply_char(payload, 0);
    if (first == '1') return line_rate_of_baud(reply_char(payload, 1) == '9' ? 19200 : 1200);
    for (const LineRate& rate : line_rates)
        if (rate.text[0] == first) return &rate;
    return nullptr;
}

// baud_string names the chosen rate, not the reported text: the main loop
// sets the line from it on every received byte here, and a text such as
// "38400" or "5" would put the port at a rate the list does not show.
void select_reported_baud_rate(std::string_view payload) {
    const LineRate* rate = reported_rate(payload);
    if (!rate) return;
    S.user_br = rate->code;
    S.baud_string = rate->text;
    platform::set_baud(S.port_handle, rate->baud);
}

void select_reported_parity(std::string_view payload) {
    if (const LineParity* parity = line_parity_of_letter(reply_char(payload, 0))) switch_line_parity(parity->code);
}

// Redraws one radio list of the panel and comes back to the terminal window
// with the cursor where it was.
void redraw_panel_marks(void (*clear_marks)(), void (*set_mark)()) {
    platform::TextPosition cursor = platform::get_text_position();
    select_panel_window();
    clear_marks();
    set_mark();
    select_terminal_window();
    platform::set_text_position(cursor.row, cursor.col);
}

}  // namespace

void echo_terminal_reply() {
    std::string_view reply = received_reply();
    if (!reply.empty() && reply.find('>') == std::string_view::npos) S.reply_buffer[0] = '>';

    if (reply.find("BR_") != std::string_view::npos) {
        select_reported_baud_rate(reply_payload(reply));
        redraw_panel_marks(clear_baud_marks, mark_baud_rate);
    } else if (reply.find("PS_") != std::string_view::npos) {
        select_reported_parity(reply_payload(reply));
        redraw_panel_marks(clear_parity_marks, mark_parity);
    }

    for (char c : reply) {
        if (c == '\r' || c == '\n')
            start_terminal_line();
        else
            platform::out_text(std::string_view(&c, 1));
    }
}

bool has_poll_reply(int code) {
    const PollReply* r = poll_reply(code);
    return r && (r->parse != parse_commutil_reply || has_commutil_row(r->word));
}

void dispatch_reply() {
    if (S.current_screen == screen_terminal)
        echo_terminal_reply();
    else if (S.change_in_progress)
        acknowledge_change();
    else
        interpret_poll_reply();

    S.command_buffer.clear();
    std::memset(S.reply_buffer, 0, sizeof S.reply_buffer);
    S.reply_write_pointer = 0;
}

}  // namespace korvan
