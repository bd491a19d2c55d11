// The change acknowledgement: the device answers an operator's change with
// the value it now holds. A value that fits the field is accepted (with its
// side effects on other fields, the port and the poll schedule); a longer one
// is the device's refusal and shows "LOCK" or "ERR" for 27 ticks.
#include <cctype>
#include <string>

#include "base/base.h"
#include "base/line_rates.h"
#include "base/state.h"
#include "link/link.h"
#include "platform/platform.h"
#include "replies/replies.h"
#include "screens/screens.h"

namespace korvan {

namespace {

// A decimal number at the start of a text (blanks and a sign allowed), 0 when
// there is none.
long decimal_value(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && text[i] == ' ') ++i;
    bool negative = i < text.size() && text[i] == '-';
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) ++i;
    long value = 0;
    for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])) && value < 1000000000L; ++i)
        value = 10 * value + (text[i] - '0');
    return negative ? -value : value;
}

void write_in_colour(std::string_view text, int colour) {
    platform::set_text_colour(colour);
    platform::out_text(text);
}

// The selected field takes a confirmed text and shows it at once.
void show_accepted(std::string_view text) {
    DisplayField& field = selected_field();
    field.set(text);
    field.drawn = 0;
    erase_selected_field_start();
    write_in_colour(field.text(), S.value_text_colour);
    platform::set_text_colour(S.normal_text_colour);
    goto_selected_field();
}

bool refused(const DisplayField& field) { return static_cast<int>(S.edit_text.size()) > field.width; }

void refuse_change() {
    bool locked = !(S.current_screen == screen_preselect && S.selected_column == device_rsu) &&
                  S.devices[S.selected_column].locked;
    if (locked)
        show_lock_notice();
    else
        show_err_notice();
}

void acknowledge_status_change() {
    int column = S.selected_column;
    int row = S.selected_row;
    if (row == 0 && column != device_rsu) {
        // A new up-converter frequency switches the RF off.
        DisplayField& rf = S.status_fields[column][1];
        rf.set("OFF");
        rf.drawn = 0;
        write_at(rf.row, rf.col, "OFF", S.value_text_colour);
    } else if (row == 5 && column != device_rsu) {
        S.status_reread_unit = static_cast<uint8_t>(column);
    } else if (column == device_rsu) {
        // ASA or ASB: the terminal's own address follows.
        for (int unit : {device_unit_a, device_unit_b})
            if (device_record(unit).switch_address_row == row) S.commutil_fields[unit][0].set(S.edit_text.view());
    }
    show_accepted(S.edit_text.view());
}

void acknowledge_preselect_change() {
    show_accepted("NO  ");
    // Read the terminal's pre-selects again at once.
    if (S.selected_column == device_unit_a) {
        S.half_second_ticks = static_cast<int8_t>(S.slot2_start);
        leave_only_slot(device_unit_a);
    } else {
        S.half_second_ticks = static_cast<int8_t>(S.slot3_start);
        leave_only_slot(device_unit_b);
    }
}

// The rate a confirmed baud-rate text names, by the digits it contains.
const LineRate& rate_named_by(const DisplayField& field) {
    uint32_t baud = 300;
    if (field.contains('9'))
        baud = field.contains('2') ? 19200 : 9600;
    else if (field.contains('8'))
        baud = 4800;
    else if (field.contains('4'))
        baud = 2400;
    else if (field.contains('1'))
        baud = 1200;
    else if (field.contains('6'))
        baud = 600;
    return *line_rate_of_baud(baud);
}

void acknowledge_commutil_change() {
    // The program's own line follows only the device it talks to directly.
    bool own_line = S.selected_column == device_rsu || !S.redundant_flag;
    switch (selected_field().role) {
        case FieldRole::address: S.user_addr = static_cast<int16_t>(decimal_value(S.edit_text.view())); break;
        case FieldRole::baud_rate:
            // A confirmed rate that is not one of the seven leaves the port,
            // the rate code and baud_string as they are: they always agree.
            if (own_line && line_rate_of_baud(decimal_value(selected_field().text()))) {
                const LineRate& rate = rate_named_by(selected_field());
                S.user_br = rate.code;
                S.baud_string = rate.text;
                platform::set_baud(S.port_handle, rate.baud);
            }
            break;
        case FieldRole::parity:
            if (own_line) {
                for (const LineParity& parity : line_parities) {
                    if (S.edit_text.contains(parity.own_letter)) {
                        switch_line_parity(parity.code);
                        break;
                    }
                }
            }
            break;
        case FieldRole::lock: S.devices[S.selected_column].locked = S.edit_text.starts_with("L") ? 1 : 0; break;
        case FieldRole::calibrate_lna: S.edit_text = "NO "; break;
        default: break;
    }
    show_accepted(S.edit_text.view());
}

// The notices: the field blanked, the notice, the pause, the old value back.
void show_refusal_notice(int blanks, std::string_view notice, int old_value_colour) {
    goto_selected_field();
    platform::out_text(std::string_view("        ", static_cast<std::size_t>(blanks)));
    goto_selected_field();
    write_in_colour(notice, S.alert_text_colour);
    wait_notice_ticks();
    erase_selected_field_start();
    write_in_colour(S.edited_value.view(), old_value_colour);
    platform::set_text_colour(S.normal_text_colour);
    S.edit_text = S.edited_value;
    commit_edit_text();
    reload_edit_buffers();
    goto_selected_field();
    S.edit_position = 1;
    restore_stepped_parity();
}

}  // namespace

void acknowledge_change() {
    S.edit_text = reply_payload(received_reply());
    if (on_parameter_screen()) {
        if (refused(selected_field()))
            refuse_change();
        else if (S.current_screen == screen_status)
            acknowledge_status_change();
        else if (S.current_screen == screen_preselect)
            acknowledge_preselect_change();
        else
            acknowledge_commutil_change();
    }
    reload_edit_buffers();
}

void reload_edit_buffers() {
    if (on_parameter_screen()) S.edit_base = selected_field().text();
    S.edit_text = S.edit_base;
    S.edited_value = S.edit_base;
    S.edit_pointer = 0;
}

void commit_edit_text() {
    S.edit_pointer = 0;
    std::size_t blank = S.edit_text.view().find(' ');
    if (blank != std::string_view::npos) S.edit_text.cut(blank);
    if (on_parameter_screen()) selected_field().set(S.edit_text.view());
}

void wait_notice_ticks() {
    S.reply_countdown = 27;
    platform::TimerHandle timer = platform::timer_create(&S.reply_countdown, nullptr);
    while (S.reply_countdown > 0) platform::wait_for_event();
    platform::timer_delete(timer);
}

void show_lock_notice() { show_refusal_notice(7, "LOCK", S.value_text_colour); }

void show_err_notice() {
    int blanks = S.redundant_flag && S.selected_column == device_rsu ? 7 : 8;
    show_refusal_notice(blanks, "ERR", S.edited_value.contains('/') ? S.label_text_colour : S.value_text_colour);
}

}  // namespace korvan
