// Program-wide state: one instance of every variable, with its start value.
// `reset_state()` (or `S = State{}`) puts everything back to the start, which
// is what the tests rely on. Interrupt-level code of the PC (receive handler,
// clock-tick timers) only ever sets the byte flags marked "callback".
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string_view>
#include <vector>

#include "base/fault_store.h"
#include "base/file_io.h"
#include "base/options.h"
#include "base/text.h"
#include "platform/platform.h"
#include "base/devices.h"
#include "base/display_field.h"

namespace korvan {

class StationListener;
struct BusTraceWriter;

// ---- shared shapes -------------------------------------------------------

using StatusTable = std::array<std::array<DisplayField, 26>, 3>;    // [column][row]
using PreselectTable = std::array<std::array<DisplayField, 18>, 3>;
using CommUtilTable = std::array<std::array<DisplayField, 11>, 3>;

// Built with every label, position, width and placeholder (screens/fields.cpp).
StatusTable initial_status_fields();
PreselectTable initial_preselect_fields();
CommUtilTable initial_commutil_fields();

struct TextCell {
    int16_t row = 0;
    int16_t col = 0;
};

// Screen codes.
enum : uint8_t {
    screen_status = 1,
    screen_preselect = 2,
    screen_commutil = 3,
    screen_terminal = 4,
    screen_fault_log = 5,
    screen_key_definitions = 6,
};

// When a fault indicator turned to "FLT": the local date and time (year 0
// before it ever did) and the run-wide number of its fault record (0 none).
struct FaultRaise {
    platform::CalendarDate date;
    platform::TimeOfDay time;
    uint32_t record = 0;
};

// What the program keeps of one device on the bus (the switch unit, Unit A,
// Unit B): `S.devices[device_unit_a].id` is Unit A's identification.
struct DeviceState {
    Text<176> id{"No Communication"};
    uint8_t no_comm = 0;         // set only by set_no_comm (and the poll start)
    uint8_t slot_done = 0;       // its time slot of the poll cycle has run
    uint8_t poll_step = 0;       // the step of its poll sequence last taken
    uint8_t lm_wanted = 0;       // the lock state (and a terminal's programmed pre-selects) still to be read
    uint8_t locked = 0;          // it last reported its controls locked
    uint8_t change_pending = 0;  // a change sent to it waits for its answer
    // The terminals only (the switch unit's stay 0; one record shape keeps
    // the indexing plain): a Ku-band terminal, and its pre-selects 1..3
    // programmed, at index 0..2.
    uint8_t ku_band = 0;
    uint8_t preset_programmed[3] = {};
    // What the station's manager is told of it: the identification it
    // gave last (kept while it is silent), the steady-clock time of its
    // newest answer (-1 none yet) and, by status row, when each fault
    // indicator last turned to "FLT" and the number of the record it made.
    Text<176> last_id;
    int64_t answered_ns = -1;
    std::array<FaultRaise, 26> raised{};
};

struct State {
    // ---- settings (korvan.ini) ----
    uint8_t redundant_flag = 0;
    int16_t user_addr = 0;
    int16_t com_port = 0;
    int8_t user_br = 0;     // 0 9600, 1 4800, 2 2400, 3 1200, 4 600, 5 300, 6 19200
    uint8_t user_ps = 0;    // 0 even, 1 odd, 2 none
    uint8_t display_type = 0;
    Text<6> baud_string;
    uint8_t ini_loaded = 0;

    // ---- colour set, chosen once by display_type ----
    int16_t alert_text_colour = 0;
    int16_t value_text_colour = 0;
    int16_t normal_text_colour = 0;
    int16_t label_text_colour = 0;
    int16_t border_colour = 0;
    int16_t leader_line_colour = 0;
    int16_t background_colour = 0;
    int16_t splash_colour = 0;

    int16_t screen_width_px = 0;
    int16_t screen_height_px = 0;

    // ---- main loop ----
    int8_t start_up_status = 0;    // the exit status when start_up ended the program
    int8_t half_second_ticks = 0;
    uint8_t tick_phase = 0;
    int64_t half_seconds_seen = -1;  // platform::half_seconds() at the last sample (-1 none yet)
    uint8_t tick_slept = 0;          // the main loop slept since the last sample
    int8_t last_blink_ticks = 0;   // the tick value the cursor blink last acted on
    uint32_t half_seconds_run = 0;   // half-second boundaries seen since start; never set back
    uint32_t last_key_at = 0;        // half_seconds_run when the operator last pressed a key
    uint8_t exit_requested = 0;
    uint8_t current_screen = 0;
    uint8_t selected_row = 0;
    uint8_t selected_column = 0;
    uint8_t edit_position = 0;
    uint8_t poll_busy = 0;
    uint8_t reply_screen = 0;

    // ---- command link ----
    Text<148> command_buffer;
    char reply_buffer[176] = {};   // every byte received since last emptied, zero-terminated
    int16_t reply_write_pointer = 0;  // index into reply_buffer
    uint8_t awaiting_reply = 0;
    volatile uint8_t reply_complete = 0;
    volatile uint8_t data_received = 0;    // callback
    volatile uint8_t reply_timed_out = 0;  // callback
    uint8_t long_timeout = 0;
    volatile int32_t reply_countdown = 0;
    platform::TimerHandle reply_timer = 0;
    platform::PortHandle port_handle = 0;
    uint8_t pending_command = 0;
    Text<148> sent_frame;          // the frame last sent: what the next answer must answer
    uint32_t line_errors = 0;      // texts received that could answer nothing sent
    uint8_t noisy_exchange = 0;    // noise or a line error since the frame last sent
    uint32_t reply_timeouts = 0;   // commands that went unanswered
    std::shared_ptr<BusTraceWriter> bus_trace;  // the bus trace, when one is open
    int32_t bus_trace_end_error = 0;  // errno that ended the bus trace while the program ran

    // ---- change in progress ----
    uint8_t change_in_progress = 0;
    // user_ps before the Parity field's first space step of the change under
    // way, -1 when none: Esc or a refusal puts it back.
    int8_t user_ps_before_step = -1;

    // ---- the switch unit, Unit A and Unit B, by device index ----
    std::array<DeviceState, 3> devices{};

    // ---- identification ----
    uint8_t ident_refreshed = 0;

    // ---- poll scheduler ----
    int16_t slot2_start = 0;
    int16_t slot3_start = 0;
    int16_t cycle_end = 0;
    uint8_t first_pass = 0;
    uint8_t polled_device = 0;
    uint8_t fault_reread_requested = 0;
    uint8_t fault_reread_step = 0;
    uint8_t status_reread_unit = 0;

    // ---- display field tables ----
    StatusTable status_fields = initial_status_fields();
    PreselectTable preselect_fields = initial_preselect_fields();
    CommUtilTable commutil_fields = initial_commutil_fields();

    // ---- edit buffers ----
    Text<32> edit_text;
    Text<32> edit_base;
    Text<32> edited_value;
    int16_t edit_pointer = 0;   // index into edit_text

    // ---- fault indicators ----
    uint8_t fault_row = 0;
    uint8_t not_applicable_pending = 0;

    // ---- fault log and its screen ----
    FaultLog fault_log;
    // How many records korvan.flt holds, exactly as the oldest ones of the
    // list, so that a new fault is appended instead of rewriting the file;
    // -1 when unknown (not yet written, or records were removed).
    int64_t fault_log_saved = -1;
    // korvan.flt as last read or written: an append goes only to that file
    // at that length.
    FileIdentity fault_file_identity{};
    int64_t fault_file_kept = 0;        // its bytes that hold those records (a cut is due below its size)
    int8_t fault_file_missing_end = 0;  // its last line lacks the line end the record has now
    uint8_t fault_log_deleted = 0;      // records were removed since the file was last brought up to date
    int64_t fault_log_unsaved = 0;      // the newest records the file does not hold yet
    // The change of korvan.flt under way beside the main loop, if any.
    std::shared_ptr<FaultFileJob> fault_file_job;
    int32_t fault_file_read_error = 0;  // errno: korvan.flt exists but could not be read; never replaced
    int32_t fault_log_save_error = 0;   // errno of the last failed save; its records wait in memory
    int8_t fault_log_retry_ticks = 0;   // half seconds until an unsaved log is tried again
    int32_t fault_count = 0;   // 32-bit: the log has no fixed limit
    int32_t fault_top_number = 0;
    int32_t fault_selected_number = 0;
    FaultLog::iterator fault_selected{};

    // ---- problems with the files, shown on every screen until mended ----
    int32_t key_file_read_error = 0;    // errno: korvan.key exists but could not be read; never replaced
    int32_t key_file_save_error = 0;    // errno of the last failed save of the key definitions
    int32_t ini_file_read_error = 0;    // errno: korvan.ini exists but could not be read; never replaced
    int32_t folder_write_error = 0;     // errno: the working folder took no new file at start
    Text<80> file_notice_shown;         // the notice on the screen now
    Text<80> agentx_notice;             // what the SNMP subagent has to say there ("" nothing)

    // ---- keyboard ----
    char key_text[2] = {};

    // ---- terminal mode and key macros ----
    std::array<Text<20>, 10> key_macros{};
    Text<62> terminal_line;
    int16_t line_position = 0;  // index into terminal_line
    uint8_t baud_menu_open = 0;
    uint8_t parity_menu_open = 0;
    TextCell saved_cursor{};
    int16_t macro_row = 0;
    int16_t macro_column = 0;

    // ---- communication procedures ----
    int8_t working_blink_ticks = 0;  // the tick count the "WORKING" blink last showed

    // ---- who hears of faults and communication (system log, SNMP) ----
    std::vector<StationListener*> station_listeners;
    uint32_t notifications_raised = 0;  // the sequence number of the last SNMP notification

    // ---- the command line ----
    Options options;
};

extern State S;

// Puts every variable back to its start value.
void reset_state();

}  // namespace korvan
