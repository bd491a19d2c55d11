// Re-reads that the status screen asked for (F6 clears the faults, an
// accepted SEL change reads the terminal's status again) are still under way
// when the operator moves to a screen that never polls. Their answers are
// thrown away there, or never come; either way the keyboard and the bus must
// be free again afterwards.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "base/state.h"
#include "platform/platform.h"
#include "sim/connect.h"
#include "sim/control.h"
#include "tests/scenario/keyboard_fixture.h"
#include "tests/support/fixture.h"

namespace korvan::test {
namespace {

namespace scan = platform::scan;

enum class Reread { faults, unit_a_status };

struct Case {
    const char* name;
    Reread reread;
    int next_screen_key;   // pressed before the re-read's answers arrive
    const char* silenced;  // a device that stops answering meanwhile, or null
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class FreeLinkScenario : public KeyboardScenario, public ::testing::WithParamInterface<Case> {
protected:
    void start() {
        station.steady_readings = true;
        sim::connect(station, vp.serial(0));
        start_program(ini_text(1, 1, 0, 0, 0, 0));
        run_for(13 * seconds);
        idle();
        press(scan::f1);
        idle();
    }
    bool sent_since_mark(const std::string& frame) const {
        return vp_serial().transmitted.find(frame) != std::string::npos;
    }
    const platform::VirtualSerialPort& vp_serial() const {
        return const_cast<FreeLinkScenario*>(this)->vp.serial(0);
    }

    // Leaves the status screen with the re-read asked for and not yet answered.
    void leave_with_reread_pending(const Case& c) {
        if (c.reread == Reread::faults) {
            // Both keys wait together: F6 asks for the re-read, the next key
            // leaves before anything of it is sent.
            vp.serial(0).clear_record();
            vp.press_extended(scan::f6);
            vp.press_extended(c.next_screen_key);
        } else {
            type("\t");  // Unit A
            for (int i = 0; i < 5; ++i) press(scan::down);
            ASSERT_EQ(S.selected_row, 5);
            type(" ");
            vp.type("\r");
            ASSERT_TRUE(run_until([] { return S.status_reread_unit != 0; }, 20 * seconds))
                << "the SEL change was accepted";
            ASSERT_EQ(S.change_in_progress, 0);
            vp.serial(0).clear_record();
            vp.press_extended(c.next_screen_key);
        }
        if (c.silenced) control(station, std::string("silence ") + c.silenced);
        consume_keys();
    }

    sim::Station station = sim::Station::redundant();
};

TEST_P(FreeLinkScenario, KeyboardAndBusAreFreeOnceTheRereadIsOver) {
    const Case& c = GetParam();
    start();
    leave_with_reread_pending(c);
    ASSERT_NE(S.current_screen, screen_status);
    // The re-read goes out on the new screen and ends there.
    ASSERT_TRUE(run_until([] { return S.fault_reread_requested == 0 && S.status_reread_unit == 0 &&
                                      S.awaiting_reply == 0; },
                          30 * seconds));
    const std::string reread = vp_serial().transmitted;
    EXPECT_NE(reread.find(c.reread == Reread::faults ? "PACFS_" : "<2/PACOS_"), std::string::npos) << reread;
    run_for(5 * seconds);
    EXPECT_EQ(S.poll_busy, 0) << "no command is outstanding, so nothing may hold the keyboard";

    if (c.next_screen_key == scan::f4) {
        vp.serial(0).clear_record();
        type("<1/ET_\r");
        run_for(2 * seconds);
        EXPECT_TRUE(sent_since_mark("<1/ET_\r")) << "the typed line reached the bus";
    }
    if (c.silenced) control(station, std::string("revive ") + c.silenced);
    press(scan::f1);
    EXPECT_EQ(S.current_screen, screen_status);
    vp.serial(0).clear_record();
    run_for(13 * seconds);
    EXPECT_NE(vp_serial().transmitted.find("<2/PACOS_"), std::string::npos) << "polling resumed: " << vp_serial().transmitted;
    press(scan::f7);
    EXPECT_EQ(S.exit_requested, 1);
}

const Case cases[] = {
    {"FaultRereadThenTerminal", Reread::faults, scan::f4, nullptr},
    {"FaultRereadThenFaultLog", Reread::faults, scan::f5, nullptr},
    {"FaultRereadUnansweredOnTheTerminalScreen", Reread::faults, scan::f4, "rsu"},
    {"FaultRereadUnansweredOnTheFaultLog", Reread::faults, scan::f5, "unit_a"},
    {"StatusRereadAfterSelThenTerminal", Reread::unit_a_status, scan::f4, nullptr},
    {"StatusRereadAfterSelThenFaultLog", Reread::unit_a_status, scan::f5, nullptr},
    {"StatusRereadUnansweredOnTheTerminalScreen", Reread::unit_a_status, scan::f4, "unit_a"},
};

INSTANTIATE_TEST_SUITE_P(Screens, FreeLinkScenario, ::testing::ValuesIn(cases),
                         [](const ::testing::TestParamInfo<Case>& i) { return std::string(i.param.name); });

}  // namespace
}  // namespace korvan::test
