// Reply interpretation and device state: the dispatcher, the change
// acknowledgement, and the parsers of the switch unit's and the terminals'
// replies, with the fault indicators they drive.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "base/text.h"
#include "base/devices.h"
#include "base/display_field.h"

namespace korvan {

// ---- dispatcher and reply conventions ----
void dispatch_reply();
// The catalogue command `code` has its row in the reply table (and, when
// that reads a comm/util answer, its comm/util row).
bool has_poll_reply(int code);
void echo_terminal_reply();
// Stores a text (cut to the field's capacity) only when it differs: then
// drawn := 0 and true; an unchanged text sets drawn := 1 and gives false.
bool update_field(DisplayField& field, std::string_view text);
// Column of the polled terminal: 1 for Unit A, 2 otherwise.
int polled_unit_column();
// The device the outstanding poll command (pending_command) is addressed to.
int polled_command_device();
int hex_pair_value(char first, char second);
// A count of tenths in digits shown with its decimal point: "17" is "1.7", "5" is "0.5".
Text<8> insert_tenths_point(std::string_view digits);
// A reading v scaled by k / 100 in 16-bit unsigned arithmetic, truncating.
long scaled_tenths(int v, int k);
// A count of tenths shown with its decimal point, stored by update_field.
void update_tenths_field(DisplayField& field, long tenths);
// Character i of a reply text, or 0 past its end (the scans stay inside it).
char reply_char(std::string_view text, std::size_t i);
// hex_pair_value of characters i and i + 1 of a reply text.
int reply_pair_value(std::string_view text, std::size_t i);
// The characters after the first "_" up to the first carriage return after it.
std::string_view reply_payload(std::string_view reply);
bool is_error_reply(std::string_view reply);  // contains "?"
// Everything after the first "_" (not cut at the carriage return).
std::string_view reply_work_text(std::string_view reply);

// ---- change acknowledgement ----
void acknowledge_change();
void reload_edit_buffers();
void commit_edit_text();
void show_lock_notice();
void show_err_notice();
void wait_notice_ticks();               // the 27-tick pause of the notices

// ---- switch unit replies (codes 1 to 4) ----
void parse_rsu_identification();
void parse_rsu_operating_status();
void parse_rsu_monitor_values();
void parse_rsu_fault_status();

// ---- terminal replies (codes 5 to 12) ----
void parse_unit_identification();
void parse_unit_operating_status();
void parse_unit_monitor_values();
void parse_unit_fault_status();
// What an identification text does to a unit's column: Ku-band
// placeholders, the "740R" label redraw, the header slot, no-comm cleared.
void apply_unit_identification(int column);
// After an operating status: if an identification came in since the last
// one, the edit buffers follow the (possibly reshaped) selected field.
void follow_identification();

// ---- fault indicators ----
void set_fault_indicator();
void clear_fault_indicator();
// Runs set/clear_fault_indicator for each row of a device's record, in
// order, on the polled device.
void apply_fault_bits(std::span<const FaultRow> rows, std::string_view work, bool old_software);

// ---- pre-select replies (codes 21, 22, 50, 51) ----
void parse_preselect_settings();
void parse_programmed_channels();

// ---- comm/util replies ----
void parse_commutil_reply();            // by pending_command's word: row and variation
bool has_commutil_row(std::string_view word);

}  // namespace korvan
