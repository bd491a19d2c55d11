// Terminal mode: the typed line, sent exactly as typed with a carriage
// return; the baud-rate and parity radio lists; the ten key macros; and the
// typing keys of the key definition screen.
#include <cstdint>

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
constexpr int terminal_window_columns = 49;   // columns 2 to 50 of the screen
constexpr int longest_macro = 19;
constexpr int macro_start_column = 57;
constexpr int first_macro_row = 5, last_macro_row = 14;

// Radio list rows of the panel window.
// The baud list has a row per line rate, fastest first.
constexpr int baud_mark_column = 68, baud_first_row = 4, baud_last_row = baud_first_row + line_rate_count - 1;
constexpr int parity_mark_column = 65, parity_first_row = 12, parity_last_row = 14;

constexpr const char* parity_rows[3] = {"EV", "OD", "NO"};  // rows 12 to 14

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

int step_parity_row(int r, bool up) {
    if (up) return r == 12 ? 14 : r == 14 ? 13 : 12;
    return r == 14 ? 12 : r == 12 ? 13 : 14;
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

int parity_code_of(char letter) {
    switch (letter) {
        case 'E': return 0;
        case 'O': return 1;
        case 'N': return 2;
        default: return -1;
    }
}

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
        const int code = parity_code_of(S.command_buffer.at(4));
        if (code >= 0) S.user_ps = uint8_t(code);
    }
    const platform::TextPosition at = platform::get_text_position();
    if (at.row > 20) {
        platform::scroll_text_window(1);
        cursor_to(at.row, 4);
    } else {
        cursor_to(at.row + 1, 4);
    }
    S.reply_countdown = (S.user_br == 4 || S.user_br == 5 || S.user_br > 6) ? 91 : 73;
    send_with_turnaround(S.terminal_line.view(), true);
    S.line_position = 0;
    S.terminal_line.clear();
}

void open_baud_menu() { open_menu(S.baud_menu_open, baud_row_of(S.user_br), baud_mark_column); }

void open_parity_menu() {
    const int row = S.user_ps == 0 ? 12 : S.user_ps == 1 ? 13 : 14;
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
        S.terminal_line.append("/PS_");
        S.terminal_line.append(parity_rows[row - parity_first_row]);
        S.user_ps = uint8_t(row - parity_first_row);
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
    cursor_to(16, 50);
    platform::out_text("             ");  // takes away "Changes Saved"
    cursor_to(S.macro_row, macro_start_column);
    S.line_position = 0;
}

}  // namespace korvan
