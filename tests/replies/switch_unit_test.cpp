// The RSU's replies: identification of all three devices, operating status,
// monitor voltages and fault status.
#include <string>

#include "tests/replies/reply_fixture.h"

namespace korvan::test {
namespace {

using SwitchUnit = ReplyTest;

// The tests hand canned reply text to poll, which records the pending code and device, fills the
// receive buffer and calls dispatch_reply; the results are then read from the shared state S and,
// for ids and labels, from the virtual screen. Column 0 of status_fields holds the RSU's own
// values: operating status fills the rows from 0, monitor values rows 6 to 9 and fault status the
// rows from 10. State carries over between polls within a test, so loops call reset_state where a
// case must not see the one before it.
constexpr const char* full_identification = "<1/ET_\r- 743 SW_1.07\rA:  MVX740 SW_2.03\rB:  MVX740R SW_1.10\r]";

TEST_F(SwitchUnit, IdentificationNamesAllThreeDevices) {
    // The flags start at 1 so that the zeros below prove the reply cleared them, also for the two
    // units that did not answer themselves.
    S.devices[device_rsu].no_comm = S.devices[device_unit_a].no_comm = S.devices[device_unit_b].no_comm = 1;
    poll(poll_rsu_identification, device_rsu, full_identification);
    EXPECT_EQ(S.devices[device_rsu].id.view(), "743 SW_1.07");
    EXPECT_EQ(S.devices[device_unit_a].id.view(), "MVX740 SW_2.03");
    EXPECT_EQ(S.devices[device_unit_b].id.view(), "MVX740R SW_1.10");
    EXPECT_EQ(S.devices[device_rsu].no_comm, 0);
    EXPECT_EQ(S.devices[device_unit_a].no_comm, 0);
    EXPECT_EQ(S.devices[device_unit_b].no_comm, 0);
    EXPECT_EQ(S.ident_refreshed, 1);
    // The header slots of row 2.
    EXPECT_EQ(screen_text(2, 7, 17), "743 SW_1.07      ");
    // Fourteen characters and three blanks: the id is padded to the 17 of its slot, so nothing of
    // a longer earlier text can stay behind it.
    EXPECT_EQ(screen_text(2, 37, 17), "MVX740 SW_2.03   ");
    EXPECT_EQ(screen_text(2, 63, 15), "MVX740R SW_1.10");
}

TEST_F(SwitchUnit, IdentificationLeavesUnitsItDoesNotKnow) {
    S.devices[device_unit_a].id = "MVX740 SW_1.20";
    S.devices[device_unit_a].no_comm = 1;
    // "NONE" names no terminal, so unit A keeps both its last id and its no_comm flag, while the
    // same reply still updates unit B.
    poll(poll_rsu_identification, device_rsu, "<1/ET_\r- 743 SW_1.07\rA:  NONE\rB:  MVX740 SW_1.20\r]");
    EXPECT_EQ(S.devices[device_unit_a].id.view(), "MVX740 SW_1.20");
    EXPECT_EQ(S.devices[device_unit_a].no_comm, 1);
    EXPECT_EQ(S.devices[device_unit_b].no_comm, 0);
}

TEST_F(SwitchUnit, IdentificationIgnoredWhenShortOrAnError) {
    // The first reply is too short to hold an id; the second is long enough but carries the "?" of
    // an error reply. Neither may touch the id, the flag or ident_refreshed.
    for (const char* reply : {"<1/ET_-12345]", "<1/ET_\r- 743 SW_1.07?\rA:  X\r]"}) {
        S.devices[device_rsu].no_comm = 1;
        poll(poll_rsu_identification, device_rsu, reply);
        EXPECT_EQ(S.devices[device_rsu].id.view(), "No Communication") << reply;
        EXPECT_EQ(S.devices[device_rsu].no_comm, 1) << reply;
        EXPECT_EQ(S.ident_refreshed, 0) << reply;
    }
}

TEST_F(SwitchUnit, IdentificationWithoutMarksGivesEmptyTexts) {
    // Long enough to be accepted, but without the "-", "A:" and "B:" that introduce the three ids,
    // so each id is emptied instead of keeping "No Communication".
    poll(poll_rsu_identification, device_rsu, "<1/ET_ 743 sw 1.07 x\r]");
    EXPECT_EQ(S.devices[device_rsu].id.view(), "");
    EXPECT_EQ(S.devices[device_unit_a].id.view(), "");
    EXPECT_EQ(S.devices[device_unit_b].id.view(), "");
}

TEST_F(SwitchUnit, KuBandTerminalGetsWiderFrequencyPlaceholders) {
    // Rows 0 and 3 are the two frequencies. A Ku-band value such as 14000.0 needs seven characters
    // where 5845.0 needs six, so the "K" in the id must widen those fields for that unit alone.
    poll(poll_rsu_identification, device_rsu, "<1/ET_\r- 743 SW_1.07\rA:  MVX740K SW_1.10\rB:  MVX740 SW_1.10\r]");
    EXPECT_EQ(S.devices[device_unit_a].ku_band, 1);
    EXPECT_EQ(S.devices[device_unit_b].ku_band, 0);
    for (int row : {0, 3}) {
        EXPECT_EQ(S.status_fields[1][row].text(), "XXXXX.X");
        EXPECT_EQ(S.status_fields[1][row].width, 7);
        EXPECT_EQ(S.status_fields[2][row].width, 6);
    }
    // A later identification without "K" does not undo it.
    poll(poll_rsu_identification, device_rsu, "<1/ET_\r- 743 SW_1.07\rA:  MVX740 SW_1.10\rB:  MVX740 SW_1.10\r]");
    EXPECT_EQ(S.devices[device_unit_a].ku_band, 1);
    EXPECT_EQ(S.status_fields[1][0].width, 7);
}

TEST_F(SwitchUnit, A740RTerminalBringsTheHpvLabelOnTheStatusScreen) {
    // Unit B alone is a 740R: its HPV label (row 23, column 55) appears.
    poll(poll_rsu_identification, device_rsu, full_identification);
    EXPECT_EQ(screen_text(23, 55, 6), "HPV = ");
    // Unit A is a plain 740 in this reply, so the place of its own label stays blank.
    EXPECT_EQ(screen_text(23, 29, 6), "      ");
}

TEST_F(SwitchUnit, OperatingStatusSwitchStates) {
    struct Case {
        // Two hex digits: the high one holds the not-applicable bits, the low one the states,
        // where a set bit means A or AUTO and a clear one B or MAN. In 21, bit 0x01 puts ULS on A
        // and bit 0x20 makes ULM N/A, leaving B and MAN for the downlink.
        const char* first_byte;
        const char *uls, *ulm, *dls, *dlm;
    } cases[] = {
        {"F0", "N/A", "N/A", "N/A", "N/A"},
        {"0F", "A", "AUTO", "A", "AUTO"},
        {"00", "B", "MAN", "B", "MAN"},
        {"21", "A", "N/A", "B", "MAN"},  // from N/A back to A; from MAN to N/A
    };
    // No reset between cases, so each one also tests the change from the texts of the case before.
    for (const Case& c : cases) {
        poll(poll_rsu_operating_status, device_rsu, std::string("<1/PACOS_") + c.first_byte + "0102\r]");
        auto& rsu = S.status_fields[0];
        EXPECT_EQ(rsu[0].text(), c.uls) << c.first_byte;
        EXPECT_EQ(rsu[1].text(), c.ulm) << c.first_byte;
        EXPECT_EQ(rsu[2].text(), c.dls) << c.first_byte;
        EXPECT_EQ(rsu[3].text(), c.dlm) << c.first_byte;
    }
}

TEST_F(SwitchUnit, TerminalAddressesGoToTheCommUtilScreenOnlyWhenChanged) {
    // After the switch byte come the two terminal addresses in hex, shown in decimal: 0A becomes
    // 10 and 0B becomes 11.
    poll(poll_rsu_operating_status, device_rsu, "<1/PACOS_000A0B\r]");
    EXPECT_EQ(S.status_fields[0][4].text(), "10");
    EXPECT_EQ(S.status_fields[0][5].text(), "11");
    EXPECT_EQ(S.commutil_fields[1][0].text(), "10");
    EXPECT_EQ(S.commutil_fields[2][0].text(), "11");

    // "99" is a marker no reply here would write. The repeated address equals the status field, so
    // that field is marked drawn and nothing is copied; a copy made regardless of change would
    // overwrite the marker.
    S.commutil_fields[1][0].set("99");
    S.status_fields[0][4].drawn = 0;
    parse(poll_rsu_operating_status, device_rsu, "<1/PACOS_000A0B\r]", parse_rsu_operating_status);
    EXPECT_EQ(S.status_fields[0][4].drawn, 1);
    EXPECT_EQ(S.commutil_fields[1][0].text(), "99");
}

TEST_F(SwitchUnit, TerminalSerialSettingsOneDigitEach) {
    struct Case {
        // The digits are, in order, A's baud rate, A's parity, B's baud rate and B's parity, each
        // an index into a table. 6231 gives 19200, NO, 1200 and OD.
        const char* settings;  // work text characters 6 on
        const char *a_baud, *a_parity, *b_baud, *b_parity;
    } cases[] = {
        {"", "XXXX ", "XX", "XXXX ", "XX"},             // the text ends after character 5
        {"6231", "19200", "NO", "1200 ", "OD"},
        {"0\r", "9600 ", "XX", "XXXX ", "XX"},          // a carriage return is no setting
        {"7A5", "XXXX ", "XX", "300  ", "XX"},          // out of the tables
    };
    for (const Case& c : cases) {
        // Without the reset, the 1200 of the second case could still stand where the third expects
        // the placeholder.
        reset_state();
        for (int col : {1, 2})
            for (int row : {1, 2}) S.commutil_fields[col][row].drawn = 1;
        poll(poll_rsu_operating_status, device_rsu, std::string("<1/PACOS_000102") + c.settings);
        EXPECT_EQ(S.commutil_fields[1][1].text(), c.a_baud) << c.settings;
        EXPECT_EQ(S.commutil_fields[1][2].text(), c.a_parity) << c.settings;
        EXPECT_EQ(S.commutil_fields[2][1].text(), c.b_baud) << c.settings;
        EXPECT_EQ(S.commutil_fields[2][2].text(), c.b_parity) << c.settings;
        EXPECT_EQ(S.commutil_fields[1][1].drawn, 1) << "drawn is left alone";
    }
}

TEST_F(SwitchUnit, OperatingStatusAfterIdentificationReloadsTheEditBuffers) {
    // Column 0, row 0 is the RSU's uplink switch field, whose new text must end up in edit_base.
    S.selected_column = 0;
    S.selected_row = 0;
    poll(poll_rsu_identification, device_rsu, full_identification);
    EXPECT_EQ(S.ident_refreshed, 1);
    poll(poll_rsu_operating_status, device_rsu, "<1/PACOS_0F0102\r]");
    // The identification only raises the flag; the next operating status does the reload and
    // clears it, so the reload happens once. Switch byte 0F makes the selected field "A".
    EXPECT_EQ(S.ident_refreshed, 0);
    EXPECT_EQ(S.edit_base.view(), "A");
}

TEST_F(SwitchUnit, MonitorVoltages) {
    struct Case {
        // One hex pair for each voltage, each with its own full scale at FF. Tenths are cut off,
        // not rounded: 0E is 14 of 255 steps, about 0.96 of 17.5, and shows as 0.9.
        const char* pairs;
        const char *xva, *xvb, *p5, *p32;
    } cases[] = {
        {"FFFFFFFF", "17.5", "17.5", "9.9", "54.3"},
        {"000E0000", "0.0", "0.9", "0.0", "0.0"},
        {"8080800F", "8.8", "8.8", "4.9", "3.1"},
    };
    for (const Case& c : cases) {
        poll(poll_rsu_monitor_values, device_rsu, std::string("<1/PACMS_") + c.pairs + "\r]");
        auto& rsu = S.status_fields[0];
        EXPECT_EQ(rsu[6].text(), c.xva) << c.pairs;
        EXPECT_EQ(rsu[7].text(), c.xvb) << c.pairs;
        EXPECT_EQ(rsu[8].text(), c.p5) << c.pairs;
        EXPECT_EQ(rsu[9].text(), c.p32) << c.pairs;
    }
}

TEST_F(SwitchUnit, FaultStatusNotApplicableBitsDependOnTheSoftware) {
    struct Case {
        // The first two ids are software that ignores the not-applicable bit, so ULA reads OK.
        // Type and version both count, and an id without a version, "No Communication", lets the
        // bit through.
        const char* rsu_id;
        const char* ula;
    } cases[] = {{"743 SW_1.04", "OK "}, {"743R SW_1.02", "OK "}, {"743 SW_1.07", "N/A"}, {"No Communication", "N/A"}};
    for (const Case& c : cases) {
        reset_state();
        S.devices[device_rsu].id = c.rsu_id;
        // Character 1 holds ULA's not-applicable bit 0x20 but not its fault bit.
        poll(poll_rsu_fault_status, device_rsu, "<1/PACFS_@ @@\r]");
        EXPECT_EQ(S.status_fields[0][14].text(), c.ula) << c.rsu_id;
        EXPECT_EQ(S.status_fields[0][10].text(), "OK ") << c.rsu_id;
        // Not applicable is no fault and must not reach the log.
        EXPECT_TRUE(S.fault_log.empty());
    }
}

TEST_F(SwitchUnit, FaultStatusLogsNewFaultsAsRsu) {
    // Character 0 bit 0x01: XVA; character 3 bit 0x01: DLS.
    poll(poll_rsu_fault_status, device_rsu, "<1/PACFS_A@@A\r]");
    EXPECT_EQ(S.status_fields[0][10].text(), "FLT");
    EXPECT_EQ(S.status_fields[0][19].text(), "FLT");
    ASSERT_EQ(S.fault_log.size(), 2u);
    // Entries follow the order of the bits in the reply, so XVA from character 0 comes before DLS
    // from character 3.
    EXPECT_EQ(S.fault_log.front().equipment.view(), "RSU");
    EXPECT_EQ(S.fault_log.front().text.view(), "XVA:  Input Power Unit A");
    EXPECT_EQ(S.fault_log.back().text.view(), "DLS:  Downlink Switch Ambiguity");
}

TEST_F(SwitchUnit, ErrorRepliesChangeNothing) {
    // The rows checked are the first ones filled by operating status, monitor values and fault
    // status. Nothing is reset between the codes, so a field changed under one code would also
    // fail the checks of the next.
    for (int code : {2, 3, 4}) {
        poll(code, device_rsu, "<1/PACOS_?0F0A0B\r]");
        EXPECT_EQ(S.status_fields[0][0].text(), "X  ") << code;
        EXPECT_EQ(S.status_fields[0][6].text(), "XX.X") << code;
        EXPECT_EQ(S.status_fields[0][10].text(), "XXX") << code;
    }
}

}  // namespace
}  // namespace korvan::test
