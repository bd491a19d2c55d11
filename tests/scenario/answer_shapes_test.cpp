// Equipment that answers without echoing its command word: the answers are
// read as any other, and the station is polled at its pace.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "base/state.h"
#include "platform/platform.h"
#include "sim/connect.h"
#include "tests/support/fixture.h"

namespace korvan::test {
namespace {

class AnswerShapes : public KorvanTest {
protected:
    // The simulated station, with the answers to some frames given in the
    // shape a peer of another make sends.
    void start(std::map<std::string, std::string> replaced) {
        replaced_ = std::move(replaced);
        station.steady_readings = true;
        auto& port = vp.serial(0);
        port.on_transmit = [this, &port](std::string_view bytes, const platform::LineSettings& line, int64_t end_ns) {
            const auto own = replaced_.find(std::string(bytes));
            for (const sim::Answer& a : station.feed(bytes, line))
                port.deliver(own == replaced_.end() ? a.bytes : own->second, end_ns + a.delay_ns, a.line);
        };
        start_program(ini_text(1, 1, 0, 0, 0, 0));
    }
    std::string field(int column, int row) const { return std::string(S.commutil_fields[column][row].text()); }

    sim::Station station = sim::Station::redundant();
    std::map<std::string, std::string> replaced_;
};

TEST_F(AnswerShapes, ASwitchUnitIdentifyingItselfWithoutItsCommandWordIsIdentified) {
    start({{"<1/ET_\r", ">1/\r\n- 743 SW_1.10\r\nA = MVX-740 SW_2.10\r\nB = MVX-740 SW_2.10\r\n]"}});
    run_for(30 * seconds);
    EXPECT_EQ(row(2).substr(6, 17), "743 SW_1.10      ");
    EXPECT_EQ(row(2).substr(36, 17), "MVX-740 SW_2.10  ");
    EXPECT_EQ(row(2).substr(62, 17), "MVX-740 SW_2.10  ");
    EXPECT_EQ(S.devices[device_rsu].no_comm, 0);
    EXPECT_EQ(S.reply_timeouts, 0u);
    EXPECT_EQ(S.status_fields[0][0].text(), "A") << "the switch unit's status is read";
}

TEST_F(AnswerShapes, ASettingAnsweredWithoutItsWordKeepsTheCommUtilCycleGoing) {
    start({{"<2/RFJ_\r", ">2/OFF\r\n]"}});
    run_for(13 * seconds);
    vp.press_extended_at(vp.now_ns(), platform::scan::f3);
    run_for(40 * seconds);
    EXPECT_EQ(S.reply_timeouts, 0u);
    EXPECT_EQ(S.devices[device_unit_a].no_comm, 0);
    EXPECT_EQ(field(1, 5), "") << "no \"_\": an empty payload";
    for (int r : {6, 7, 8, 10}) EXPECT_EQ(field(1, r), field(2, r)) << "row " << r << " of Unit A is read as Unit B's";
    EXPECT_NE(field(1, 7), initial_commutil_fields()[1][7].text());
}

}  // namespace
}  // namespace korvan::test
