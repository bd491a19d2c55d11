// The small operations on the selected field and on a whole field table.
#include <algorithm>
#include <string>

#include "base/state.h"
#include "platform/platform.h"
#include "screens/screens.h"

namespace korvan {

// These operations find a field of the current screen's table, put the cursor on it, blank it, or
// mark fields for a new drawing. They share S.current_screen, which picks the table, and
// S.selected_column and S.selected_row, so all three must be set before a field is erased. Erasing
// goes through selected_field and field_at, and leaves the cursor at the field's start.
bool on_parameter_screen() {
    return S.current_screen == screen_status || S.current_screen == screen_preselect ||
           S.current_screen == screen_commutil;
}

DisplayField& field_at(int column, int row) {
    // Never outside the table, whatever the selection holds.
    auto pick = [&](auto& table) -> DisplayField& {
        const int columns = static_cast<int>(table.size());
        const int rows = static_cast<int>(table[0].size());
        // In a table of 18 rows, row 40 gives row 17, and column -1 gives column 0.
        return table[std::clamp(column, 0, columns - 1)][std::clamp(row, 0, rows - 1)];
    };
    if (S.current_screen == screen_status) return pick(S.status_fields);
    if (S.current_screen == screen_preselect) return pick(S.preselect_fields);
    return pick(S.commutil_fields);
}

DisplayField& selected_field() { return field_at(S.selected_column, S.selected_row); }

void goto_selected_field() {
    const DisplayField& f = selected_field();
    platform::set_text_position(f.row, f.col);
    S.edit_position = 1;
}

namespace {

void blank_selected_field(int blanks) {
    goto_selected_field();
    if (blanks > 0) platform::out_text(std::string(static_cast<std::size_t>(blanks), ' '));
    // The blanks moved the cursor on, so it goes back for the text that follows.
    goto_selected_field();
}

}  // namespace

// A pre-select field is blanked over its width, the others over four cells.
void erase_selected_field() {
    // On a screen without a field table this stays 0 and nothing is blanked.
    int blanks = 0;
    if (S.current_screen == screen_status || S.current_screen == screen_commutil) blanks = 4;
    if (S.current_screen == screen_preselect) blanks = selected_field().width;
    blank_selected_field(blanks);
}

void erase_selected_field_start() {
    if (on_parameter_screen()) blank_selected_field(4);
}

void mark_all_fields_for_redraw() {
    auto mark = [](auto& table, int first_column) {
        for (std::size_t c = static_cast<std::size_t>(first_column); c < table.size(); ++c)
            for (DisplayField& f : table[c]) f.drawn = 0;
    };
    if (S.current_screen == screen_status) mark(S.status_fields, 0);
    // Column 0 is left out because the switch unit has no pre-select settings.
    if (S.current_screen == screen_preselect) mark(S.preselect_fields, 1);
    if (S.current_screen == screen_commutil) mark(S.commutil_fields, 0);
}

void clear_fault_latches() {
    for (int c = 0; c < 3; ++c)
        for (int r = 0; r < 26; ++r)
            if (device_record(c).is_fault_row(r)) S.status_fields[c][r].latched = 0;
    mark_all_fields_for_redraw();
}

}  // namespace korvan
