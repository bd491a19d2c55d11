// The notice line: what the operator must know beside the screen's own
// content, in the alert colour, on every screen: a change that holds the
// polling, what the program could not read or save, and that the SNMP master
// agent refused the station. Every current notice is shown, in turn three
// seconds each, until its cause has gone; monitoring goes on meanwhile. The line is the first row below the
// function-key bar where the page has one (the 480-line page), so that it
// covers neither the frame's bottom line nor the bar, and row 25 on the
// 25-row page, below every field.
#include <cerrno>
#include <string>
#include <vector>

#include "base/file_io.h"
#include "screens/screens.h"

namespace korvan {

namespace {

constexpr std::size_t notice_width = 79;
constexpr uint32_t notice_turn_half_seconds = 6;  // each notice in turn, three seconds

// The current notices, the most pressing first: the change that holds the
// polling, then records not saved, then the files and the bus trace.
std::vector<std::string> current_notices() {
    std::vector<std::string> notices;
    if (S.change_in_progress && on_parameter_screen()) notices.push_back(change_pending_notice);
    if (std::string notice = fault_log_notice(); !notice.empty()) notices.push_back(std::move(notice));
    if (S.key_file_save_error) notices.push_back("KORVAN.KEY NOT SAVED: " + file_error_text(S.key_file_save_error));
    if (S.key_file_read_error)
        notices.push_back("KORVAN.KEY CANNOT BE READ: " + file_error_text(S.key_file_read_error));
    if (S.ini_file_read_error)
        notices.push_back("KORVAN.INI CANNOT BE READ, SETTINGS NOT STORED: " + file_error_text(S.ini_file_read_error));
    if (S.folder_write_error) notices.push_back("FOLDER NOT WRITABLE: " + file_error_text(S.folder_write_error));
    if (S.bus_trace_end_error)
        notices.push_back("BUS TRACE ENDED: " + (S.bus_trace_end_error == EPIPE ? std::string("its reader has gone")
                                                                                : file_error_text(S.bus_trace_end_error)));
    if (!S.agentx_notice.empty()) notices.push_back(std::string(S.agentx_notice.view()));
    return notices;
}

// What the line shows now: the notice whose turn it is.
std::string notice_line() {
    const std::vector<std::string> notices = current_notices();
    if (notices.empty()) return {};
    return notices[(S.half_seconds_run / notice_turn_half_seconds) % notices.size()].substr(0, notice_width);
}

}  // namespace

int half_seconds_until_next_notice() {
    if (current_notices().size() < 2) return 0;
    return int(notice_turn_half_seconds - S.half_seconds_run % notice_turn_half_seconds);
}

int notice_row() { return platform::get_video_config().num_text_rows >= 28 ? 28 : 25; }

void show_file_notice() {
    if (platform::get_video_config().mode < 0) return;  // no page to show it on
    std::string line = notice_line();
    if (S.file_notice_shown == line) return;
    S.file_notice_shown = line;
    line.resize(notice_width, ' ');
    // Drawn from whatever the screen has selected, which is put back after.
    const platform::TextWindow window = platform::get_text_window();
    const platform::TextPosition at = platform::get_text_position();
    const int colour = platform::get_text_colour();
    platform::set_text_window(1, 1, 30, 80);
    platform::set_text_position(notice_row(), 1);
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
