// The operator at work against the in-process simulator: a change sent and
// confirmed or refused, Acquire Comm finding devices whose settings moved,
// and terminal mode with its radio lists and macros.
#include <gtest/gtest.h>

#include <string>

#include "base/state.h"
#include "platform/platform.h"
#include "sim/connect.h"
#include "sim/control.h"
#include "tests/scenario/keyboard_fixture.h"

namespace korvan::test {
namespace {

namespace scan = platform::scan;

class OperatorScenario : public KeyboardScenario {
protected:
    void start(bool redundant, const std::string& user_br = "0") {
        station.steady_readings = true;
        sim::connect(station, vp.serial(0));
        start_program(ini_text(redundant ? 1 : 0, 1, 0, std::stoi(user_br), 0, 0));
    }
    bool sent(const std::string& frame) const { return vp_transmitted().find(frame) != std::string::npos; }
    std::string vp_transmitted() const { return const_cast<OperatorScenario*>(this)->vp.serial(0).transmitted; }
    std::string cell_text(int r, int c, int n) const { return row(r).substr(std::size_t(c - 1), std::size_t(n)); }

    sim::Station station = sim::Station::redundant();
};

// Unit A's UCF on the status screen: Tab to Unit A, type over the value, Enter.
TEST_F(OperatorScenario, ChangedUcfIsConfirmedAndRfShowsOff) {
    start(true);
    run_for(13 * seconds);
    ASSERT_EQ(S.status_fields[1][0].text(), "6250.0");
    idle();
    press(scan::f1);  // restart on the status screen with the first field selected
    idle();
    type("\t");
    type("63");
    type("\r");
    ASSERT_TRUE(run_until([] { return S.change_in_progress == 0; }, 5 * seconds));
    EXPECT_TRUE(sent("<2/UCF_6350.0\r"));
    EXPECT_EQ(S.status_fields[1][0].text(), "6350.0");
    EXPECT_EQ(cell_text(7, 35, 6), "6350.0");
    EXPECT_EQ(S.status_fields[1][1].text(), "OFF");
    EXPECT_EQ(cell_text(8, 35, 3), "OFF");
    EXPECT_EQ(station.unit_a().ucf, 63500);
}

// After a confirmed change a poll shows the unit's value moved on: typing
// edits what the screen shows, and Enter sends what the screen shows.
TEST_F(OperatorScenario, TypingEditsAndEnterSendsTheValueAPollPutOnScreen) {
    start(true);
    run_for(13 * seconds);
    idle();
    press(scan::f1);
    idle();
    type("\t");
    type("63");
    type("\r");
    ASSERT_TRUE(run_until([] { return S.change_in_progress == 0; }, 5 * seconds));
    ASSERT_EQ(S.status_fields[1][0].text(), "6350.0");
    station.unit_a().ucf = 58450;  // tuned at the unit's front panel
    ASSERT_TRUE(run_until([] { return S.status_fields[1][0].text() == "5845.0"; }, 15 * seconds));
    idle();
    EXPECT_EQ(cell_text(7, 35, 6), "5845.0");
    type("7");
    EXPECT_EQ(cell_text(7, 35, 6), "7845.0");
    type("\r");
    ASSERT_TRUE(run_until([] { return S.change_in_progress == 0; }, 5 * seconds));
    EXPECT_TRUE(sent("<2/UCF_7845.0\r")) << vp_transmitted().substr(vp_transmitted().rfind("UCF") - 3, 16);
    EXPECT_FALSE(sent("<2/UCF_7350.0\r"));
}

TEST_F(OperatorScenario, ChangeOnALockedTerminalShowsLockThenTheOldValue) {
    control(station, "lock unit_a on");  // the program reads it with LM_ in its first cycle
    start(true);
    run_for(13 * seconds);
    ASSERT_EQ(S.devices[device_unit_a].locked, 1);
    idle();
    press(scan::f1);
    idle();
    type("\t");
    type("63");
    vp.type("\r");
    // The refusal is handled inside one pass: "LOCK" stands for 27 ticks
    // (the replies' unit tests look at it), then the old value comes back.
    const int64_t entered = vp.now_ns();
    ASSERT_TRUE(run_until([] { return S.change_in_progress == 0 && S.awaiting_reply == 0; }, 5 * seconds));
    EXPECT_GE(vp.now_ns() - entered, ticks(27));
    EXPECT_TRUE(sent("<2/UCF_6350.0\r"));
    EXPECT_EQ(cell_text(7, 35, 6), "6250.0");
    EXPECT_EQ(S.status_fields[1][0].text(), "6250.0");
    EXPECT_EQ(station.unit_a().ucf, 62500);
}

// A fault raised in the station: "FLT" in the alert colour, one record in
// korvan.flt however long it lasts, "OK*" once it has cleared.
TEST_F(OperatorScenario, RaisedFaultIsShownLoggedOnceAndLatched) {
    start(true);
    run_for(13 * seconds);
    control(station, "fault unit_b HPA on");
    run_for(24 * seconds);  // two cycles
    EXPECT_EQ(S.status_fields[2][18].text(), "FLT");
    EXPECT_EQ(cell_text(12, 75, 3), "FLT");
    EXPECT_EQ(vp.colour_at(12, 75), S.alert_text_colour);
    const std::string log = dir.read("korvan.flt");
    const std::string record = "\tUnit B\tHPA:  High Power Amplifier fault\r\n";
    ASSERT_NE(log.find("03/14/94\t10:00:"), std::string::npos) << log;
    EXPECT_NE(log.find(record), std::string::npos) << log;
    EXPECT_EQ(log.find(record), log.rfind(record)) << "logged once: " << log;
    control(station, "fault unit_b HPA off");
    run_for(12 * seconds);
    EXPECT_EQ(cell_text(12, 75, 3), "OK*");
    EXPECT_EQ(dir.read("korvan.flt"), log) << "a cleared fault writes nothing";
}

// Acquire Comm on the comm/util screen: Down to "Acquire Comm?", Space, Enter.
TEST_F(OperatorScenario, AcquireCommFindsASingleTerminalMovedToAddress3At2400) {
    station = sim::Station::single();
    start(false);
    control(station, "address unit_a 3");
    control(station, "rate unit_a 2400");
    run_for(13 * seconds);
    EXPECT_EQ(S.devices[device_unit_a].no_comm, 1);
    idle();
    press(scan::f3);
    idle();
    for (int i = 0; i < 3; ++i) press(scan::down);
    type(" ");
    EXPECT_EQ(cell_text(10, 46, 3), "YES");
    type("\r");  // the search runs inside the Enter key's handling
    EXPECT_EQ(S.user_addr, 3);
    EXPECT_EQ(S.user_br, 2);
    EXPECT_EQ(vp.serial(0).line.baud, 2400u);
    EXPECT_EQ(S.commutil_fields[1][0].text(), "3");
    EXPECT_EQ(S.commutil_fields[1][1].text(), "2400");
    EXPECT_EQ(S.commutil_fields[1][3].text(), "NO ");
    run_for(30 * seconds);
    EXPECT_EQ(S.devices[device_unit_a].no_comm, 0) << "polling resumed at the found settings";
}

TEST_F(OperatorScenario, AcquireCommFindsASwitchUnitOnAnotherRateAndRefreshesTheUnitAddresses) {
    start(true);
    run_for(13 * seconds);
    idle();
    control(station, "address unit_a 5");
    control(station, "address unit_b 6");
    control(station, "rate rsu 4800");
    press(scan::f3);
    idle();
    for (int i = 0; i < 3; ++i) press(scan::down);
    type(" ");
    type("\r");
    EXPECT_EQ(S.user_br, 1);
    EXPECT_EQ(vp.serial(0).line.baud, 4800u);
    EXPECT_EQ(S.commutil_fields[0][0].text(), "1");
    EXPECT_EQ(S.commutil_fields[1][0].text(), "5");
    EXPECT_EQ(S.commutil_fields[2][0].text(), "6");
    EXPECT_EQ(cell_text(6, 44, 1), "5");
    EXPECT_EQ(cell_text(6, 71, 1), "6");
}

TEST_F(OperatorScenario, AUnitIsLocatedThroughTheSwitchUnit) {
    start(true);
    run_for(13 * seconds);
    idle();
    press(scan::f3);
    idle();
    type("\t");  // Unit A's column
    for (int i = 0; i < 3; ++i) press(scan::down);
    type(" ");
    type("\r");
    EXPECT_TRUE(sent("<1/POLL_A\r"));
    EXPECT_EQ(S.commutil_fields[1][0].text(), "2");
    EXPECT_EQ(S.commutil_fields[1][1].text(), "9600");
    EXPECT_EQ(S.commutil_fields[1][2].text(), "EV");
    EXPECT_EQ(S.commutil_fields[1][3].text(), "NO ");
}

TEST_F(OperatorScenario, TerminalModeShowsTheAnswerSendsMacrosAndFollowsARateChange) {
    start(true);
    run_for(13 * seconds);
    idle();
    press(scan::f4);
    type("<1/ET_\r");
    run_for(2 * seconds);
    EXPECT_TRUE(sent("<1/ET_\r"));
    bool shown = false;
    for (int r = 3; r <= 23; ++r) shown |= row(r).find("RSU-743 SW_1.10") != std::string::npos;
    EXPECT_TRUE(shown) << "the switch unit's identification in the terminal window";

    S.key_macros[1] = "<2/ET_^M";
    vp.serial(0).clear_record();
    press(scan::alt_1);
    run_for(2 * seconds);
    EXPECT_EQ(vp.serial(0).transmitted, "<2/ET_\r") << "a macro with ^M is sent at once";

    press(scan::alt_b);
    press(scan::up);  // 9600 -> 19200
    type("\r");
    run_for(2 * seconds);
    EXPECT_TRUE(sent("<1/BR_19200\r"));
    EXPECT_EQ(station.rsu().line.baud, 19200u);
    EXPECT_EQ(vp.serial(0).line.baud, 19200u) << "the program's port follows the answer";
    EXPECT_EQ(S.user_br, 6);
}

}  // namespace
}  // namespace korvan::test
