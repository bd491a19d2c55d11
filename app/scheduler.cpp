// The poll scheduler: three time slots of the cycle (RSU, Unit A, Unit B),
// each device's poll sequence for the screen shown, the re-reads asked for
// by the operator and the change acknowledgement, and reply time-outs.
#include <algorithm>
#include <string>

#include "app/app.h"
#include "base/base.h"
#include "base/line_rates.h"
#include "base/state.h"
#include "base/station_events.h"
#include "input/input.h"
#include "link/link.h"
#include "replies/replies.h"
#include "platform/platform.h"
#include "screens/screens.h"

namespace korvan {

bool shares_address(int column) {
    const std::string_view own = S.commutil_fields[column][0].text();
    for (int other = 0; other < 3; ++other)
        if (other != column && S.commutil_fields[other][0].text() == own) return true;
    return false;
}

namespace {

int next_device(int d) { return (d + 1) % 3; }

// The poll codes of a terminal's commands, from the catalogue.
struct UnitCodes {
    PollCode ident, operating, monitor, fault, select, lm, pgm;
    PollCode commutil[8];  // steps 2 to 9 of the comm/util sequence
    PollCode xfe;
};
consteval UnitCodes unit_codes(int d) {
    return {poll_code(d, "ET_"),
            poll_code(d, "PACOS_"),
            poll_code(d, "PACMS_"),
            poll_code(d, "PACFS_"),
            poll_code(d, "SEL_"),
            poll_code(d, "LM_"),
            poll_code(d, "PGM_"),
            {poll_code(d, "AS_"), poll_code(d, "BR_"), poll_code(d, "PS_"), poll_code(d, "LM_"), poll_code(d, "RFJ_"),
             poll_code(d, "RSW_"), poll_code(d, "LFE_"), poll_code(d, "LPE_")},
            poll_code(d, "XFE_")};
}
constexpr UnitCodes unit_a_codes = unit_codes(device_unit_a);
constexpr UnitCodes unit_b_codes = unit_codes(device_unit_b);
const UnitCodes& codes_of(int column) { return column == device_unit_a ? unit_a_codes : unit_b_codes; }
// Steps 2 to 5 of the switch unit's comm/util sequence.
constexpr PollCode rsu_commutil[4] = {poll_code(device_rsu, "ASR_"), poll_code(device_rsu, "BR_"),
                                      poll_code(device_rsu, "PS_"), poll_code(device_rsu, "LM_")};

void send(PollCode code) {
    S.pending_command = static_cast<uint8_t>(code);
    send_catalogue_entry(code);
}

// The slot's own flag set, the next slot's cleared (after slot 3, slot 1).
void finish_slot(int d) {
    S.devices[d].slot_done = 1;
    S.devices[next_device(d)].slot_done = 0;
}

// Advances the device's step number and claims the keyboard for the screen;
// the new step number.
int begin_step(int d, int last_step, int screen) {
    uint8_t& step = S.devices[d].poll_step;
    if (S.devices[d].no_comm)
        step = 1;
    else if (step >= last_step)
        step = 2;  // identification only follows a loss of communication
    else
        ++step;
    S.reply_screen = static_cast<uint8_t>(screen);
    S.poll_busy = 1;
    return step;
}

// A step that a change waiting on the device holds back: the sequence goes
// back to identification and nothing is sent.
void send_guarded(int d, PollCode code) {
    if (S.devices[d].change_pending)
        S.devices[d].poll_step = 1;
    else
        send(code);
}

// The identification step that sees first_pass does not finish its slot.
void identify_first_pass(int d, PollCode code) {
    send(code);
    if (S.first_pass) {
        S.first_pass = 0;
        if (d == device_rsu) S.devices[device_unit_a].slot_done = 0;
    } else {
        finish_slot(d);
    }
}

// Two devices at one address cannot be told apart; the unit is not polled.
bool duplicate_address(int column) {
    if (!shares_address(column)) return false;
    write_at(2, device_record(column).id_col(), "Duplicate Address", S.alert_text_colour);
    set_no_comm(column, true);
    finish_slot(column);
    return true;
}

void poll_status_unit(int column) {
    if (duplicate_address(column)) return;
    const UnitCodes& k = codes_of(column);
    switch (begin_step(column, 6, screen_status)) {
    case 1:
        send(k.ident);
        finish_slot(column);
        break;
    case 2: send_guarded(column, k.operating); break;
    case 3: send(k.monitor); break;
    case 4:
        if (S.devices[column].lm_wanted) send(k.lm);
        break;
    case 5:
        if (S.devices[column].lm_wanted) {
            send(k.pgm);
            S.devices[column].lm_wanted = 0;
        }
        break;
    default:
        send(k.fault);
        finish_slot(column);
        break;
    }
}

void poll_preselect_unit(int column) {
    const UnitCodes& k = codes_of(column);
    uint8_t& step = S.devices[column].poll_step;
    step = S.devices[column].no_comm ? 1 : 2;
    S.reply_screen = screen_preselect;
    S.poll_busy = 1;
    send(step == 1 ? k.ident : k.select);
    finish_slot(column);
}

void poll_commutil_unit(int column) {
    const UnitCodes& k = codes_of(column);
    const int step = begin_step(column, 10, screen_commutil);
    if (step == 1) {
        send(k.ident);
        if (S.first_pass)
            S.first_pass = 0;
        else
            S.devices[column].slot_done = 1;
        S.devices[next_device(column)].slot_done = 0;
    } else if (step <= 9) {
        send_guarded(column, k.commutil[step - 2]);
    } else {
        // Older terminals have no XFE: nothing is sent and the keyboard is free.
        if (old_unit_software(column))
            S.poll_busy = 0;
        else
            send_guarded(column, k.xfe);
        finish_slot(column);
    }
}

// The status or comm/util step of the device, by the screen shown.
void run_device_step(int d) {
    const int screen = S.current_screen;
    if (d == device_rsu) {
        if (screen == screen_status) poll_status_rsu();
        if (screen == screen_commutil) poll_commutil_rsu();
        return;
    }
    if (screen == screen_status) poll_status_unit(d);
    if (screen == screen_preselect) poll_preselect_unit(d);
    if (screen == screen_commutil) poll_commutil_unit(d);
}

void serve_slot(int d) {
    S.polled_device = static_cast<uint8_t>(d);
    draw_poll_indicator(d + 1);
    run_device_step(d);
}

}  // namespace

void compute_slot_thresholds() {
    const int16_t slot = timing_rate(S.user_br).slot_half_seconds;
    S.slot2_start = slot;
    S.slot3_start = int16_t(2 * slot);
    S.cycle_end = int16_t(3 * slot);
}

void draw_poll_indicator(int slot) {
    const int own = slot - 1;
    for (int other = 0; other < 3; ++other) {
        // The pre-select screen has no RSU position to blank.
        if (other == own || (S.current_screen == screen_preselect && other == device_rsu)) continue;
        write_text_at(poll_indicator_row, device_record(other).poll_indicator_col, poll_indicator_blank);
    }
    write_text_at(poll_indicator_row, device_record(own).poll_indicator_col, poll_indicator_text);
}

bool run_poll_scheduler() {
    if (!S.awaiting_reply && S.status_reread_unit) {
        poll_status_reread();
        return true;
    }
    if (!S.awaiting_reply && S.fault_reread_requested == 1) {
        poll_fault_reread();
        return true;
    }
    if (S.awaiting_reply || S.change_in_progress) return false;
    if (!on_parameter_screen()) return false;
    compute_slot_thresholds();
    const int t = S.half_second_ticks;
    if (t < 0) {
        // The count ran past its range while polling was held (a change left
        // open for a minute): the cycle it timed is long over.
        S.half_second_ticks = 0;
        return true;
    }
    if (t < S.slot2_start && !S.devices[device_rsu].slot_done) {
        S.polled_device = device_rsu;
        if (S.redundant_flag && S.current_screen != screen_preselect) {
            draw_poll_indicator(1);
            run_device_step(device_rsu);
        } else {
            S.half_second_ticks = static_cast<int8_t>(S.slot2_start);
            finish_slot(device_rsu);
        }
        return true;
    }
    if (t >= S.slot2_start && !S.devices[device_unit_a].slot_done) {
        serve_slot(device_unit_a);
        return true;
    }
    if (t >= S.slot3_start && !S.devices[device_unit_b].slot_done) {
        if (S.redundant_flag) {
            serve_slot(device_unit_b);
        } else {
            S.polled_device = device_unit_b;
            S.half_second_ticks = static_cast<int8_t>(S.cycle_end - 1);
            write_text_at(poll_indicator_row, device_record(device_unit_a).poll_indicator_col, poll_indicator_blank);
            finish_slot(device_unit_b);
        }
        return true;
    }
    if (t >= S.cycle_end) {
        S.half_second_ticks = 0;
        return true;
    }
    return false;
}

int half_seconds_until_poll_slot() {
    if (S.awaiting_reply || S.change_in_progress || !on_parameter_screen()) return 0;
    compute_slot_thresholds();
    const int t = S.half_second_ticks;
    int due = S.cycle_end - t;
    if (!S.devices[device_unit_a].slot_done) due = std::min(due, S.slot2_start - t);
    if (!S.devices[device_unit_b].slot_done) due = std::min(due, S.slot3_start - t);
    return std::max(due, 1);
}

void poll_status_rsu() {
    switch (begin_step(device_rsu, 5, screen_status)) {
    case 1: identify_first_pass(device_rsu, poll_rsu_identification); break;
    case 2: send_guarded(device_rsu, poll_rsu_operating_status); break;
    case 3: send(poll_rsu_monitor_values); break;
    case 4:
        if (S.devices[device_rsu].lm_wanted) {
            send(poll_rsu_lock_state);
            S.devices[device_rsu].lm_wanted = 0;
        }
        break;
    default:
        send(poll_rsu_fault_status);
        finish_slot(device_rsu);
        break;
    }
}

void poll_commutil_rsu() {
    const int step = begin_step(device_rsu, 5, screen_commutil);
    if (step == 1) {
        identify_first_pass(device_rsu, poll_rsu_identification);
        return;
    }
    send_guarded(device_rsu, rsu_commutil[step - 2]);
    if (step == 5) finish_slot(device_rsu);
}

void poll_fault_reread() {
    S.reply_screen = screen_status;
    S.poll_busy = 1;
    // The RSU first, then Unit B, then Unit A; a silent device is skipped.
    struct Read {
        int device;
        PollCode code;
    };
    constexpr Read reads[3] = {{device_rsu, poll_rsu_fault_status},
                               {device_unit_b, poll_unit_b_fault_status},
                               {device_unit_a, poll_unit_a_fault_status}};
    const int step = ++S.fault_reread_step;
    if (step >= 1 && step <= 3) {
        const Read& r = reads[step - 1];
        if (!S.devices[r.device].no_comm) {
            S.polled_device = static_cast<uint8_t>(r.device);
            send(r.code);
            return;
        }
    } else {
        S.fault_reread_step = S.redundant_flag ? 0 : 2;
        S.fault_reread_requested = 0;
    }
    // Nothing went out: the re-read may have been asked for on the status
    // screen and end on one that never polls, where nothing else would free
    // the keyboard.
    S.poll_busy = 0;
}

void poll_status_reread() {
    const int8_t from = S.half_second_ticks;
    for (;;) {
        sample_tick_and_blink();
        if (static_cast<int8_t>(S.half_second_ticks - from) >= 2) break;
        platform::wait_for_event();
    }
    S.reply_screen = screen_status;
    S.poll_busy = 1;
    const int column = S.status_reread_unit == 1 ? device_unit_a : device_unit_b;
    S.polled_device = static_cast<uint8_t>(column);
    send(codes_of(column).operating);
    S.status_reread_unit = 0;
}

void handle_reply_timeout() {
    note_reply_timeout();
    if (on_parameter_screen()) {
        if (S.change_in_progress) {
            // The change got no answer: the field shows what it holds.
            clear_change_flags();
            show_stored_value();
        } else {
            // The silent device's window ends: the next slot may start at once.
            if (const CatalogueEntry* e = catalogue_entry(S.pending_command)) {
                const int column = e->device;
                const int16_t slot_end[device_count] = {S.slot2_start, S.slot3_start, S.cycle_end};
                S.half_second_ticks = static_cast<int8_t>(slot_end[column]);
                S.devices[column].id = "No Communication ";
                set_no_comm(column, true);
                show_no_communication(column);
            }
        }
    }
    S.reply_timed_out = 0;
    delete_reply_timer();
    S.awaiting_reply = 0;
    S.poll_busy = 0;
}

}  // namespace korvan
