// What the subagent serves, read from the program's state: numbers beside
// the shown texts, indicator states and severities, fault codes,
// communication states, the newest fault records by their run-wide numbers,
// the active alarms, the pre-selects and utility values, the station's rows
// and subtrees, and the notifications as they are raised.
#include <gtest/gtest.h>

#include <optional>

#include "base/state.h"
#include "base/station_events.h"
#include "link/poll_codes.h"
#include "replies/replies.h"
#include "screens/screens.h"
#include "snmp/mib_view.h"
#include "tests/support/fixture.h"

namespace korvan::snmp {
namespace {

// Device numbers as the view serves them, one above the first index of S.status_fields and
// S.commutil_fields: Unit A's texts stand at [1] and are served under device 2.
constexpr uint32_t unit_a = 2, unit_b = 3, rsu = 1;
constexpr uint32_t station = 7;

// Asks for the instance list anew on each call, so a result shows S as it stood then and later
// changes don't reach the copy. An empty result means that the view serves no such instance, which
// the tests tell apart from one served with an empty text.
std::optional<Instance> find(const Oid& oid) {
    for (const Instance& i : mib_instances())
        if (i.oid == oid) return i;
    return std::nullopt;
}
// Column `column` of table `table` (below korvanObjects) of this station at `index`.
Oid at(std::initializer_list<uint32_t> table, uint32_t column, std::initializer_list<uint32_t> index = {}) {
    // The parts are object branch, table, entry 1, column, station, then the row's own index. For
    // example terminal(24, unit_a) ends in 1.4.1.24.7.2, and log_column(5, 6) in 1.6.2.1.5.7.6.
    Oid oid = korvan_oid({1});
    oid.insert(oid.end(), table);
    oid.push_back(1);
    oid.push_back(column);
    oid.push_back(station);
    oid.insert(oid.end(), index);
    return oid;
}
Oid terminal(uint32_t column, uint32_t device) { return at({4}, column, {device}); }
Oid device_column(uint32_t column, uint32_t device) { return at({2}, column, {device}); }
Oid fault(uint32_t column, uint32_t device, uint32_t code) { return at({5}, column, {device, code}); }
Oid log_column(uint32_t column, uint32_t number) { return at({6, 2}, column, {number}); }
Oid alarm(uint32_t column, uint32_t device, uint32_t code) { return at({6, 3}, column, {device, code}); }
// These objects end in the 0 of a scalar and have no station in their index, so each notification
// has to carry the station's number as an object of its own.
Oid notify_object(uint32_t id) { return korvan_oid({1, 8, id, 0}); }

// Takes ints so that bytes above 127, such as 0xea, can be listed without a narrowing error, and
// appends one by one so that zero bytes stay in the string.
std::string octets(std::initializer_list<int> bytes) {
    std::string s;
    for (int b : bytes) s.push_back(char(b));
    return s;
}

class MibViewTest : public test::KorvanTest {
protected:
    // The base state is a redundant station in which all three devices count as present. The first
    // comm/util field of each device is its address. The three must differ, because a Unit B at
    // Unit A's address is taken as not polled, and tests bring that about by changing this one
    // field.
    MibViewTest() {
        S.options.station = int32_t(station);
        S.options.station_name = "Goonhilly 3";
        S.redundant_flag = 1;
        S.devices[device_rsu].id = "RSU-743 SW_1.10";
        S.devices[device_unit_a].id = "MVX-740 SW_2.10";
        S.devices[device_unit_b].id = "MVX-740R SW_2.10";
        S.commutil_fields[0][0].set("1");
        S.commutil_fields[1][0].set("2");
        S.commutil_fields[2][0].set("3");
    }

    // Puts the record straight into the log without going through the fault indicators, so it
    // marks no indicator as faulty. Dates are month/day/two-digit year.
    void add_record(const char* equipment, const char* text, const char* date = "12/23/26",
                    const char* time = "10:00:00") {
        FaultRecord r;
        r.date = date;
        r.time = time;
        r.equipment = equipment;
        r.text = text;
        S.fault_log.push_back(r);
    }
};

TEST_F(MibViewTest, ATextThatIsANumberIsServedAsOneInItsUnit) {
    struct Case {
        int row;
        const char* shown;
        uint32_t number_column;
        // Empty where the shown text is no number; the numeric instance must then be missing, not
        // zero.
        std::optional<int64_t> number;
    } cases[] = {
        {0, "6250.0", 2, 62500}, {0, "N/A", 2, std::nullopt}, {0, "XXXX.X ", 2, std::nullopt},
        {2, "10.5", 5, 105},     {2, "10", 5, 100},            {2, "0.7", 5, 7},
        {5, "3", 11, 3},         {5, "NONE", 11, std::nullopt}, {6, "-12", 13, -12},
        {6, "0", 13, 0},         {9, "12.1", 19, 121},         {9, "1.2.3", 19, std::nullopt},
    };
    for (const Case& c : cases) {
        // Rows 0, 2 and 9 are served in tenths, so "6250.0" gives 62500 and "10" without a decimal
        // still gives 100. Rows 5 and 6 are served whole, so "-12" stays -12. A text that only
        // begins like a number, such as "1.2.3", gives none.
        S.status_fields[1][c.row].set(c.shown);
        const auto number = find(terminal(c.number_column, unit_a));
        EXPECT_EQ(number ? std::optional<int64_t>(number->number) : std::nullopt, c.number) << c.shown;
    }
}

// Both units hold the same text in the same row, so what the view serves can't depend on the text
// alone. The fixture gives them different identifications, MVX-740 for Unit A and MVX-740R for
// Unit B.
TEST_F(MibViewTest, HpvIsServedOnlyWhereTheStatusScreenShowsIt) {
    S.status_fields[1][12].set("17.5");
    S.status_fields[2][12].set("17.5");
    EXPECT_FALSE(find(terminal(24, unit_a)));
    ASSERT_TRUE(find(terminal(25, unit_b)));
    EXPECT_EQ(find(terminal(25, unit_b))->number, 175);
}

TEST_F(MibViewTest, IndicatorStatesFollowTheShownTextWhileTheDeviceAnswers) {
    struct Case {
        const char* shown;
        int64_t state;
    } cases[] = {{"OK ", 1}, {"FLT", 2}, {"OK*", 3}, {"N/A", 4}, {"XXX", 5}};
    for (const Case& c : cases) {
        // For the units a fault code is the status row less 2, so row 18 is code 16 and row 19 is
        // code 17. The switch unit's offset is 9: its row 16 is code 7.
        S.status_fields[2][18].set(c.shown);  // Unit B's HPA, fault code 16
        const auto state = find(fault(2, unit_b, 16));
        ASSERT_TRUE(state);
        EXPECT_EQ(state->number, c.state) << c.shown;
    }
    EXPECT_EQ(find(fault(4, rsu, 7))->text, "ULS:  Uplink Switch Ambiguity");

    // A silent device's indicators say nothing of the present; the others do.
    S.status_fields[2][18].set("OK ");
    S.status_fields[1][18].set("OK ");
    set_no_comm(device_unit_b, true);
    // State 6 replaces the state drawn from the text, while column 3 goes on serving the last text
    // shown. A manager can thus still read the old "OK" but is not told that it holds now.
    EXPECT_EQ(find(fault(2, unit_b, 16))->number, 6);
    EXPECT_EQ(find(fault(3, unit_b, 16))->text, "OK");
    EXPECT_EQ(find(fault(2, unit_a, 16))->number, 1);
    S.commutil_fields[2][0].set("2");  // Unit B at Unit A's address: not polled either
    // Clears the silence so that the shared address is the only reason left for state 6.
    set_no_comm(device_unit_b, false);
    EXPECT_EQ(find(fault(2, unit_b, 16))->number, 6);
}

TEST_F(MibViewTest, EveryIndicatorHasItsSeverity) {
    struct Case {
        uint32_t device, code;
        int64_t severity;
    } cases[] = {
        {rsu, 1, 2},     {rsu, 7, 1},     {rsu, 10, 1},    {unit_a, 11, 4}, {unit_a, 12, 1},
        {unit_b, 16, 1}, {unit_b, 17, 1}, {unit_a, 18, 2}, {unit_a, 19, 3}, {unit_b, 23, 3},
    };
    for (const Case& c : cases) {
        const auto severity = find(fault(5, c.device, c.code));
        ASSERT_TRUE(severity) << c.code;
        EXPECT_EQ(severity->number, c.severity) << c.code;
    }
    // 100 is the code of a record that matches no indicator. It has no row in the fault table, so
    // its severity is asked of the function directly.
    EXPECT_EQ(severity_of(100), 4);
}

// Equipment and text must match together: the HPA text is code 16 under Unit B but 100 under the
// switch unit, which has no such indicator.
TEST(FaultCodeTest, ComesFromTheEquipmentAndTheText) {
    struct Case {
        const char* equipment;
        const char* text;
        int code;
    } cases[] = {
        {"RSU", "XVA:  Input Power Unit A", 1},          {"RSU", "DLS:  Downlink Switch Ambiguity", 10},
        {"Unit A", "RST:  Unit experienced a Restart", 11}, {"Unit B", "HPA:  High Power Amplifier fault", 16},
        {"Unit A", "ITM:  IF LO Tuning Monitor", 23},    {"RSU", "HPA:  High Power Amplifier fault", 100},
        {"Unit A", "P05:  Internal +5 volt power", 100}, {"Unit B", "edited by hand", 100},
    };
    for (const Case& c : cases) {
        FaultRecord r;
        r.equipment = c.equipment;
        r.text = c.text;
        EXPECT_EQ(fault_code(r), c.code) << c.equipment << " " << c.text;
    }
}

// The fault codes the devices' records name are the ones the view serves.
TEST(FaultCodeTest, FollowTheDeviceRecordsRowByRow) {
    for (const DeviceRecord& device : device_records) {
        // Codes run on without gaps from the device's first code in the order of its rows. A row
        // put in the middle would therefore shift the codes after it, and with them the indexes
        // that managers use for the fault and alarm tables.
        int code = device.first_fault_code;
        for (const FaultRow& row : device.fault_rows) {
            FaultRecord r;
            r.equipment = device.name;
            r.text = row.text;
            EXPECT_EQ(fault_code(r), code++) << device.name << " " << row.text;
        }
    }
}

TEST_F(MibViewTest, CommunicationStates) {
    // Dereferences without a check because the device table keeps a row for each device in every
    // state tried here, even for one not in use.
    auto state = [](uint32_t device) { return find(device_column(4, device))->number; };
    EXPECT_EQ(state(rsu), 1);
    S.devices[device_unit_a].no_comm = 1;
    EXPECT_EQ(state(unit_a), 2);
    // Silence is recognised by either of two signs: the no_comm flag, as for Unit A above, or the
    // identification text alone, as here.
    S.devices[device_unit_b].id = "No Communication ";
    EXPECT_EQ(state(unit_b), 2);
    S.devices[device_unit_b].id = "MVX-740 SW_2.10";
    S.commutil_fields[2][0].set("2");  // Unit B at Unit A's address
    // The shared address gives 3 even though Unit A, whose address it is, is still marked silent
    // at this point.
    EXPECT_EQ(state(unit_b), 3);
    // Without redundancy the switch unit and Unit B are not in use, which outranks their own good
    // identifications and addresses. Unit A stands alone and answers as before once its flag is
    // cleared.
    S.redundant_flag = 0;
    S.devices[device_unit_a].no_comm = 0;
    S.commutil_fields[2][0].set("3");
    EXPECT_EQ(state(rsu), 4);
    EXPECT_EQ(state(unit_b), 4);
    EXPECT_EQ(state(unit_a), 1);
    EXPECT_EQ(find(device_column(3, unit_b))->text, "Not In Use");
    EXPECT_FALSE(find(terminal(1, unit_b)));
    EXPECT_FALSE(find(at({3}, 1)));  // no switch-unit values
    EXPECT_FALSE(find(at({7}, 3, {unit_b, 1})));  // nor Unit B's pre-selects
}

TEST_F(MibViewTest, TheStationRowAndTheStationNumberFirstInEveryIndex) {
    S.com_port = 1;
    S.current_screen = screen_commutil;
    S.line_errors = 4;
    EXPECT_EQ(find(at({1}, 2))->text, "Goonhilly 3");
    EXPECT_EQ(find(at({1}, 3))->number, 1);
    // The port is counted from 0 in the state and from 1 in the served name.
    EXPECT_EQ(find(at({1}, 4))->text, "COM2");
    EXPECT_EQ(find(at({1}, 5))->number, 3);
    EXPECT_EQ(find(at({1}, 6))->number, 4);
    // Column 10 is the number of the newest notification, 0 until one has been raised.
    EXPECT_EQ(find(at({1}, 10))->number, 0);

    // Every instance lies in one of the station's subtrees, and those of
    // two stations never meet.
    const auto mine = station_subtrees();
    // Tests whether an instance falls under a registered subtree. range_subid counts from 1 and
    // names the one position that may run from the subtree's own value to range_upper; every other
    // position must match exactly. With range_subid 5, for instance, oid[4] may vary. A value of 0
    // matches no position and leaves a plain prefix.
    auto inside = [](const Oid& oid, const Subtree& t) {
        if (oid.size() < t.oid.size()) return false;
        for (std::size_t i = 0; i < t.oid.size(); ++i) {
            if (i + 1 == t.range_subid) {
                if (oid[i] < t.oid[i] || oid[i] > t.range_upper) return false;
            } else if (oid[i] != t.oid[i]) {
                return false;
            }
        }
        return true;
    };
    for (const Instance& i : mib_instances()) {
        int holders = 0;
        for (const Subtree& t : mine) holders += inside(i.oid, t);
        // Exactly one holder is required: 0 would mean an instance outside all the subtrees, and 2
        // would mean subtrees that overlap.
        EXPECT_EQ(holders, 1) << "instance " << i.oid.size();
    }
    S.options.station = station + 1;
    // The range expression is evaluated once, while the station is still 8. The inner lambda then
    // sets it back to 7 before it builds the instances, so station 7's instances are held against
    // station 8's subtrees. The order of these two steps is what makes the comparison mean
    // anything.
    for (const Subtree& other : station_subtrees())
        for (const Instance& i : [] { S.options.station = station; return mib_instances(); }())
            EXPECT_FALSE(inside(i.oid, other));
}

TEST_F(MibViewTest, RefreshedGroupsFollowTheScreenAndTheAnswers) {
    struct Case {
        uint8_t screen;
        uint32_t device;
        int bits;
    } cases[] = {
        {screen_status, rsu, 0xc0},    {screen_status, unit_b, 0xc0},  {screen_preselect, rsu, 0},
        {screen_preselect, unit_a, 0x20}, {screen_commutil, rsu, 0x10}, {screen_commutil, unit_b, 0x10},
        {screen_fault_log, unit_a, 0}, {screen_terminal, rsu, 0},
    };
    for (const Case& c : cases) {
        S.current_screen = c.screen;
        // The groups are served as SNMP bits, the first in the highest bit of the octet: 0xc0 is
        // bits 0 and 1, 0x20 is bit 2 and 0x10 is bit 3.
        EXPECT_EQ(find(device_column(13, c.device))->text, octets({c.bits})) << int(c.screen) << " " << c.device;
    }
    S.current_screen = screen_status;
    // A silent device refreshes nothing, even on a screen that would otherwise poll it.
    S.devices[device_unit_a].no_comm = 1;
    EXPECT_EQ(find(device_column(13, unit_a))->text, octets({0}));

    // The age of the newest answer is counted at the time of the request.
    EXPECT_FALSE(find(device_column(12, unit_a)));
    S.devices[device_unit_a].answered_ns = 1'000'000'000;
    const auto age = find(device_column(12, unit_a));
    ASSERT_TRUE(age);
    EXPECT_EQ(age->kind, Instance::seconds_since);
    // The instance holds the moment of the answer and served_number turns it into an age: 13.5 s
    // less 1 s is 12.5 s, cut to 12. A request time before the answer gives 0, not a negative age.
    EXPECT_EQ(served_number(*age, 13'500'000'000), 12);
    EXPECT_EQ(served_number(*age, 0), 0);
}

TEST_F(MibViewTest, PreselectsAndUtilityValuesAsTheScreensShowThem) {
    // Each pre-select takes six fields, so number k starts at (k - 1) * 6: 6 for the second and 12
    // for the third.
    S.preselect_fields[1][6 + 1].set("6175.5 ");  // pre-select 2 of Unit A: UCF
    S.preselect_fields[1][6 + 4].set("5 ");       // UCA of one digit
    S.preselect_fields[2][12 + 2].set("      ");  // pre-select 3 of Unit B empty: DCF
    auto preselect = [&](uint32_t column, uint32_t device, uint32_t k) { return at({7}, column, {device, k}); };
    EXPECT_EQ(find(preselect(3, unit_a, 2))->text, "6175.5");
    EXPECT_EQ(find(preselect(4, unit_a, 2))->number, 61755);
    EXPECT_EQ(find(preselect(8, unit_a, 2))->number, 50);
    // An empty field is still served as an empty text, but its numeric column is left out, since 0
    // would look like a real value.
    EXPECT_EQ(find(preselect(5, unit_b, 3))->text, "");
    EXPECT_FALSE(find(preselect(6, unit_b, 3)));
    EXPECT_EQ(find(preselect(2, unit_a, 1))->text, "NO");

    S.commutil_fields[1][4].set("UL");
    S.commutil_fields[1][6].set("DIS  ");
    S.commutil_fields[1][10].set("ON ");
    EXPECT_EQ(find(device_column(11, unit_a))->text, "UL");
    EXPECT_EQ(find(terminal(27, unit_a))->text, "DIS");
    EXPECT_EQ(find(terminal(30, unit_a))->text, "NO");
    EXPECT_EQ(find(terminal(31, unit_a))->text, "ON");
    // A terminal whose comm/util screen stops at LPE has no CLNA or XFE value.
    S.devices[device_unit_a].id = "MVX-740 SW_2.03";
    EXPECT_TRUE(find(terminal(29, unit_a)));
    EXPECT_FALSE(find(terminal(30, unit_a)));
    EXPECT_FALSE(find(terminal(31, unit_a)));
}

TEST_F(MibViewTest, TheNewestRecordsByNumbersThatRemovalsLeaveAlone) {
    // Odd records are LNA faults and even ones restarts, so the text alone shows whether a number
    // still leads to its own record.
    for (int n = 1; n <= recent_fault_records + 5; ++n)
        add_record("Unit A", n % 2 ? "LNA:  Low Noise Amplifier fault" : "RST:  Unit experienced a Restart");
    const uint32_t total = recent_fault_records + 5;
    // Column 8 counts all the records in the log, not just the newest ones that the table serves.
    // With 25 in the log, the table holds 6 to 25.
    EXPECT_EQ(find(at({1}, 8))->number, total);
    EXPECT_FALSE(find(log_column(5, 5)));
    EXPECT_EQ(find(log_column(5, 6))->text, "RST:  Unit experienced a Restart");
    EXPECT_EQ(find(log_column(6, total))->number, 17);
    EXPECT_EQ(find(log_column(7, total))->number, 1);
    EXPECT_EQ(find(log_column(9, total))->number, unit_a);
    // The eight octets are the year in two bytes, month, day, hour, minute, second and tenths:
    // 0x07 0xea is 7 * 256 + 234 = 2026.
    EXPECT_EQ(find(log_column(8, total))->text, octets({0x07, 0xea, 12, 23, 10, 0, 0, 0}));

    // F8 on records 10 and 11 and on the newest, then F9, then a new one.
    remove_fault_record(fault_record_number(11));
    remove_fault_record(fault_record_number(10));
    // The log now has 23 records, so its last position holds record 25.
    remove_fault_record(fault_record_number(int(S.fault_log.size())));
    EXPECT_FALSE(find(log_column(5, 10)));
    EXPECT_FALSE(find(log_column(5, 11)));
    EXPECT_FALSE(find(log_column(5, total)));
    EXPECT_TRUE(find(log_column(5, 9)));
    EXPECT_TRUE(find(log_column(5, 12)));
    EXPECT_EQ(find(log_column(5, total - 1))->text, "RST:  Unit experienced a Restart");
    // The removals leave 22 records, 1 to 9 and 12 to 24, and the 20 newest of them begin at 3.
    EXPECT_TRUE(find(log_column(5, 3)));  // now among the 20 newest
    remove_fault_record(fault_record_number(1));  // the oldest: 2 is now the oldest, not served
    EXPECT_FALSE(find(log_column(5, 2)));
    EXPECT_EQ(find(log_column(5, 3))->text, "LNA:  Low Noise Amplifier fault");
    // Emptying the log doesn't restart the numbering: the next record is 26, though the count in
    // column 8 goes back to 1. A number once given out is not used for another record.
    remove_all_fault_records();
    add_record("RSU", "XVB:  Input Power Unit B", "01/02/99", "23:59:58");
    EXPECT_EQ(find(log_column(6, total + 1))->number, 2);
    // Two-digit years are split between centuries: 99 is served as 1999 (0x07 0xcf), while 26
    // above is 2026.
    EXPECT_EQ(find(log_column(8, total + 1))->text, octets({0x07, 0xcf, 1, 2, 23, 59, 58, 0}));
    EXPECT_EQ(find(log_column(9, total + 1))->number, rsu);
    EXPECT_EQ(find(at({1}, 8))->number, 1);

    // A hand-edited record names no device and no valid time.
    add_record("Shelf 4", "edited by hand", "13/01/26", "10:00");
    EXPECT_EQ(find(log_column(6, total + 2))->number, 100);
    EXPECT_FALSE(find(log_column(8, total + 2)));
    EXPECT_FALSE(find(log_column(9, total + 2)));
}

TEST_F(MibViewTest, ActiveAlarmsAreTheIndicatorsInFault) {
    S.status_fields[2][18].set("FLT");  // Unit B's HPA
    S.status_fields[0][16].set("FLT");  // the switch unit's ULS
    S.status_fields[1][19].set("OK*");
    // Kept by status row, not by fault code: when the fault was raised and the number of its log
    // record. The time ends in hundredths, of which only the tenths are served, so 47 becomes 4.
    S.devices[device_unit_b].raised[18] = {{2026, 12, 24}, {21, 5, 9, 47}, 31};
    EXPECT_EQ(find(at({1}, 9))->number, 2);
    EXPECT_EQ(find(alarm(1, unit_b, 16))->text, octets({0x07, 0xea, 12, 24, 21, 5, 9, 4}));
    EXPECT_EQ(find(alarm(2, unit_b, 16))->number, 1);
    EXPECT_EQ(find(alarm(3, unit_b, 16))->text, "HPA:  High Power Amplifier fault");
    EXPECT_EQ(find(alarm(4, unit_b, 16))->number, 31);
    EXPECT_TRUE(find(alarm(2, rsu, 7)));
    EXPECT_FALSE(find(alarm(1, rsu, 7)));  // raised before it was kept
    // OK* is no longer a fault, so Unit A's row 19 makes no alarm.
    EXPECT_FALSE(find(alarm(2, unit_a, 17)));
    // A silent device keeps its alarms.
    set_no_comm(device_unit_b, true);
    // Alarms follow the shown FLT and not the served state, which turns to 6 for a silent device.
    EXPECT_TRUE(find(alarm(2, unit_b, 16)));
}

// A fault raised and cleared through the fault indicators, as the station's
// manager hears of them.
class Notifications : public MibViewTest, public StationListener {
protected:
    // The station keeps a pointer to this object, so the destructor has to take it off again
    // before the object is gone.
    Notifications() { add_station_listener(this); }
    ~Notifications() override { remove_station_listener(this); }
    // The notification is built during the call, so it holds the state and the running number of
    // that moment, whatever changes before the test looks at it.
    void fault_recorded(const FaultRecord& record) override { heard.push_back(fault_raised_notification(record)); }
    void fault_cleared(int device, int row) override { heard.push_back(fault_cleared_notification(device, row)); }
    void communication_changed(int device, bool lost) override {
        heard.push_back(communication_notification(device, lost));
    }

    // The value of the notification object `id` in `n`.
    static const Instance& object(const Notification& n, uint32_t id) {
        for (const Instance& i : n.objects)
            if (i.oid == notify_object(id)) return i;
        // A static empty instance gives the function something valid to refer to after a miss, so
        // the test fails with a message and carries on.
        static const Instance none{};
        ADD_FAILURE() << "no object " << id;
        return none;
    }

    void report(int device, int row, bool fault) {
        // The indicator functions take no arguments: they find the device, its fault poll and the
        // row in S, so all three must be set before the call.
        S.polled_device = uint8_t(device);
        S.pending_command = device == device_rsu      ? poll_rsu_fault_status
                            : device == device_unit_a ? poll_unit_a_fault_status
                                                      : poll_unit_b_fault_status;
        S.fault_row = uint8_t(row);
        fault ? set_fault_indicator() : clear_fault_indicator();
    }

    std::vector<Notification> heard;
};

TEST_F(Notifications, RaiseAndClearCarryTheSameObjectsAndGrowingNumbers) {
    // With one record already there, the fault's record is number 2 while its notification is
    // number 1, so the two counts can't be mistaken for each other.
    add_record("RSU", "XVA:  Input Power Unit A");  // record 1, from before
    report(device_unit_b, 18, true);
    report(device_unit_b, 18, true);   // still in fault: nothing new
    report(device_unit_b, 18, false);  // FLT -> OK*
    report(device_unit_b, 18, false);  // OK* stays: nothing
    ASSERT_EQ(heard.size(), 2u);
    // These references point into heard and may dangle once another report makes it grow, which is
    // why the checks after the later reports index heard afresh.
    const Notification& raised = heard[0];
    const Notification& cleared = heard[1];
    EXPECT_EQ(raised.oid, korvan_oid({0, 1}));
    EXPECT_EQ(cleared.oid, korvan_oid({0, 4}));
    EXPECT_EQ(object(raised, 1).number, 1);
    EXPECT_EQ(object(raised, 1).kind, Instance::counter32);
    EXPECT_EQ(object(cleared, 1).number, 2);
    for (const Notification* n : {&raised, &cleared}) {
        ASSERT_EQ(n->objects.size(), 9u);
        EXPECT_EQ(object(*n, 2).number, station);
        EXPECT_EQ(object(*n, 3).text, "Goonhilly 3");
        EXPECT_EQ(object(*n, 4).number, unit_b);
        EXPECT_EQ(object(*n, 5).number, 16);
        EXPECT_EQ(object(*n, 6).number, 1);
        EXPECT_EQ(object(*n, 7).text, "HPA:  High Power Amplifier fault");
        // The test sets no time for the fault, so only the length of the time value can be
        // checked.
        EXPECT_EQ(object(*n, 8).text.size(), 8u);
        EXPECT_EQ(object(*n, 9).number, 2);  // the record the fault made
    }
    EXPECT_EQ(find(at({1}, 10))->number, 2);

    // Leaving FLT for N/A clears too; a fault from OK* is raised again.
    report(device_unit_b, 18, true);
    // Makes the next set_fault_indicator call show N/A in place of FLT, so a report of a fault
    // ends the one that was active.
    S.not_applicable_pending = 1;
    report(device_unit_b, 18, true);
    ASSERT_EQ(heard.size(), 4u);
    EXPECT_EQ(heard[3].oid, korvan_oid({0, 4}));
    // The second raise made record 3, and its clear names that same record, while the notification
    // number has gone on to 4.
    EXPECT_EQ(object(heard[3], 9).number, 3);
    EXPECT_EQ(object(heard[3], 1).number, 4);
}

TEST_F(Notifications, ActiveAlarmFromTheRaiseUntilTheClear) {
    report(device_unit_a, 19, true);  // Unit A's LNA
    const auto raised = find(alarm(1, unit_a, 17));
    ASSERT_TRUE(raised);
    EXPECT_EQ(raised->text.size(), 8u);
    EXPECT_EQ(find(alarm(4, unit_a, 17))->number, 1);
    report(device_unit_a, 19, false);
    EXPECT_FALSE(find(alarm(1, unit_a, 17)));
}

TEST_F(Notifications, CommunicationLostNamesTheLastIdentificationSeen) {
    // Set directly so that the next call is a real change from silent to answering. That change
    // sends the first notification and is the moment when the identification is remembered.
    S.devices[device_unit_a].no_comm = 1;
    set_no_comm(device_unit_a, false);  // the identification just read
    // The identification is overwritten before the loss is reported, so object 7 can only come
    // from the remembered one.
    S.devices[device_unit_a].id = "No Communication ";
    set_no_comm(device_unit_a, true);
    ASSERT_EQ(heard.size(), 2u);
    EXPECT_EQ(heard[0].oid, korvan_oid({0, 3}));
    EXPECT_EQ(heard[1].oid, korvan_oid({0, 2}));
    EXPECT_EQ(object(heard[1], 7).text, "MVX-740 SW_2.10");
    EXPECT_EQ(object(heard[1], 4).number, unit_a);
    // Notifications of every kind share one running number, so the loss is 2 after the return of
    // communication.
    EXPECT_EQ(object(heard[1], 1).number, 2);
    // Six objects instead of nine, since there is no fault to describe.
    EXPECT_EQ(heard[1].objects.size(), 6u);
    EXPECT_EQ(find(device_column(3, unit_a))->text, "No Communication");
}

}  // namespace
}  // namespace korvan::snmp
