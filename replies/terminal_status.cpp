// The MVX-740 terminals' replies: identification, operating status
// (frequencies, attenuations, RF state, selected pre-select), monitor values
// and fault status, each into the terminal's status column.
#include <string>

#include "base/base.h"
#include "base/state.h"
#include "base/station_events.h"
#include "link/link.h"
#include "replies/replies.h"
#include "screens/screens.h"

namespace korvan {

namespace {

// A reading of 255 is one the terminal does not have: the field shows "N/A"
// and true is given.
bool update_not_available(DisplayField& field, int v) {
    if (v != 255) return false;
    update_field(field, "N/A");
    return true;
}

void update_frequency(DisplayField& field, int v, long base) {
    if (!update_not_available(field, v)) update_tenths_field(field, 25L * v + base);
}

// Tenths of a dB, or whole dB with the older software.
void update_attenuation(DisplayField& field, int v, bool whole_db) {
    if (update_not_available(field, v)) return;
    if (whole_db)
        update_field(field, std::to_string(v));
    else
        update_tenths_field(field, v);
}

// One hexadecimal digit read as a state: its quotients by 8, 4 and 2.
const char* digit_state(char digit, const char* by8, const char* by4, const char* by2, const char* rest) {
    int r = hex_pair_value('0', digit);
    if (r / 8) return by8;
    if (r / 4) return by4;
    if (r / 2) return by2;
    return rest;
}

void update_temperature(DisplayField& field, int v) {
    if (!update_not_available(field, v)) update_field(field, std::to_string(v - 50));
}

void update_volts(DisplayField& field, int v, int k) {
    if (!update_not_available(field, v)) update_tenths_field(field, scaled_tenths(v, k));
}

}  // namespace

void apply_unit_identification(int column) {
    const Text<176>& id = S.devices[column].id;
    if (id.contains('K')) {
        S.devices[column].ku_band = 1;
        for (int row : {0, 3}) {
            DisplayField& field = S.status_fields[column][row];
            field.set("XXXXX.X");
            field.width = 7;
            field.drawn = 0;
        }
    } else if (id.contains("740R") && S.current_screen == screen_status) {
        // Shows the HPV label; the labels belong to the status screen only.
        draw_status_labels();
    }
    write_header_id(column, id.view());
    set_no_comm(column, false);
}

void follow_identification() {
    if (!S.ident_refreshed) return;
    reload_edit_buffers();
    S.ident_refreshed = 0;
}

void parse_unit_identification() {
    std::string_view reply = received_reply();
    if (is_error_reply(reply) || reply.size() <= 13) return;
    const int column = polled_command_device();
    S.devices[column].id = reply_payload(reply);
    apply_unit_identification(column);
    S.ident_refreshed = 1;
}

void parse_unit_operating_status() {
    std::string_view reply = received_reply();
    if (is_error_reply(reply)) return;
    std::string_view work = reply_work_text(reply);
    int column = polled_unit_column();
    auto& unit = S.status_fields[column];
    bool ku = S.devices[column].ku_band;
    bool whole_db = old_unit_software(column);

    update_frequency(unit[0], reply_pair_value(work, 0), ku ? 140000 : 58450);
    update_frequency(unit[3], reply_pair_value(work, 2), ku ? 117000 : 36200);
    update_attenuation(unit[2], reply_pair_value(work, 4), whole_db);
    update_attenuation(unit[4], reply_pair_value(work, 6), whole_db);
    update_field(unit[1], digit_state(reply_char(work, 8), "N/A", "ON", "WRM", "OFF"));
    update_field(unit[5], digit_state(reply_char(work, 9), "3", "2", "1", "NONE"));
    follow_identification();
}

void parse_unit_monitor_values() {
    std::string_view reply = received_reply();
    if (is_error_reply(reply)) return;
    std::string_view work = reply_work_text(reply);
    auto& unit = S.status_fields[polled_unit_column()];

    for (std::size_t i = 0; i < 3; ++i) update_temperature(unit[6 + i], reply_pair_value(work, 2 * i));
    for (std::size_t i = 0; i < 3; ++i) update_volts(unit[9 + i], reply_pair_value(work, 6 + 2 * i), 48);
    // A terminal that sends only six readings has no HPV.
    if (reply_char(work, 12) == '\r')
        update_field(unit[12], "N/A ");
    else
        update_volts(unit[12], reply_pair_value(work, 12), 69);
}

void parse_unit_fault_status() {
    std::string_view reply = received_reply();
    if (is_error_reply(reply)) return;
    const int column = polled_unit_column();
    apply_fault_bits(device_record(column).fault_rows, reply_work_text(reply), old_unit_software(column));
}

}  // namespace korvan
