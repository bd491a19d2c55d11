#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "app/app.h"
#include "platform/platform.h"
#include "base/state.h"
#include "base/station_events.h"
#include "sim/connect.h"
#include "sim/control.h"
#include "tests/support/fixture.h"

namespace korvan::test {
namespace {

using Trace = std::vector<std::pair<int64_t, std::string>>;  // frames sent and when

class PollingScenario : public KorvanTest {
protected:
    void start(bool redundant) {
        station = redundant ? sim::Station::redundant() : sim::Station::single();
        station.steady_readings = true;
        sim::connect(station, vp.serial(0));
        start_program(ini_text(redundant ? 1 : 0, 1, 0, 0, 0, 0));
        started_ns = vp.now_ns();
    }
    void run_to(int64_t at_ns) { run_for(started_ns + at_ns - vp.now_ns()); }
    Trace trace() const {
        Trace t;
        for (const auto& c : const_cast<PollingScenario*>(this)->vp.serial(0).calls)
            if (c.op == "write") t.emplace_back(c.t_ns, c.detail);
        return t;
    }
    // The header slot of a column on row 2 (17 cells from its column).
    std::string header(int column) const {
        const int col[3] = {7, 37, 63};
        return row(2).substr(static_cast<std::size_t>(col[column] - 1), 17);
    }
    // Status values of a column that still hold their placeholder.
    std::vector<std::string> unfilled(int column) const {
        std::vector<std::string> left;
        const StatusTable fresh = initial_status_fields();
        const int rows = column == 0 ? 20 : 26;
        for (int r = 0; r < rows; ++r)
            if (S.status_fields[column][r].text() == fresh[column][r].text()) left.push_back(fresh[column][r].label);
        return left;
    }

    sim::Station station = sim::Station::redundant();
    int64_t started_ns = 0;
};

TEST_F(PollingScenario, RedundantStationFromNoCommunicationToAFullScreenInOneCycle) {
    start(true);
    EXPECT_NE(row(2).find("No Communication"), std::string::npos);
    run_to(12 * seconds);
    for (int c = 0; c < 3; ++c) {
        SCOPED_TRACE(c);
        EXPECT_TRUE(unfilled(c).empty()) << "first unfilled: " << unfilled(c).front();
        EXPECT_EQ(header(c).find("No Communication"), std::string::npos) << header(c);
    }
    EXPECT_NE(header(0).find("RSU-743"), std::string::npos);
    EXPECT_NE(row(7).find("UCF = 6250.0"), std::string::npos);
}

TEST_F(PollingScenario, SingleTerminalFromNoCommunicationToAFullScreenInOneCycle) {
    start(false);
    EXPECT_NE(row(2).find("No Communication"), std::string::npos);
    run_to(12 * seconds);
    EXPECT_TRUE(unfilled(1).empty()) << "first unfilled: " << unfilled(1).front();
    EXPECT_EQ(row(2).find("No Communication"), std::string::npos) << row(2);
    for (const auto& [t, frame] : trace()) EXPECT_EQ(frame.substr(0, 3), "<1/") << "only the terminal is addressed";
}

TEST_F(PollingScenario, SilencedUnitIsReportedAndReidentifiedWhenItReturns) {
    start(true);
    run_to(13 * seconds);
    ASSERT_EQ(S.devices[device_unit_b].no_comm, 0);
    control(station, "silence unit_b");
    run_to(26 * seconds);
    EXPECT_EQ(header(2), "No Communication ");
    EXPECT_EQ(S.devices[device_unit_b].id.view(), "No Communication ");
    EXPECT_EQ(S.devices[device_unit_b].no_comm, 1);
    EXPECT_EQ(header(1).find("No Communication"), std::string::npos) << "Unit A goes on answering";

    control(station, "revive unit_b");
    vp.serial(0).clear_record();
    run_to(50 * seconds);
    EXPECT_EQ(S.devices[device_unit_b].no_comm, 0);
    EXPECT_NE(header(2).find("MVX-740"), std::string::npos) << header(2);
    bool identified = false;
    for (const auto& [t, frame] : trace()) identified = identified || frame == "<3/ET_\r";
    EXPECT_TRUE(identified) << "the returning unit is asked for its identification first";
}

// The RSU's slot is passed over on the pre-select screen, so the cycle moves
// on to Unit A at once: the units take turns every four seconds.
TEST_F(PollingScenario, PreselectScreenReadsOneSelectionPerUnitAndSlot) {
    start(true);
    run_to(13 * seconds);
    vp.serial(0).clear_record();
    vp.press_extended(platform::scan::f2);
    run_to(13 * seconds + 23 * seconds);
    ASSERT_EQ(S.current_screen, screen_preselect);
    const Trace t = trace();
    ASSERT_EQ(t.size(), 6u);
    for (std::size_t i = 0; i < t.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(t[i].second, i % 2 == 0 ? "<2/SEL_\r" : "<3/SEL_\r");
        if (i > 0) {
            EXPECT_NEAR(double(t[i].first - t[i - 1].first) / seconds, 4.0, 0.5);
        }
    }
    EXPECT_NE(row(8).find("UCF = 6250.0"), std::string::npos) << row(8);
}

TEST_F(PollingScenario, ExitKeyEndsTheRunAndTheFaultSeenIsInTheSavedLog) {
    station = sim::Station::redundant();
    station.steady_readings = true;
    control(station, "fault unit_a HPA on");
    sim::connect(station, vp.serial(0));
    dir.write("korvan.ini", ini_text(1, 1, 0, 0, 0, 0));
    vp.type("\r");
    vp.press_extended_at(40 * seconds, platform::scan::f7);
    EXPECT_EQ(run_program(), 0);
    EXPECT_GE(vp.now_ns(), 40 * seconds);
    EXPECT_LT(vp.now_ns(), 48 * seconds) << "the key waits at most for the reply outstanding";
    EXPECT_NE(dir.read("korvan.flt").find("HPA:  High Power Amplifier fault"), std::string::npos);
    EXPECT_FALSE(vp.serial(0).is_open);
}

// The main loop blocks after a pass that changed nothing; a loop that samples
// without pause (1 ms of virtual time per pass) must put the same frames on
// the wire at the same moments, to within one clock tick. A display that
// blinks the cursor itself lets the blocking loop sleep through the half
// seconds that nothing waits for.
Trace run_station_scenario(bool sampling, bool display_blinks_cursor = false) {
    reset_state();
    ScratchDir dir;
    platform::VirtualPlatform vp;
    vp.display_blinks_cursor = display_blinks_cursor;
    sim::Station station = sim::Station::redundant();
    station.steady_readings = true;
    sim::connect(station, vp.serial(0));
    dir.write("korvan.ini", ini_text(1, 1, 0, 0, 0, 0));
    vp.type("\r");
    EXPECT_TRUE(start_up());
    const int64_t started = vp.now_ns();
    auto go_to = [&](int64_t at) {
        while (vp.now_ns() < started + at && !S.exit_requested) {
            if (!sampling) {
                main_loop_pass();
                continue;
            }
            main_loop_checks();
            vp.advance_ns(1 * ms);
        }
    };
    control(station, "fault unit_a HPA on");
    go_to(14 * seconds);
    control(station, "silence rsu");  // time-outs and the jumps of the cycle
    go_to(30 * seconds);
    control(station, "revive rsu");
    vp.type_at(started + 31 * seconds, "\t");  // a key while polling
    go_to(45 * seconds);
    // Screens that poll nothing, for longer than the tick takes to wrap,
    // then back to polling.
    vp.press_extended_at(started + 46 * seconds, platform::scan::f4);
    vp.press_extended_at(started + 120 * seconds, platform::scan::f5);
    vp.press_extended_at(started + 190 * seconds, platform::scan::f1);
    go_to(215 * seconds);
    Trace t;
    for (const auto& c : vp.serial(0).calls)
        if (c.op == "write") t.emplace_back(c.t_ns - started, c.detail);
    reset_state();
    return t;
}

TEST(MainLoop, BlockingLoopSendsWhatTheSamplingLoopSends) {
    const Trace sampling = run_station_scenario(true);
    for (bool display_blinks_cursor : {false, true}) {
        SCOPED_TRACE(display_blinks_cursor ? "the display blinks the cursor" : "the program blinks the cursor");
        const Trace blocking = run_station_scenario(false, display_blinks_cursor);
        ASSERT_GT(blocking.size(), 40u);
        ASSERT_EQ(blocking.size(), sampling.size());
        const int64_t tick_ns = ticks(1);
        for (std::size_t i = 0; i < blocking.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(blocking[i].second, sampling[i].second);
            EXPECT_LE(std::abs(blocking[i].first - sampling[i].first), tick_ns);
        }
    }
}

// An idle program sleeps: with every device silent it wakes for each
// command's presentation and time-out, and on screens that poll nothing not
// at all, where the display blinks the cursor itself. Where the program
// blinks it, every half second wakes it.
TEST(MainLoop, IdleProgramWakesOnlyForWhatIsDue) {
    for (bool display_blinks_cursor : {true, false}) {
        SCOPED_TRACE(display_blinks_cursor ? "the display blinks the cursor" : "the program blinks the cursor");
        Harness h;
        h.vp.display_blinks_cursor = display_blinks_cursor;
        h.vp.idle_wait_ns = 60 * seconds;  // nothing due: on to the end of the stretch
        sim::Station silent = sim::Station::redundant();
        sim::connect(silent, h.vp.serial(0));
        ASSERT_TRUE(h.start_program(ini_text(1, 1, 0, 0, 0, 0)));
        for (const char* d : {"rsu", "unit_a", "unit_b"}) control(silent, std::string("silence ") + d);
        h.run_for(10 * seconds);
        auto wakes_per_s = [&] {
            const uint64_t before = h.vp.waits;
            const int64_t from = h.vp.now_ns();
            h.run_for(60 * seconds);
            return double(h.vp.waits - before) * seconds / double(h.vp.now_ns() - from);
        };
        const double silent_wakes = wakes_per_s();
        EXPECT_GT(silent_wakes, 0.4) << "each command's time-out wakes it";
        if (display_blinks_cursor)
            EXPECT_LE(silent_wakes, 1.5) << "every device silent";
        else
            EXPECT_GE(silent_wakes, 2.4) << "every device silent";
        for (int key : {platform::scan::f4, platform::scan::f5}) {
            SCOPED_TRACE(key == platform::scan::f4 ? "F4" : "F5");
            h.vp.press_extended(key);
            h.run_for(5 * seconds);
            if (display_blinks_cursor)
                EXPECT_LE(wakes_per_s(), 0.02) << "more than the one wait that nothing ends";
            else
                EXPECT_GE(wakes_per_s(), 1.9);
        }
    }
}

// What the system log and the SNMP subagent hear: one record per new fault,
// and each loss and return of a device's communication.
TEST_F(PollingScenario, ListenersHearEachNewFaultAndEachChangeOfCommunication) {
    struct Heard : StationListener {
        std::vector<std::string> events;
        void fault_recorded(const FaultRecord& r) override { events.push_back("fault " + std::string(r.equipment.view())); }
        void communication_changed(int device, bool lost) override {
            events.push_back((lost ? "lost " : "back ") + std::to_string(device));
        }
    } heard;
    start(true);
    add_station_listener(&heard);
    run_to(13 * seconds);
    EXPECT_EQ(heard.events, (std::vector<std::string>{"back 0", "back 1", "back 2"}));
    heard.events.clear();
    control(station, "fault unit_a HPA on");
    control(station, "silence unit_b");
    run_to(40 * seconds);
    EXPECT_EQ(std::count(heard.events.begin(), heard.events.end(), "fault Unit A"), 1);
    EXPECT_EQ(std::count(heard.events.begin(), heard.events.end(), "lost 2"), 1);
    control(station, "revive unit_b");
    heard.events.clear();
    run_to(70 * seconds);
    EXPECT_EQ(heard.events, (std::vector<std::string>{"back 2"}));
    remove_station_listener(&heard);
}

}  // namespace
}  // namespace korvan::test
