// The in-process wiring: frames leave the virtual port, answers come back
// after the turnaround and their line time, at the device's settings.
#include <gtest/gtest.h>

#include <string>

#include "platform/platform.h"
#include "platform/virtual_platform.h"
#include "sim/connect.h"

namespace korvan::sim {
namespace {

constexpr int64_t ms = 1'000'000;

class ConnectTest : public ::testing::Test {
protected:
    ConnectTest() {
        connect(station, vp.serial(0));
        int status = 0;
        port = platform::port_open(0, 176, 148, 0, 0, &status);
    }
    ~ConnectTest() override { platform::port_close(port, 0); }

    // Sends a frame, then collects what arrives until "]" or `limit_ns`;
    // `elapsed` is the time from the send to the "]".
    std::string exchange(const std::string& frame, int64_t limit_ns, int64_t* elapsed = nullptr) {
        int64_t start = vp.now_ns();
        platform::write_buffer(port, frame.data(), uint32_t(frame.size()), 0);
        std::string got;
        while (got.find(']') == std::string::npos && vp.now_ns() - start < limit_ns) {
            vp.advance_ns(ms / 4);
            for (int c; (c = platform::read_char(port)) != platform::rx_buffer_empty;) got += char(c);
        }
        if (elapsed) *elapsed = vp.now_ns() - start;
        return got;
    }

    platform::VirtualPlatform vp;
    Station station = Station::redundant();
    platform::PortHandle port = 0;
};

TEST_F(ConnectTest, AnswerArrivesAfterTurnaroundAndLineTime) {
    ASSERT_NE(port, 0);
    platform::set_line(port, 9600, 24, 7, 2);
    int64_t elapsed = 0;
    std::string got = exchange("<2/ET_\r", 2000 * ms, &elapsed);
    const std::string reply = "\n2/ET_MVX-740 SW_2.10\r]";
    EXPECT_EQ(got, reply);
    int64_t char_ns = LineSettings{}.char_time_ns();
    int64_t expected = int64_t(7 + reply.size()) * char_ns + station.turnaround_ns;
    EXPECT_GE(elapsed, expected);
    EXPECT_LE(elapsed, expected + ms);
}

TEST_F(ConnectTest, RateChangeAppliesAfterTheAnswer) {
    ASSERT_NE(port, 0);
    platform::set_line(port, 9600, 24, 7, 2);
    EXPECT_EQ(exchange("<1/BR_4800\r", 2000 * ms), "\n1/BR_4800\r]");
    // Still at 9600 the RSU hears noise and says nothing.
    EXPECT_EQ(exchange("<1/ASR_\r", 500 * ms), "");
    platform::set_line(port, 4800, 24, 7, 2);
    EXPECT_EQ(exchange("<1/ASR_\r", 2000 * ms), "\n1/ASR_1\r]");
}

TEST_F(ConnectTest, AnswerAtAnotherRateArrivesAsGarbage) {
    ASSERT_NE(port, 0);
    platform::set_line(port, 9600, 24, 7, 2);
    const std::string frame = "<1/ET_\r";
    platform::write_buffer(port, frame.data(), uint32_t(frame.size()), 0);
    vp.advance_ns(50 * ms);  // the frame has gone; the RSU is still asking its units
    platform::set_line(port, 4800, 24, 7, 2);
    std::string got = exchange("", 1000 * ms);
    ASSERT_FALSE(got.empty());
    EXPECT_EQ(got, std::string(got.size(), '\x7F'));  // all ones, seven data bits
}

}  // namespace
}  // namespace korvan::sim
