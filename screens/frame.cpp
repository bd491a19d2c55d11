// The screen frame shared by the six screens: boxes, titles, the
// identification line, the function-key bar, the not-in-use notices and the
// underline marks, with the small writers every screen uses.
#include <cstring>
#include <initializer_list>
#include <string>

#include "screens/screens.h"

namespace korvan {

namespace {

// The cells of a device's identification on row 2, after its prefix.
constexpr int header_slot_cells = 17;

// The two wordings of one screen's title, each with its own start column because their lengths
// differ. The redundant status title has 39 characters and runs from column 20 to 58, the single
// one has 44 and runs from 18 to 61.
struct Title {
    const char* redundant;
    int redundant_col;
    const char* single;
    int single_col;
};

// By screen code 1 to 6.
constexpr Title titles[6] = {
    {"REDUNDANT CONFIGURATION - STATUS SCREEN", 20, "SINGLE MVX-740 CONFIGURATION - STATUS SCREEN", 18},
    {"REDUNDANT CONFIGURATION - PRE-SELECT SCREEN", 18, "SINGLE MVX-740 CONFIGURATION - PRE-SELECT SCREEN", 16},
    {"REDUNDANT CONFIGURATION - COMM/UTIL SCREEN", 19, "SINGLE MVX-740 CONFIGURATION - COMM/UTIL SCREEN", 16},
    {"REDUNDANT CONFIGURATION - TERMINAL MODE", 20, "SINGLE MVX-740 CONFIGURATION - TERMINAL MODE", 18},
    {"REDUNDANT CONFIGURATION - CURRENT FAULT LOG", 18, "SINGLE MVX-740 CONFIGURATION - CURRENT FAULT LOG", 16},
    {"REDUNDANT CONFIGURATION - TERMINAL MODE", 20, "SINGLE MVX-740 CONFIGURATION - TERMINAL MODE", 18},
};

// Writes at (row, col) in the current colour, leaving the cursor after the text.
void put_text(int row, int col, std::string_view text) {
    platform::set_text_position(row, col);
    platform::out_text(text);
}

// An identification as its header slot shows it: no more than the slot's
// cells, and a line end inside it shown as a blank, so that a long or broken
// text never runs over the neighbouring slot or onto the rows below.
std::string header_text(std::string_view id) {
    std::string shown(id.substr(0, header_slot_cells));
    for (char& c : shown)
        if (c == '\r' || c == '\n') c = ' ';
    return shown;
}

// The identification is not padded here, so a shorter one does not cover a longer one already on
// the row; write_header_id blanks the slot for that.
void write_device_header(int device, int colour) {
    const DeviceRecord& d = device_record(device);
    std::string line(d.header_prefix);
    line += header_text(S.devices[device].id.view());
    write_at(2, d.header_col, line, colour);
}

}  // namespace

// The position is read before put_text moves it, so text can be added elsewhere while the
// operator's cursor stays where it was.
void write_text_at(int row, int col, std::string_view text) {
    const platform::TextPosition at = platform::get_text_position();
    put_text(row, col, text);
    platform::set_text_position(at.row, at.col);
}

// Three lines from row 4 go to rows 4, 5 and 6, all starting at the same column.
void write_lines(int first_row, int col, std::initializer_list<std::string_view> lines) {
    int row = first_row;
    for (std::string_view line : lines) write_text_at(row++, col, line);
}

// The colour afterwards is normal_text_colour and not the one set before the call, so a caller
// that needs its own colour must read it first and set it again.
void write_at(int row, int col, std::string_view text, int colour) {
    platform::set_text_colour(colour);
    write_text_at(row, col, text);
    platform::set_text_colour(S.normal_text_colour);
}

void draw_label(const DisplayField& field, int colour) {
    const int length = static_cast<int>(std::strlen(field.label));
    // The label ends in the cell before the value: nine characters before a field at column 40
    // start at column 31.
    write_at(field.row, field.col - length, field.label, colour);
}

void draw_field_value(DisplayField& field, int blanks, int colour, std::string_view suffix) {
    // The old value is blanked first, so that a shorter new one leaves none of its characters
    // behind. The count must not be negative, as it becomes an unsigned length.
    put_text(field.row, field.col, std::string(static_cast<std::size_t>(blanks), ' '));
    platform::set_text_position(field.row, field.col);
    platform::set_text_colour(colour);
    platform::out_text(field.text());
    platform::out_text(suffix);
    field.drawn = 1;
}

int slash_colour(const DisplayField& field, int otherwise) {
    return field.contains('/') ? S.label_text_colour : otherwise;
}

// An "F" goes before a "/": a value holding both is shown in the alert colour.
int fault_colour(const DisplayField& field) {
    return field.contains('F') ? S.alert_text_colour : slash_colour(field, S.normal_text_colour);
}

void rectangle_in(int colour, bool filled, int x1, int y1, int x2, int y2) {
    platform::set_colour(colour);
    platform::rectangle(filled, x1, y1, x2, y2);
}

// On a page of 640 by 480 pixels the outer box spans x 0 to 639, and the three inner ones 4 to
// 211, 216 to 421 and 426 to 635. The full text window is selected at the end, for the text that
// goes into the boxes.
void draw_parameter_boxes() {
    const int w = S.screen_width_px;
    const int h = S.screen_height_px;
    rectangle_in(S.border_colour, false, 0, 35, w - 1, h - 88);
    rectangle_in(S.border_colour, false, 4, 39, w / 3 - 2, h - 92);
    rectangle_in(S.border_colour, false, w / 3 + 3, 39, 2 * w / 3 - 5, h - 92);
    rectangle_in(S.border_colour, false, 2 * w / 3, 39, w - 5, h - 92);
    select_full_window();
}

void select_full_window() { platform::set_text_window(1, 1, 27, 79); }

void draw_title(int screen) {
    // Screen codes start at 1 and the table at 0, so a code outside 1 to 6 would read beyond the
    // table.
    if (screen < 1 || screen > 6) return;
    const Title& t = titles[screen - 1];
    if (S.redundant_flag)
        put_text(1, t.redundant_col, t.redundant);
    else
        put_text(1, t.single_col, t.single);
    if (screen == screen_key_definitions) put_text(2, 24, "KEY DEFINITION / MACROS SCREEN");
}

void draw_unit_headers() {
    if (S.redundant_flag) {
        // Each header is written in the caller's colour, but write_at ends in the normal one, so
        // the colour is kept here and set again after the loop.
        const int colour = platform::get_text_colour();
        for (int device = device_rsu; device <= device_unit_b; ++device) write_device_header(device, colour);
        platform::set_text_colour(colour);
    } else {
        write_at(2, device_record(device_rsu).header_col, "  Not In Use", S.label_text_colour);
        write_at(2, device_record(device_unit_b).header_col, "      Not In Use", S.label_text_colour);
        write_device_header(device_unit_a, S.normal_text_colour);
    }
}

void draw_function_key_bar() {
    put_text(26, 1, "<F1> - Status scrn, <F2> - Pre-Selects, <F3> - Comm. scrn, <F4> - Terminal Mode");
    put_text(27, 12, "<F5> - Fault Log, <F6> - Clear faults, <F7> - Exit program");
    // The notice comes with the bar because a cleared page has lost it; draw_file_notice forgets
    // the line last shown, so it is written even when its text has not changed.
    draw_file_notice();
}

// Both blocks are for a single configuration: the left box at column 8 and the right one at column
// 59. Leading blanks centre the shorter lines.
void draw_not_in_use_notices() {
    const int colour = S.label_text_colour;
    write_at(11, 8, "  REDUNDANT   ", colour);
    write_at(13, 8, "CONTROLLER NOT", colour);
    write_at(15, 8, "   IN USE  ", colour);
    write_at(12, 59, "MVX-740, UNIT B", colour);
    write_at(14, 59, "  NOT IN USE", colour);
}

void draw_underline_mark(int x1, int y, int length) {
    platform::set_colour(S.leader_line_colour);
    platform::move_to(x1, y);
    // Both end pixels count, so a mark of 8 from x 224 ends at 231.
    platform::line_to(x1 + length - 1, y);
}

void write_header_id(int column, std::string_view id) {
    if (column < device_rsu || column > device_unit_b) return;
    const int col = device_record(column).id_col();
    const int colour = platform::get_text_colour();
    // All 17 cells are blanked before the new text, which may be shorter than the old; the prefix
    // before them stays.
    write_at(2, col, std::string(header_slot_cells, ' '), colour);
    write_at(2, col, header_text(id), colour);
    platform::set_text_colour(colour);
}

void show_no_communication(int column) {
    if (column < device_rsu || column > device_unit_b) return;
    // The trailing blank makes the text 17 characters long, so it covers the whole slot without a
    // separate blanking.
    write_at(2, device_record(column).id_col(), "No Communication ", S.alert_text_colour);
}

}  // namespace korvan
