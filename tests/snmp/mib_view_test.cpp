// What the subagent serves, read from the program's state: numbers beside
// the shown texts, indicator states, fault codes, communication states and
// the newest fault records.
#include <gtest/gtest.h>

#include <optional>

#include "base/state.h"
#include "snmp/mib_view.h"

namespace korvan::snmp {
namespace {

constexpr uint32_t unit_a = 2, unit_b = 3, rsu = 1;

std::optional<Instance> find(const Oid& oid) {
    for (const Instance& i : mib_instances())
        if (i.oid == oid) return i;
    return std::nullopt;
}
Oid terminal(uint32_t column, uint32_t device) { return korvan_oid({1, 4, 1, column, device}); }
Oid device_column(uint32_t column, uint32_t device) { return korvan_oid({1, 2, 1, column, device}); }

class MibViewTest : public ::testing::Test {
protected:
    MibViewTest() {
        reset_state();
        S.redundant_flag = 1;
        S.devices[device_rsu].id = "RSU-743 SW_1.10";
        S.devices[device_unit_a].id = "MVX-740 SW_2.10";
        S.devices[device_unit_b].id = "MVX-740R SW_2.10";
        S.commutil_fields[0][0].set("1");
        S.commutil_fields[1][0].set("2");
        S.commutil_fields[2][0].set("3");
    }
};

TEST_F(MibViewTest, ATextThatIsANumberIsServedAsOneInItsUnit) {
    struct Case {
        int row;
        const char* shown;
        uint32_t number_column;
        std::optional<int64_t> number;
    } cases[] = {
        {0, "6250.0", 2, 62500}, {0, "N/A", 2, std::nullopt}, {0, "XXXX.X ", 2, std::nullopt},
        {2, "10.5", 5, 105},     {2, "10", 5, 100},            {2, "0.7", 5, 7},
        {5, "3", 11, 3},         {5, "NONE", 11, std::nullopt}, {6, "-12", 13, -12},
        {6, "0", 13, 0},         {9, "12.1", 19, 121},         {9, "1.2.3", 19, std::nullopt},
    };
    for (const Case& c : cases) {
        S.status_fields[1][c.row].set(c.shown);
        const auto number = find(terminal(c.number_column, unit_a));
        EXPECT_EQ(number ? std::optional<int64_t>(number->number) : std::nullopt, c.number) << c.shown;
    }
}

TEST_F(MibViewTest, HpvIsServedOnlyWhereTheStatusScreenShowsIt) {
    S.status_fields[1][12].set("17.5");
    S.status_fields[2][12].set("17.5");
    EXPECT_FALSE(find(terminal(24, unit_a)));
    ASSERT_TRUE(find(terminal(25, unit_b)));
    EXPECT_EQ(find(terminal(25, unit_b))->number, 175);
}

TEST_F(MibViewTest, IndicatorStatesFollowTheShownText) {
    struct Case {
        const char* shown;
        int64_t state;
    } cases[] = {{"OK ", 1}, {"FLT", 2}, {"OK*", 3}, {"N/A", 4}, {"XXX", 5}};
    for (const Case& c : cases) {
        S.status_fields[2][18].set(c.shown);  // Unit B's HPA, fault code 16
        const auto state = find(korvan_oid({1, 5, 1, 2, unit_b, 16}));
        ASSERT_TRUE(state);
        EXPECT_EQ(state->number, c.state) << c.shown;
    }
    EXPECT_EQ(find(korvan_oid({1, 5, 1, 4, rsu, 7}))->text, "ULS:  Uplink Switch Ambiguity");
}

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

TEST_F(MibViewTest, CommunicationStates) {
    auto state = [](uint32_t device) { return find(device_column(4, device))->number; };
    EXPECT_EQ(state(rsu), 1);
    S.devices[device_unit_a].no_comm = 1;
    EXPECT_EQ(state(unit_a), 2);
    S.devices[device_unit_b].id = "No Communication ";
    EXPECT_EQ(state(unit_b), 2);
    S.devices[device_unit_b].id = "MVX-740 SW_2.10";
    S.commutil_fields[2][0].set("2");  // Unit B at Unit A's address
    EXPECT_EQ(state(unit_b), 3);
    S.redundant_flag = 0;
    S.devices[device_unit_a].no_comm = 0;
    S.commutil_fields[2][0].set("3");
    EXPECT_EQ(state(rsu), 4);
    EXPECT_EQ(state(unit_b), 4);
    EXPECT_EQ(state(unit_a), 1);
    EXPECT_EQ(find(device_column(3, unit_b))->text, "Not In Use");
    EXPECT_FALSE(find(terminal(1, unit_b)));
    EXPECT_FALSE(find(korvan_oid({1, 3, 1, 0})));  // no switch-unit values
}

TEST_F(MibViewTest, TheNewestRecordsByTheirNumbersAndTheCount) {
    for (int n = 1; n <= recent_fault_records + 5; ++n) {
        FaultRecord r;
        r.date = "12/23/26";
        r.time = "10:00:00";
        r.equipment = "Unit A";
        r.text = n % 2 ? "LNA:  Low Noise Amplifier fault" : "RST:  Unit experienced a Restart";
        S.fault_log.push_back(r);
    }
    const uint32_t total = recent_fault_records + 5;
    EXPECT_EQ(find(korvan_oid({1, 6, 1, 0}))->number, total);
    EXPECT_FALSE(find(korvan_oid({1, 6, 2, 1, 5, 5})));
    EXPECT_EQ(find(korvan_oid({1, 6, 2, 1, 5, 6}))->text, "RST:  Unit experienced a Restart");
    EXPECT_EQ(find(korvan_oid({1, 6, 2, 1, 6, total}))->number, 17);

    // The notification names the record by the same number.
    const auto objects = fault_raised_objects(S.fault_log.back(), total);
    ASSERT_EQ(objects.size(), 5u);
    EXPECT_EQ(objects[0].oid, korvan_oid({1, 6, 2, 1, 4, total}));
    EXPECT_EQ(objects[0].text, "Unit A");
    EXPECT_EQ(objects[1].number, 17);
    EXPECT_EQ(objects[2].text, "LNA:  Low Noise Amplifier fault");
}

}  // namespace
}  // namespace korvan::snmp
