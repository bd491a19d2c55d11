// The comm/util screen: bus address, baud rate, parity, "Acquire Comm?" and
// the utility functions of every device.
#include <iterator>

#include "base/base.h"
#include "screens/screens.h"

namespace korvan {

namespace {

struct Mark {
    int x_offset, y;
};

// Underline marks of a terminal column, left ends relative to the column's
// mark under the B of "Baud Rate = ": B, P of Parity, A of Acquire, L of
// LOCK, R of RSW, L of LFE, L of LPE, C of CLNA, X of XFE. The switch unit
// has the first four.
constexpr Mark marks[] = {
    {0, 110}, {0, 126}, {-16, 158}, {32, 238}, {40, 286}, {40, 302}, {40, 318}, {32, 334}, {40, 366},
};
constexpr int rsu_mark_count = 4;
constexpr int acquire_mark = 2;

void draw_marks(int column, int base_x) {
    const int count = column == device_rsu ? rsu_mark_count : static_cast<int>(std::size(marks));
    for (int i = 0; i < count; ++i) {
        // Unit B's "Acquire Comm? = " mark is two pixels short.
        const int length = column == device_unit_b && i == acquire_mark ? 6 : 8;
        draw_underline_mark(base_x + marks[i].x_offset, marks[i].y, length);
    }
}

void draw_labels(int column, int first, int last) {
    for (int row = first; row <= last; ++row) draw_label(S.commutil_fields[column][row], S.value_text_colour);
}

// Rows 5 to 9, and XFE unless the terminal shows nine rows; CLNA's label
// stays even where its value is not shown.
void draw_utility_labels(int column) {
    draw_labels(column, 5, 9);
    if (!shows_nine_rows(column)) draw_labels(column, 10, 10);
}

void draw_captions(int setup_col) {
    write_at(4, setup_col, "COMMUNICATION SETUP", S.label_text_colour);
    write_at(13, setup_col + 1, "UTILITY FUNCTIONS", S.label_text_colour);
}

void draw_values(int column, int last_row, bool slash_rule) {
    const platform::TextPosition at = platform::get_text_position();
    for (int row = 0; row <= last_row; ++row) {
        DisplayField& f = S.commutil_fields[column][row];
        if (f.drawn) continue;
        draw_field_value(f, 5, slash_rule ? slash_colour(f, S.value_text_colour) : S.value_text_colour);
    }
    platform::set_text_colour(S.normal_text_colour);
    platform::set_text_position(at.row, at.col);
}

}  // namespace

// The two older terminal versions have no CLNA and XFE.
bool shows_nine_rows(int column) { return column != device_rsu && old_unit_software(column); }

int last_terminal_row(int column) { return shows_nine_rows(column) ? 8 : 10; }

void draw_commutil_rsu_values() { draw_values(device_rsu, 4, false); }

void draw_commutil_unit_values(int column) {
    if (column != device_unit_a && column != device_unit_b) return;
    draw_values(column, last_terminal_row(column), true);
}

void draw_commutil_screen() {
    const int w = S.screen_width_px;
    const int y = 4 * S.screen_height_px / 9 - 32;
    platform::set_text_colour(S.normal_text_colour);
    draw_parameter_boxes();
    platform::set_colour(S.border_colour);
    platform::move_to(w / 3 + 3, y);
    platform::line_to(2 * w / 3 - 5, y);
    if (S.redundant_flag) {
        platform::move_to(4, y);
        platform::line_to(w / 3 - 2, y);
        platform::move_to(2 * w / 3, y);
        platform::line_to(w - 5, y);
    }
    select_full_window();
    draw_title(screen_commutil);
    draw_unit_headers();
    draw_function_key_bar();

    if (S.redundant_flag) {
        draw_captions(5);
        draw_captions(57);
    } else {
        draw_not_in_use_notices();
    }
    draw_captions(31);

    if (S.redundant_flag) {
        for (int row = 0; row <= 4; ++row) {
            draw_labels(device_rsu, row, row);
            draw_labels(device_unit_b, row, row);
        }
        draw_utility_labels(device_unit_b);
        draw_marks(device_rsu, 40);
        draw_marks(device_unit_b, 464);
    }
    draw_labels(device_unit_a, 0, 4);
    draw_utility_labels(device_unit_a);
    draw_marks(device_unit_a, 248);

    if (S.redundant_flag) {
        draw_commutil_rsu_values();
        draw_commutil_unit_values(device_unit_a);
        draw_commutil_unit_values(device_unit_b);
        S.selected_column = device_rsu;
        platform::set_text_position(6, 18);
    } else {
        draw_commutil_unit_values(device_unit_a);
        S.selected_column = device_unit_a;
        platform::set_text_position(6, 44);
    }
    S.current_screen = screen_commutil;
    S.selected_row = 0;
    S.edit_position = 1;
    platform::set_text_colour(S.normal_text_colour);
}

}  // namespace korvan
