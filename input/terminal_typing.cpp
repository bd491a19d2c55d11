// Terminal-mode typing, the radio lists, key macros and key definition editing.
#include "input/input.h"

#include "app/state.h"

namespace korvan {

void type_into_line() {}
void line_backspace() {}
void send_terminal_line() {}
void open_baud_menu() {}
void open_parity_menu() {}
void menu_move(bool) {}
void menu_enter() {}
void send_macro(int) {}
void macro_row_up() {}
void macro_row_down() {}
void macro_cursor_left() {}
void macro_cursor_right() {}
void macro_backspace() {}
void type_into_macro() {}
void store_macro() {}

}  // namespace korvan
