// Reply interpretation and device state: the dispatcher, the change
// acknowledgement, and the parsers of the switch unit's and the terminals'
// replies, with the fault indicators they drive.
#pragma once

#include <string_view>

#include "app/text.h"
#include "screens/display_field.h"

namespace korvan {

// ---- dispatcher and reply conventions ----
void dispatch_reply();
void echo_terminal_reply();
void update_field(DisplayField& field, std::string_view text);
int hex_pair_value(char first, char second);
extern Text<8> number_text;
void insert_tenths_point();             // in place on number_text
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
bool old_rsu_software();

// ---- terminal replies (codes 5 to 12) ----
void parse_unit_identification();
void parse_unit_operating_status();
void parse_unit_monitor_values();
void parse_unit_fault_status();
bool old_unit_software(int column);
// What an identification text does to a unit's column: Ku-band
// placeholders, the "740R" label redraw, the header slot, no-comm cleared.
void apply_unit_identification(int column);

// ---- fault indicators ----
void set_fault_indicator();
void clear_fault_indicator();

// ---- pre-select replies (codes 21, 22, 50, 51) ----
void parse_preselect_settings();
void parse_programmed_channels();

// ---- comm/util replies ----
void parse_commutil_reply();            // by pending_command: row and variation

}  // namespace korvan
