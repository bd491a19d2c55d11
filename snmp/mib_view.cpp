/*
 * Turns the program's screen texts, device records and fault log, all held in the shared state S,
 * into SNMP objects. Numbers are parsed back from the texts of the screen fields, so a text that
 * is not a number is served as text and its number object is left out. mib_instances() lets the
 * add_ functions fill one Builder and then sorts the result by OID, while the notification
 * functions fill a Builder of their own and keep the order of adding. station_subtrees() states
 * the column ranges those add_ functions fill, so a new column needs a change in both places.
 * Building a notification also advances S.notifications_raised, so build one just once per event.
 */
#include "snmp/mib_view.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <iterator>
#include <optional>
#include <string_view>

#include "app/app.h"
#include "screens/screens.h"

namespace korvan::snmp {

namespace {

// Subtrees below korvanMIB and korvanObjects.
constexpr uint32_t objects = 1, station_table = 1, device_table = 2, switch_unit_table = 3, terminal_table = 4,
                   fault_table = 5, fault_log = 6, preselect_table = 7, notify_objects = 8;
// Both lie below fault_log, so their tables are addressed with two numbers, {6, 2} and {6, 3}.
constexpr uint32_t fault_log_table = 2, alarm_table = 3;

// The result is a view into the caller's text and must not outlive it. Blanks alone are removed,
// not tabs or line ends.
std::string_view trimmed(std::string_view s) {
    while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
    while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
    return s;
}

// A shown value as a whole number: "-12", "255".
std::optional<int64_t> whole_number(std::string_view s) {
    s = trimmed(s);
    int64_t v = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    // from_chars stops at the first character that does not fit, so the end must be reached too:
    // "12A" would otherwise pass as 12. Blank and overflowing texts also give nothing, and so does
    // a leading "+".
    if (s.empty() || ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
    return v;
}

// A shown value in tenths: "5845.0" is 58450, "0.7" is 7, "10" is 100.
std::optional<int64_t> tenths(std::string_view s) {
    s = trimmed(s);
    const std::size_t point = s.find('.');
    if (point == std::string_view::npos) {
        auto whole = whole_number(s);
        return whole ? std::optional<int64_t>(*whole * 10) : std::nullopt;
    }
    auto whole = whole_number(s.substr(0, point));
    const std::string_view fraction = s.substr(point + 1);
    // Exactly one decimal is accepted. "5.25" and "5." give nothing rather than a rounded value.
    if (!whole || fraction.size() != 1 || fraction[0] < '0' || fraction[0] > '9') return std::nullopt;
    const int64_t digit = fraction[0] - '0';
    // The sign is taken from the text because the whole part can lose it: "-0.7" has the whole
    // part 0, and the digit must still count downwards to give -7. "-12.5" becomes -120 - 5 =
    // -125.
    return *whole * 10 + (s.front() == '-' ? -digit : digit);
}

// With none, the value has text alone, and its number_id of 0 is a filler that is not used as a
// column.
enum class Number { none, whole, tenths };

// One value of the status screen: its row in the device's status column,
// the column (or scalar) numbers of its text and its number in the MIB.
struct ValueObject {
    uint8_t row;
    uint8_t text_id;
    uint8_t number_id;
    Number number;
};

// For example, row 4 puts its text in column 5 and the same value as a whole number in column 6.
// The last column, 16, must agree with the range in station_subtrees().
constexpr ValueObject switch_unit_values[] = {
    {0, 1, 0, Number::none},    {1, 2, 0, Number::none},    {2, 3, 0, Number::none},
    {3, 4, 0, Number::none},    {4, 5, 6, Number::whole},   {5, 7, 8, Number::whole},
    {6, 9, 10, Number::tenths}, {7, 11, 12, Number::tenths}, {8, 13, 14, Number::tenths},
    {9, 15, 16, Number::tenths},
};

// These take columns 1 to 25 of the terminal table; utility_values continues at 26.
constexpr ValueObject terminal_values[] = {
    {0, 1, 2, Number::tenths},   {1, 3, 0, Number::none},     {2, 4, 5, Number::tenths},
    {3, 6, 7, Number::tenths},   {4, 8, 9, Number::tenths},   {5, 10, 11, Number::whole},
    {6, 12, 13, Number::whole},  {7, 14, 15, Number::whole},  {8, 16, 17, Number::whole},
    {9, 18, 19, Number::tenths}, {10, 20, 21, Number::tenths}, {11, 22, 23, Number::tenths},
    {12, 24, 25, Number::tenths},
};
// Must stay equal to the row of the last entry above, which add_terminals() skips on some
// terminals.
constexpr int hpv_row = 12;

// Lies beyond the severities table, so severity_of() rates it as a warning.
constexpr int other_fault_code = 100;

uint32_t mib_device(int device) { return uint32_t(device + 1); }

// A station without redundancy has Unit A alone; the switch unit and Unit B then count as not in
// use.
bool in_use(int device) { return S.redundant_flag || device == device_unit_a; }

std::string shown_identification(int device) {
    if (!in_use(device)) return "Not In Use";
    return std::string(trimmed(S.devices[device].id.view()));
}

enum CommState { comm_ok = 1, comm_none = 2, comm_duplicate = 3, comm_not_in_use = 4 };

// The order of the tests decides which state wins: a terminal with a shared address is reported as
// duplicate even if it is also silent. The switch unit is not tested for a shared address.
int comm_state(int device) {
    if (!in_use(device)) return comm_not_in_use;
    if (device != device_rsu && shares_address(device)) return comm_duplicate;
    if (S.devices[device].no_comm || S.devices[device].id.view().starts_with("No Communication")) return comm_none;
    return comm_ok;
}

// Any other text, a blank one included, gives no number, and the parity number column is then left
// out.
std::optional<int64_t> parity_number(std::string_view shown) {
    shown = trimmed(shown);
    if (shown == "EV") return 1;
    if (shown == "OD") return 2;
    if (shown == "NO") return 3;
    return std::nullopt;
}

enum FaultState {
    fault_ok = 1, fault_now = 2, fault_latched = 3, fault_not_available = 4, fault_not_reported = 5, fault_unknown = 6
};

// What an indicator says of the present: nothing while its device is silent.
int fault_state(int device, std::string_view shown) {
    // A shared address or a device not in use also ends here, because the text in the field then
    // cannot be taken as that device's present state.
    if (comm_state(device) != comm_ok) return fault_unknown;
    shown = trimmed(shown);
    if (shown == "OK") return fault_ok;
    if (shown == "FLT") return fault_now;
    if (shown == "OK*") return fault_latched;
    if (shown == "N/A") return fault_not_available;
    // Blank and unexpected texts end here, so they are not mistaken for OK.
    return fault_not_reported;
}

// A latched "OK*" does not count. The alarm gauge and the alarm table both use this test, which
// keeps the gauge equal to the number of alarm rows.
bool shows_fault(std::string_view shown) { return trimmed(shown) == "FLT"; }

// The condition of a status row of a device (its KorvanFaultCode).
int condition_of(int device, int row) {
    const DeviceRecord& r = device_record(device);
    // Relies on the fault rows being consecutive and not empty. If the first code were 11 and the
    // first fault row 13, row 15 would give 11 + 15 - 13 = 13.
    return r.first_fault_code + row - r.fault_rows.front().row;
}

// KorvanSeverity by KorvanFaultCode 1 to 23, as the MIB lists them.
enum Severity { critical = 1, major = 2, minor = 3, warning = 4 };
// The position is the code minus one: ten entries for the switch unit, then thirteen for a
// terminal. Reordering them changes the severity of existing codes.
constexpr Severity severities[] = {
    major,    major,    major, major, major, major, critical, major, major, critical,  // the switch unit
    warning,  critical, critical, major, major, critical, critical,                   // RST UL DL PS5 P12 HPA LNA
    major,    minor,    major, minor, major, minor,                                   // ULD UTM DLD DTM ILD ITM
};

// DateAndTime, eight octets: the local time without its offset from UTC.
std::string date_and_time(int year, int month, int day, int hour, int minute, int second, int deci) {
    // The year goes high octet first: 2024 is 0x07E8, sent as 7 and 232.
    const unsigned char octets[] = {uint8_t(year >> 8), uint8_t(year & 0xff), uint8_t(month), uint8_t(day),
                                    uint8_t(hour),      uint8_t(minute),      uint8_t(second), uint8_t(deci)};
    // The length is passed explicitly because octets may be zero, as the hour is at midnight, and
    // a plain C string would end there.
    return std::string(reinterpret_cast<const char*>(octets), sizeof octets);
}

std::string date_and_time(const platform::CalendarDate& date, const platform::TimeOfDay& time) {
    // The eighth octet counts tenths of a second, so 57 hundredths become 5.
    return date_and_time(date.year, date.month, date.day, time.hour, time.minute, time.second, time.hundredths / 10);
}

std::string date_and_time_now() { return date_and_time(platform::calendar_date(), platform::time_of_day()); }

// "NN?NN?NN" as three numbers within their ranges.
std::optional<std::array<int, 3>> three_fields(std::string_view s, std::array<int, 3> low, std::array<int, 3> high) {
    if (s.size() != 8) return std::nullopt;
    std::array<int, 3> v{};
    for (int i = 0; i < 3; ++i) {
        // The fields start at 0, 3 and 6. The characters between them are skipped unchecked, which
        // lets one function read both dates and times. A field padded with a blank, such as " 7",
        // is accepted.
        auto n = whole_number(s.substr(std::size_t(i) * 3, 2));
        if (!n || *n < low[std::size_t(i)] || *n > high[std::size_t(i)]) return std::nullopt;
        v[std::size_t(i)] = int(*n);
    }
    return v;
}

// A record's "MM/DD/YY" and "HH:MM:SS"; the years 80 to 99 are those of
// the 1900s, as the program's clock began in the 1980s.
std::optional<std::string> record_date_and_time(const FaultRecord& record) {
    const auto date = three_fields(record.date.view(), {1, 1, 0}, {12, 31, 99});
    // Second 60 is let through because DateAndTime allows it for a leap second.
    const auto time = three_fields(record.time.view(), {0, 0, 0}, {23, 59, 60});
    if (!date || !time) return std::nullopt;
    // So "80" is 1980 and "79" is 2079.
    const int year = (*date)[2] + ((*date)[2] >= 80 ? 1900 : 2000);
    return date_and_time(year, (*date)[0], (*date)[1], (*time)[0], (*time)[1], (*time)[2], 0);
}

// The device a record's equipment names, -1 for none.
int record_device(const FaultRecord& record) {
    for (int d = device_rsu; d <= device_unit_b; ++d)
        if (record.equipment.view() == equipment_name(d)) return d;
    return -1;
}

uint32_t station() { return uint32_t(S.options.station); }

std::string station_name() {
    // A configured name comes before the host name. It is cut at 255 octets, the longest an SNMP
    // DisplayString may be.
    if (!S.options.station_name.empty()) return S.options.station_name.substr(0, 255);
    // Zero-filled, and gethostname() is told one byte less, so the name stays terminated even when
    // it is cut short.
    char host[256] = {};
    if (::gethostname(host, sizeof host - 1) != 0) return {};
    return host;
}

// Collects instances in the order they are added. It does not sort or look for duplicate OIDs.
class Builder {
public:
    std::vector<Instance> all;

    void text(Oid oid, std::string_view value) { all.push_back({std::move(oid), Instance::octets, 0, std::string(value)}); }
    void number(Oid oid, Instance::Kind kind, int64_t value) { all.push_back({std::move(oid), kind, value, {}}); }
    void number(Oid oid, Instance::Kind kind, std::optional<int64_t> value) {
        // An absent number adds no instance at all, so a manager finds the object missing instead
        // of reading a made-up zero.
        if (value) number(std::move(oid), kind, *value);
    }

    // A shown value: its text, and its number when the text is one.
    void value(const ValueObject& v, std::string_view shown, auto oid_of) {
        // oid_of turns a column number into the full OID of that column in the caller's row. The
        // text is added even when it is blank.
        text(oid_of(v.text_id), trimmed(shown));
        if (v.number == Number::whole) number(oid_of(v.number_id), Instance::integer, whole_number(shown));
        if (v.number == Number::tenths) number(oid_of(v.number_id), Instance::integer, tenths(shown));
    }
};


// The column `column` of a table below korvanObjects, for this station.
Oid column_oid(std::initializer_list<uint32_t> table, uint32_t column, std::initializer_list<uint32_t> index) {
    // The station number comes first in the index, before the table's own index. At station 1,
    // column 3 of fault log record 17 is objects 1, table 6.2, entry 1, column 3, then 1.17.
    Oid oid = korvan_oid({objects});
    oid.insert(oid.end(), table);
    oid.push_back(1);  // the entry
    oid.push_back(column);
    oid.push_back(station());
    oid.insert(oid.end(), index);
    return oid;
}

void add_station(Builder& b) {
    auto at = [](uint32_t column) { return column_oid({station_table}, column, {}); };
    b.text(at(2), station_name());
    b.number(at(3), Instance::integer, S.redundant_flag ? 1 : 2);
    // The port is counted from 0 inside the program, so 0 is shown as "COM1".
    b.text(at(4), "COM" + std::to_string(S.com_port + 1));
    // A screen number outside this range leaves the column out.
    if (S.current_screen >= screen_status && S.current_screen <= screen_key_definitions)
        b.number(at(5), Instance::integer, S.current_screen);
    b.number(at(6), Instance::counter32, S.line_errors);
    b.number(at(7), Instance::counter32, S.reply_timeouts);
    // Held at the largest value a Gauge32 can carry instead of wrapping round.
    b.number(at(8), Instance::gauge32, int64_t(std::min<std::size_t>(S.fault_log.size(), UINT32_MAX)));
    int alarms = 0;
    for (int d = device_rsu; d <= device_unit_b; ++d) {
        if (!in_use(d)) continue;
        for (const FaultRow& f : device_record(d).fault_rows) alarms += shows_fault(S.status_fields[d][f.row].text());
    }
    b.number(at(9), Instance::gauge32, alarms);
    b.number(at(10), Instance::counter32, S.notifications_raised);
}

// BITS { status(0), faults(1), preSelect(2), commUtil(3) }: bit 0 is the
// first octet's high bit.
std::string refreshed_groups(int device) {
    enum : uint8_t { status = 0x80, faults = 0x40, preselect = 0x20, commutil = 0x10 };
    uint8_t bits = 0;
    // A device that is not answering properly gets an octet of zero. Otherwise the open screen
    // decides: 0xC0 on the status screen, 0x20 on the pre-select screen for terminals, 0x10 on the
    // comm/util screen.
    if (comm_state(device) == comm_ok) {
        if (S.current_screen == screen_status) bits = status | faults;
        if (S.current_screen == screen_preselect && device != device_rsu) bits = preselect;
        if (S.current_screen == screen_commutil) bits = commutil;
    }
    return std::string(1, char(bits));
}

constexpr int lock_row = 4;

void add_devices(Builder& b) {
    for (int d = device_rsu; d <= device_unit_b; ++d) {
        auto at = [&](uint32_t column) { return column_oid({device_table}, column, {mib_device(d)}); };
        const auto& comm = S.commutil_fields[d];
        b.text(at(2), equipment_name(d));
        b.text(at(3), shown_identification(d));
        b.number(at(4), Instance::integer, comm_state(d));
        // A device not in use still has a row with its name, "Not In Use" and state 4, but none of
        // the columns that follow.
        if (!in_use(d)) continue;
        b.text(at(5), trimmed(comm[0].text()));
        b.number(at(6), Instance::integer, whole_number(comm[0].text()));
        b.text(at(7), trimmed(comm[1].text()));
        b.number(at(8), Instance::unsigned32, whole_number(comm[1].text()));
        b.text(at(9), trimmed(comm[2].text()));
        b.number(at(10), Instance::integer, parity_number(comm[2].text()));
        b.text(at(11), trimmed(comm[lock_row].text()));
        // The time of the answer is stored, not its age; served_number() works out the age when
        // the value is read, so it stays right in a list built earlier. A negative time leaves the
        // column out.
        if (S.devices[d].answered_ns >= 0) b.number(at(12), Instance::seconds_since, S.devices[d].answered_ns);
        b.text(at(13), refreshed_groups(d));
    }
}

void add_switch_unit(Builder& b) {
    // Without redundancy the whole table is empty.
    if (!S.redundant_flag) return;
    for (const ValueObject& v : switch_unit_values)
        b.value(v, S.status_fields[device_rsu][v.row].text(),
                [](uint32_t column) { return column_oid({switch_unit_table}, column, {}); });
}

// The comm/util rows of a terminal's utility functions and their columns.
struct UtilityObject {
    uint8_t row;
    uint8_t column;
};
constexpr UtilityObject utility_values[] = {{5, 26}, {6, 27}, {7, 28}, {8, 29}, {9, 30}, {10, 31}};
// Rows count from 0, so nine rows end at row 8. Where shows_nine_rows() holds, rows 9 and 10 are
// skipped, and with them columns 30 and 31.
constexpr int last_of_nine_rows = 8;

void add_terminals(Builder& b) {
    for (int d = device_unit_a; d <= device_unit_b; ++d) {
        if (!in_use(d)) continue;
        auto at = [&](uint32_t column) { return column_oid({terminal_table}, column, {mib_device(d)}); };
        // The status screen shows HPV for the 740R terminals only.
        const bool shows_hpv = S.devices[d].id.view().find("740R") != std::string_view::npos;
        for (const ValueObject& v : terminal_values) {
            // Leaves out both the text and the number, columns 24 and 25.
            if (v.row == hpv_row && !shows_hpv) continue;
            b.value(v, S.status_fields[d][v.row].text(), at);
        }
        for (const UtilityObject& u : utility_values) {
            if (u.row > last_of_nine_rows && shows_nine_rows(d)) continue;
            b.text(at(u.column), trimmed(S.commutil_fields[d][u.row].text()));
        }
    }
}

void add_fault_indicators(Builder& b) {
    for (int d = device_rsu; d <= device_unit_b; ++d) {
        if (!in_use(d)) continue;
        for (const FaultRow& f : device_record(d).fault_rows) {
            const int row = f.row;
            // The condition code serves both as the last part of the row's index and as the key to
            // its severity.
            const uint32_t code = uint32_t(condition_of(d, row));
            auto at = [&](uint32_t column) { return column_oid({fault_table}, column, {mib_device(d), code}); };
            const std::string_view shown = S.status_fields[d][row].text();
            // The state depends on communication but the text in the next column does not, so a
            // silent device can show state unknown beside the text still in its field.
            b.number(at(2), Instance::integer, fault_state(d, shown));
            b.text(at(3), trimmed(shown));
            b.text(at(4), f.text);
            b.number(at(5), Instance::integer, severity_of(int(code)));
        }
    }
}

void add_alarms(Builder& b) {
    for (int d = device_rsu; d <= device_unit_b; ++d) {
        if (!in_use(d)) continue;
        for (const FaultRow& f : device_record(d).fault_rows) {
            const int row = f.row;
            // A row exists just while its indicator reads "FLT", so the table grows and shrinks
            // with the faults.
            if (!shows_fault(S.status_fields[d][row].text())) continue;
            const uint32_t code = uint32_t(condition_of(d, row));
            auto at = [&](uint32_t column) {
                return column_oid({fault_log, alarm_table}, column, {mib_device(d), code});
            };
            const FaultRaise& raise = S.devices[d].raised[std::size_t(row)];
            // A year of 0 means no time was noted for the raise, and the column is left out.
            if (raise.date.year != 0) b.text(at(1), date_and_time(raise.date, raise.time));
            b.number(at(2), Instance::integer, severity_of(int(code)));
            b.text(at(3), f.text);
            b.number(at(4), Instance::unsigned32, raise.record);
        }
    }
}

void add_record(Builder& b, const FaultRecord& record, uint32_t number) {
    // The index is the record's own number, not its place in the log, so a row keeps its identity
    // as the window of served records moves on.
    auto at = [&](uint32_t column) { return column_oid({fault_log, fault_log_table}, column, {number}); };
    const int code = fault_code(record);
    b.text(at(2), record.date.view());
    b.text(at(3), record.time.view());
    b.text(at(4), record.equipment.view());
    b.text(at(5), record.text.view());
    b.number(at(6), Instance::integer, code);
    b.number(at(7), Instance::integer, severity_of(code));
    // The texts in columns 2 and 3 are served as they stand even when they cannot be read as a
    // date and time.
    if (auto stamp = record_date_and_time(record)) b.text(at(8), *stamp);
    if (const int d = record_device(record); d >= 0) b.number(at(9), Instance::integer, mib_device(d));
}

void add_fault_log(Builder& b) {
    const std::size_t count = S.fault_log.size();
    // Serves the newest records. The comparison comes before the subtraction because the sizes are
    // unsigned: with 3 records and a limit of 100, the difference would wrap to a huge start.
    for (std::size_t i = count > recent_fault_records ? count - recent_fault_records : 0; i < count; ++i)
        add_record(b, S.fault_log.at(i), S.fault_log.number_at(i));
}

// The rows of a pre-select and the columns of their text and number.
struct PreselectObject {
    uint8_t offset;
    uint8_t text_id;
    uint8_t number_id;
};
// Offset 3 is not served, and offset 0 has text alone, marked by a number_id of 0.
constexpr PreselectObject preselect_values[] = {{0, 2, 0}, {1, 3, 4}, {2, 5, 6}, {4, 7, 8}, {5, 9, 10}};
constexpr int preselect_rows = 6;

void add_preselects(Builder& b) {
    for (int d = device_unit_a; d <= device_unit_b; ++d) {
        if (!in_use(d)) continue;
        for (uint32_t k = 1; k <= 3; ++k) {
            auto at = [&](uint32_t column) { return column_oid({preselect_table}, column, {mib_device(d), k}); };
            for (const PreselectObject& p : preselect_values) {
                // The three pre-selects lie one after another in the field list, six rows apiece:
                // offset 4 of pre-select 2 is field (2 - 1) * 6 + 4 = 10.
                const std::string_view shown = S.preselect_fields[d][(k - 1) * preselect_rows + p.offset].text();
                b.text(at(p.text_id), trimmed(shown));
                if (p.number_id) b.number(at(p.number_id), Instance::integer, tenths(shown));
            }
        }
    }
}

// The objects every notification begins with; the sequence number is the
// station's next.
Builder notification_start(int device) {
    Builder b;
    auto at = [](uint32_t id) { return korvan_oid({objects, notify_objects, id, 0}); };
    // Incremented before use, so the number sent equals the station's counter of raised
    // notifications right after it.
    b.number(at(1), Instance::counter32, ++S.notifications_raised);
    b.number(at(2), Instance::integer, station());
    b.text(at(3), station_name());
    // A device of -1, from a record whose equipment is not recognised, leaves the object out.
    if (device >= 0) b.number(at(4), Instance::integer, mib_device(device));
    return b;
}

// The closing 0 is the instance number of a scalar object.
Oid notify_oid(uint32_t id) { return korvan_oid({objects, notify_objects, id, 0}); }

// The objects are added in the order 1 to 9, and since nothing sorts them afterwards, the order of
// these calls is the order in the notification.
Notification fault_notification(Oid oid, int device, int code, std::string_view text, std::string time,
                                uint32_t record) {
    Builder b = notification_start(device);
    b.number(notify_oid(5), Instance::integer, code);
    b.number(notify_oid(6), Instance::integer, severity_of(code));
    b.text(notify_oid(7), text);
    b.text(notify_oid(8), time);
    b.number(notify_oid(9), Instance::unsigned32, record);
    return {std::move(oid), std::move(b.all)};
}

}  // namespace

Oid korvan_oid(std::initializer_list<uint32_t> below) {
    // 1.3.6.1.4.1 is the registered arc for private enterprises.
    Oid oid{1, 3, 6, 1, 4, 1, KORVAN_ENTERPRISE};
    oid.insert(oid.end(), below);
    return oid;
}

int64_t served_number(const Instance& instance, int64_t now_ns) {
    if (instance.kind != Instance::seconds_since) return instance.number;
    // Whole seconds, rounded down: 2.9 s gives 2. now_ns must come from the same clock as the
    // stored time, and a stored time later than now_ns gives 0.
    return std::max<int64_t>(0, (now_ns - instance.number) / 1000000000);
}

int fault_code(const FaultRecord& record) {
    // Equipment other than the switch unit is looked up in Unit A's rows, which thus stand for
    // both terminals. The match is on the exact fault text.
    const int device = record.equipment.view() == equipment_name(device_rsu) ? device_rsu : device_unit_a;
    for (const FaultRow& f : device_record(device).fault_rows)
        if (record.text.view() == f.text) return condition_of(device, f.row);
    return other_fault_code;
}

int severity_of(int code) {
    // Codes start at 1, so 0 and negative codes must be caught before the table is indexed.
    if (code < 1 || code > int(std::size(severities))) return warning;
    return severities[code - 1];
}

std::vector<Instance> mib_instances() {
    Builder b;
    add_station(b);
    add_devices(b);
    add_switch_unit(b);
    add_terminals(b);
    add_fault_indicators(b);
    add_fault_log(b);
    add_alarms(b);
    add_preselects(b);
    // The functions add row by row, while SNMP walks a table column by column in OID order, so the
    // list has to be sorted before it is used.
    std::sort(b.all.begin(), b.all.end(), [](const Instance& x, const Instance& y) { return x.oid < y.oid; });
    // A member of a local object is not moved implicitly on return; without std::move the whole
    // list would be copied.
    return std::move(b.all);
}

std::vector<Subtree> station_subtrees() {
    // Each table's columns from its first served one to its last.
    struct Columns {
        std::initializer_list<uint32_t> table;
        uint32_t first, last;
    };
    const Columns tables[] = {
        {{station_table}, 2, 10},  {{device_table}, 2, 13},           {{switch_unit_table}, 1, 16},
        {{terminal_table}, 1, 31}, {{fault_table}, 2, 5},             {{fault_log, fault_log_table}, 2, 9},
        {{fault_log, alarm_table}, 1, 4}, {{preselect_table}, 2, 10},
    };
    std::vector<Subtree> all;
    for (const Columns& t : tables) {
        Oid oid = column_oid(t.table, t.first, {});
        // The OID ends in column and station, so its size less one is the position of the column,
        // counted from 1. For the station table the OID has 12 numbers and the column is the 11th,
        // running from 2 to 10.
        all.push_back({oid, uint32_t(oid.size() - 1), t.last});
    }
    return all;
}

Oid product_oid() { return korvan_oid({3, 1}); }
Oid agent_capabilities_oid() { return korvan_oid({4, 1}); }

Notification fault_raised_notification(const FaultRecord& record) {
    // Takes the number of the newest log entry, so the record must already be in the log when this
    // is called. An empty log gives 0.
    const uint32_t number = S.fault_log.empty() ? 0 : S.fault_log.number_at(S.fault_log.size() - 1);
    // Carries the time written in the record, and the present time just when that cannot be read.
    return fault_notification(korvan_oid({0, 1}), record_device(record), fault_code(record), record.text.view(),
                              record_date_and_time(record).value_or(date_and_time_now()), number);
}

Notification fault_cleared_notification(int device, int row) {
    return fault_notification(korvan_oid({0, 4}), device, condition_of(device, row), fault_texts[device][row],
                              date_and_time_now(), S.devices[device].raised[std::size_t(row)].record);
}

Notification communication_notification(int device, bool lost) {
    Builder b = notification_start(device);
    // last_id is sent because id can itself read "No Communication" while the device is silent.
    b.text(notify_oid(7), trimmed(S.devices[device].last_id.view()));
    b.text(notify_oid(8), date_and_time_now());
    return {korvan_oid({0, uint32_t(lost ? 2 : 3)}), std::move(b.all)};
}

}  // namespace korvan::snmp
