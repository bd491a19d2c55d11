// The RSU-743's replies: identification (its own and both terminals'),
// operating status (switch states, the terminals' addresses and serial
// settings), monitor voltages and fault status.
#include "base/base.h"
#include "base/line_rates.h"
#include "base/state.h"
#include "base/station_events.h"
#include "link/link.h"
#include "replies/replies.h"
#include "screens/screens.h"

namespace korvan {

namespace {

// The text that starts `skip` characters after the first `mark`, up to the
// next carriage return; empty when the mark is missing.
std::string_view text_after(std::string_view reply, char mark, std::size_t skip) {
    std::size_t at = reply.find(mark);
    if (at == std::string_view::npos || at + skip >= reply.size()) return {};
    std::string_view rest = reply.substr(at + skip);
    return rest.substr(0, rest.find('\r'));
}

// A terminal's part of the identification; "N..." (such as "NONE") means the
// RSU knows no terminal there and the last identification stays.
void take_unit_identification(std::string_view id, int column) {
    if (!id.empty() && id[0] == 'N') return;
    S.devices[column].id = id;
    apply_unit_identification(column);
}

// ASA/ASB: a changed address also becomes that terminal's comm/util address.
void take_unit_address(int column, int value) {
    Text<4> text = byte_decimal_text(static_cast<uint8_t>(value));
    if (update_field(S.status_fields[device_rsu][device_record(column).switch_address_row], text.view()))
        S.commutil_fields[column][0].set(text.view());
}

// The texts of a terminal's serial settings by their PACOS digit; null for a
// digit that names none.
const char* baud_rate_text(int code) {
    const LineRate* rate = line_rate(code);
    return rate ? rate->field_text : nullptr;
}

// One serial setting of a terminal, a single hexadecimal digit; a digit that
// names no setting (or one past the end of the text) leaves the field alone.
void take_serial_setting(std::string_view work, std::size_t i, DisplayField& field, const char* (*text_of)(int)) {
    if (i >= work.size()) return;
    if (const char* text = text_of(hex_pair_value('0', work[i]))) field.set(text);
}

}  // namespace

void parse_rsu_identification() {
    std::string_view reply = received_reply();
    if (is_error_reply(reply) || reply.size() <= 13) return;
    S.devices[device_rsu].id = text_after(reply, '-', 2);
    write_header_id(device_rsu, S.devices[device_rsu].id.view());
    set_no_comm(device_rsu, false);
    S.ident_refreshed = 1;
    take_unit_identification(text_after(reply, 'A', 4), device_unit_a);
    take_unit_identification(text_after(reply, 'B', 4), device_unit_b);
}

void parse_rsu_operating_status() {
    std::string_view reply = received_reply();
    if (is_error_reply(reply)) return;
    std::string_view work = reply_work_text(reply);
    auto& rsu = S.status_fields[device_rsu];

    int states = reply_pair_value(work, 0);
    update_field(rsu[0], states & 0x10 ? "N/A" : states & 0x01 ? "A" : "B");
    update_field(rsu[1], states & 0x20 ? "N/A" : states & 0x02 ? "AUTO" : "MAN");
    update_field(rsu[2], states & 0x40 ? "N/A" : states & 0x04 ? "A" : "B");
    update_field(rsu[3], states & 0x80 ? "N/A" : states & 0x08 ? "AUTO" : "MAN");

    take_unit_address(device_unit_a, reply_pair_value(work, 2));
    take_unit_address(device_unit_b, reply_pair_value(work, 4));

    take_serial_setting(work, 6, S.commutil_fields[device_unit_a][1], baud_rate_text);
    take_serial_setting(work, 7, S.commutil_fields[device_unit_a][2], parity_field_text);
    take_serial_setting(work, 8, S.commutil_fields[device_unit_b][1], baud_rate_text);
    take_serial_setting(work, 9, S.commutil_fields[device_unit_b][2], parity_field_text);

    follow_identification();
}

void parse_rsu_monitor_values() {
    std::string_view reply = received_reply();
    if (is_error_reply(reply)) return;
    std::string_view work = reply_work_text(reply);
    static constexpr int scale[4] = {69, 69, 39, 213};  // XVA, XVB, 5V, 32V
    for (std::size_t i = 0; i < 4; ++i)
        update_tenths_field(S.status_fields[device_rsu][6 + i], scaled_tenths(reply_pair_value(work, 2 * i), scale[i]));
}

void parse_rsu_fault_status() {
    std::string_view reply = received_reply();
    if (is_error_reply(reply)) return;
    apply_fault_bits(device_record(device_rsu).fault_rows, reply_work_text(reply), old_rsu_software());
}

}  // namespace korvan
