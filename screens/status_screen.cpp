// The status screen: operating, fault and maintenance status of the switch
// unit and the two RF terminals, drawn whole once and then value by value as
// the replies come in.
#include <algorithm>

#include "base/base.h"
#include "screens/screens.h"

namespace korvan {

namespace {

struct Caption {
    int row, col;
    const char* text;
};

// Group captions of one column box.
void draw_captions(int operating_col, int fault_col, int maintenance_col) {
    const Caption captions[] = {
        {4, operating_col, "OPERATING"},     {5, operating_col + 2, "STATUS"},
        {4, fault_col, "FAULT"},             {5, fault_col, "STATUS"},
        {14, maintenance_col, "MAINTENANCE"}, {15, maintenance_col + 3, "STATUS"},
    };
    for (const Caption& c : captions) write_at(c.row, c.col, c.text, S.label_text_colour);
}

// The HPV reading exists only on the "740R" terminals.
bool shows_hpv(int column) { return S.devices[column].id.contains("740R"); }

void draw_labels(int column, int first, int last, int colour) {
    for (int row = first; row <= last; ++row) draw_label(S.status_fields[column][row], colour);
}

void draw_hpv_value(DisplayField& f) {
    draw_field_value(f, 6, slash_colour(f, S.normal_text_colour), f.at(0) == 'N' ? "" : " V");
}

// While its label was hidden, the HPV value may have been stored and then
// repeated by the terminal, which marks it current: drawn with its label, it
// never stands blank or stale beside it.
void draw_unit_labels(int column, int mark_x) {
    draw_labels(column, 0, 5, S.value_text_colour);
    draw_labels(column, 6, 11, S.normal_text_colour);
    if (shows_hpv(column)) {
        draw_labels(column, 12, 12, S.normal_text_colour);
        const platform::TextPosition at = platform::get_text_position();
        draw_hpv_value(S.status_fields[column][12]);
        platform::set_text_colour(S.normal_text_colour);
        platform::set_text_position(at.row, at.col);
    }
    draw_labels(column, 13, 25, S.normal_text_colour);
    draw_underline_mark(mark_x + 8, 126);  // R of " RF = "
    draw_underline_mark(mark_x, 190);      // S of "SEL = "
}

}  // namespace

void draw_status_labels() {
    if (S.redundant_flag) {
        draw_labels(device_rsu, 0, 5, S.value_text_colour);
        draw_labels(device_rsu, 6, 19, S.normal_text_colour);
        for (int y : {110, 126, 142, 158}) draw_underline_mark(24, y);
    }
    draw_unit_labels(device_unit_a, 224);
    if (S.redundant_flag) draw_unit_labels(device_unit_b, 432);
}

void draw_status_rsu_values() {
    const platform::TextPosition at = platform::get_text_position();
    auto& fields = S.status_fields[device_rsu];
    for (int row = 0; row <= 19; ++row) {
        DisplayField& f = fields[row];
        if (f.drawn) continue;
        if (row <= 5)
            draw_field_value(f, 4, slash_colour(f, S.value_text_colour));
        else if (row <= 9)
            draw_field_value(f, 6, S.normal_text_colour, " V");
        else
            draw_field_value(f, 3, fault_colour(f));
    }
    platform::set_text_colour(S.normal_text_colour);
    platform::set_text_position(at.row, at.col);
}

void draw_status_unit_values(int column) {
    if (column != device_unit_a && column != device_unit_b) return;
    const platform::TextPosition at = platform::get_text_position();
    auto& fields = S.status_fields[column];
    for (int row = 0; row <= 25; ++row) {
        DisplayField& f = fields[row];
        if (f.drawn) continue;
        const bool slash = f.contains('/');
        if (row <= 5) {
            // A Ku-band frequency has seven characters: a shorter value
            // written over it must not leave the last one standing.
            draw_field_value(f, std::max(6, int(f.capacity)), slash_colour(f, S.value_text_colour));
        } else if (row <= 11) {
            // Temperatures then voltages; "N/A" keeps its unit's place blank.
            const char* unit = row <= 8 ? " C" : " V";
            draw_field_value(f, row <= 8 ? 5 : 6, slash_colour(f, S.normal_text_colour), slash ? "  " : unit);
        } else if (row == 12) {
            if (!shows_hpv(column)) continue;
            draw_hpv_value(f);
        } else {
            draw_field_value(f, 3, fault_colour(f));
        }
    }
    platform::set_text_colour(S.normal_text_colour);
    platform::set_text_position(at.row, at.col);
}

void draw_status_screen() {
    platform::set_text_colour(S.normal_text_colour);
    draw_parameter_boxes();
    draw_title(screen_status);
    draw_unit_headers();
    draw_function_key_bar();

    if (S.redundant_flag) {
        draw_captions(4, 19, 3);
        draw_captions(56, 71, 55);
    } else {
        draw_not_in_use_notices();
    }
    draw_captions(30, 45, 29);

    draw_status_labels();

    if (S.redundant_flag) draw_status_rsu_values();
    draw_status_unit_values(device_unit_a);
    if (S.redundant_flag) draw_status_unit_values(device_unit_b);

    if (S.redundant_flag) {
        S.selected_column = device_rsu;
        platform::set_text_position(7, 10);
    } else {
        S.selected_column = device_unit_a;
        platform::set_text_position(7, 35);
    }
    S.selected_row = 0;
    S.current_screen = screen_status;
    S.edit_position = 1;
    platform::set_text_colour(S.normal_text_colour);
}

}  // namespace korvan
