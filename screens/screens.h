// Screens: the display field tables and their operations, the screen frame,
// the six screens, the fault log store and file, the key macro file.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

#include "base/line_rates.h"
#include "base/state.h"

namespace korvan {

// ---- display field tables ----
bool on_parameter_screen();                    // status, pre-select or comm/util: a field table shown
DisplayField& selected_field();                // of the current screen's table
DisplayField& field_at(int column, int row);   // of the current screen's table
void goto_selected_field();
void erase_selected_field();
void erase_selected_field_start();
void mark_all_fields_for_redraw();
void clear_fault_latches();

// ---- screen frame and common elements ----
void draw_parameter_boxes();
void draw_title(int screen);                   // the title line of a screen, by configuration
void draw_unit_headers();
void draw_function_key_bar();
void draw_not_in_use_notices();
void draw_underline_mark(int x1, int y, int length = 8);
// Writes text at (row, col) of the current window in a colour, keeping the
// cursor position and returning to normal_text_colour.
void write_at(int row, int col, std::string_view text, int colour);
void write_text_at(int row, int col, std::string_view text);   // current colour, cursor kept
void write_lines(int first_row, int col, std::initializer_list<std::string_view> lines);  // one a row
void write_header_id(int column, std::string_view id);   // the 17 cells of row 2
void show_no_communication(int column);                  // row 2, alert colour
void select_full_window();                     // rows 1 to 27, columns 1 to 79
// Drawing helpers of the screens: a label ending right before its value; a
// value blanked, written in a colour with a suffix and marked drawn; the
// colour rules of values with "/" and of fault indicators; a rectangle.
void draw_label(const DisplayField& field, int colour);
void draw_field_value(DisplayField& field, int blanks, int colour, std::string_view suffix = {});
int slash_colour(const DisplayField& field, int otherwise);
int fault_colour(const DisplayField& field);
void rectangle_in(int colour, bool filled, int x1, int y1, int x2, int y2);

// ---- status screen ----
void draw_status_screen();
void draw_status_labels();
void draw_status_rsu_values();
void draw_status_unit_values(int column);

// ---- pre-select screen ----
void draw_preselect_screen();
void draw_preselect_unit_values(int column);

// ---- comm/util screen ----
void draw_commutil_screen();
void draw_commutil_rsu_values();
void draw_commutil_unit_values(int column);
bool shows_nine_rows(int column);              // "2.03" or "740R SW_1.00"
int last_terminal_row(int column);             // last comm/util row a terminal shows

// ---- poll indicators: row 24, at the device's poll_indicator_col ----
constexpr int poll_indicator_row = 24;
constexpr std::string_view poll_indicator_text = "*Polling*";
constexpr std::string_view poll_indicator_blank = "         ";

// ---- terminal mode screen ----
// The panel's two radio lists, in rows and columns of the panel window: a
// row per line rate in the order of line_rates, a row per parity in the
// order of line_parities, each with its mark at one column.
constexpr int baud_first_row = 4, baud_last_row = baud_first_row + line_rate_count - 1;
constexpr int baud_mark_column = 68;
constexpr int parity_first_row = 12, parity_last_row = parity_first_row + line_parity_count - 1;
constexpr int parity_mark_column = 65;
constexpr int terminal_window_columns = 49;   // columns 2 to 50 of the screen
// Typed lines and answers start at column 4 of the terminal window; a new
// line below row 20 scrolls the window instead.
constexpr int terminal_line_column = 4, terminal_last_line_row = 20;
void draw_terminal_screen();
void mark_baud_rate();
void clear_baud_marks();
void mark_parity();
void clear_parity_marks();
void select_panel_window();                    // rows 3 to 23, columns 2 to 79
void select_terminal_window();                 // rows 3 to 23, columns 2 to 50
void start_terminal_line();                    // the cursor to the next line of the terminal window

// ---- key definition screen and key file ----
// The definitions of Alt-0 to Alt-9, one a row, in rows and columns of the
// key window; "Changes Saved" after a save, until the next definition is stored.
constexpr int first_macro_row = 5, last_macro_row = first_macro_row + 9;
constexpr int macro_start_column = 57;
constexpr int changes_saved_row = 16, changes_saved_column = 50;
constexpr std::string_view changes_saved_text = "Changes Saved";
void load_key_macros();
void save_key_macros();
void clear_all_key_macros();
void draw_key_screen();

// ---- the notice line: every current notice (a change holding the polling,
// problems with the files), on every screen ----
inline constexpr const char* change_pending_notice = "CHANGE PENDING - Enter sends, Esc abandons";
int notice_row();          // 28 on the 480-line page (below the function-key bar), else 25
void show_file_notice();   // draws it when it changed
void draw_file_notice();   // draws it on a screen just cleared
// The half seconds until the next notice takes its turn; 0 with one or none.
int half_seconds_until_next_notice();

// ---- fault log screen ----
void open_fault_log();
void count_faults();
void draw_fault_log_screen();
void draw_fault_log_boxes();
void draw_fault_list();
void draw_fault_line(const FaultRecord& record, int number);
void highlight_selected_fault();
void unhighlight_selected_fault();
void select_newer_fault();
void select_older_fault();
void clear_selected_fault();
void clear_all_faults();

// ---- fault log store and file ----
void load_fault_log();
// True once korvan.flt holds every record; otherwise the records wait in
// memory, the screen says why and a retry follows, or the file is being
// written beside the main loop and they follow it.
bool save_fault_log();
// The save at exit: ends the program with the error when records that are
// not in the file still cannot be saved.
void save_fault_log_at_exit();
// Waits for a change of the file beside the main loop and saves the rest;
// true once the file holds every record.
bool complete_fault_log_save();
// A change of korvan.flt runs beside the main loop now.
bool fault_log_writing();
// The half-second step must look at a change beside the main loop: one
// runs, or has finished, that a save waits for (not a deletion's new file,
// prepared and waiting for the next fault or the exit).
bool fault_log_job_waits();
// Called every half second: appends what waited for a change beside the
// main loop once it is done; tries an unsaved log again every five seconds.
void retry_fault_log_save();
std::string fault_log_notice();  // what the screen says about the fault log file, or ""
void add_fault(std::string_view equipment, std::string_view text);
FaultLog::iterator fault_record_number(int number);  // 1 = oldest; end() when absent
void remove_fault_record(FaultLog::iterator record);
void remove_all_fault_records();

}  // namespace korvan
