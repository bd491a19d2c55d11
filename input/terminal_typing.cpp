// Terminal mode: the typed line, sent exactly as typed with a carriage
// return; the baud-rate and parity radio lists; the ten key macros; and the
// typing keys of the key definition screen.
#include <algorithm>
#include <cstdint>
#include <string>

#include "base/line_rates.h"
#include "base/state.h"
#include "input/input.h"
#include "link/link.h"
#include "platform/platform.h"
#include "screens/screens.h"

namespace korvan {

namespace {

// The line keeps room for the carriage return and its terminator.
constexpr int longest_terminal_line = 60;
constexpr int longest_macro = 19;

void cursor_to(int row, int col) { platform::set_text_position(row, col); }

// The first list opened remembers the terminal cursor. While the baud list
// is open the arrows and Enter act on it, so the cursor stays on its mark.
void open_menu(uint8_t& flag, int row, int col) {
    if (!S.baud_menu_open && !S.parity_menu_open) {
        const platform::TextPosition at = platform::get_text_position();
        S.saved_cursor = {at.row, at.col};
        select_panel_window();
    }
    S.change_in_progress = 1;
    flag = 1;
    if (row > 0 && (&flag == &S.baud_menu_open || !S.baud_menu_open)) cursor_to(row, col);
}

int baud_row_of(int user_br) {
    const int place = line_rate_place(user_br);
    return place < 0 ? 0 : baud_first_row + place;
}

int step_baud_row(int r, bool up) {
    if (up) return r == baud_first_row ? baud_last_row : r - 1;
    return r == baud_last_row ? baud_first_row : r + 1;
}

// The parity list's three rows: up from the first goes to the last, from
// the last to the middle, from anywhere else to the first; down the other way.
int step_parity_row(int r, bool up) {
    constexpr int middle = parity_first_row + 1;
    if (up) return r == parity_first_row ? parity_last_row : r == parity_last_row ? middle : parity_first_row;
    return r == parity_last_row ? parity_first_row : r == parity_first_row ? middle : parity_last_row;
}

// "<" and the configured address, as a number of 0 to 255.
void begin_line_to_configured_address() {
    S.terminal_line = "<";
    S.terminal_line.append(address_text(uint8_t(S.user_addr)).view());
}

void load_macro_row() {
    S.edit_position = 1;
    S.macro_column = macro_start_column;
    cursor_to(S.macro_row, macro_start_column);
    S.line_position = 0;
    S.terminal_line = S.key_macros[S.macro_row - first_macro_row].view();
}

void move_macro_cursor(int step) {
    S.edit_position = uint8_t(S.edit_position + step);
    S.macro_column = int16_t(S.macro_column + step);
    S.line_position = int16_t(S.line_position + step);
    cursor_to(S.macro_row, S.macro_column);
}

bool on_macro_row() { return S.macro_row >= first_macro_row && S.macro_row <= last_macro_row; }

}  // namespace

void type_into_line() {
    if (S.line_position >= longest_terminal_line) return;
    platform::out_text(S.key_text);
    store_typed_char(S.terminal_line, S.line_position, S.key_text[0]);
    ++S.line_position;
}

void line_backspace() {
    if (S.line_position <= 0) return;
    --S.line_position;
    S.terminal_line.cut(S.line_position);
    platform::TextPosition at = platform::get_text_position();
    if (at.col > 1) {
        --at.col;
    } else if (at.row > 1) {
        // The line wrapped at the window's right edge.
        --at.row;
        at.col = terminal_window_columns;
    }
    cursor_to(at.row, at.col);
    platform::out_text(" ");
    cursor_to(at.row, at.col);
}

void send_terminal_line() {
    S.reply_screen = S.current_screen;
    S.terminal_line.append('\r');
    const std::size_t slash = S.terminal_line.view().find('/');
    S.command_buffer = slash == std::string_view::npos ? std::string_view() : S.terminal_line.view().substr(slash);
    if (S.command_buffer.starts_with("/PS")) {
        if (const LineParity* parity = line_parity_of_letter(S.command_buffer.at(4))) S.user_ps = parity->code;
    }
    start_terminal_line();
    S.reply_countdown = timing_rate(S.user_br).terminal_reply_ticks;
    send_with_turnaround(S.terminal_line.view(), true);
    S.line_position = 0;
    S.terminal_line.clear();
}

void open_baud_menu() { open_menu(S.baud_menu_open, baud_row_of(S.user_br), baud_mark_column); }

void open_parity_menu() {
    // A code that is none of the three opens the list on its last row.
    const int row = parity_first_row + std::min(int(S.user_ps), line_parity_count - 1);
    open_menu(S.parity_menu_open, row, parity_mark_column);
}

void menu_move(bool up) {
    if (!S.baud_menu_open && !S.parity_menu_open) return;
    const platform::TextPosition at = platform::get_text_position();
    platform::out_text(" ");
    const int row = S.baud_menu_open ? step_baud_row(at.row, up) : step_parity_row(at.row, up);
    cursor_to(row, at.col);
    platform::out_text("X");
    cursor_to(row, at.col);
}

void menu_enter() {
    const int row = platform::get_text_position().row;
    const bool baud = S.baud_menu_open != 0;
    select_terminal_window();
    cursor_to(S.saved_cursor.row, S.saved_cursor.col);
    begin_line_to_configured_address();
    if (baud && row >= baud_first_row && row <= baud_last_row) {
        const LineRate& rate = line_rates[row - baud_first_row];
        S.terminal_line.append("/BR_");
        S.terminal_line.append(rate.text);
        S.user_br = rate.code;
    } else if (!baud && row >= parity_first_row && row <= parity_last_row) {
        const LineParity& parity = line_parities[row - parity_first_row];
        S.terminal_line.append("/PS_");
        S.terminal_line.append(parity.field_text);
        S.user_ps = parity.code;
    }
    platform::out_text(S.terminal_line.view());
    platform::out_text("\r");
    send_terminal_line();
    (baud ? S.baud_menu_open : S.parity_menu_open) = 0;
    S.change_in_progress = 0;
    // The parity list, still open after the baud command, opens again: the
    // cursor goes back to its mark and the screen's keys stay blocked.
    if (S.parity_menu_open) {
        S.parity_menu_open = 0;
        open_parity_menu();
    }
}

void send_macro(int scan_code) {
    const int index = scan_code == platform::scan::alt_0 ? 0 : scan_code - platform::scan::alt_1 + 1;
    if (index < 0 || index > 9) return;
    S.line_position = 0;
    S.terminal_line = S.key_macros[index].view();
    if (S.terminal_line.empty() || S.terminal_line.contains("none")) {
        S.terminal_line.clear();
        return;
    }
    const std::size_t cr = S.terminal_line.view().find("^M");
    if (cr != std::string_view::npos) S.terminal_line.cut(cr);
    platform::out_text(S.terminal_line.view());
    S.line_position = int16_t(S.terminal_line.size());
    if (cr != std::string_view::npos) send_terminal_line();
}

void macro_row_up() {
    S.macro_row = int16_t(S.macro_row <= first_macro_row || S.macro_row > last_macro_row ? last_macro_row
                                                                                          : S.macro_row - 1);
    load_macro_row();
}

void macro_row_down() {
    S.macro_row = int16_t(S.macro_row >= last_macro_row || S.macro_row < first_macro_row ? first_macro_row
                                                                                         : S.macro_row + 1);
    load_macro_row();
}

void macro_cursor_right() {
    if (S.edit_position < longest_macro + 1) move_macro_cursor(1);
}

void macro_cursor_left() {
    if (S.edit_position > 1) move_macro_cursor(-1);
}

void type_into_macro() {
    if (S.edit_position >= longest_macro + 1) return;
    platform::out_text(S.key_text);
    store_typed_char(S.terminal_line, S.line_position, S.key_text[0]);
    move_macro_cursor(1);
}

void macro_backspace() {
    if (S.edit_position <= 1) return;
    move_macro_cursor(-1);
    platform::out_text(" ");
    cursor_to(S.macro_row, S.macro_column);
    S.terminal_line.cut(S.line_position);
}

void store_macro() {
    const std::size_t blank = S.terminal_line.view().find(' ');
    if (blank != std::string_view::npos) S.terminal_line.cut(blank);
    if (S.terminal_line.size() > std::size_t(longest_macro) || !on_macro_row()) return;
    S.key_macros[S.macro_row - first_macro_row] = S.terminal_line.view();
    S.edit_position = 1;
    S.macro_column = macro_start_column;
    cursor_to(changes_saved_row, changes_saved_column);
    platform::out_text(std::string(changes_saved_text.size(), ' '));
    cursor_to(S.macro_row, macro_start_column);
    S.line_position = 0;
}

}  // namespace korvan
