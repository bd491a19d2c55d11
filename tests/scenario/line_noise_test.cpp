// The program on a bad line: noise, a flood, an echoing two-wire bus. Nothing
// false may reach the fault log or the screen, and polling goes on.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "app/app.h"
#include "base/state.h"
#include "platform/platform.h"
#include "sim/connect.h"
#include "tests/support/fixture.h"

namespace korvan::test {
namespace {

// The station is built here but not connected: start() leaves that to the tests. Those on noise
// alone never connect it, so every poll goes unanswered; the others call sim::connect before
// start(), to have answers from the first poll on.
class LineNoiseScenario : public KorvanTest {
protected:
    platform::VirtualSerialPort& port() { return vp.serial(0); }
    void start() {
        start_program(ini_text(1, 1, 0, 0, 0, 0));
        started_ns = vp.now_ns();
    }
    // Frames sent since `from_ns`, counted by their address ("<1/", "<2/", "<3/").
    std::map<std::string, int> frames_by_device(int64_t from_ns) {
        // Keyed by the first three characters of each written frame. A device that was never asked
        // is missing here, and the callers' [] then reads it as 0, so their minimum fails with its
        // address.
        std::map<std::string, int> n;
        for (const auto& c : port().calls)
            if (c.op == "write" && c.t_ns >= from_ns) ++n[c.detail.substr(0, 3)];
        return n;
    }
    std::vector<std::string> rows(int first, int last) {
        std::vector<std::string> r;
        for (int i = first; i <= last; ++i) r.push_back(row(i));
        return r;
    }
    void expect_nothing_false() {
        EXPECT_TRUE(S.fault_log.empty()) << S.fault_log.size() << " records, the first: "
                                         << (S.fault_log.empty() ? "" : S.fault_log.front().text.str());
        // Noise taken for an identification could mark a unit as Ku-band, so both flags must still
        // be 0.
        EXPECT_EQ(S.devices[device_unit_a].ku_band + S.devices[device_unit_b].ku_band, 0);
        for (int c = 0; c < 3; ++c) EXPECT_EQ(S.status_fields[c][10].text(), initial_status_fields()[c][10].text());
    }
    sim::Station station = sim::Station::redundant();
    int64_t started_ns = 0;
};

TEST_F(LineNoiseScenario, NoiseAloneAtTheLineRateMakesNoRecordAndPollingGoesOn) {
    start();
    const auto screen = rows(3, 23);
    // 960 characters a second fill a 9600 baud line at ten bits each.
    port().add_noise(vp.now_ns(), vp.now_ns() + 60 * seconds, 960, 7);
    run_for(60 * seconds);
    expect_nothing_false();
    // Proves that the noise reached the program; without it the other checks could pass on a quiet
    // line.
    EXPECT_GT(S.line_errors, 100u);
    EXPECT_EQ(rows(3, 23), screen) << "no field takes noise for a value";
    // Every device was asked again in every cycle of the minute.
    for (const char* device : {"<1/", "<2/", "<3/"}) EXPECT_GE(frames_by_device(started_ns)[device], 5) << device;
}

TEST_F(LineNoiseScenario, AFloodStarvesNeitherKeysNorTimersNorPolling) {
    start();
    const int64_t flood_start = vp.now_ns();
    port().add_noise(flood_start, flood_start + 30 * seconds, 2'000'000, 11);
    vp.press_extended_at(flood_start + 10 * seconds, platform::scan::f3);
    // The key falls due 10 s into the flood, which leaves 6 s of this limit to serve it.
    run_until([] { return S.current_screen == screen_commutil; }, 16 * seconds);
    EXPECT_EQ(S.current_screen, screen_commutil) << "the key was served within a poll's time-out";
    // Runs only what is left of the 30 s: if the key was served at 12 s, 18 s more.
    run_for(flood_start + 30 * seconds - vp.now_ns());
    expect_nothing_false();
    for (const char* device : {"<1/", "<2/", "<3/"}) EXPECT_GE(frames_by_device(flood_start)[device], 2) << device;
}

TEST_F(LineNoiseScenario, AnIdentificationLongerThanItsSlotStaysInIt) {
    station.steady_readings = true;
    station.unit_a().set_ident("MVX-740 SW_2.10 " + std::string(150, '#'));
    sim::connect(station, port());
    start();
    // Taken before the identification arrives. Its 166 characters, written unclipped from column
    // 37, would run past column 80 into rows 3 and 4.
    const auto below = rows(3, 7);
    run_until([&] { return row(2).find("MVX-740 SW_2.10 #") != std::string::npos; }, 15 * seconds);
    // The slot is 18 wide: 17 characters of the identification, then a blank before the next
    // label.
    EXPECT_EQ(row(2).substr(36, 18), "MVX-740 SW_2.10 # ");
    EXPECT_EQ(row(2).substr(54, 8), "UNIT B: ");
    EXPECT_EQ(rows(3, 7), below);
}

// A two-wire bus behind a USB adapter: the frame comes back, late by the
// adapter's latency, before the answer.
class EchoScenario : public LineNoiseScenario, public ::testing::WithParamInterface<int64_t> {};

TEST_P(EchoScenario, TheEchoOfEachFrameIsDroppedHoweverLateItComes) {
    station.steady_readings = true;
    // A real fault, set before the first poll, shows that dropping the echo does not drop answers
    // with it.
    station.unit_b().set_fault("HPA", true);
    sim::connect(station, port());
    port().echo = true;
    port().latency_ns = GetParam();
    start();
    run_for(30 * seconds);
    EXPECT_EQ(S.line_errors, 0u);
    EXPECT_NE(row(2).find("RSU-743 SW_1.10"), std::string::npos) << row(2);
    EXPECT_NE(row(2).find("UNIT A: MVX-740 SW_2.10"), std::string::npos) << row(2);
    EXPECT_NE(row(2).find("UNIT B: MVX-740 SW_2.10"), std::string::npos) << row(2);
    // Only the real fault, as the unit and the switch unit report it.
    std::vector<std::string> records;
    for (const FaultRecord& r : S.fault_log) records.push_back(r.equipment.str() + " " + r.text.str());
    // Comparing the whole list also catches a repeat: one fault gives two records, however many
    // polls report it in the 30 s.
    EXPECT_EQ(records, (std::vector<std::string>{"RSU ULB:  Uplink Fault on Unit B", "Unit B HPA:  High Power Amplifier fault"}));
}

// Test names must be unique, and the division drops fractions: 12 * ms gives "12ms", but two
// latencies within the same millisecond would clash.
INSTANTIATE_TEST_SUITE_P(Latencies, EchoScenario, ::testing::Values(int64_t(0), 1 * ms, 12 * ms, 16 * ms, 40 * ms),
                         [](const auto& latency) { return std::to_string(latency.param / ms) + "ms"; });

}  // namespace
}  // namespace korvan::test
