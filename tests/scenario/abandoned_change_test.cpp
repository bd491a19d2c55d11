// Changes that are abandoned, refused or never answered: the field shows
// what it holds, nothing is left of the longer value it replaced, and the
// program's own line stays where the equipment is. And what a long Acquire
// Comm search shows while it runs.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "base/state.h"
#include "platform/platform.h"
#include "screens/screens.h"
#include "sim/connect.h"
#include "sim/control.h"
#include "tests/scenario/keyboard_fixture.h"
#include "tests/support/fixture.h"

namespace korvan::test {
namespace {

namespace scan = platform::scan;

class AbandonedChange : public KeyboardScenario {
protected:
    // The station as the test has set it up (a single terminal unless told).
    void start(bool redundant) {
        station.steady_readings = true;
        sim::connect(station, vp.serial(0));
        start_program(ini_text(redundant ? 1 : 0, 1, 0, 0, 0, 0));
        run_for(13 * seconds);
        idle();
    }
    // The single terminal's comm/util screen, with `row` of its column selected.
    void select_commutil_row(int row) {
        press(scan::f3);
        idle();
        for (int i = 0; i < row; ++i) press(scan::down);
        ASSERT_EQ(S.selected_row, row);
    }
    bool run_until_change_ended() {
        return run_until([] { return S.change_in_progress == 0 && S.awaiting_reply == 0; }, 10 * seconds);
    }
    std::string cell_text(int r, int c, int n) const { return row(r).substr(std::size_t(c - 1), std::size_t(n)); }
    bool line_is_even_7() {
        const auto& line = vp.serial(0).line;
        return line.parity_bits == platform::parity_even && line.data_bits == 7;
    }

    sim::Station station = sim::Station::single();
};

// Unit A's comm/util values start at column 44 (Address row 6, Baud Rate
// row 7, Parity row 8).
TEST_F(AbandonedChange, NonNumericAddressThatGetsNoAnswerShowsTheStoredAddress) {
    start(false);
    select_commutil_row(0);
    control(station, "silence unit_a");  // the bare address frame gets no answer
    type("1A");
    EXPECT_EQ(cell_text(6, 44, 3), "1A ");
    type("\r");
    ASSERT_TRUE(run_until_change_ended());
    EXPECT_EQ(S.commutil_fields[1][0].text(), "1");
    EXPECT_EQ(cell_text(6, 44, 3), "1  ");
    control(station, "revive unit_a");
    run_for(25 * seconds);  // polls confirm "1": nothing more is drawn
    EXPECT_EQ(S.devices[device_unit_a].no_comm, 0);
    EXPECT_EQ(cell_text(6, 44, 3), "1  ");
}

// A typed value is cut at its first blank when it is sent: "1 2" is stored
// as "1". Without an answer the field shows that, not what was typed.
TEST_F(AbandonedChange, ChangeWithoutAnswerShowsWhatTheFieldHolds) {
    start(false);
    select_commutil_row(5);  // RFJ, a typed field at row 17, column 43
    control(station, "silence unit_a");
    type("1 2");
    EXPECT_EQ(cell_text(17, 43, 3), "1 2");
    type("\r");
    ASSERT_TRUE(run_until_change_ended());
    EXPECT_EQ(S.commutil_fields[1][5].text(), "1");
    EXPECT_EQ(cell_text(17, 43, 3), "1  ");
}

// Esc after stepping a field to a longer value: the stored value comes back
// whole, with nothing of the stepped one behind it.
TEST_F(AbandonedChange, EscAfterStepsShowsTheStoredValueOverTheWholeField) {
    start(false);
    select_commutil_row(1);
    ASSERT_EQ(S.commutil_fields[1][1].text(), "9600");
    type(" ");
    EXPECT_EQ(cell_text(7, 44, 5), "19200");
    type("\x1b");
    EXPECT_EQ(cell_text(7, 44, 5), "9600 ");
    EXPECT_EQ(S.change_in_progress, 0);
}

struct ParityCase {
    const char* name;
    bool refused;  // the terminal is locked and refuses; otherwise Esc abandons the step
};

void PrintTo(const ParityCase& c, std::ostream* os) { *os << c.name; }

class SteppedParity : public AbandonedChange, public ::testing::WithParamInterface<ParityCase> {};

TEST_P(SteppedParity, AbandonedStepKeepsTheProgramsLineWithTheTerminal) {
    if (GetParam().refused) control(station, "lock unit_a on");
    start(false);
    select_commutil_row(2);
    if (GetParam().refused) {
        run_for(25 * seconds);  // the comm/util cycle reads the lock
        idle();
        ASSERT_EQ(S.devices[device_unit_a].locked, 1);
    }
    ASSERT_EQ(S.user_ps, 0);
    type(" ");  // EV -> OD
    type(" ");  // OD -> NO
    EXPECT_EQ(cell_text(8, 44, 2), "NO");
    if (GetParam().refused) {
        type("\r");
        ASSERT_TRUE(run_until_change_ended());
    } else {
        type("\x1b");
    }
    EXPECT_EQ(S.user_ps, 0) << "back to the parity before the steps";
    EXPECT_EQ(cell_text(8, 44, 2), "EV");
    // The main loop sets the line from user_ps on every byte received while
    // Parity is selected: polling goes on with the terminal.
    vp.serial(0).clear_record();
    run_for(25 * seconds);
    EXPECT_TRUE(line_is_even_7());
    EXPECT_EQ(S.devices[device_unit_a].no_comm, 0);
    EXPECT_NE(vp.serial(0).transmitted.find("<1/PS_"), std::string::npos);
    EXPECT_EQ(station.unit_a().line.parity_bits, platform::parity_even);
}

const ParityCase parity_cases[] = {{"Esc", false}, {"Refused", true}};
INSTANTIATE_TEST_SUITE_P(Ends, SteppedParity, ::testing::ValuesIn(parity_cases),
                         [](const ::testing::TestParamInfo<ParityCase>& i) { return std::string(i.param.name); });

// A Ku-band terminal's up-converter frequency has seven characters; when it
// becomes not applicable the shorter "N/A" leaves none of them.
TEST_F(AbandonedChange, ShorterValueOverAKuBandFrequencyLeavesNothingBehind) {
    station = sim::Station::redundant();
    control(station, "ident unit_a MVX-740K SW_2.10");
    start(true);
    run_for(12 * seconds);
    ASSERT_EQ(S.status_fields[1][0].text().size(), 7u) << S.status_fields[1][0].text();
    ASSERT_EQ(cell_text(7, 35, 7), std::string(S.status_fields[1][0].text()));
    control(station, "na unit_a UCF on");
    run_for(12 * seconds);
    EXPECT_EQ(S.status_fields[1][0].text(), "N/A");
    EXPECT_EQ(cell_text(7, 35, 8), "N/A     ");
}

// A search that finds nothing for a long time says what it is probing, on
// the poll indicators' row, and clears it at the end.
TEST_F(AbandonedChange, AcquireCommSearchShowsWhatItProbesAndClearsItAtTheEnd) {
    start(false);
    control(station, "address unit_a 12");
    control(station, "rate unit_a 4800");
    select_commutil_row(3);
    std::vector<std::string> shown;  // row 24 as each probe goes out
    auto far_end = vp.serial(0).on_transmit;
    vp.serial(0).on_transmit = [&](std::string_view bytes, const platform::LineSettings& line, int64_t end_ns) {
        if (bytes.find("/PS_") != std::string_view::npos) shown.push_back(row(24));
        far_end(bytes, line, end_ns);
    };
    type(" ");
    type("\r");  // the search runs inside Enter
    ASSERT_EQ(S.commutil_fields[1][0].text(), "12");
    ASSERT_GE(shown.size(), 2u);
    EXPECT_EQ(shown.front().substr(28, 23), "19200 baud, address 1  ");
    EXPECT_EQ(shown.back().substr(28, 23), "4800 baud, address 12  ");
    for (const std::string& r : shown) EXPECT_EQ(r.substr(0, 28) + r.substr(51), std::string(57, ' ')) << r;
    EXPECT_EQ(row(24).find("baud"), std::string::npos) << row(24);
    for (int r = 6; r <= 10; ++r) EXPECT_EQ(row(r).find("baud"), std::string::npos) << "no field overwritten";
}

// A stray Space on the status screen's first field opens a change, which
// holds the polling. The notice line says so; a minute without a key
// abandons the change as Esc does, and polling resumes.
class IdleChange : public AbandonedChange {
protected:
    std::size_t frames_sent() {
        std::size_t n = 0;
        for (const auto& c : vp.serial(0).calls) n += c.op == "write";
        return n;
    }
    std::string notice() const {
        std::string line = row(notice_row());
        return line.erase(line.find_last_not_of(' ') + 1);
    }
    void open_stray_change() {
        start(true);
        ASSERT_EQ(S.current_screen, screen_status);
        ASSERT_EQ(S.selected_column, device_rsu);
        ASSERT_EQ(S.selected_row, 0);
        ASSERT_EQ(cell_text(7, 10, 3), "B  ");  // the uplink runs on Unit B
        typed_at = vp.now_ns();
        type(" ");
        ASSERT_EQ(S.change_in_progress, 1);
        EXPECT_EQ(cell_text(7, 10, 3), "A  ");
    }
    int64_t typed_at = 0;  // when the stray key was typed
    void expect_abandoned() {
        EXPECT_EQ(S.change_in_progress, 0);
        EXPECT_EQ(cell_text(7, 10, 3), "B  ") << "the stored value is shown again";
        EXPECT_EQ(notice(), "");
        const std::size_t frames = frames_sent();
        run_for(15 * seconds);
        EXPECT_GT(frames_sent(), frames) << "polling resumed";
        EXPECT_EQ(vp.serial(0).transmitted.find("ULS_"), std::string::npos) << "nothing was sent";
    }
};

TEST_F(IdleChange, AChangeWithoutAKeyForAMinuteIsAbandonedAsEscAbandonsIt) {
    open_stray_change();
    EXPECT_EQ(notice(), change_pending_notice);
    const std::size_t frames = frames_sent();
    run_for(59 * seconds);
    EXPECT_EQ(S.change_in_progress, 1);
    EXPECT_EQ(notice(), change_pending_notice);
    EXPECT_EQ(frames_sent(), frames) << "the change holds the polling";
    run_for(2 * seconds);
    expect_abandoned();
}

// Nothing else is due while a change holds the polling: the loop sleeps
// until the minute is up, and not past it.
TEST_F(IdleChange, TheLoopWakesWhenTheMinuteIsUp) {
    vp.display_blinks_cursor = true;  // as a terminal that blinks it itself: no wake-up for the blink
    open_stray_change();
    ASSERT_TRUE(run_until([] { return S.change_in_progress == 0; }, 120 * seconds));
    EXPECT_LT(vp.now_ns() - typed_at, 61 * seconds);
    expect_abandoned();
}

TEST_F(IdleChange, EachKeyGivesTheChangeAnotherMinute) {
    open_stray_change();
    run_for(50 * seconds);
    press(platform::scan::right);
    run_for(50 * seconds);
    EXPECT_EQ(S.change_in_progress, 1);
    EXPECT_EQ(cell_text(7, 10, 3), "A  ");
    run_for(11 * seconds);
    expect_abandoned();
}

TEST_F(IdleChange, EscClosesTheNoticeAtOnce) {
    open_stray_change();
    type("\x1b");
    EXPECT_EQ(notice(), "");
    expect_abandoned();
}

}  // namespace
}  // namespace korvan::test
