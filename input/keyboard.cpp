// Keyboard dispatcher: every keystroke of the operator passes through here.
// One key is read per call (0 and a scan code for an extended key); what it
// does depends on the key, the screen shown and whether a change is under
// way (change_in_progress blocks every key that would leave the field or the
// screen, except the exit key).
#include <cstdint>

#include "base/base.h"
#include "base/state.h"
#include "input/input.h"
#include "platform/platform.h"
#include "replies/replies.h"
#include "screens/screens.h"

namespace korvan {

namespace {

namespace scan = platform::scan;

constexpr uint8_t on(int screen) { return uint8_t(1u << screen); }
constexpr uint8_t parameter_screens = on(screen_status) | on(screen_preselect) | on(screen_commutil);
constexpr uint8_t any_screen = parameter_screens | on(screen_terminal) | on(screen_fault_log) |
                               on(screen_key_definitions);
constexpr uint8_t all_but_keys = any_screen & uint8_t(~on(screen_key_definitions));

struct KeyAction {
    int code;          // scan code (extended keys) or character code
    uint8_t screens;   // bit s set: acts on screen s
    bool needs_idle;   // only while change_in_progress is 0
    void (*action)();
};

// Closes the radio lists of terminal mode and puts the terminal window back,
// so that no list is left holding change_in_progress.
void close_radio_lists() {
    if (!S.baud_menu_open && !S.parity_menu_open) return;
    S.baud_menu_open = 0;
    S.parity_menu_open = 0;
    S.change_in_progress = 0;
    select_terminal_window();
    platform::set_text_position(S.saved_cursor.row, S.saved_cursor.col);
}

void show_key_screen() {
    close_radio_lists();
    platform::clear_screen();
    draw_key_screen();
}

void clear_faults() {
    clear_fault_latches();
    S.fault_reread_requested = 1;
}

void enter_key_on_terminal() {
    if (S.baud_menu_open || S.parity_menu_open)
        menu_enter();
    else
        send_terminal_line();
}

const KeyAction extended_keys[] = {
    {scan::alt_p, on(screen_terminal), false, open_parity_menu},
    {scan::alt_s, on(screen_key_definitions), false, save_key_macros},
    {scan::alt_k, on(screen_terminal), false, show_key_screen},
    {scan::alt_x, any_screen, true, enter_terminal_mode},
    {scan::alt_c, on(screen_key_definitions), false, clear_all_key_macros},
    {scan::alt_b, on(screen_terminal), false, open_baud_menu},
    {scan::f1, all_but_keys, true, [] { switch_to_parameter_screen(screen_status); }},
    {scan::f2, all_but_keys, true, [] { switch_to_parameter_screen(screen_preselect); }},
    {scan::f3, all_but_keys, true, [] { switch_to_parameter_screen(screen_commutil); }},
    {scan::f4, any_screen, true, enter_terminal_mode},
    {scan::f5, all_but_keys, true, open_fault_log},
    {scan::f6, on(screen_status), true, clear_faults},
    {scan::f7, all_but_keys, false, [] { S.exit_requested = 1; }},
    {scan::f8, on(screen_fault_log), false, clear_selected_fault},
    {scan::f9, on(screen_fault_log), false, clear_all_faults},
    {scan::home, parameter_screens, true, select_first_field},
    {scan::up, parameter_screens, true, select_previous_field},
    {scan::up, on(screen_terminal), false, [] { menu_move(true); }},
    {scan::up, on(screen_fault_log), false, select_newer_fault},
    {scan::up, on(screen_key_definitions), false, macro_row_up},
    {scan::left, parameter_screens, false, edit_cursor_left},
    {scan::left, on(screen_key_definitions), false, macro_cursor_left},
    {scan::right, parameter_screens, false, edit_cursor_right},
    {scan::right, on(screen_key_definitions), false, macro_cursor_right},
    {scan::down, parameter_screens, true, select_next_field},
    {scan::down, on(screen_terminal), false, [] { menu_move(false); }},
    {scan::down, on(screen_fault_log), false, select_older_fault},
    {scan::down, on(screen_key_definitions), false, macro_row_down},
};

constexpr int backspace = 0x08, tab = 0x09, enter = 0x0D, escape = 0x1B, space = 0x20;

const KeyAction control_keys[] = {
    {backspace, parameter_screens, false, field_backspace},
    {backspace, on(screen_terminal), false, line_backspace},
    {backspace, on(screen_key_definitions), false, macro_backspace},
    {tab, parameter_screens, true, select_next_column},
    {enter, parameter_screens, false, enter_on_field},
    {enter, on(screen_terminal), false, enter_key_on_terminal},
    {enter, on(screen_key_definitions), false, store_macro},
    {escape, parameter_screens, false, cancel_edit},
};

// Runs the first row of the table that matches the key on this screen; true
// when the key is one of the table's keys (whether or not it acted).
template <std::size_t N>
bool run_key(const KeyAction (&table)[N], int code) {
    bool known = false;
    for (const KeyAction& k : table) {
        if (k.code != code) continue;
        known = true;
        if (!(k.screens & on(S.current_screen))) continue;
        if (k.needs_idle && S.change_in_progress) return true;
        k.action();
        return true;
    }
    return known;
}

void dispatch_extended(int code) {
    if (code >= scan::alt_1 && code <= scan::alt_0) {
        if (S.current_screen == screen_terminal) send_macro(code);
        return;
    }
    run_key(extended_keys, code);
}

void dispatch_typed() {
    switch (S.current_screen) {
        case screen_status:
        case screen_preselect:
        case screen_commutil:
            if (S.key_text[0] == space && S.edit_position == 1)
                cycle_field_value();
            else
                type_into_field();
            break;
        case screen_terminal: type_into_line(); break;
        case screen_key_definitions: type_into_macro(); break;
        default: break;
    }
}

}  // namespace

void dispatch_key() {
    S.last_key_at = S.half_seconds_run;
    int c = platform::read_key();
    if (c == 0) {
        int code = platform::read_key();
        S.key_text[0] = char(code);
        S.key_text[1] = '\0';
        dispatch_extended(code);
        return;
    }
    if (c >= 'a' && c <= 'z' && S.current_screen != screen_fault_log) c -= 0x20;
    S.key_text[0] = char(c);
    S.key_text[1] = '\0';
    if (!run_key(control_keys, c)) dispatch_typed();
}

void switch_to_parameter_screen(int screen) {
    platform::clear_screen();
    S.current_screen = uint8_t(screen);
    mark_all_fields_for_redraw();
    if (screen == screen_status)
        draw_status_screen();
    else if (screen == screen_preselect)
        draw_preselect_screen();
    else
        draw_commutil_screen();
    reload_edit_buffers();
    // The poll cycle starts again with the switch unit's slot.
    for (DeviceState& device : S.devices) device.poll_step = 1;
    leave_only_slot(device_rsu);
    S.half_second_ticks = 0;
}

void enter_terminal_mode() {
    platform::clear_screen();
    draw_terminal_screen();
    S.current_screen = screen_terminal;
    // The screen is drawn afresh: no radio list is open on it.
    S.baud_menu_open = 0;
    S.parity_menu_open = 0;
    S.terminal_line.clear();
    S.line_position = 0;
}

}  // namespace korvan
