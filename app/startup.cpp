// The program's entry, start-up, main loop and shutdown.
#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "app/app.h"
#include "base/base.h"
#include "base/state.h"
#include "base/station_events.h"
#include "input/input.h"
#include "link/bus_trace.h"
#include "link/link.h"
#include "platform/platform.h"
#include "replies/replies.h"
#include "screens/screens.h"

namespace korvan {

namespace {

constexpr int question_ticks = 30;  // 15 seconds

void write_console_at(int row, int col, std::string_view text) {
    platform::set_text_position(row, col);
    platform::out_text(text);
}

// Mode 18, else mode 6; false (the console told why) when neither. Asked to
// end while the display waited for a larger terminal: false, and nothing to tell.
bool set_graphics_mode() {
    if (platform::set_video_mode(platform::mode_vga16) || platform::set_video_mode(platform::mode_cga2)) return true;
    if (platform::host_exit_requested()) return false;
    const platform::VideoConfig vc = platform::get_video_config();
    std::printf("failed setvideomode command\n");
    std::printf("current video mode = %i", vc.mode);
    std::printf("\ncurrent video adapter = %i", vc.adapter);
    std::printf("\ncurrent video monitor = %i\n", vc.monitor);
    std::fflush(stdout);
    std::fprintf(stderr, "korvan: no display: %s\n", platform::no_display_reason().c_str());
    return false;
}

void prepare_screen() {
    const platform::VideoConfig vc = platform::get_video_config();
    S.screen_width_px = vc.num_x_pixels;
    S.screen_height_px = vc.num_y_pixels;
    platform::set_clip_region(0, 0, S.screen_width_px - 1, S.screen_height_px - 1);
    platform::clear_screen();
}

// A start-up that cannot go on: the port and the screen go back to the
// system first, so that the report stays on the terminal.
bool give_up(const std::string& report) {
    release_port_and_display();
    std::fprintf(stderr, "korvan: %s\n", report.c_str());
    S.start_up_status = 1;
    return false;
}

// The start-up question, its time-out, the settings read or asked for;
// false when --yes found no settings to use.
bool settle_configuration() {
    write_console_at(1, 24, "MORLEN - System Monitor Program");
    write_console_at(3, 30, "Initial Setup");
    write_console_at(5, 1, "Use last values for program initialization (Yes or No):? ");
    if (S.options.yes) {
        read_configuration();
        return S.ini_loaded || give_up(no_settings_report(0));
    }
    S.half_second_ticks = 0;
    // Asked to quit meanwhile: on as after the time-out, to the shutdown.
    wait_for_key_or_ticks(question_ticks);
    if (!platform::key_waiting()) {
        read_configuration();
        return true;
    }
    platform::read_console_line(S.command_buffer.data(), static_cast<int>(sizeof S.command_buffer.s));
    const char first = S.command_buffer.at(0);
    if (first == 'Y' || first == 'y' || first == '\0') read_configuration();
    if (!S.ini_loaded) run_setup_dialogue();
    return true;
}

// Who may open the device: its group when the group may read and write it.
std::string permission_hint(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0 && (st.st_mode & (S_IRGRP | S_IWGRP)) == (S_IRGRP | S_IWGRP) && st.st_gid != 0)
        if (const group* g = ::getgrgid(st.st_gid))
            return std::string("add the user to the ") + g->gr_name + " group (then log in again)";
    return "give the user read and write access to it (a udev rule with GROUP=\"dialout\", MODE=\"0660\")";
}

// What COM<n> led to: the link's target, the file in the folder, or the
// system's own port.
std::string port_tried(int com_port, const std::string& path) {
    const std::string com = "COM" + std::to_string(com_port + 1);
    if (path != com) return path;
    std::error_code ec;
    const std::filesystem::path target = std::filesystem::read_symlink(path, ec);
    return ec ? std::filesystem::absolute(path, ec).string() : target.string();
}

}  // namespace

std::string port_failure_report(int com_port, int status, const platform::PortOpenFailure& failure) {
    std::string report = "Error opening port, status = " + std::to_string(status);
    if (failure.path.empty()) return report;
    report += ": COM" + std::to_string(com_port + 1) + " -> " + port_tried(com_port, failure.path) + ": ";
    switch (failure.error) {
    case EACCES:
    case EPERM: return report + "Permission denied: " + permission_hint(failure.path);
    case EBUSY:
    case EWOULDBLOCK: return report + "busy: " + (failure.holder.empty() ? "another program holds it" : failure.holder);
    case ENOTTY: return report + "not a serial line";
    default: return report + std::strerror(failure.error);
    }
}

std::string no_settings_report(int error) {
    std::error_code ec;
    const std::string folder = std::filesystem::current_path(ec).string();
    std::string report = "--yes: cannot read korvan.ini in " + folder;
    if (error) report += std::string(": ") + std::strerror(error);
    // A run without --yes writes the file only where it can: one this user
    // may not read is mended by its permissions, not by the set-up questions.
    if (error == EACCES || error == EPERM)
        return report + "; give this user read permission on it (ls -l korvan.ini; chmod u+r korvan.ini)";
    return report + "; start korvan once without --yes to answer the set-up questions";
}

namespace {

// The serial port; false after the failure path (which leaves the fault log
// alone), which now also reports the reason on standard error and ends with
// status 1: a port that cannot be had is no success.
bool open_port() {
    int status = 0;
    S.port_handle = platform::port_open(S.com_port, 175, 175, 0, 0, &status);
    if (S.port_handle) return true;
    write_console_at(16, 1, "Error opening port, status = " + std::to_string(status));
    platform::wait_ticks(30);
    return give_up(port_failure_report(S.com_port, status, platform::last_port_open_failure()));
}

}  // namespace

void choose_colour_set() {
    struct ColourSet {
        int16_t alert, value, normal, label, border, leader, background, splash;
    };
    // The LCD set gives no leader line colour: it stays 0 like the background.
    constexpr ColourSet colour_display{12, 14, 15, 7, 9, 14, 0, 13};
    constexpr ColourSet lcd{15, 15, 15, 14, 14, 0, 0, 14};
    const ColourSet& c = S.display_type == 1 ? lcd : colour_display;
    S.alert_text_colour = c.alert;
    S.value_text_colour = c.value;
    S.normal_text_colour = c.normal;
    S.label_text_colour = c.label;
    S.border_colour = c.border;
    S.leader_line_colour = c.leader;
    S.background_colour = c.background;
    S.splash_colour = c.splash;
}

void reset_poll_state() {
    S.reply_write_pointer = 0;
    S.devices[device_unit_a].slot_done = S.devices[device_unit_b].slot_done = 1;
    for (DeviceState& device : S.devices) {
        device.lm_wanted = 1;
        device.no_comm = 1;
        device.poll_step = 1;
    }
    S.first_pass = 1;
    S.fault_reread_step = S.redundant_flag ? 0 : 2;
}

namespace {

void init_poll_state() {
    reset_poll_state();
    S.fault_log.clear();
    load_fault_log();
}

}  // namespace

bool sample_tick_and_blink() {
    sample_half_second_tick();
    if (S.half_second_ticks == S.last_blink_ticks) return false;
    S.last_blink_ticks = S.half_second_ticks;
    platform::blink_cursor(S.half_second_ticks % 2 != 0);
    retry_fault_log_save();
    flush_bus_trace();
    abandon_idle_change();
    show_file_notice();  // notices take turns, and go when their cause has gone
    return true;
}

void wait_for_key_or_ticks(int ticks) {
    for (;;) {
        sample_half_second_tick();
        if (platform::key_waiting() || S.half_second_ticks >= ticks || platform::host_exit_requested()) return;
        platform::wait_for_event();
    }
}

void start_tick_count() {
    while (platform::time_of_day().hundredths > 5) platform::wait_for_event();
    S.half_second_ticks = 0;
    std::fflush(nullptr);
}

void discard_keystroke() {
    if (platform::read_key() == 0) platform::read_key();
}

bool start_up() {
    S.start_up_status = 0;
    if (!set_graphics_mode()) {
        S.start_up_status = platform::host_exit_requested() ? 0 : 1;
        return false;
    }
    prepare_screen();
    if (!settle_configuration()) return false;
    choose_colour_set();
    if (!open_port()) return false;
    apply_line_parameters();
    platform::clear_screen();
    show_splash_screen();
    platform::clear_screen();
    for (DeviceState& device : S.devices) device.id = "No Communication";
    fill_comm_util_fields();
    load_key_macros();
    S.exit_requested = 0;
    platform::clear_screen();
    draw_status_screen();
    reload_edit_buffers();
    init_poll_state();
    start_tick_count();
    S.last_blink_ticks = 0;
    platform::blink_cursor(false);  // the blink's step for tick 0: a display that shows steps wakes for the next
    return true;
}

// The checks of one pass, in the order of the sampling loop. The pass acted
// when it collected characters, saw the half-second tick move on, handed
// keys on, finished a reply or a time-out, or the scheduler sent or moved the
// cycle on. Only a pass that did none of these lets main_loop_pass block:
// nothing that the next checks look at can change before the next byte, key,
// timer tick or half-second boundary, so the bus sees the same commands at
// the same moments as with a loop that samples without pause.
bool main_loop_checks() {
    if (platform::host_exit_requested()) {
        S.exit_requested = 1;  // ends as the exit key does, so the fault log is saved
        return true;
    }
    bool acted = false;
    if (S.data_received) {
        if (S.current_screen == screen_terminal || (S.current_screen == screen_commutil && S.selected_row == 2))
            apply_line_parameters();
        S.data_received = 0;
        collect_reply_characters();
        acted = true;
    }
    acted = sample_tick_and_blink() || acted;
    if (!S.poll_busy && platform::key_waiting()) {
        while (platform::key_waiting()) dispatch_key();
        return true;
    }
    if (S.reply_complete) {
        delete_reply_timer();
        if (S.reply_screen == S.current_screen) {
            dispatch_reply();
        } else {
            // Thrown away, the reply still ends its command: no screen left
            // to poll would ever free the keyboard otherwise.
            empty_reply_buffer();
            S.poll_busy = 0;
        }
        S.reply_complete = 0;
        // A countdown that ran out in the pass that completed the answer
        // belongs to the command just answered: no time-out to handle.
        S.reply_timed_out = 0;
        clear_change_flags();
        S.awaiting_reply = 0;
        return true;
    }
    if (S.reply_timed_out) {
        handle_reply_timeout();
        return true;
    }
    return run_poll_scheduler() || acted;
}

namespace {

// The half-second boundaries from the last sample of the tick at which the
// next pass can act by the tick alone: the poll cycle's, an open change's
// abandonment, the next notice's turn, or each while a save of the fault log
// waits (to be retried, or for its job beside the loop) or trace lines wait
// for a slow reader; 0 when none can. The wait sleeps through the others.
int half_seconds_until_due() {
    if (S.fault_log_save_error || fault_log_job_waits() || bus_trace_waiting()) return 1;
    int due = half_seconds_until_poll_slot();
    for (int other : {half_seconds_until_idle_change_ends(), half_seconds_until_next_notice()})
        if (other != 0 && (due == 0 || other < due)) due = other;
    return due;
}

}  // namespace

void main_loop_pass() {
    if (main_loop_checks()) return;
    const int due = half_seconds_until_due();
    platform::wait_for_event_or_half_second(due ? S.half_seconds_seen + due : platform::no_half_second);
    S.tick_slept = 1;
}

void shut_down() {
    release_port_and_display();
    save_fault_log_at_exit();
}

int run_program() {
    if (!start_up()) return S.start_up_status;
    announce_program_started();
    while (!S.exit_requested) main_loop_pass();
    announce_program_stopping();
    shut_down();
    return 0;
}

}  // namespace korvan
