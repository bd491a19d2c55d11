// The bottom of the program, below the link, the screens, the replies, the
// input and the application: leaving on a fatal error, the half-second tick,
// the poll cycle's slots, and what a device's identification text says about
// it. Everything here
// reads or sets only the program state and the platform.
#pragma once

#include <string_view>

#include "base/text.h"

namespace korvan {

// ---- leaving ----
// The port closed and the screen back to the system's video mode.
void release_port_and_display();
// Port and screen released, "ERROR: <message>" on standard error, exit 1.
[[noreturn]] void fatal_error(std::string_view message);

// ---- the half-second tick ----
// Counts half_second_ticks on each change of the clock's half second; after
// the main loop slept (tick_slept), each boundary it slept through.
void sample_half_second_tick();

// ---- the poll cycle ----
// Every time slot of the cycle done but the device's: its slot is served next.
void leave_only_slot(int device);

// ---- device identity ----
// A switch unit or a terminal whose software answers in the older forms.
bool old_rsu_software();
bool old_unit_software(int column);

}  // namespace korvan
