// The file notice: one line at text row 25, free on every screen in both
// video modes (below every field, above the function-key bar of the 480-line
// mode), that says in the alert colour what the program could not read or
// save, or that the SNMP master agent refused the station. It stays until the
// problem is mended; monitoring goes on meanwhile.
#include <string>

#include "base/file_io.h"
#include "screens/screens.h"

namespace korvan {

namespace {

constexpr int notice_row = 25;
constexpr std::size_t notice_width = 79;

// The most pressing problem first: records not saved.
std::string file_notice() {
    std::string notice = fault_log_notice();
    if (!notice.empty()) return notice;
    if (S.key_file_save_error) return "KORVAN.KEY NOT SAVED: " + file_error_text(S.key_file_save_error);
    if (S.key_file_read_error) return "KORVAN.KEY CANNOT BE READ: " + file_error_text(S.key_file_read_error);
    if (S.ini_file_read_error)
        return "KORVAN.INI CANNOT BE READ, SETTINGS NOT STORED: " + file_error_text(S.ini_file_read_error);
    if (S.folder_write_error) return "FOLDER NOT WRITABLE: " + file_error_text(S.folder_write_error);
    return std::string(S.agentx_notice.view());
}

}  // namespace

void show_file_notice() {
    if (platform::get_video_config().mode < 0) return;  // no page to show it on
    std::string line = file_notice().substr(0, notice_width);
    if (S.file_notice_shown == line) return;
    S.file_notice_shown = line;
    line.resize(notice_width, ' ');
    // Drawn from whatever the screen has selected, which is put back after.
    const platform::TextWindow window = platform::get_text_window();
    const platform::TextPosition at = platform::get_text_position();
    const int colour = platform::get_text_colour();
    platform::set_text_window(1, 1, 30, 80);
    platform::set_text_position(notice_row, 1);
    platform::set_text_colour(S.alert_text_colour);
    platform::out_text(line);
    platform::set_text_window(window.row1, window.col1, window.row2, window.col2);
    platform::set_text_position(at.row, at.col);
    platform::set_text_colour(colour);
}

void draw_file_notice() {
    S.file_notice_shown.clear();
    show_file_notice();
}

}  // namespace korvan
