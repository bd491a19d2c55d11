#include "snmp/mib_view.h"

#include <algorithm>
#include <charconv>
#include <optional>
#include <string_view>

#include "app/app.h"
#include "screens/screens.h"

namespace korvan::snmp {

namespace {

// Subtrees below korvanMIB.
constexpr uint32_t objects = 1, station = 1, device_table = 2, switch_unit = 3, terminal_table = 4,
                   fault_table = 5, fault_log = 6;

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
    if (!whole || fraction.size() != 1 || fraction[0] < '0' || fraction[0] > '9') return std::nullopt;
    const int64_t digit = fraction[0] - '0';
    return *whole * 10 + (s.front() == '-' ? -digit : digit);
}

enum class Number { none, whole, tenths };

// One value of the status screen: its row in the device's status column,
// the column (or scalar) numbers of its text and its number in the MIB.
struct ValueObject {
    uint8_t row;
    uint8_t text_id;
    uint8_t number_id;
    Number number;
};

constexpr ValueObject switch_unit_values[] = {
    {0, 1, 0, Number::none},    {1, 2, 0, Number::none},    {2, 3, 0, Number::none},
    {3, 4, 0, Number::none},    {4, 5, 6, Number::whole},   {5, 7, 8, Number::whole},
    {6, 9, 10, Number::tenths}, {7, 11, 12, Number::tenths}, {8, 13, 14, Number::tenths},
    {9, 15, 16, Number::tenths},
};

constexpr ValueObject terminal_values[] = {
    {0, 1, 2, Number::tenths},   {1, 3, 0, Number::none},     {2, 4, 5, Number::tenths},
    {3, 6, 7, Number::tenths},   {4, 8, 9, Number::tenths},   {5, 10, 11, Number::whole},
    {6, 12, 13, Number::whole},  {7, 14, 15, Number::whole},  {8, 16, 17, Number::whole},
    {9, 18, 19, Number::tenths}, {10, 20, 21, Number::tenths}, {11, 22, 23, Number::tenths},
    {12, 24, 25, Number::tenths},
};
constexpr int hpv_row = 12;

// The fault indicators: status rows and the fault codes of their first row.
struct IndicatorRows {
    int first_row, last_row, first_code;
};
constexpr IndicatorRows switch_unit_indicators{10, 19, 1};
constexpr IndicatorRows terminal_indicators{13, 25, 11};
constexpr int other_fault_code = 100;

const IndicatorRows& indicators_of(int device) {
    return device == device_rsu ? switch_unit_indicators : terminal_indicators;
}

uint32_t mib_device(int device) { return uint32_t(device + 1); }

bool in_use(int device) { return S.redundant_flag || device == device_unit_a; }

std::string shown_identification(int device) {
    if (!in_use(device)) return "Not In Use";
    return std::string(trimmed(S.devices[device].id.view()));
}

enum CommState { comm_ok = 1, comm_none = 2, comm_duplicate = 3, comm_not_in_use = 4 };

int comm_state(int device) {
    if (!in_use(device)) return comm_not_in_use;
    if (device != device_rsu && shares_address(device)) return comm_duplicate;
    if (S.devices[device].no_comm || S.devices[device].id.view().starts_with("No Communication")) return comm_none;
    return comm_ok;
}

std::optional<int64_t> parity_number(std::string_view shown) {
    shown = trimmed(shown);
    if (shown == "EV") return 1;
    if (shown == "OD") return 2;
    if (shown == "NO") return 3;
    return std::nullopt;
}

enum FaultState { fault_ok = 1, fault_now = 2, fault_latched = 3, fault_not_available = 4, fault_not_reported = 5 };

int fault_state(std::string_view shown) {
    shown = trimmed(shown);
    if (shown == "OK") return fault_ok;
    if (shown == "FLT") return fault_now;
    if (shown == "OK*") return fault_latched;
    if (shown == "N/A") return fault_not_available;
    return fault_not_reported;
}

class Builder {
public:
    std::vector<Instance> all;

    void text(Oid oid, std::string_view value) { all.push_back({std::move(oid), Instance::octets, 0, std::string(value)}); }
    void number(Oid oid, Instance::Kind kind, int64_t value) { all.push_back({std::move(oid), kind, value, {}}); }
    void number(Oid oid, Instance::Kind kind, std::optional<int64_t> value) {
        if (value) number(std::move(oid), kind, *value);
    }

    // A shown value: its text, and its number when the text is one.
    void value(const ValueObject& v, std::string_view shown, auto oid_of) {
        text(oid_of(v.text_id), trimmed(shown));
        if (v.number == Number::whole) number(oid_of(v.number_id), Instance::integer, whole_number(shown));
        if (v.number == Number::tenths) number(oid_of(v.number_id), Instance::integer, tenths(shown));
    }
};

void add_station(Builder& b) {
    auto at = [](uint32_t id) { return korvan_oid({objects, station, id, 0}); };
    b.number(at(1), Instance::integer, S.redundant_flag ? 1 : 2);
    b.number(at(2), Instance::integer, on_parameter_screen() ? 1 : 2);
    if (S.current_screen >= screen_status && S.current_screen <= screen_key_definitions)
        b.number(at(3), Instance::integer, S.current_screen);
    b.number(at(4), Instance::counter32, S.line_errors);
    b.number(at(5), Instance::counter32, S.reply_timeouts);
}

void add_devices(Builder& b) {
    for (int d = device_rsu; d <= device_unit_b; ++d) {
        auto at = [&](uint32_t column) { return korvan_oid({objects, device_table, 1, column, mib_device(d)}); };
        const auto& comm = S.commutil_fields[d];
        b.text(at(2), equipment_name(d));
        b.text(at(3), shown_identification(d));
        b.number(at(4), Instance::integer, comm_state(d));
        if (!in_use(d)) continue;
        b.text(at(5), trimmed(comm[0].text()));
        b.number(at(6), Instance::integer, whole_number(comm[0].text()));
        b.text(at(7), trimmed(comm[1].text()));
        b.number(at(8), Instance::unsigned32, whole_number(comm[1].text()));
        b.text(at(9), trimmed(comm[2].text()));
        b.number(at(10), Instance::integer, parity_number(comm[2].text()));
    }
}

void add_switch_unit(Builder& b) {
    if (!S.redundant_flag) return;
    for (const ValueObject& v : switch_unit_values)
        b.value(v, S.status_fields[device_rsu][v.row].text(),
                [](uint32_t id) { return korvan_oid({objects, switch_unit, id, 0}); });
}

void add_terminals(Builder& b) {
    for (int d = device_unit_a; d <= device_unit_b; ++d) {
        if (!in_use(d)) continue;
        // The status screen shows HPV for the 740R terminals only.
        const bool shows_hpv = S.devices[d].id.view().find("740R") != std::string_view::npos;
        for (const ValueObject& v : terminal_values) {
            if (v.row == hpv_row && !shows_hpv) continue;
            b.value(v, S.status_fields[d][v.row].text(),
                    [&](uint32_t column) { return korvan_oid({objects, terminal_table, 1, column, mib_device(d)}); });
        }
    }
}

void add_fault_indicators(Builder& b) {
    for (int d = device_rsu; d <= device_unit_b; ++d) {
        if (!in_use(d)) continue;
        const IndicatorRows& rows = indicators_of(d);
        for (int row = rows.first_row; row <= rows.last_row; ++row) {
            const uint32_t code = uint32_t(rows.first_code + row - rows.first_row);
            auto at = [&](uint32_t column) { return korvan_oid({objects, fault_table, 1, column, mib_device(d), code}); };
            const std::string_view shown = S.status_fields[d][row].text();
            b.number(at(2), Instance::integer, fault_state(shown));
            b.text(at(3), trimmed(shown));
            b.text(at(4), fault_texts[d][row]);
        }
    }
}

void add_record(Builder& b, const FaultRecord& record, uint32_t number) {
    auto at = [&](uint32_t column) { return korvan_oid({objects, fault_log, 2, 1, column, number}); };
    b.text(at(2), record.date.view());
    b.text(at(3), record.time.view());
    b.text(at(4), record.equipment.view());
    b.text(at(5), record.text.view());
    b.number(at(6), Instance::integer, fault_code(record));
}

void add_fault_log(Builder& b) {
    const std::size_t count = S.fault_log.size();
    b.number(korvan_oid({objects, fault_log, 1, 0}), Instance::gauge32, int64_t(std::min<std::size_t>(count, UINT32_MAX)));
    const std::size_t skip = count > recent_fault_records ? count - recent_fault_records : 0;
    uint32_t number = uint32_t(skip);
    for (auto it = std::next(S.fault_log.begin(), std::ptrdiff_t(skip)); it != S.fault_log.end(); ++it)
        add_record(b, *it, ++number);
}

}  // namespace

Oid korvan_oid(std::initializer_list<uint32_t> below) {
    Oid oid{1, 3, 6, 1, 4, 1, KORVAN_ENTERPRISE};
    oid.insert(oid.end(), below);
    return oid;
}

int fault_code(const FaultRecord& record) {
    const int device = record.equipment.view() == "RSU" ? device_rsu : device_unit_a;
    const IndicatorRows& rows = indicators_of(device);
    for (int row = rows.first_row; row <= rows.last_row; ++row)
        if (record.text.view() == fault_texts[device][row]) return rows.first_code + row - rows.first_row;
    return other_fault_code;
}

std::vector<Instance> mib_instances() {
    Builder b;
    add_station(b);
    add_devices(b);
    add_switch_unit(b);
    add_terminals(b);
    add_fault_indicators(b);
    add_fault_log(b);
    std::sort(b.all.begin(), b.all.end(), [](const Instance& x, const Instance& y) { return x.oid < y.oid; });
    return std::move(b.all);
}

Oid fault_raised_oid() { return korvan_oid({0, 1}); }
Oid communication_lost_oid() { return korvan_oid({0, 2}); }
Oid communication_restored_oid() { return korvan_oid({0, 3}); }

std::vector<Instance> fault_raised_objects(const FaultRecord& record, uint32_t number) {
    Builder b;
    add_record(b, record, number);
    // In the order the notification lists them: equipment, code, text, date, time.
    const auto& r = b.all;
    return {r[2], r[4], r[3], r[0], r[1]};
}

std::vector<Instance> communication_objects(int device) {
    Builder b;
    auto at = [&](uint32_t column) { return korvan_oid({objects, device_table, 1, column, mib_device(device)}); };
    b.text(at(2), equipment_name(device));
    b.text(at(3), shown_identification(device));
    return std::move(b.all);
}

}  // namespace korvan::snmp
