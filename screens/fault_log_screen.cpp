// The fault log screen: the stored fault records, newest first, fifteen lines
// at a time, with one selected line. Records are reached by number directly,
// so opening the screen, the arrows and deleting stay instant however long
// the log is.
#include <string>

#include "screens/screens.h"

namespace korvan {

namespace {

// Matches the window below: rows 7 to 21 are 15 lines. The arrow handlers also use it as the last
// row before scrolling.
constexpr int list_lines = 15;

void select_list_window() { platform::set_text_window(7, 1, 21, 79); }

// The screen's view of the log: what was counted when it was drawn. A fault
// added meanwhile is not on the screen and has nothing selected.
bool nothing_shown() { return S.fault_count == 0 || S.fault_selected == S.fault_log.end(); }

// The selected line again, in a colour, keeping the cursor.
void redraw_selected_fault(int colour) {
    if (nothing_shown()) return;
    const platform::TextPosition at = platform::get_text_position();
    platform::set_text_colour(colour);
    // Drawing a line leaves the cursor one row lower, so the saved position is put back
    // afterwards. The arrow handlers depend on that, since the cursor row marks the selected line.
    draw_fault_line(*S.fault_selected, S.fault_selected_number);
    platform::set_text_colour(S.normal_text_colour);
    platform::set_text_position(at.row, at.col);
}

}  // namespace

// Must run after records change and before the screen is drawn, because the total printed there
// and the limit for moving to newer faults both use this count.
void count_faults() { S.fault_count = static_cast<int32_t>(S.fault_log.size()); }

// The horizontal edges scale with the screen height in whole-number division: at 480 high the list
// box runs from 86 to 340. The dividers at 85, 170, 250 and 330 are fixed; each pair is the two
// sides of one narrow rectangle.
void draw_fault_log_boxes() {
    const int w = S.screen_width_px;
    const int h = S.screen_height_px;
    const int heading_top = h / 8 - 6, heading_bottom = h / 7 + 14;
    const int list_top = h / 7 + 18, list_bottom = 11 * h / 16 + 10;
    platform::set_colour(S.border_colour);
    platform::rectangle(false, 0, 17, w - 1, h - 88);
    platform::rectangle(false, 4, 21, w - 5, h / 8 - 10);
    platform::rectangle(false, 4, heading_top, w - 5, heading_bottom);
    platform::rectangle(false, 4, list_top, w - 5, list_bottom);
    platform::rectangle(false, 4, 11 * h / 16 + 14, w - 5, h - 92);
    platform::rectangle(false, 85, heading_top, 170, heading_bottom);
    platform::rectangle(false, 250, heading_top, 330, heading_bottom);
    platform::rectangle(false, 85, list_top, 170, list_bottom);
    platform::rectangle(false, 250, list_top, 330, list_bottom);
}

void draw_fault_log_screen() {
    platform::set_text_colour(S.normal_text_colour);
    draw_fault_log_boxes();
    select_full_window();
    draw_title(screen_fault_log);
    write_at(3, 22, "Total number of stored faults = " + std::to_string(S.fault_count), S.alert_text_colour);
    write_text_at(23, 4, "<F8> - clear SELECTED fault data.      Up Arrow - select next entry.");
    write_text_at(24, 4, "<F9> - clear ALL stored fault data.    Dn Arrow - select previous entry.");
    write_text_at(5, 3, "Fault #");
    write_text_at(5, 15, "Date");
    write_text_at(5, 25, "Time");
    write_text_at(5, 33, "Equipment");
    write_text_at(5, 55, "Fault");
    draw_function_key_bar();
    // Comes after the headings, which are placed in full-window rows. From here on, row 1 means
    // the first list line.
    select_list_window();
    platform::set_text_position(1, 5);
    S.current_screen = screen_fault_log;
    S.terminal_line.clear();
    S.line_position = 0;
}

void draw_fault_line(const FaultRecord& record, int number) {
    const platform::TextPosition at = platform::get_text_position();
    write_text_at(at.row, 5, std::to_string(number));
    write_text_at(at.row, 13, record.date.view());
    write_text_at(at.row, 23, record.time.view());
    write_text_at(at.row, 34, record.equipment.view());
    write_text_at(at.row, 44, record.text.view());
    platform::set_text_position(at.row + 1, at.col);
}

// Draws downwards from the top number and also selects the top record, so a caller that wants
// another line selected must set it again afterwards. With an empty log the selection is left
// untouched.
void draw_fault_list() {
    platform::set_text_position(1, 5);
    if (S.fault_log.empty()) {
        write_text_at(1, 44, "No Faults");
        platform::set_text_position(1, 2);
        return;
    }
    S.fault_selected = fault_record_number(S.fault_top_number);
    auto record = S.fault_selected;
    int number = S.fault_top_number;
    for (int line = 0; line < list_lines && record != S.fault_log.end(); ++line, --number) {
        draw_fault_line(*record, number);
        // Stops before the step back, as an iterator must not be moved before the beginning.
        if (record == S.fault_log.begin()) break;  // the oldest is drawn
        --record;
    }
    platform::set_text_position(1, 5);
}

void highlight_selected_fault() { redraw_selected_fault(S.value_text_colour); }

void unhighlight_selected_fault() { redraw_selected_fault(S.normal_text_colour); }

// Numbers rise towards the newest record, and the cursor row equals top number - selected number +
// 1. With top 20 and selected 18 the cursor is on row 3; moving to 19 puts it on row 2.
void select_newer_fault() {
    if (nothing_shown() || S.fault_selected_number >= S.fault_count) return;
    const platform::TextPosition at = platform::get_text_position();
    unhighlight_selected_fault();
    if (at.row != 1) {
        platform::set_text_position(at.row - 1, at.col);
    } else {
        // The cursor stays on row 1, where the scroll has made room for the newer record, so the
        // highlight call draws it there.
        platform::scroll_text_window(-1);
        ++S.fault_top_number;
    }
    ++S.fault_selected;
    ++S.fault_selected_number;
    highlight_selected_fault();
    // Scrolling moved the box lines inside the list window.
    if (at.row == 1) draw_fault_log_boxes();
}

void select_older_fault() {
    if (nothing_shown() || S.fault_selected_number <= 1) return;
    const platform::TextPosition at = platform::get_text_position();
    unhighlight_selected_fault();
    if (at.row < list_lines) {
        platform::set_text_position(at.row + 1, at.col);
    } else {
        // On the last row the list moves up instead, and the older record is drawn on row 15.
        platform::scroll_text_window(1);
        --S.fault_top_number;
    }
    --S.fault_selected;
    --S.fault_selected_number;
    highlight_selected_fault();
    // Tests the row from before the move, so the boxes are redrawn just when the window scrolled.
    if (at.row >= list_lines) draw_fault_log_boxes();
}

void clear_selected_fault() {
    if (nothing_shown()) return;
    remove_fault_record(S.fault_selected);
    // Records newer than the deleted one drop by one number. With top 20, deleting 18 makes the
    // top 19, and the old 17 moves up into row 3.
    --S.fault_top_number;
    // Read before the redraw, which moves the cursor.
    const platform::TextPosition at = platform::get_text_position();
    platform::clear_screen();
    count_faults();
    draw_fault_log_screen();
    draw_fault_list();
    if (S.fault_selected_number != 1) {
        --S.fault_selected_number;
        platform::set_text_position(at.row, at.col);
    } else if (!S.fault_log.empty()) {
        // The oldest went: the new oldest stands one line higher. With the
        // log now empty the cursor stays by "No Faults", not above the list.
        platform::set_text_position(at.row - 1, at.col);
    }
    // Needed because drawing the list left the selection on the top record.
    S.fault_selected = fault_record_number(S.fault_selected_number);
    highlight_selected_fault();
}

void clear_all_faults() {
    remove_all_fault_records();
    // Set here because drawing an empty list does not reset the selection.
    S.fault_selected = S.fault_log.end();
    S.fault_top_number = 0;
    S.fault_selected_number = 0;
    platform::clear_screen();
    count_faults();
    draw_fault_log_screen();
    platform::set_text_position(1, 2);
    draw_fault_list();
}

void open_fault_log() {
    platform::clear_screen();
    count_faults();
    // The newest record's number equals the count, so the list starts there with its first line
    // selected.
    S.fault_top_number = S.fault_count;
    S.fault_selected_number = S.fault_count;
    S.fault_selected = S.fault_log.end();
    draw_fault_log_screen();
    S.current_screen = screen_fault_log;
    draw_fault_list();
    highlight_selected_fault();
}

}  // namespace korvan
