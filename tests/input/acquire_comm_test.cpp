// Acquire Comm: the bus searches and the poll through the switch unit, with
// the far end scripted on the virtual port.
#include <functional>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "tests/input/input_fixture.h"

namespace korvan::test {
namespace {

// Types keys at the Acquire Comm field and checks the frames that go out, the fields, the screen
// and the port settings left behind. A test installs a far end or its own transmit handler, calls
// acquire(), and looks at the results once the Enter key has been handled, since the whole search
// or poll runs inside that one dispatch. Time is the virtual clock's, so replies and key presses
// are scheduled against it beforehand. Tests that loop over cases call restart() first, because
// the recorded bursts and the program state are shared through the fixture.
class AcquireTest : public InputTest {
protected:
    // The far end: answers a burst when `answer` gives a text for it.
    void far_end(std::function<std::string(std::string_view bytes, const platform::LineSettings&)> answer) {
        // The handler keeps its own copy of answer, so a temporary lambda may be passed. What that
        // lambda captures by reference must still live when acquire() runs.
        port().on_transmit = [this, answer](std::string_view bytes, const platform::LineSettings& line,
                                            int64_t end_ns) {
            // Recorded before the answer is worked out, so probes that meet silence count too.
            bursts.emplace_back(line.baud, std::string(bytes));
            std::string reply = answer(bytes, line);
            // The reply comes 30 ms after the burst has ended, with the line settings the burst
            // was sent with, so it matches the rate being probed.
            if (!reply.empty()) port().deliver(reply, end_ns + 30 * ms, line);
        };
    }

    // Steps the column's Acquire Comm field to "YES" and presses Enter; keys
    // typed meanwhile are left waiting.
    void acquire(int column) {
        // Starting from "NO " makes the single space below step the field to "YES".
        S.commutil_fields[column][3].set("NO ");
        select(column, 3);
        for (const char* key : {" ", "\r"}) {
            vp.type(key);
            dispatch_key();
        }
    }

    // Columns are 0 for the switch unit, 1 for Unit A and 2 for Unit B; within a column the fields
    // are address, rate, parity and Acquire Comm.
    const DisplayField& acquire_field(int column) const { return S.commutil_fields[column][3]; }
    // Reads the screen at the field's place, which can differ from the field's own text: after a
    // failed search it shows "FAILED " while the field holds "NO ".
    std::string shown_at(const DisplayField& f, int length) const { return text_at(f.row, f.col, length); }

    // Later matches overwrite earlier ones, so the last call wins; an operation that was not
    // called gives an empty text.
    std::string last_call(std::string_view op) {
        std::string detail;
        for (const auto& call : port().calls)
            if (call.op == op) detail = call.detail;
        return detail;
    }
};

// Builds the frame expected for an address, so probe(3, "PS_") is "<3/PS_\r".
std::string probe(int address, const char* word) { return "<" + std::to_string(address) + "/" + word + "\r"; }

// The search goes through addresses 1 to 9 at one rate before it steps down to the next. With a
// terminal at address 3 and 2400, that makes 3 * 9 + 3 = 30 probes, the last being the one
// answered.
TEST_F(AcquireTest, TerminalIsFoundAfterEveryRateOfTheFirstBlockBeforeIt) {
    show_screen(screen_commutil, false);
    far_end([](std::string_view bytes, const platform::LineSettings& line) {
        return bytes == "<3/PS_\r" && line.baud == 2400 ? std::string("<3/PS_EV\r]") : std::string();
    });
    acquire(1);
    std::vector<std::pair<uint32_t, std::string>> expected;
    for (uint32_t baud : {19200u, 9600u, 4800u})
        for (int a = 1; a <= 9; ++a) expected.emplace_back(baud, probe(a, "PS_"));
    for (int a = 1; a <= 3; ++a) expected.emplace_back(2400, probe(a, "PS_"));
    EXPECT_EQ(bursts, expected);
    EXPECT_EQ(S.commutil_fields[1][0].text(), "3");
    EXPECT_EQ(S.commutil_fields[1][1].text(), "2400");
    EXPECT_EQ(S.baud_string, "2400");
    // user_br holds a code, not the rate: 2 goes with 2400 here, and the switch unit tests expect
    // 0 for 9600 and 6 for 19200.
    EXPECT_EQ(S.user_br, 2);
    EXPECT_EQ(S.user_addr, 3);
    EXPECT_EQ(S.user_ps, 0) << "a reply without \"?\" tells nothing about the parity";
    EXPECT_EQ(acquire_field(1).text(), "NO ");
    EXPECT_EQ(shown_at(acquire_field(1), 7), "NO     ");
    EXPECT_EQ(port().line.baud, 2400u);
    EXPECT_EQ(S.change_in_progress + S.devices[device_unit_a].change_pending, 0) << "polling resumes";
    EXPECT_EQ(S.current_screen, screen_commutil);
    // The search uses up the answer itself; a reply left marked complete would look like an answer
    // to a poll.
    EXPECT_EQ(S.reply_complete, 0);
    EXPECT_EQ(S.reply_write_pointer, 0);
}

TEST_F(AcquireTest, AnErrorReplyTellsTheParity) {
    struct Case {
        const char* reply;
        const char* parity_field;
        int user_ps;
        int parity_bits, data_bits;
    };
    // In these replies the spaces before the "?" number the same as the expected user_ps: none for
    // even, one for odd, two for no parity.
    const Case cases[] = {
        {"PS_ ?E]", "OD", 1, platform::parity_odd, 7},
        {"PS_  ?]", "NO", 2, platform::parity_none, 8},
        {"PS_?]", "EV", 0, platform::parity_even, 7},
    };
    for (const Case& c : cases) {
        restart();
        show_screen(screen_commutil, false);
        // Starts at "EV", so "OD" and "NO" can only have come from the reply.
        S.commutil_fields[1][2].set("EV");
        far_end([&](std::string_view bytes, const platform::LineSettings& line) {
            return bytes == "<2/PS_\r" && line.baud == 9600 ? std::string(c.reply) : std::string();
        });
        acquire(1);
        EXPECT_EQ(S.commutil_fields[1][2].text(), c.parity_field) << c.reply;
        EXPECT_EQ(int(S.user_ps), c.user_ps) << c.reply;
        // The port has to follow the parity found as well as the fields: no parity goes with 8
        // data bits, odd and even with 7.
        EXPECT_EQ(port().line.parity_bits, c.parity_bits) << c.reply;
        EXPECT_EQ(port().line.data_bits, c.data_bits) << c.reply;
        EXPECT_EQ(port().line.baud, 9600u) << c.reply;
        EXPECT_EQ(S.user_addr, 2);
    }
}

TEST_F(AcquireTest, SilentBusIsSearchedAtEveryAddressAndRateThenFails) {
    show_screen(screen_commutil, false);
    // Three settings are given values of their own, so the checks at the end can tell that a
    // failed search leaves them as they were.
    S.user_br = 3;
    S.user_ps = 2;
    S.user_addr = 7;
    far_end([](std::string_view, const platform::LineSettings&) { return std::string(); });
    acquire(1);
    // One probe for each of 255 addresses at 7 rates, 1785 in all.
    ASSERT_EQ(bursts.size(), 255u * 7u);
    // The set drops repeats. Finding all 1785 pairs among 1785 bursts therefore proves that each
    // was probed exactly once.
    std::set<std::pair<uint32_t, std::string>> probed(bursts.begin(), bursts.end());
    for (uint32_t baud : {19200u, 9600u, 4800u, 2400u, 1200u, 600u, 300u})
        for (int a = 1; a <= 255; ++a) EXPECT_EQ(probed.count({baud, probe(a, "PS_")}), 1u) << a << " at " << baud;
    // The first block takes 9 addresses * 7 rates = 63 bursts, numbers 0 to 62, so burst 63 opens
    // the next block at address 10 and the highest rate.
    EXPECT_EQ(bursts[63], std::make_pair(19200u, probe(10, "PS_"))) << "the second block comes after the first at all rates";
    EXPECT_EQ(bursts.back(), std::make_pair(300u, probe(255, "PS_")));
    EXPECT_EQ(port().line.baud, 9600u);
    EXPECT_EQ(shown_at(acquire_field(1), 7), "FAILED ");
    EXPECT_EQ(vp.colour_at(acquire_field(1).row, acquire_field(1).col), alert_colour);
    EXPECT_EQ(acquire_field(1).text(), "NO ");
    EXPECT_EQ(S.user_br, 3);
    EXPECT_EQ(S.user_ps, 2);
    EXPECT_EQ(S.user_addr, 7);
    EXPECT_EQ(S.change_in_progress, 0);
}

TEST_F(AcquireTest, ProbeWaitsItsRatesTimeOut) {
    show_screen(screen_commutil, false);
    std::vector<int64_t> times;
    port().on_transmit = [&](std::string_view, const platform::LineSettings&, int64_t end_ns) {
        times.push_back(end_ns);
    };
    // A key after 60 seconds ends the search, once there are enough probes at the first two rates
    // to measure.
    vp.type_at(vp.now_ns() + 60 * seconds, "x");
    acquire(1);
    ASSERT_GT(times.size(), 30u);
    // Turns the gap between two probe ends into timer ticks of 65536 / 1193182 s, about 55 ms; 45
    // ticks are roughly 2.5 seconds. The gap also holds the sending of the next frame, which the
    // tolerance has to cover.
    const auto ticks = [&](std::size_t i) { return double(times[i + 1] - times[i]) * 1193182.0 / 65536.0 / 1e9; };
    EXPECT_NEAR(ticks(0), 45, 1.5) << "19200";
    // Bursts 9 to 17 are the ones at 9600, so gap 10 lies wholly within that rate; gap 8 would
    // straddle the change from 19200.
    EXPECT_NEAR(ticks(10), 27, 1.5) << "9600";
}

TEST_F(AcquireTest, AKeyStopsTheSearchAndStaysForTheDispatcher) {
    struct Case {
        bool redundant;
        int column;
        const char* probe_word;
    };
    // The same rule is checked for both searches: for a terminal without a switch unit, and for
    // the switch unit itself.
    const Case cases[] = {{false, 1, "PS_"}, {true, 0, "DLS_"}};
    for (const Case& c : cases) {
        restart();
        show_screen(screen_commutil, c.redundant);
        // 4800 differs from the 19200 at which the search starts, so the final rate shows whether
        // the port was put back.
        S.commutil_fields[c.column][1].set("4800");
        far_end([](std::string_view, const platform::LineSettings&) { return std::string(); });
        vp.type_at(vp.now_ns() + 10 * seconds, "q");
        acquire(c.column);
        // Fewer than 8 bursts also means the search is still in its first nine addresses at the
        // first rate, which is why the number of bursts equals the last address probed below.
        EXPECT_LT(bursts.size(), 8u);
        EXPECT_EQ(bursts.back().second, probe(int(bursts.size()), c.probe_word)) << "stopped after the current probe";
        ASSERT_TRUE(platform::key_waiting());
        EXPECT_EQ(platform::read_key(), 'q');
        EXPECT_EQ(shown_at(acquire_field(c.column), 7), "NO     ");
        EXPECT_EQ(port().line.baud, 4800u) << "back to the rate the Baud Rate field shows";
        EXPECT_EQ(S.change_in_progress, 0);
    }
}

// Address 2 answers the probe with a "?" and is passed over; address 5 answers without one and is
// taken, then asked for its status.
TEST_F(AcquireTest, SwitchUnitSearchSkipsTerminalsAndReadsTheStatus) {
    show_screen(screen_commutil, true);
    far_end([](std::string_view bytes, const platform::LineSettings& line) {
        if (line.baud != 9600) return std::string();
        if (bytes == "<2/DLS_\r") return std::string("UNIT DLS_?]");
        if (bytes == "<5/DLS_\r") return std::string("DLS_A\r]");
        // The last two pairs of digits are the units' addresses in hexadecimal: 0A becomes 10 for
        // Unit A and 0B becomes 11 for Unit B.
        if (bytes == "<5/PACOS_\r") return std::string("PACOS_0F0A0B\r]");
        return std::string();
    });
    acquire(0);
    ASSERT_GE(bursts.size(), 2u);
    EXPECT_EQ(bursts[bursts.size() - 2], std::make_pair(9600u, probe(5, "DLS_")));
    EXPECT_EQ(bursts.back(), std::make_pair(9600u, std::string("<5/PACOS_\r")));
    // The last four bursts are the probes of 3, 4 and 5 and then the status poll, so the search
    // did go on past address 2.
    EXPECT_EQ(bursts[bursts.size() - 4].second, probe(3, "DLS_")) << "the terminal's answer did not count";
    EXPECT_EQ(S.commutil_fields[0][0].text(), "5");
    EXPECT_EQ(S.commutil_fields[0][1].text(), "9600");
    EXPECT_EQ(S.user_addr, 5);
    EXPECT_EQ(S.user_br, 0);
    EXPECT_EQ(S.commutil_fields[1][0].text(), "10");
    EXPECT_EQ(S.commutil_fields[2][0].text(), "11");
    EXPECT_EQ(text_at(6, 44, 3), "10 ");
    EXPECT_EQ(text_at(6, 71, 3), "11 ");
    EXPECT_EQ(shown_at(acquire_field(0), 7), "NO     ");
    EXPECT_EQ(S.reply_complete, 0);
    EXPECT_EQ(S.change_in_progress, 0);
}

// The status poll after the find goes unanswered here. The find still stands, and Unit A's address
// keeps the "2" set beforehand, as there is no report to replace it.
TEST_F(AcquireTest, SwitchUnitFoundWithoutAStatusAnswerStillEndsFound) {
    show_screen(screen_commutil, true);
    far_end([](std::string_view bytes, const platform::LineSettings& line) {
        return bytes == "<1/DLS_\r" && line.baud == 19200 ? std::string("DLS_A\r]") : std::string();
    });
    S.commutil_fields[1][0].set("2");
    acquire(0);
    EXPECT_EQ(S.user_br, 6);
    EXPECT_EQ(S.commutil_fields[1][0].text(), "2");
    EXPECT_EQ(shown_at(acquire_field(0), 7), "NO     ");
    EXPECT_EQ(port().line.baud, 19200u);
}

// One answer of the switch unit to a poll for Unit B, with what must be left afterwards.
// polled_next means that Unit B's slot is open and the other two are marked done.
struct PollCase {
    const char* name;
    const char* reply;        // "" for none
    const char* address;      // Unit B's fields afterwards
    const char* rate;
    const char* parity;
    const char* shown;        // at the Acquire Comm field
    bool polled_next;
};

// Each setting is taken by itself, so an address alone is enough. A value counts when it follows
// "= ", ends in a carriage return and fits its field: "1234", "192000" and "ODD" are refused, yet
// the exchange still ends as "NO". "Unable" and silence show "FAILED", while an error reply leaves
// "YES" and the slots alone.
const PollCase poll_cases[] = {
    {"a full report", "POLL_B Address = 7\r Baud Rate = 4800\r Parity = OD\r]", "7", "4800", "OD", "NO     ", true},
    {"Unable", "POLL_B Unable to find unit\r]", "3", "9600", "EV", "FAILED ", true},
    {"an error reply", "POLL_B ?\r]", "3", "9600", "EV", "YES    ", false},
    {"values too long", "Address = 1234\r Rate = 192000\r Par = ODD\r]", "3", "9600", "EV", "NO     ", true},
    {"no Rate and no Par", "Address = 8\r]", "8", "9600", "EV", "NO     ", true},
    {"no \"= \"", "Address 8\r Rate 4800\r Par OD\r]", "3", "9600", "EV", "NO     ", true},
    {"no carriage return", "Address = 8 Rate = 4800 Par = OD]", "3", "9600", "EV", "NO     ", true},
    {"no answer within its bound", "", "3", "9600", "EV", "FAILED ", true},
};

TEST_F(AcquireTest, PollThroughTheSwitchUnitTakesTheReportedSettings) {
    for (const PollCase& c : poll_cases) {
        restart();
        show_screen(screen_commutil, true);
        S.commutil_fields[2][1].set("9600");
        S.commutil_fields[2][2].set("EV");
        S.status_fields[0][5].set("3");
        // The slots start the opposite way round from the expected result, so polled_next can only
        // become true if the poll changes them.
        S.devices[device_rsu].slot_done = 0;
        S.devices[device_unit_b].slot_done = 1;
        const int64_t start = vp.now_ns();
        // The frame is addressed to the switch unit at 1, not to Unit B, whose own address may be
        // the very thing that is unknown.
        far_end([&](std::string_view bytes, const platform::LineSettings&) {
            return bytes == "<1/POLL_B\r" ? std::string(c.reply) : std::string();
        });
        acquire(2);
        // One frame and no more: with a switch unit, a unit's column polls instead of searching.
        ASSERT_EQ(bursts.size(), 1u) << c.name;
        EXPECT_EQ(bursts[0].second, "<1/POLL_B\r") << c.name;
        EXPECT_EQ(S.commutil_fields[2][0].text(), c.address) << c.name;
        EXPECT_EQ(S.status_fields[0][5].text(), c.address) << c.name << ": ASB follows";
        EXPECT_EQ(S.commutil_fields[2][1].text(), c.rate) << c.name;
        EXPECT_EQ(S.commutil_fields[2][2].text(), c.parity) << c.name;
        EXPECT_EQ(shown_at(acquire_field(2), 7), c.shown) << c.name;
        EXPECT_EQ(S.devices[device_unit_b].slot_done == 0 && S.devices[device_rsu].slot_done == 1 &&
                      S.devices[device_unit_a].slot_done == 1,
                  c.polled_next)
            << c.name;
        EXPECT_EQ(port().line.baud, 9600u) << "the program's own port is not touched";
        // An empty text means the rate was not set at all, even when the report gives 4800 for the
        // unit.
        EXPECT_EQ(last_call("set_baud"), "") << c.name;
        // The flags are summed so that one check covers them; the time-out flag matters for the
        // silent case, which must not leave it set.
        EXPECT_EQ(S.change_in_progress + S.reply_complete + S.reply_timed_out, 0) << c.name;
        EXPECT_EQ(S.reply_buffer[0], '\0') << c.name << ": the answer is no poll reply";
        // Only the silent case runs to the full wait; the time is measured on the virtual clock.
        if (!*c.reply) {
            const double waited = double(vp.now_ns() - start) / 1e9;
            EXPECT_NEAR(waited, 30, 0.5) << "the switch unit gets 30 seconds";
        }
    }
}

// The labels are shorter here, "Rate" and "Par" where the full report has "Baud Rate" and
// "Parity", and are still understood.
TEST_F(AcquireTest, PollThroughTheSwitchUnitForUnitAGoesToItsSlot) {
    show_screen(screen_commutil, true);
    far_end([](std::string_view bytes, const platform::LineSettings&) {
        return bytes == "<1/POLL_A\r" ? std::string("Address = 4\r Rate = 1200\r Par = NO\r]") : std::string();
    });
    acquire(1);
    EXPECT_EQ(S.commutil_fields[1][0].text(), "4");
    EXPECT_EQ(S.status_fields[0][4].text(), "4");
    EXPECT_EQ(S.commutil_fields[1][2].text(), "NO");
    EXPECT_EQ(S.devices[device_unit_a].slot_done, 0);
    // A sum of 2 means both of the other slots are marked done, leaving Unit A's as the one open.
    EXPECT_EQ(S.devices[device_rsu].slot_done + S.devices[device_unit_b].slot_done, 2);
}

TEST_F(AcquireTest, WorkingBlinksAtTheFieldWhileTheSearchWaits) {
    show_screen(screen_commutil, false);
    std::set<std::string> seen;
    // Samples the field at the end of each probe and sends no answer, so the search goes on until
    // the key at 20 seconds. The set keeps the distinct texts, and both the word and the blank
    // phase of the blink must turn up among them.
    port().on_transmit = [&](std::string_view, const platform::LineSettings&, int64_t) {
        seen.insert(shown_at(acquire_field(1), 7));
    };
    vp.type_at(vp.now_ns() + 20 * seconds, "x");
    acquire(1);
    EXPECT_EQ(seen.count("WORKING"), 1u);
    EXPECT_EQ(seen.count("       "), 1u);
    EXPECT_EQ(text_at(24, 35, 9), std::string(9, ' ')) << "the poll indicators are gone";
}

// Needs no program state, so it runs without the fixture. The cases sit where the number of digits
// changes, with 0, which must still give one digit, and 255, the last address searched.
TEST(AddressText, DecimalWithoutLeadingZeros) {
    const std::pair<int, const char*> cases[] = {{0, "0"}, {9, "9"}, {10, "10"}, {99, "99"}, {100, "100"}, {255, "255"}};
    for (const auto& [n, text] : cases) EXPECT_EQ(address_text(n), text) << n;
}

}  // namespace
}  // namespace korvan::test
