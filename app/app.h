// Application core: start-up, main loop and shutdown; the settings file and
// set-up dialogue; the poll scheduler; the splash screen.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "base/text.h"
#include "platform/platform.h"

namespace korvan {

// ---- start-up, main loop, shutdown ----
int run_program();              // the whole program; returns the exit status
bool start_up();                // everything before the main loop; false when the program already ended (status in S.start_up_status)
// One pass of the main loop: main_loop_checks, then, when the pass changed
// nothing, a blocking wait for the next event instead of sampling again.
void main_loop_pass();
// The checks of one pass, in their order; true when the pass acted.
bool main_loop_checks();
void shut_down();               // port closed, vectors restored, default video mode, fault log saved
// "Error opening port, status = -2: COM1 -> /dev/ttyUSB0: No such file or
// directory": the status, what COM<n> led to and the reason in words an
// operator can act on.
std::string port_failure_report(int com_port, int status, const platform::PortOpenFailure& failure);
// Why --yes cannot start: no korvan.ini to read in the current folder.
std::string no_settings_report(int error);
void choose_colour_set();       // the eight colours, by display_type
// Samples the tick until a key is waiting, half_second_ticks has reached
// `ticks` or the host asked to quit, blocking between samples.
void wait_for_key_or_ticks(int ticks);
// Samples the tick and blinks the text cursor when it moved on; true then.
bool sample_tick_and_blink();
// Waits for the start of a second (hundredths 5 or less), then counts half
// seconds from 0 and flushes the open file streams.
void start_tick_count();
// Reads one keystroke and drops it (an extended key with its scan code).
void discard_keystroke();

// ---- settings file and set-up dialogue ----
void read_configuration();
void run_setup_dialogue();
void write_configuration();
void fill_comm_util_fields();

// ---- poll scheduler ----
// One scheduling pass; true when it sent, or moved the cycle on.
// The poll state before the first pass: every device unidentified.
void reset_poll_state();
// A terminal whose comm/util address is another device's too: it is not polled.
bool shares_address(int column);
bool run_poll_scheduler();
// When run_poll_scheduler, having just done nothing, acts by the tick alone:
// in how many half-second ticks (a slot starting, the cycle ending), or 0
// for never (a reply awaited, a change under way, a screen that never polls).
int half_seconds_until_poll_slot();
void handle_reply_timeout();
void compute_slot_thresholds();
void draw_poll_indicator(int slot);  // slot 1, 2 or 3
void poll_status_rsu();
void poll_commutil_rsu();
void poll_fault_reread();
void poll_status_reread();

// ---- splash screen ----
void show_splash_screen();

}  // namespace korvan
