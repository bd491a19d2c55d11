// The fault indicators of the status screen: "XXX" until the first report,
// then "OK ", "FLT", "OK*" (a fault was seen since the latches were last
// cleared) or "N/A". A record goes to the fault log only when an indicator
// turns to "FLT", so a lasting fault is logged once.
#include "base/state.h"
#include "base/station_events.h"
#include "replies/replies.h"
#include "screens/screens.h"

namespace korvan {

namespace {

DisplayField& fault_field() { return S.status_fields[S.polled_device][S.fault_row]; }

unsigned bits_at(std::string_view work, std::size_t i) { return static_cast<unsigned char>(reply_char(work, i)); }

}  // namespace

void set_fault_indicator() {
    DisplayField& field = fault_field();
    if (S.not_applicable_pending) {
        const bool was_fault = field.text() == "FLT";
        update_field(field, "N/A");
        S.not_applicable_pending = 0;
        if (was_fault) announce_fault_cleared(S.polled_device, S.fault_row);
        return;
    }
    if (field.text() == "FLT") {
        field.drawn = 1;
        return;
    }
    field.set("FLT");
    field.drawn = 0;
    field.latched = 1;
    const char* text = fault_texts[S.polled_device][S.fault_row];
    const std::size_t records = S.fault_log.size();
    add_fault(equipment_name(polled_command_device()), text ? text : "");
    const std::size_t now = S.fault_log.size();
    note_fault_raised(S.polled_device, S.fault_row, now > records ? S.fault_log.number_at(now - 1) : 0);
}

void clear_fault_indicator() {
    DisplayField& field = fault_field();
    std::string_view shown = field.text();
    // A condition that is no longer reported as not applicable and shows no
    // fault reads as any other clear condition, so "N/A" does not linger.
    const bool was_fault = shown == "FLT";
    bool seen = was_fault || shown == "OK*" || shown == "N/A";
    update_field(field, seen && field.latched ? "OK*" : "OK ");
    if (was_fault) announce_fault_cleared(S.polled_device, S.fault_row);
}

void apply_fault_bits(std::span<const FaultRow> rows, std::string_view work, bool old_software) {
    for (const FaultRow& bits : rows) {
        S.fault_row = bits.row;
        if (bits.na_bit && !old_software && (bits_at(work, bits.na_char) & bits.na_bit)) {
            S.not_applicable_pending = 1;
            set_fault_indicator();
        } else if (bits_at(work, bits.fault_char) & bits.fault_bit) {
            set_fault_indicator();
        } else {
            clear_fault_indicator();
        }
    }
}

}  // namespace korvan
