// Field selection and editing on the three parameter screens, and the
// sending of a change. The selected field is the one under the text cursor;
// typing overwrites it from the cursor on, the space bar steps the fields
// that take one of a few fixed values, Enter sends "<" address "/" command
// word and value to the device of the selected column.
#include <algorithm>
#include <array>
#include <cstdint>
#include <string>

#include "base/line_rates.h"
#include "base/state.h"
#include "input/input.h"
#include "link/link.h"
#include "platform/platform.h"
#include "replies/replies.h"
#include "screens/screens.h"

namespace korvan {

namespace {

// ---- the selection rings ----

struct FieldRef {
    uint8_t column;
    uint8_t row;
};

// Every selectable field of the current screen in ring order: down each live
// column and on into the next.
struct Ring {
    std::array<FieldRef, 33> at{};
    int count = 0;
    void add(int column, int first_row, int last_row, int step = 1) {
        for (int r = first_row; r <= last_row; r += step) at[count++] = {uint8_t(column), uint8_t(r)};
    }
};

Ring selection_ring() {
    Ring ring;
    const bool redundant = S.redundant_flag != 0;
    switch (S.current_screen) {
        case screen_status:
            for (int c = redundant ? 0 : 1; c <= (redundant ? 2 : 1); ++c) ring.add(c, 0, 5);
            break;
        case screen_preselect:
            for (int c = 1; c <= (redundant ? 2 : 1); ++c) ring.add(c, 0, 12, 6);
            break;
        default:
            if (redundant) ring.add(device_rsu, 0, 4);
            ring.add(device_unit_a, 0, last_terminal_row(device_unit_a));
            if (redundant) ring.add(device_unit_b, 0, last_terminal_row(device_unit_b));
            break;
    }
    return ring;
}

// The place of the selection in the ring. A selection that is not in it (a
// row beyond a column's end after a new identification) counts as the
// column's last ring field above it; `exact` tells which case it is.
int ring_index(const Ring& ring, bool& exact) {
    int nearest = -1;
    for (int i = 0; i < ring.count; ++i) {
        const FieldRef f = ring.at[i];
        if (f.column != S.selected_column || f.row > S.selected_row) continue;
        nearest = i;
        if (f.row == S.selected_row) {
            exact = true;
            return i;
        }
    }
    exact = false;
    return nearest;
}

void select_field(FieldRef f) {
    S.selected_column = f.column;
    S.selected_row = f.row;
    goto_selected_field();
    reload_edit_buffers();
}

// The live columns of the current screen: on the pre-select screen the
// switch unit has no fields.
int first_live_column() {
    if (!S.redundant_flag) return device_unit_a;
    return S.current_screen == screen_preselect ? device_unit_a : device_rsu;
}

// ---- cursor inside the field ----

void place_edit_cursor() {
    const DisplayField& f = selected_field();
    platform::set_text_position(f.row, f.col + S.edit_position - 1);
}

// Until a change starts the buffers follow the field: a poll may have put
// another value on the screen since they were loaded, and what the operator
// sees when typing starts is what the typing edits and what Enter sends.
void follow_shown_value() {
    if (S.change_in_progress) return;
    reload_edit_buffers();
    S.edit_pointer = int16_t(S.edit_position - 1);
}

void write_text(std::string_view text, int colour) {
    platform::set_text_colour(colour);
    platform::out_text(text);
}

// ---- stepping ----

// The next programmed pre-select after the present SEL value, "" when none
// applies (the value stays).
const char* next_selection(char present, const uint8_t* p) {
    static constexpr const char* choice[3] = {"1   ", "2   ", "3   "};
    int order[2] = {-1, -1};
    switch (present) {
        case 'N': {
            for (int k = 0; k < 3; ++k)
                if (p[k]) return choice[k];
            return "";
        }
        case '1': order[0] = 1, order[1] = 2; break;
        case '2': order[0] = 2, order[1] = 0; break;
        case '3': order[0] = 0, order[1] = 1; break;
        default: return "";
    }
    for (int k : order)
        if (p[k]) return choice[k];
    return "";
}

// The Baud Rate field steps to the next faster rate, and from the fastest
// back to the slowest. The present rate is known by its first character;
// 19200, whose first is that of 1200, by its second.
const char* next_baud_rate(const Text<32>& t) {
    const bool fastest = t.at(1) == '9';
    for (int place = 0; place < line_rate_count; ++place) {
        const bool present = fastest ? place == 0 : place > 0 && line_rates[place].text[0] == t.at(0);
        if (present) return line_rates[(place + line_rate_count - 1) % line_rate_count].field_text;
    }
    return "";
}

// The parity step changes the program's own line code at once, for the
// device the program's port talks to (the switch unit, or the single
// terminal); a terminal behind the switch unit has its own line.
void step_parity(const char* next) {
    if (S.redundant_flag && S.selected_column != device_rsu) return;
    if (S.user_ps_before_step < 0) S.user_ps_before_step = int8_t(S.user_ps);
    if (const LineParity* parity = line_parity_of_letter(next[0])) S.user_ps = parity->code;
}

// The value a field's space bar step gives the present one.
const char* step_value(const SpaceStep& step, const Text<32>& t) {
    for (const SpaceStep::Rule& rule : step.rules) {
        if (!rule.next) break;
        const bool holds = step.at < 0 ? t.contains(rule.holds) : t.at(std::size_t(step.at)) == rule.holds;
        if (holds) return rule.next;
    }
    return step.otherwise;
}

// The next value of a choice field, "" when it keeps its value; null when the
// field is a typed field.
const char* next_choice(const DisplayField& f, const Text<32>& t) {
    if (f.role == FieldRole::baud_rate) return next_baud_rate(t);
    if (f.role == FieldRole::selection) return next_selection(t.at(0), S.devices[S.selected_column].preset_programmed);
    return f.space_step ? step_value(*f.space_step, t) : nullptr;
}

// ---- sending ----

constexpr int rsw_row = 6;  // of the comm/util table

// Older terminals behind a locked switch take the LFE setting as part of RSW:
// then a change of LFE sends the RSW word and value.
bool lfe_goes_as_rsw() {
    const DeviceState& a = S.devices[device_unit_a];
    const DeviceState& b = S.devices[device_unit_b];
    const bool locked = a.locked || b.locked;
    const bool old_unit = uint8_t(a.id.at(14)) < '7' || uint8_t(b.id.at(14)) < '7';
    const bool both_740r = a.id.contains("740R") && b.id.contains("740R");
    return locked && old_unit && !both_740r;
}

bool all_digits(std::string_view v) {
    for (char ch : v)
        if (ch < '0' || ch > '9') return false;
    return true;
}

void append_word_and_value(const DisplayField& f) {
    S.command_buffer.append(f.word);
    S.command_buffer.append(f.text());
}

void append_preselect_request(DisplayField& f) {
    const int channel = S.selected_row / 6;
    const char digit = char('1' + channel);
    uint8_t* programmed = S.devices[S.selected_column].preset_programmed;
    if (f.contains('P')) {
        S.command_buffer.append("PGM_");
        S.command_buffer.append(digit);
        programmed[channel] = 1;
    } else if (f.contains('C')) {
        S.command_buffer.append("CPGM_");
        S.command_buffer.append(digit);
        programmed[channel] = 0;
    }
}

// A non-numeric address is not sent: the old one comes back, on the screen
// too (a poll that confirms it draws nothing). A single terminal takes its
// address itself; behind the switch unit each address goes to the RSU.
void append_address_change(DisplayField& f) {
    if (!all_digits(f.text())) {
        f.set(S.edited_value.view());
        f.drawn = 0;
        show_stored_value();
        return;
    }
    if (S.redundant_flag || S.selected_column == device_rsu)
        append_word_and_value(f);
    else
        S.command_buffer.append("AS_").append(f.text());
}

// The word and value of a change, or what the field's role sends instead;
// false when an Acquire Comm procedure took the change over.
bool append_change(DisplayField& f) {
    // A new selection or pre-select takes the terminal longer to confirm.
    S.long_timeout = f.role == FieldRole::selection || f.role == FieldRole::preselect_request;
    switch (f.role) {
        case FieldRole::preselect_request: append_preselect_request(f); return true;
        case FieldRole::address: append_address_change(f); return true;
        case FieldRole::acquire_comm: return !acquire_comm();
        case FieldRole::calibrate_lna:
            if (f.at(0) == 'C') S.command_buffer.append(f.word);
            return true;
        case FieldRole::lfe:
            if (lfe_goes_as_rsw()) {
                append_word_and_value(S.commutil_fields[S.selected_column][rsw_row]);
                return true;
            }
            break;
        default: break;
    }
    append_word_and_value(f);
    return true;
}

}  // namespace

void select_first_field() { select_field({uint8_t(first_live_column()), 0}); }

void select_next_column() {
    int column = first_live_column();
    if (S.redundant_flag) {
        const int last = device_unit_b;
        if (S.selected_column >= first_live_column() && S.selected_column < last) column = S.selected_column + 1;
    }
    select_field({uint8_t(column), 0});
}

void select_previous_field() {
    const Ring ring = selection_ring();
    bool exact = false;
    int i = ring_index(ring, exact);
    if (exact || i < 0) i = (i <= 0 ? ring.count : i) - 1;
    select_field(ring.at[i]);
}

void select_next_field() {
    const Ring ring = selection_ring();
    bool exact = false;
    const int i = ring_index(ring, exact);
    select_field(ring.at[(i + 1) % ring.count]);
}

void edit_cursor_right() {
    const DisplayField& f = selected_field();
    if (S.edit_position <= f.width) {
        ++S.edit_position;
        ++S.edit_pointer;
    } else {
        S.edit_position = 1;
        S.edit_pointer = 0;
    }
    place_edit_cursor();
}

void edit_cursor_left() {
    const DisplayField& f = selected_field();
    if (S.edit_position > 1) {
        --S.edit_position;
        --S.edit_pointer;
    } else {
        S.edit_position = uint8_t(f.width);
        S.edit_pointer = int16_t(f.width - 1);
    }
    place_edit_cursor();
}

void type_into_field() {
    const DisplayField& f = selected_field();
    if (f.contains("N/A")) return;
    follow_shown_value();
    mark_change_started();
    if (S.edit_position > f.width) {
        // Past the field's end the character keeps replacing the last one.
        platform::set_text_position(f.row, f.col + f.width - 1);
        platform::out_text(S.key_text);
        store_typed_char(S.edit_text, S.edit_pointer - 1, S.key_text[0], S.edit_base.view());
        return;
    }
    place_edit_cursor();
    platform::out_text(S.key_text);
    store_typed_char(S.edit_text, S.edit_pointer, S.key_text[0], S.edit_base.view());
    ++S.edit_pointer;
    ++S.edit_position;
}

void field_backspace() {
    if (S.edit_position <= 1) return;
    --S.edit_position;
    --S.edit_pointer;
    // The character goes out of the typed text as well as off the screen, so
    // Enter merges the old value back in its place rather than sending it.
    S.edit_text.cut(S.edit_pointer);
    place_edit_cursor();
    platform::out_text(" ");
    place_edit_cursor();
}

void cycle_field_value() {
    const DisplayField& f = selected_field();
    follow_shown_value();
    const char* next = next_choice(f, S.edit_text);
    if (!next) {
        type_into_field();  // a typed field takes the space as a blank
        return;
    }
    if (S.edit_text.contains("N/A")) return;
    mark_change_started();
    if (*next) {
        S.edit_text = next;
        if (f.role == FieldRole::parity) step_parity(next);
    }
    goto_selected_field();
    // Over what an Acquire Comm procedure left ("WORKING", "FAILED").
    if (f.role == FieldRole::acquire_comm) {
        platform::out_text("      ");
        goto_selected_field();
    }
    platform::out_text(S.edit_text.view());
    goto_selected_field();
}

void cancel_edit() {
    restore_stepped_parity();
    clear_change_flags();
    // What was typed is abandoned: the buffers hold the stored value again,
    // so a space step after Esc starts from what the screen shows.
    reload_edit_buffers();
    show_stored_value();
}

void show_stored_value() {
    const DisplayField& f = selected_field();
    goto_selected_field();
    platform::out_text(std::string(std::size_t(std::max({4, int(f.capacity), int(f.width)})), ' '));
    goto_selected_field();
    const bool slash = S.current_screen == screen_status && f.contains('/');
    write_text(f.text(), slash ? S.label_text_colour : S.value_text_colour);
    platform::set_text_colour(S.normal_text_colour);
    goto_selected_field();
}

void flash_err() {
    reload_edit_buffers();
    platform::out_text(S.redundant_flag && S.selected_column == device_rsu ? "       " : "        ");
    goto_selected_field();
    write_text("ERR", S.alert_text_colour);
    wait_notice_ticks();
    erase_selected_field_start();
    write_text(S.edit_text.view(), S.edit_text.contains("N/A") ? S.label_text_colour : S.value_text_colour);
    platform::set_text_colour(S.normal_text_colour);
    goto_selected_field();
}

void enter_on_field() {
    if (!S.change_in_progress) {
        flash_err();
        return;
    }
    // Overtype: what was typed replaces the start of the old value.
    const std::size_t n = S.edit_text.size();
    if (S.edit_base.size() < n)
        S.edit_base = S.edit_text;
    else
        std::copy_n(S.edit_text.c_str(), n, S.edit_base.data());
    S.edit_text = S.edit_base;
    commit_edit_text();
    S.reply_screen = S.current_screen;
    send_field_change();
}

void mark_change_started() {
    const bool opened = !S.change_in_progress;
    S.change_in_progress = 1;
    S.devices[S.selected_column].change_pending = 1;
    if (opened) show_file_notice();  // says that polling waits for Enter or Esc
}

void clear_change_flags() {
    S.user_ps_before_step = -1;
    const bool closed = S.change_in_progress;
    S.change_in_progress = 0;
    for (DeviceState& device : S.devices) device.change_pending = 0;
    if (closed) show_file_notice();
}

namespace {

// An open change not yet sent (sent, it ends with its answer or its
// time-out).
bool change_open() { return S.change_in_progress && !S.awaiting_reply && on_parameter_screen(); }

}  // namespace

int half_seconds_until_idle_change_ends() {
    if (!change_open()) return 0;
    const uint32_t idle = S.half_seconds_run - S.last_key_at;
    return idle >= idle_change_half_seconds ? 1 : int(idle_change_half_seconds - idle);
}

void abandon_idle_change() {
    if (change_open() && S.half_seconds_run - S.last_key_at >= idle_change_half_seconds) cancel_edit();
}

void send_field_change() {
    build_command_header(S.selected_column);
    if (!append_change(selected_field())) return;
    S.command_buffer.append('\r');
    transmit_command();
}

}  // namespace korvan
