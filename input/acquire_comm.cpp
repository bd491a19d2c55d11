// Acquire Comm: finding a device whose address or line settings no longer
// match the program's.
#include "input/input.h"

#include "app/state.h"

namespace korvan {

void acquire_comm() {}
void search_terminal() {}
void search_switch_unit() {}
void poll_unit_through_switch(int) {}
Text<4> address_text(int) { return {}; }

}  // namespace korvan
