// Field selection and editing on the parameter screens, and sending changes.
#include "input/input.h"

#include "app/state.h"

namespace korvan {

int last_terminal_row(int) { return 10; }
void select_first_field() {}
void select_next_column() {}
void select_previous_field() {}
void select_next_field() {}
void edit_cursor_left() {}
void edit_cursor_right() {}
void type_into_field() {}
void field_backspace() {}
void cycle_field_value() {}
void cancel_edit() {}
void enter_on_field() {}
void flash_err() {}
void mark_change_started() {}
void clear_change_flags() {}
void send_field_change() {}

}  // namespace korvan
