// The pre-select replies ("SEL_", "PGM_") and the comm/util replies.
#include <string>

#include "tests/replies/reply_fixture.h"

namespace korvan::test {
namespace {

class Preselect : public ReplyTest {
protected:
    Preselect() { S.current_screen = S.reply_screen = screen_preselect; }

    // Values and drawn flags of one channel's rows 1 to 5 of Unit A.
    static std::string channel(int k) {
        std::string out;
        // Each channel takes six rows, so channels 1, 2 and 3 give rows 1 to 5, 7 to 11 and 13 to
        // 17. The row between two channels is left out.
        for (int row = 6 * (k - 1) + 1; row <= 6 * (k - 1) + 5; ++row) {
            const DisplayField& f = S.preselect_fields[1][row];
            // The flag follows the text directly: "6000.00" is the value "6000.0" with flag 0, and
            // "5 0" is "5 " with flag 0.
            out.append(f.text()).append(1, char('0' + f.drawn)).append("|");
        }
        return out;
    }
};

constexpr const char* all_empty = "<2/SEL_\r 1 None\r 2 None\r 3 None\r]";

// The first reply replaces the placeholders by spaces and leaves the drawn flags at 0. The second
// brings the same blanks, and a repeated value only sets the flag to 1.
TEST_F(Preselect, EmptyChannelsAreBlankedOnceThenConfirmed) {
    parse(poll_unit_a_preselect_settings, device_unit_a, all_empty, parse_preselect_settings);
    for (int k = 1; k <= 3; ++k) EXPECT_EQ(channel(k), "      0|      0|   0|  0|  0|") << k;
    parse(poll_unit_a_preselect_settings, device_unit_a, all_empty, parse_preselect_settings);
    for (int k = 1; k <= 3; ++k) EXPECT_EQ(channel(k), "      1|      1|   1|  1|  1|") << k;
}

// A channel's UCF, DCF, UCA and DCA go to its first, second, fourth and fifth row; no label fills
// the third, which stays blank. The empty channel between two filled ones must not shift the
// values of channel 3.
TEST_F(Preselect, ChannelValuesEachOnItsLine) {
    const std::string reply =
        "<2/SEL_\r 1\rUCF 6000.0\rDCF 4000.0\rUCA 10.5\rDCA 5\r 2 None\r"
        " 3\rUCF 14000.0\rDCF 11700.0\rUCA 0.5\rDCA 12.0\r]";
    parse(poll_unit_a_preselect_settings, device_unit_a, reply, parse_preselect_settings);
    EXPECT_EQ(channel(1), "6000.00|4000.00|   0|10.50|5 0|");
    EXPECT_EQ(channel(2), "      0|      0|   0|  0|  0|");
    EXPECT_EQ(channel(3), "14000.00|11700.00|   0|0.50|12.00|");
    // Again: a one-digit attenuation is stored (and drawn) again each time.
    parse(poll_unit_a_preselect_settings, device_unit_a, reply, parse_preselect_settings);
    EXPECT_EQ(channel(1), "6000.01|4000.01|   0|10.51|5 0|");
}

TEST_F(Preselect, MissingSectionsAndLabelsLeaveTheirFieldsAlone) {
    // In the last case the search for channel 1's DCA stops at the C of channel 2's "UCF=4", skips
    // the two characters after it as it would skip "A=", and takes the 4. Channel 2 is still read
    // from its own start, so it shows 4, 5, 6 and 7.
    struct Case {
        const char* reply;
        const char* first;
        const char* second;
    } cases[] = {
        // No " 2" or " 3": channels 2 and 3 keep their placeholders.
        {"<2/SEL_\r 1\rUCF 6000.0\r]", "6000.00|XXXX.X 0|   0|XX  0|XX  0|", "XXXX.X 0|XXXX.X 0|   0|XX  0|XX  0|"},
        // An "F" as the last character: an empty value, nothing read past the end.
        {"<2/SEL_ 1 F", "0|XXXX.X 0|   0|XX  0|XX  0|", "XXXX.X 0|XXXX.X 0|   0|XX  0|XX  0|"},
        // Channel 1 lacks DCA: its scan runs on to the next "C", in channel 2.
        {"<2/SEL_\r 1\rUCF=1\rDCF=2\rUCA=3\r 2\rUCF=4\rDCF=5\rUCA=6\rDCA=7\r]", "10|20|   0|3 0|4 0|",
         "40|50|   0|6 0|7 0|"},
    };
    for (const Case& c : cases) {
        reset_state();
        parse(poll_unit_a_preselect_settings, device_unit_a, c.reply, parse_preselect_settings);
        EXPECT_EQ(channel(1), c.first) << c.reply;
        EXPECT_EQ(channel(2), c.second) << c.reply;
    }
}

TEST_F(Preselect, ErrorReplyChangesNothing) {
    poll(poll_unit_b_preselect_settings, device_unit_b, "<3/SEL_? 1 None\r]");
    EXPECT_EQ(S.preselect_fields[2][1].text(), "XXXX.X ");
}

// The reply is cut into parts at the "2" and the "3", and a channel counts as programmed unless
// its part holds an "N". So " NONE" clears channel 1 only.
TEST_F(Preselect, ProgrammedChannelsByTheirParts) {
    struct Case {
        const char* reply;
        uint8_t flags[3];
    } cases[] = {
        {"PGM_ 1 P 2 P 3 N\r]", {1, 1, 0}},
        {"PGM_ 1 N 2 P 3 P\r]", {0, 1, 1}},
        {"PGM_ 1 P 2 N 3 P\r]", {1, 0, 1}},
        {"PGM_ NONE\r]", {0, 1, 1}},  // no "2" or "3": parts 2 and 3 are empty
        {"PGM_?N\r]", {7, 7, 7}},            // an error reply changes nothing
    };
    for (const Case& c : cases) {
        // 7 is neither of the values a parse writes, so it shows a flag left untouched.
        for (uint8_t& flag : S.devices[device_unit_a].preset_programmed) flag = 7;
        poll(poll_unit_a_programmed_channels, device_unit_a, c.reply);
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ(S.devices[device_unit_a].preset_programmed[k], c.flags[k]) << c.reply << k;
    }
}

class CommUtil : public ReplyTest {
protected:
    CommUtil() { S.current_screen = S.reply_screen = screen_commutil; }
};

// The code picks the row and the polled device the column. RSW text is padded to five characters,
// "DEP" to "DEP  ", while the others are stored as sent.
TEST_F(CommUtil, EachCodeFillsItsRowInThePolledColumn) {
    struct Case {
        int code, device, row;
        const char* reply;
        const char* shown;
    } cases[] = {
        {poll_rsu_address, 0, 0, "<1/ASR_1\r]", "1"},
        {poll_unit_a_address, 1, 0, "<2/AS_2\r]", "2"},
        {poll_unit_b_address, 2, 0, "<3/AS_3\r]", "3"},
        {poll_rsu_baud_rate, 0, 1, "<1/BR_9600\r]", "9600"},
        {poll_unit_a_baud_rate, 1, 1, "<2/BR_300\r]", "300"},
        {poll_unit_b_baud_rate, 2, 1, "<3/BR_19200\r]", "19200"},
        {poll_rsu_parity, 0, 2, "<1/PS_EV\r]", "EV"},
        {poll_unit_a_parity, 1, 2, "<2/PS_OD\r]", "OD"},
        {poll_unit_b_parity, 2, 2, "<3/PS_NO\r]", "NO"},
        {poll_rsu_lock_state, 0, 4, "<1/LM_EN\r]", "EN"},
        {poll_unit_a_lock_state, 1, 4, "<2/LM_LK\r]", "LK"},
        {poll_unit_b_lock_state, 2, 4, "<3/LM_EN\r]", "EN"},
        {poll_unit_a_rfj, 1, 5, "<2/RFJ_ON\r]", "ON"},
        {poll_unit_b_rfj, 2, 5, "<3/RFJ_OFF\r]", "OFF"},
        {poll_unit_a_rsw, 1, 6, "<2/RSW_DEP\r]", "DEP  "},
        {poll_unit_b_rsw, 2, 6, "<3/RSW_INDEP\r]", "INDEP"},
        {poll_unit_a_lfe, 1, 7, "<2/LFE_ON\r]", "ON"},
        {poll_unit_b_lfe, 2, 7, "<3/LFE_OFF\r]", "OFF"},
        {poll_unit_a_lpe, 1, 8, "<2/LPE_ON\r]", "ON"},
        {poll_unit_b_lpe, 2, 8, "<3/LPE_OFF\r]", "OFF"},
        {poll_unit_a_xfe, 1, 10, "<2/XFE_ON\r]", "ON"},
        {poll_unit_b_xfe, 2, 10, "<3/XFE_OFF\r]", "OFF"},
        {poll_unit_a_rfj, 1, 5, "<2/RFJ]", ""},  // no "_": an empty text
    };
    for (const Case& c : cases) {
        parse(c.code, c.device, c.reply, parse_commutil_reply);
        const DisplayField& field = S.commutil_fields[c.device][c.row];
        EXPECT_EQ(field.text(), c.shown) << c.code;
        EXPECT_EQ(field.drawn, 0) << c.code;
        parse(c.code, c.device, c.reply, parse_commutil_reply);
        EXPECT_EQ(field.drawn, 1) << "repeated " << c.code;
    }
}

// ASA and ASB are rows 4 and 5 of the RSU column on the status screen. They are written only when
// the terminal's own address field changes; the RSU's address goes to neither.
TEST_F(CommUtil, TerminalAddressAlsoGoesToTheRsuColumn) {
    poll(poll_unit_a_address, device_unit_a, "<2/AS_12\r]");
    EXPECT_EQ(S.status_fields[0][4].text(), "12");
    S.status_fields[0][4].set("99");
    poll(poll_unit_a_address, device_unit_a, "<2/AS_12\r]");  // unchanged: ASA is not touched
    EXPECT_EQ(S.status_fields[0][4].text(), "99");
    poll(poll_unit_b_address, device_unit_b, "<3/AS_13\r]");
    EXPECT_EQ(S.status_fields[0][5].text(), "13");
    poll(poll_rsu_address, device_rsu, "<1/ASR_14\r]");
    EXPECT_EQ(S.status_fields[0][4].text(), "99");
    EXPECT_EQ(S.status_fields[0][5].text(), "13");
}

// "UNLK" contains "LK", so it locks as well. Consecutive cases for one device alternate the text,
// since only a changed text reaches the flag.
TEST_F(CommUtil, LockTextSetsTheLockFlagWhenItChanges) {
    struct Case {
        int code, device;
        const char* text;
        uint8_t flag;
    } cases[] = {
        {poll_rsu_lock_state, 0, "LK", 1},
        {poll_rsu_lock_state, 0, "EN", 0},
        {poll_unit_a_lock_state, 1, "UNLK", 1},
        {poll_unit_a_lock_state, 1, "EN", 0},
        {poll_unit_b_lock_state, 2, "LK", 1},
    };
    for (const Case& c : cases) {
        poll(c.code, c.device, std::string("<1/LM_") + c.text + "\r]");
        EXPECT_EQ(S.devices[c.device].locked, c.flag) << c.text;
    }
    // An unchanged text leaves the flag as it is.
    S.devices[device_unit_b].locked = 0;
    // The field already holds "LK" from the last case, so this reply is only a repeat, and the
    // flag forced to 0 stays out of step with the text.
    poll(poll_unit_b_lock_state, device_unit_b, "<3/LM_LK\r]");
    EXPECT_EQ(S.devices[device_unit_b].locked, 0);
}

// An error reply of "?5" shows "N/A" in the LFE, LPE and RSW rows, while the other rows here keep
// their placeholders. A bare "?" leaves LFE and RSW as they were.
TEST_F(CommUtil, ErrorRepliesAndTheNotAvailableRule) {
    struct Case {
        int code, row;
        const char* reply;
        const char* shown;
    } cases[] = {
        {poll_unit_a_lfe, 7, "<2/LFE_?5\r]", "N/A"},
        {poll_unit_a_lfe, 7, "<2/LFE_?\r]", "XXX"},
        {poll_unit_a_lpe, 8, "<2/LPE_?5\r]", "N/A"},
        {poll_unit_a_rsw, 6, "<2/RSW_?5\r]", "N/A"},
        {poll_unit_a_rsw, 6, "<2/RSW_?\r]", "XXX  "},
        {poll_unit_a_xfe, 10, "<2/XFE_?5\r]", "XXX"},
        {poll_unit_a_address, 0, "<2/AS_?5\r]", "XX "},
        {poll_unit_a_lock_state, 4, "<2/LM_?5L\r]", "XX"},
        {poll_unit_a_rfj, 5, "<2/RFJ_?5\r]", "XXX"},
    };
    for (const Case& c : cases) {
        reset_state();
        poll(c.code, device_unit_a, c.reply);
        EXPECT_EQ(S.commutil_fields[1][c.row].text(), c.shown) << c.reply;
        // The "L" in "?5L" must not lock the unit: the error reply leaves the flag alone.
        EXPECT_EQ(S.devices[device_unit_a].locked, 0) << c.reply;
    }
}

}  // namespace
}  // namespace korvan::test
