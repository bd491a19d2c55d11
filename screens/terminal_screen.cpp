// The terminal mode screen: the terminal window on the left, and on the right
// the panel with the radio lists of the program's own line settings.
#include <string>

#include "base/line_rates.h"
#include "screens/screens.h"

namespace korvan {

namespace {

// Every edge follows from the screen size in whole pixels: with a width of 640 the panel's border
// begins at 2 * 640 / 3 - 16 = 410. Later rectangles go over earlier ones, so their order matters.
void draw_terminal_boxes() {
    const int w = S.screen_width_px;
    const int h = S.screen_height_px;
    rectangle_in(S.border_colour, false, 0, 17, w - 1, h - 88);
    rectangle_in(S.border_colour, false, 4, 21, w - 5, h - 92);
    rectangle_in(S.border_colour, true, 2 * w / 3 - 16, 21, w - 5, h - 92);
    rectangle_in(S.background_colour, false, 2 * w / 3 - 12, 25, w - 9, h - 96);
    rectangle_in(S.background_colour, true, 2 * w / 3 - 8, 29, w - 13, h - 100);
    rectangle_in(S.border_colour, true, 2 * w / 3 - 11, 69, w - 10, 73);
    rectangle_in(S.border_colour, true, 2 * w / 3 - 11, 4 * h / 7 - 12, w - 10, 4 * h / 7 - 8);
}

}  // namespace

void select_panel_window() { platform::set_text_window(3, 2, 23, 79); }

// Ends at column 50, left of the panel's texts, which begin at column 53, so terminal text does
// not run into them.
void select_terminal_window() { platform::set_text_window(3, 2, 23, 50); }

// The row is tested before the move: a cursor at terminal_last_line_row still goes one down, and
// only beyond it does the text scroll while the row stays.
void start_terminal_line() {
    const platform::TextPosition at = platform::get_text_position();
    if (at.row > terminal_last_line_row) {
        platform::scroll_text_window(1);
        platform::set_text_position(at.row, terminal_line_column);
    } else {
        platform::set_text_position(at.row + 1, terminal_line_column);
    }
}

// A speed that is not in the list has a negative place and gets no mark.
void mark_baud_rate() {
    const int place = line_rate_place(S.user_br);
    if (place < 0) return;
    write_text_at(baud_first_row + place, baud_mark_column, "X");
}

// Blanks the place of each listed rate, so the caller need not know which one was marked.
void clear_baud_marks() {
    for (int place = 0; place < line_rate_count; ++place) write_text_at(baud_first_row + place, baud_mark_column, " ");
}

// The parity code itself serves as the row offset, so an unknown code must leave before it is
// used.
void mark_parity() {
    if (!line_parity(S.user_ps)) return;
    write_text_at(parity_first_row + S.user_ps, parity_mark_column, "X");
}

void clear_parity_marks() {
    for (int row = parity_first_row; row <= parity_last_row; ++row) write_text_at(row, parity_mark_column, " ");
}

void draw_terminal_screen() {
    platform::set_colour(S.border_colour);
    platform::set_text_colour(S.normal_text_colour);
    draw_terminal_boxes();

    select_full_window();
    draw_title(screen_terminal);
    draw_function_key_bar();
    write_text_at(3, 60, "Communication");
    write_text_at(4, 58, "Parameter Control");

    select_panel_window();
    for (int place = 0; place < line_rate_count; ++place)
        write_text_at(baud_first_row + place, 56,
                      std::string(place == 0 ? "Baud Rate  ( ) " : "           ( ) ") + line_rates[place].text);
    for (const LineParity& parity : line_parities)
        write_text_at(parity_first_row + parity.code, 56,
                      std::string(parity.code == 0 ? "Parity  ( ) " : "        ( ) ") + parity.menu_text);
    // The marks go in after the lists, whose "( )" texts would blank them again.
    mark_baud_rate();
    mark_parity();
    write_text_at(16, 53, "<Alt>B - change baud rate");
    write_text_at(17, 53, "<Alt>P - change parity");
    write_text_at(20, 53, "Then use Up/Down arrows");
    write_text_at(21, 56, "to make selection");
    write_text_at(18, 53, "<Alt>K - Key defs./macros");

    // Selected last, so that the cursor and the text that follows belong to the terminal window
    // and not to the panel.
    select_terminal_window();
    platform::set_text_position(1, terminal_line_column);
    S.current_screen = screen_terminal;
    S.terminal_line.clear();
    S.line_position = 0;
}

}  // namespace korvan
