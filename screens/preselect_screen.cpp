// The pre-select screen: the three stored channel settings of each RF
// terminal. The switch unit has none, so its box stays empty.
#include "screens/screens.h"

namespace korvan {

namespace {

// Draws the pre-select screen in layers: boxes and titles, captions, labels, then the values. The
// value step writes just the fields whose drawn flag is 0, so it also serves to update a screen
// already shown. It borrows the shared selection to blank each field, which needs S.current_screen
// to be the pre-select screen already. Rows 0, 6 and 12 begin the three settings and are treated
// apart from the others.
constexpr int prog_clr_rows[3] = {0, 6, 12};
constexpr int caption_rows[3] = {4, 11, 18};

bool is_prog_clr_row(int row) { return row % 6 == 0; }

void draw_dividers(int x1, int x2) {
    const int h = S.screen_height_px;
    platform::set_colour(S.border_colour);
    // At a height of 480 the lines are at y 152 and 264, parting the box into three settings.
    for (int y : {h / 3 - 8, 3 * h / 5 - 24}) {
        platform::move_to(x1, y);
        platform::line_to(x2, y);
    }
}

void draw_captions(int col) {
    static constexpr const char* captions[3] = {"PRE-SELECT #1", "PRE-SELECT #2", "PRE-SELECT #3"};
    for (int k = 0; k < 3; ++k) write_at(caption_rows[k], col, captions[k], S.label_text_colour);
}

// Labels of one terminal and the marks under the P of its "PROG/CLR" labels.
void draw_unit_labels(int column, int mark_x) {
    for (int row = 0; row < 18; ++row) {
        const DisplayField& f = S.preselect_fields[column][row];
        draw_label(f, is_prog_clr_row(row) ? S.value_text_colour : S.normal_text_colour);
    }
    // The marks are 112 pixels apart, seven text rows of 16 pixels, the same step as between the
    // captions.
    for (int y : {94, 206, 318}) draw_underline_mark(mark_x, y);
}

}  // namespace

void draw_preselect_unit_values(int column) {
    if (column != device_unit_a && column != device_unit_b) return;
    const platform::TextPosition at = platform::get_text_position();
    // The selection belongs to the operator and is only lent to erase_selected_field below, so it
    // is kept here and put back at the end, as the cursor is.
    const uint8_t keep_row = S.selected_row;
    const uint8_t keep_column = S.selected_column;
    S.selected_column = static_cast<uint8_t>(column);
    platform::set_text_colour(S.value_text_colour);

    auto& fields = S.preselect_fields[column];
    // These three values share one colour and are written straight over the old text, without
    // blanking.
    for (int row : prog_clr_rows) {
        DisplayField& f = fields[row];
        if (f.drawn) continue;
        platform::set_text_position(f.row, f.col);
        platform::out_text(f.text());
        f.drawn = 1;
    }
    for (int row = 0; row < 18; ++row) {
        DisplayField& f = fields[row];
        if (is_prog_clr_row(row) || f.drawn) continue;
        S.selected_row = static_cast<uint8_t>(row);
        // Works on the selected field, hence the row set just before; it leaves the cursor at the
        // field's start, where the text then goes.
        erase_selected_field();
        platform::set_text_colour(slash_colour(f, S.normal_text_colour));
        platform::out_text(f.text());
        f.drawn = 1;
    }

    platform::set_text_colour(S.normal_text_colour);
    S.selected_column = keep_column;
    S.selected_row = keep_row;
    platform::set_text_position(at.row, at.col);
}

void draw_preselect_screen() {
    const int w = S.screen_width_px;
    platform::set_text_colour(S.normal_text_colour);
    draw_parameter_boxes();
    draw_dividers(w / 3 + 3, 2 * w / 3 - 5);
    if (S.redundant_flag) draw_dividers(2 * w / 3, w - 5);
    select_full_window();
    draw_title(screen_preselect);
    draw_unit_headers();
    draw_function_key_bar();

    draw_captions(34);
    if (S.redundant_flag)
        draw_captions(60);
    else
        draw_not_in_use_notices();

    draw_unit_labels(device_unit_a, 224);
    if (S.redundant_flag) draw_unit_labels(device_unit_b, 431);

    draw_preselect_unit_values(device_unit_a);
    if (S.redundant_flag) draw_preselect_unit_values(device_unit_b);

    // Set after the values are drawn, so that the screen opens on the first row of unit A with
    // selection, cursor and edit position starting together.
    S.selected_column = device_unit_a;
    platform::set_text_position(6, 40);
    S.selected_row = 0;
    S.edit_position = 1;
    platform::set_text_colour(S.normal_text_colour);
}

}  // namespace korvan
