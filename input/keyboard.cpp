// Keyboard dispatcher: every keystroke of the operator passes through here.
#include "input/input.h"

#include "app/state.h"

namespace korvan {

void dispatch_key() {}
void switch_to_parameter_screen(int) {}
void enter_terminal_mode() {}

}  // namespace korvan
