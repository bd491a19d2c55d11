// Operator input and procedures: the keyboard dispatcher, field selection and
// editing, terminal-mode typing and key macros, and the communication
// parameter change procedures.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "base/text.h"

namespace korvan {

// Stores c at index i of a typed text and ends the text right after it. A gap
// left by cursor moves past the text's end is filled with what the screen
// shows there: the characters of `under`, blanks beyond it.
template <std::size_t N>
void store_typed_char(Text<N>& text, int i, char c, std::string_view under = {}) {
    if (i < 0 || std::size_t(i) + 1 >= N) return;
    for (std::size_t k = text.size(); k < std::size_t(i); ++k) text.s[k] = k < under.size() ? under[k] : ' ';
    text.s[i] = c;
    text.s[i + 1] = '\0';
}

// ---- keyboard dispatcher ----
void dispatch_key();
void switch_to_parameter_screen(int screen);
void enter_terminal_mode();

// ---- field selection and editing ----
void select_first_field();
void select_next_column();
void select_previous_field();
void select_next_field();
void edit_cursor_left();
void edit_cursor_right();
void type_into_field();
void field_backspace();
void cycle_field_value();
void cancel_edit();
void enter_on_field();
// A change that has had no key for a minute (a stray key, the operator called
// away) is abandoned as Esc abandons it, so that polling resumes and an
// unattended station stays watched.
constexpr uint32_t idle_change_half_seconds = 120;
void abandon_idle_change();
// The half seconds until an open change is abandoned so; 0 when none is open.
int half_seconds_until_idle_change_ends();
void flash_err();
void mark_change_started();
void clear_change_flags();
void send_field_change();
// The selected field shows its stored value again over what was typed or
// stepped, blanked by its whole capacity: after Esc, a value put back, a
// change that got no answer.
void show_stored_value();

// ---- terminal typing and key macros ----
void type_into_line();
void line_backspace();
void send_terminal_line();
void open_baud_menu();
void open_parity_menu();
void menu_move(bool up);
void menu_enter();
void send_macro(int scan_code);
void macro_row_up();
void macro_row_down();
void macro_cursor_left();
void macro_cursor_right();
void macro_backspace();
void type_into_macro();
void store_macro();

// ---- communication parameter change procedures ----
// True when a procedure took over (the begun frame is then dropped unsent).
bool acquire_comm();
void search_terminal();
void search_switch_unit();
void poll_unit_through_switch(int column);
Text<4> address_text(int address);

}  // namespace korvan
