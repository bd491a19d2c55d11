#include "screens/screens.h"

namespace korvan {

void draw_terminal_screen() {}
void mark_baud_rate() {}
void clear_baud_marks() {}
void mark_parity() {}
void clear_parity_marks() {}
void select_panel_window() {}
void select_terminal_window() {}

}  // namespace korvan
