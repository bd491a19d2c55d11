// The simulator's answers read by the program's own reply parsers: the
// proof that both sides speak the same layouts.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "base/base.h"
#include "base/state.h"
#include "link/poll_codes.h"
#include "replies/replies.h"
#include "sim/control.h"
#include "sim/station.h"
#include "tests/support/fixture.h"

namespace korvan::sim {
namespace {

// Control commands bring a simulated station into a known condition, a polling frame is put to it,
// and the answer goes through one of the program's reply parsers; the display fields and device
// records it fills are then compared. All of the program's side passes through the shared state S,
// so parse() has to fill in the poll code, the polled device and the reply buffers before it calls
// the parser. The tables go through run(), which resets S and builds a new station for each case.
// The other tests reset once and keep both across several polls, to check what a later answer
// changes or leaves alone.
const LineSettings even9600{9600, 24, 7, 2};

// One expected display field. The text is compared exactly, padding included: the switch unit's
// operating status gives "9600 " with a trailing blank, the answer to BR_ gives "9600" without
// one.
struct Shown {
    char table;  // 's' status, 'p' pre-select, 'c' comm/util
    int col, row;
    const char* value;
};

struct Case {
    std::vector<const char*> setup;  // control commands first
    const char* frame;
    uint8_t code;    // pending_command of the poll
    uint8_t device;  // polled_device
    // Takes no arguments because the parsers find their input in S. With an empty shown list the
    // parser still runs, and the test then looks at S itself.
    void (*parser)();
    std::vector<Shown> shown;
};

class SimThroughParsers : public test::KorvanTest {
protected:
    // Puts the answer where the dispatcher would and runs the parser.
    void parse(Station& st, const Case& c) {
        // The frame goes out at 9600 even, so a setup must not change the line settings of the
        // device it then polls: a wrong rate gets no answer and a wrong parity gets an error. The
        // setups here alter Unit B's line and then poll the switch unit.
        auto a = st.receive(c.frame, even9600);
        ASSERT_TRUE(a) << c.frame;
        // Strictly less, because the terminating zero written below needs one byte beyond the
        // answer.
        ASSERT_LT(a->bytes.size(), sizeof S.reply_buffer) << c.frame;
        S.pending_command = c.code;
        S.polled_device = c.device;
        std::memcpy(S.reply_buffer, a->bytes.data(), a->bytes.size());
        S.reply_buffer[a->bytes.size()] = 0;
        S.reply_write_pointer = int16_t(a->bytes.size());
        // The answer goes into both buffers, so a parser finds it whichever of the two it reads.
        S.command_buffer = a->bytes;
        c.parser();
    }

    static const DisplayField& field(const Shown& s) {
        if (s.table == 's') return S.status_fields[s.col][s.row];
        if (s.table == 'p') return S.preselect_fields[s.col][s.row];
        return S.commutil_fields[s.col][s.row];
    }

    void run(const std::vector<Case>& cases, bool redundant) {
        for (const Case& c : cases) {
            // Without this a field filled by an earlier case could satisfy a later one. The
            // unknown-command case depends on it too: its untouched field has to read XXX.
            reset_state();
            S.redundant_flag = redundant;
            S.current_screen = 1;
            Station st = redundant ? Station::redundant() : Station::single();
            // Readings drift otherwise, and expected values such as 35 degrees or 13.8 V would
            // match only by chance.
            st.steady_readings = true;
            for (const char* cmd : c.setup) {
                bool ok = false;
                control(st, cmd, &ok);
                ASSERT_TRUE(ok) << cmd;
            }
            // Terminals are read with their identification known, as the poll cycle does.
            if (c.code != poll_rsu_identification && c.code != poll_unit_a_identification &&
                c.code != poll_unit_b_identification && c.device != 0) {
                Text<176>& id = S.devices[c.device].id;
                id = (c.device == 1 ? st.unit_a() : st.unit_b()).ident;
                // The status codes do not tell the band, so the parser has to know it beforehand:
                // the same uplink code A2 shows as 6250.0 for an MVX-740 and as 14405.0 for an
                // MVX-740K.
                if (id.contains("K")) S.devices[c.device].ku_band = 1;
            }
            if (redundant) S.devices[device_rsu].id = st.rsu().ident;
            parse(st, c);
            for (const Shown& s : c.shown)
                EXPECT_EQ(field(s).text(), s.value)
                    << c.frame << " " << (c.setup.empty() ? "" : c.setup.back()) << " field " << s.table << s.col
                    << "/" << s.row;
        }
    }
};

TEST_F(SimThroughParsers, SwitchUnitReplies) {
    // The two numbers after each frame are the poll code and the device, 0 for the switch unit.
    // One answer can feed two tables: the terminals' addresses land in status rows 4 and 5 and
    // again in row 0 of comm/util columns 1 and 2. A fault on Unit A's HPA moves the uplink side,
    // row 0, to B, while the downlink side, row 2, stays on A.
    const std::vector<Case> cases = {
        {{},
         "<1/PACOS_\r",
         2,
         0,
         parse_rsu_operating_status,
         {{'s', 0, 0, "A"},
          {'s', 0, 1, "AUTO"},
          {'s', 0, 2, "A"},
          {'s', 0, 3, "AUTO"},
          {'s', 0, 4, "2"},
          {'s', 0, 5, "3"},
          {'c', 1, 0, "2"},
          {'c', 2, 0, "3"},
          {'c', 1, 1, "9600 "},
          {'c', 1, 2, "EV"}}},
        {{"fault unit_a HPA on", "rate unit_b 19200", "parity unit_b NO", "address unit_b 12"},
         "<1/PACOS_\r",
         2,
         0,
         parse_rsu_operating_status,
         {{'s', 0, 0, "B"}, {'s', 0, 2, "A"}, {'s', 0, 5, "12"}, {'c', 2, 0, "12"}, {'c', 2, 1, "19200"}, {'c', 2, 2, "NO"}}},
        {{"na rsu ULS on", "na rsu DLM on"},
         "<1/PACOS_\r",
         2,
         0,
         parse_rsu_operating_status,
         {{'s', 0, 0, "N/A"}, {'s', 0, 1, "AUTO"}, {'s', 0, 3, "N/A"}}},
        {{},
         "<1/PACMS_\r",
         3,
         0,
         parse_rsu_monitor_values,
         {{'s', 0, 6, "13.8"}, {'s', 0, 7, "13.8"}, {'s', 0, 8, "5.1"}, {'s', 0, 9, "32.3"}}},
        {{"fault unit_a HPA on", "fault rsu P32 on", "na rsu DLB on"},
         "<1/PACFS_\r",
         4,
         0,
         parse_rsu_fault_status,
         {{'s', 0, 10, "OK "},
          {'s', 0, 13, "FLT"},
          {'s', 0, 14, "FLT"},
          {'s', 0, 15, "OK "},
          {'s', 0, 18, "N/A"},
          {'s', 0, 19, "OK "}}},
        {{}, "<1/ASR_\r", poll_rsu_address, 0, parse_commutil_reply, {{'c', 0, 0, "1"}}},
        {{}, "<1/BR_\r", poll_rsu_baud_rate, 0, parse_commutil_reply, {{'c', 0, 1, "9600"}}},
        {{}, "<1/PS_\r", poll_rsu_parity, 0, parse_commutil_reply, {{'c', 0, 2, "EV"}}},
        {{"lock rsu on"}, "<1/LM_\r", poll_rsu_lock_state, 0, parse_commutil_reply, {{'c', 0, 4, "LK"}}},
    };
    run(cases, true);
}

TEST_F(SimThroughParsers, IdentificationsAndLocks) {
    reset_state();
    Station st = Station::redundant();
    control(st, "ident unit_b MVX-740K SW_2.10");
    // One answer from the switch unit fills the records of all three devices, and the K in Unit
    // B's name also sets its band flag.
    parse(st, {{}, "<1/ET_\r", poll_rsu_identification, 0, parse_rsu_identification, {}});
    EXPECT_EQ(S.devices[device_rsu].id, "RSU-743 SW_1.10");
    EXPECT_EQ(S.devices[device_unit_a].id, "MVX-740 SW_2.10");
    EXPECT_EQ(S.devices[device_unit_b].id, "MVX-740K SW_2.10");
    EXPECT_EQ(S.devices[device_unit_b].ku_band, 1);
    EXPECT_EQ(S.devices[device_unit_a].ku_band, 0);
    // A silent unit keeps what the program knew of it.
    control(st, "silence unit_a");
    control(st, "ident rsu RSU-743 SW_1.04");
    // The switch unit now lists Unit A as NONE. That word must not replace the stored MVX-740
    // SW_2.10, while the switch unit's own new version must come through.
    parse(st, {{}, "<1/ET_\r", poll_rsu_identification, 0, parse_rsu_identification, {}});
    EXPECT_EQ(S.devices[device_rsu].id, "RSU-743 SW_1.04");
    EXPECT_TRUE(old_rsu_software());
    EXPECT_EQ(S.devices[device_unit_a].id, "MVX-740 SW_2.10");
    control(st, "ident unit_b 740R SW_1.00");
    parse(st, {{}, "<3/ET_\r", poll_unit_b_identification, 2, parse_unit_identification, {}});
    EXPECT_EQ(S.devices[device_unit_b].id, "740R SW_1.00");
    EXPECT_TRUE(old_unit_software(2));

    // Needed before the next polls: a silent unit gives no answer, and parse() would fail on that.
    control(st, "revive unit_a");
    control(st, "lock unit_a on");
    parse(st, {{}, "<2/LM_\r", poll_unit_a_lock_state, 1, parse_commutil_reply, {}});
    EXPECT_EQ(S.devices[device_unit_a].locked, 1);
    // Unlocking is accepted while the lock is on. The answer is dropped here; the next LM_ poll
    // shows the result.
    st.receive("<2/LM_EN\r", even9600);
    parse(st, {{}, "<2/LM_\r", poll_unit_a_lock_state, 1, parse_commutil_reply, {}});
    EXPECT_EQ(S.devices[device_unit_a].locked, 0);
}

TEST_F(SimThroughParsers, TerminalReplies) {
    // Pre-selects lie six rows apart in their table: UCF at 1, 7 and 13, DCA at 5, 11 and 17.
    // Pre-select 3 is empty, so rows 13 and 17 hold blanks of the field's width. Row 8 is the DCF
    // of pre-select 2, and on Unit B its 3750.0 appears 8080 MHz higher as 11830.0. A terminal's
    // answer to AS_ also updates the address in the switch unit's status column.
    const std::vector<Case> cases = {
        {{},
         "<2/PACOS_\r",
         6,
         1,
         parse_unit_operating_status,
         {{'s', 1, 0, "6250.0"}, {'s', 1, 1, "ON"}, {'s', 1, 2, "10.0"}, {'s', 1, 3, "4000.0"}, {'s', 1, 4, "5.0"}, {'s', 1, 5, "1"}}},
        {{"ident unit_b MVX-740K SW_2.10"},
         "<3/PACOS_\r",
         10,
         2,
         parse_unit_operating_status,
         {{'s', 2, 0, "14405.0"}, {'s', 2, 3, "12080.0"}}},
        {{"ident unit_a MVX-740 SW_2.03"}, "<2/PACOS_\r", poll_unit_a_operating_status, 1, parse_unit_operating_status, {{'s', 1, 2, "10"}, {'s', 1, 4, "5"}}},
        {{"na unit_a UCF on", "na unit_a RF on"},
         "<2/PACOS_\r",
         6,
         1,
         parse_unit_operating_status,
         {{'s', 1, 0, "N/A"}, {'s', 1, 1, "N/A"}, {'s', 1, 3, "4000.0"}}},
        {{},
         "<2/PACMS_\r",
         7,
         1,
         parse_unit_monitor_values,
         {{'s', 1, 6, "35"}, {'s', 1, 7, "33"}, {'s', 1, 8, "48"}, {'s', 1, 9, "10.0"}, {'s', 1, 11, "9.8"}, {'s', 1, 12, "N/A "}}},
        {{"ident unit_b 740R SW_1.10", "na unit_b DCT on"},
         "<3/PACMS_\r",
         11,
         2,
         parse_unit_monitor_values,
         {{'s', 2, 7, "N/A"}, {'s', 2, 12, "15.0"}}},
        {{"fault unit_a HPA on", "fault unit_a ITM on", "na unit_a UL on"},
         "<2/PACFS_\r",
         8,
         1,
         parse_unit_fault_status,
         {{'s', 1, 13, "OK "}, {'s', 1, 14, "N/A"}, {'s', 1, 18, "FLT"}, {'s', 1, 25, "FLT"}, {'s', 1, 19, "OK "}}},
        {{},
         "<2/SEL_\r",
         21,
         1,
         parse_preselect_settings,
         {{'p', 1, 1, "6250.0"},
          {'p', 1, 2, "4000.0"},
          {'p', 1, 4, "10.0"},
          {'p', 1, 5, "5.0"},
          {'p', 1, 7, "6000.0"},
          {'p', 1, 11, "4.0"},
          {'p', 1, 13, "      "},
          {'p', 1, 17, "  "}}},
        {{"ident unit_b MVX-740K SW_2.10"}, "<3/SEL_\r", poll_unit_b_preselect_settings, 2, parse_preselect_settings, {{'p', 2, 1, "14405.0"}, {'p', 2, 8, "11830.0"}}},
        {{}, "<2/AS_\r", poll_unit_a_address, 1, parse_commutil_reply, {{'c', 1, 0, "2"}, {'s', 0, 4, "2"}}},
        {{}, "<2/BR_\r", poll_unit_a_baud_rate, 1, parse_commutil_reply, {{'c', 1, 1, "9600"}}},
        {{}, "<3/PS_\r", poll_unit_b_parity, 2, parse_commutil_reply, {{'c', 2, 2, "EV"}}},
        {{}, "<2/RFJ_\r", poll_unit_a_rfj, 1, parse_commutil_reply, {{'c', 1, 5, "0"}}},
        {{}, "<2/RSW_\r", poll_unit_a_rsw, 1, parse_commutil_reply, {{'c', 1, 6, "INDEP"}}},
        {{}, "<2/LFE_\r", poll_unit_a_lfe, 1, parse_commutil_reply, {{'c', 1, 7, "ON"}}},
        {{}, "<3/LPE_\r", poll_unit_b_lpe, 2, parse_commutil_reply, {{'c', 2, 8, "OFF"}}},
        {{}, "<2/XFE_\r", poll_unit_a_xfe, 1, parse_commutil_reply, {{'c', 1, 10, "OFF"}}},
        // Options a terminal lacks show as not applicable.
        {{"ident unit_a MVX-740 SW_2.03"}, "<2/RSW_\r", poll_unit_a_rsw, 1, parse_commutil_reply, {{'c', 1, 6, "N/A"}}},
        {{"ident unit_a MVX-740 SW_2.03"}, "<2/LFE_\r", poll_unit_a_lfe, 1, parse_commutil_reply, {{'c', 1, 7, "N/A"}}},
        {{"ident unit_a MVX-740 SW_2.03"}, "<2/LPE_\r", poll_unit_a_lpe, 1, parse_commutil_reply, {{'c', 1, 8, "N/A"}}},
        // An unknown-command error leaves the field as it was.
        {{}, "<2/FOO_\r", poll_unit_a_lfe, 1, parse_commutil_reply, {{'c', 1, 7, "XXX"}}},
    };
    run(cases, true);
}

TEST_F(SimThroughParsers, ProgrammedChannels) {
    reset_state();
    Station st = Station::redundant();
    st.receive("<3/CPGM_1\r", even9600);
    st.receive("<3/PGM_3\r", even9600);
    // The station starts with pre-selects 1 and 2 programmed, so clearing 1 and storing 3 leaves
    // 0, 1, 1 in the zero-based array. The answer to PGM_ carries no address, so the poll code and
    // device given here are what tie it to Unit B. Unit A is polled afterwards to show that its
    // own 1, 1, 0 is unaffected.
    parse(st, {{}, "<3/PGM_\r", poll_unit_b_programmed_channels, 2, parse_programmed_channels, {}});
    EXPECT_EQ(S.devices[device_unit_b].preset_programmed[0], 0);
    EXPECT_EQ(S.devices[device_unit_b].preset_programmed[1], 1);
    EXPECT_EQ(S.devices[device_unit_b].preset_programmed[2], 1);
    parse(st, {{}, "<2/PGM_\r", poll_unit_a_programmed_channels, 1, parse_programmed_channels, {}});
    EXPECT_EQ(S.devices[device_unit_a].preset_programmed[0], 1);
    EXPECT_EQ(S.devices[device_unit_a].preset_programmed[1], 1);
    EXPECT_EQ(S.devices[device_unit_a].preset_programmed[2], 0);
}

}  // namespace
}  // namespace korvan::sim
