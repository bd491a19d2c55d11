#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "app/app.h"
#include "base/state.h"
#include "link/bus_trace.h"
#include "sim/connect.h"
#include "tests/support/fixture.h"

namespace korvan::test {
namespace {

class BusTraceTest : public KorvanTest {
protected:
    ~BusTraceTest() override { close_bus_trace(); }
    // The trace's lines with their time stamps checked and cut off.
    std::vector<std::string> events() {
        std::vector<std::string> out;
        std::istringstream in(dir.read("bus.log"));
        for (std::string line; std::getline(in, line);) {
            EXPECT_TRUE(stamped(line)) << line;
            out.push_back(line.size() > stamp.size() ? line.substr(stamp.size()) : line);
        }
        return out;
    }
    // "YYYY-MM-DD HH:MM:SS.mmm " (std::regex trips GCC 12's uninitialised
    // warning in the sanitizer build).
    static constexpr std::string_view stamp = "dddd-dd-dd dd:dd:dd.ddd ";
    static bool stamped(std::string_view line) {
        if (line.size() <= stamp.size()) return false;
        for (std::size_t i = 0; i < stamp.size(); ++i)
            if (stamp[i] == 'd' ? !std::isdigit(static_cast<unsigned char>(line[i])) : line[i] != stamp[i]) return false;
        return true;
    }
    bool has(const std::string& event) {
        const auto all = events();
        return std::find(all.begin(), all.end(), event) != all.end();
    }
    sim::Station station = sim::Station::redundant();
};

TEST_F(BusTraceTest, PortLineFramesAnswersAndTimeOutsEachOnALineAsTheyHappen) {
    std::string error;
    ASSERT_TRUE(open_bus_trace((dir.path() / "bus.log").string(), &error)) << error;
    station.steady_readings = true;
    station.unit_b().silent = true;
    sim::connect(station, vp.serial(0));
    start_program(ini_text(1, 1, 0, 0, 0, 0));
    // Read while the program runs: every line is flushed as it is written.
    EXPECT_TRUE(has("port COM1 opened"));
    EXPECT_TRUE(has("line COM1 9600 7E2"));
    ASSERT_TRUE(run_until([&] { return has(R"(sent "<1/ET_\r")"); }, 2 * seconds));
    ASSERT_TRUE(run_until([&] { return has(R"(answer "\n1/ET_RSU - RSU-743 SW_1.10\rUNIT A - MVX-740 SW_2.10\rUNIT B - NONE\r]")"); },
                          2 * seconds));
    ASSERT_TRUE(run_until([&] { return has(R"(time-out, no answer to "<3/ET_\r")"); }, 15 * seconds));
    EXPECT_EQ(S.reply_timeouts, 1u);
    shut_down();
    EXPECT_EQ(events().back(), "port COM1 closed");
}

TEST_F(BusTraceTest, WithoutATraceNothingIsWritten) {
    sim::connect(station, vp.serial(0));
    start_program(ini_text(1, 1, 0, 0, 0, 0));
    run_for(3 * seconds);
    close_bus_trace();
    EXPECT_FALSE(bus_trace_open());
    EXPECT_FALSE(dir.exists("bus.log"));
}

TEST_F(BusTraceTest, AppendsToAnExistingFileAndNamesTheReasonItCannotOpen) {
    dir.write("bus.log", "earlier run\n");
    std::string error;
    ASSERT_TRUE(open_bus_trace((dir.path() / "bus.log").string(), &error));
    trace_frame_sent("<1/ET_\r");
    EXPECT_EQ(dir.read("bus.log").rfind("earlier run\n", 0), 0u);
    EXPECT_NE(dir.read("bus.log").find(R"(sent "<1/ET_\r")"), std::string::npos);
    close_bus_trace();

    const std::string missing = (dir.path() / "missing" / "bus.log").string();
    EXPECT_FALSE(open_bus_trace(missing, &error));
    EXPECT_EQ(error, missing + ": No such file or directory");
    EXPECT_FALSE(bus_trace_open());

    ::mkdir((dir.path() / "closed").c_str(), 0500);
    const std::string unwritable = (dir.path() / "closed" / "bus.log").string();
    if (::geteuid() == 0) GTEST_SKIP() << "root writes anywhere";
    EXPECT_FALSE(open_bus_trace(unwritable, &error));
    EXPECT_EQ(error, unwritable + ": Permission denied");
}

TEST_F(BusTraceTest, BytesAreShownSoThatEveryOneCanBeReadBack) {
    const char bytes[] = "\n2/PACFS_\x01\x7F\xFF\"\\]\r";
    EXPECT_EQ(trace_text(std::string(bytes, sizeof bytes - 1)), R"(\n2/PACFS_\x01\x7F\xFF\"\\]\r)");
    EXPECT_EQ(trace_text(std::string("a\0b", 3)), R"(a\x00b)");
}

}  // namespace
}  // namespace korvan::test
