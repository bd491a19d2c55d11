// The terminals' replies: identification, operating status, monitor values
// and fault status, into the polled terminal's status column.
#include <string>

#include "tests/replies/reply_fixture.h"

namespace korvan::test {
namespace {

using TerminalStatus = ReplyTest;

// Sends canned replies for the two terminals and checks that they land in the column of the polled
// unit, 1 for Unit A and 2 for Unit B, which is also the index into devices. Operating status
// fills rows 0 to 5, monitor values rows 6 to 12 and fault status rows 13 to 25 plus the fault
// log. The id affects the later replies: it decides how attenuations are scaled, whether
// not-applicable bits count and whether HPV is shown, while ku_band selects the frequency base.
// Tests that depend on these set them, or send an identification, first.
TEST_F(TerminalStatus, IdentificationByCode) {
    struct Case {
        int code;
        int column;
    } cases[] = {{poll_unit_a_identification, 1}, {poll_unit_b_identification, 2}};
    for (const Case& c : cases) {
        S.devices[device_unit_a].no_comm = S.devices[device_unit_b].no_comm = 1;
        // Both units get the same text, "<2/" included, so the column must come from what was
        // polled and not from the reply.
        poll(c.code, c.column, "<2/ET_MVX740K SW_1.10\r]");
        const Text<176>& id = S.devices[c.column].id;
        EXPECT_EQ(id.view(), "MVX740K SW_1.10") << c.code;
        EXPECT_EQ(S.devices[c.column].no_comm, 0) << c.code;
        EXPECT_EQ(S.devices[c.column].ku_band, 1) << c.code;
        EXPECT_EQ(S.status_fields[c.column][3].text(), "XXXXX.X");
        EXPECT_EQ(S.ident_refreshed, 1);
        EXPECT_EQ(screen_text(2, c.column == 1 ? 37 : 63, 15), "MVX740K SW_1.10");
    }
}

TEST_F(TerminalStatus, ShortIdentificationIsIgnored) {
    poll(poll_unit_a_identification, device_unit_a, "<2/ET_1.10\r]");  // 13 characters
    // The default text stays, because a reply too short for an id is dropped whole.
    EXPECT_EQ(S.devices[device_unit_a].id.view(), "No Communication");
    EXPECT_EQ(S.ident_refreshed, 0);
}

TEST_F(TerminalStatus, IdentificationOffTheStatusScreenDrawsNoStatusLabels) {
    S.current_screen = S.reply_screen = screen_commutil;
    poll(poll_unit_a_identification, device_unit_a, "<2/ET_MVX740R SW_1.10\r]");
    EXPECT_EQ(screen_text(23, 29, 6), "      ");
    S.current_screen = S.reply_screen = screen_status;
    // The id is the same as before, so the label has to be drawn on each identification that
    // arrives on the status screen, not just when the id changes.
    poll(poll_unit_a_identification, device_unit_a, "<2/ET_MVX740R SW_1.10\r]");
    EXPECT_EQ(screen_text(23, 29, 6), "HPV = ");
}

// The HPV value of a terminal that becomes a 740R comes with its label, even
// when the terminal repeated it (and so marked it current) while hidden.
TEST_F(TerminalStatus, HpvValueAppearsWithItsLabel) {
    S.current_screen = S.reply_screen = screen_status;
    auto identify = [](const char* id) {
        poll(poll_unit_a_identification, device_unit_a, std::string("<2/ET_") + id + "\r]");
    };
    auto monitor = [](const char* work) {
        // The first reply changes the value and leaves it to be drawn; the second repeats it,
        // which marks the field as drawn even though HPV is hidden. That is the state in which the
        // value could fail to appear with its label.
        for (int twice = 0; twice < 2; ++twice)
            poll(poll_unit_a_monitor_values, device_unit_a, std::string("<2/PACMS_") + work);
    };
    identify("MVX740 SW_3.10");
    // Seven hex pairs, the last one HPV: FE stands for 17.5. The plain 740 has no HPV on screen,
    // so the value is stored but the place stays blank.
    monitor("003278FE0000FE\r]");
    EXPECT_EQ(screen_text(23, 29, 12), std::string(12, ' '));
    identify("MVX740R SW_1.10");
    EXPECT_EQ(screen_text(23, 29, 12), "HPV = 17.5 V");

    // 740R, a Ku-band 740K, a 740R again: what it measured meanwhile, not the old "N/A".
    monitor("323232323232\r]");
    // The " V" of the earlier "17.5 V" has to be blanked as well, hence the trailing spaces.
    EXPECT_EQ(screen_text(23, 29, 12), "HPV = N/A   ");
    identify("MVX740K SW_1.10");
    // Received while the label is hidden, so only the stored text changes; the next identification
    // must draw from that text.
    monitor("003278FE0000FE\r]");
    identify("MVX740R SW_1.10");
    EXPECT_EQ(screen_text(23, 29, 12), "HPV = 17.5 V");
}

// The work text starts with a hex pair for each frequency and each attenuation, then one RF digit
// and one SEL digit. A frequency is its base plus 2.5 for each step: FE is 254 steps or 635, so
// 5845 becomes 6480 and the Ku-band 14000 becomes 14635. FF means N/A.
struct OperatingCase {
    const char* work;
    bool ku_band;
    const char* id;
    // The highest set bit of the RF digit decides: C (8 and 4) gives N/A, 5 (4 and 1) ON, 3 (2 and
    // 1) WRM and 1 OFF. SEL works from its own digit: 8, 4 and 2 give 3, 2 and 1, and 0 gives
    // NONE.
    const char *ucf, *rf, *uca, *dcf, *dca, *sel;
};

TEST_F(TerminalStatus, OperatingStatus) {
    // Attenuation 69 is 105 steps: tenths for the plain 740 with SW_1.10, so 10.5, but whole units
    // for SW_2.03 and for the 740R, so 105.
    const OperatingCase cases[] = {
        {"0000000000", false, "MVX740 SW_1.10", "5845.0", "OFF", "0.0", "3620.0", "0.0", "NONE"},
        {"FEFE000000", false, "MVX740 SW_1.10", "6480.0", "OFF", "0.0", "4255.0", "0.0", "NONE"},
        {"0000000000", true, "MVX740K SW_1.10", "14000.0", "OFF", "0.0", "11700.0", "0.0", "NONE"},
        {"FEFE000000", true, "MVX740K SW_1.10", "14635.0", "OFF", "0.0", "12335.0", "0.0", "NONE"},
        {"FFFFFFFF00", false, "MVX740 SW_1.10", "N/A", "OFF", "N/A", "N/A", "N/A", "NONE"},
        {"0000690700", false, "MVX740 SW_1.10", "5845.0", "OFF", "10.5", "3620.0", "0.7", "NONE"},
        {"0000690A00", false, "MVX740 SW_2.03", "5845.0", "OFF", "105", "3620.0", "10", "NONE"},
        {"0000690A00", false, "MVX740R SW_1.00", "5845.0", "OFF", "105", "3620.0", "10", "NONE"},
        {"00000000C8", false, "", "5845.0", "N/A", "0.0", "3620.0", "0.0", "3"},
        {"0000000054", false, "", "5845.0", "ON", "0.0", "3620.0", "0.0", "2"},
        {"0000000032", false, "", "5845.0", "WRM", "0.0", "3620.0", "0.0", "1"},
        {"0000000010", false, "", "5845.0", "OFF", "0.0", "3620.0", "0.0", "NONE"},
        {"00000000", false, "", "5845.0", "N/A", "0.0", "3620.0", "0.0", "3"},  // no RF and SEL digits
    };
    for (const OperatingCase& c : cases) {
        for (int column : {1, 2}) {
            // Must come before ku_band and id are set, since it would wipe them, and it keeps one
            // case's texts out of the next.
            reset_state();
            S.devices[column].ku_band = c.ku_band;
            S.devices[column].id = c.id;
            poll(column == 1 ? 6 : 10, column, std::string("<2/PACOS_") + c.work + "\r]");
            auto& unit = S.status_fields[column];
            EXPECT_EQ(unit[0].text(), c.ucf) << c.work << " " << c.id;
            EXPECT_EQ(unit[1].text(), c.rf) << c.work;
            EXPECT_EQ(unit[2].text(), c.uca) << c.work << " " << c.id;
            EXPECT_EQ(unit[3].text(), c.dcf) << c.work << " " << c.id;
            EXPECT_EQ(unit[4].text(), c.dca) << c.work << " " << c.id;
            EXPECT_EQ(unit[5].text(), c.sel) << c.work;
        }
    }
}

TEST_F(TerminalStatus, RfFieldMovesBetweenNotAvailableAndOn) {
    struct Step {
        // Nine digits, so the text ends with the RF digit: 4 is ON and 8 is N/A.
        const char* work;
        const char* rf;
        // A changed text clears drawn to ask for a redraw; a repeated one sets it. The third step
        // repeats N/A and is therefore the only one expecting 1.
        int16_t drawn;
    } steps[] = {{"000000004", "ON", 0}, {"000000008", "N/A", 0}, {"000000008", "N/A", 1}, {"000000004", "ON", 0}};
    for (const Step& step : steps) {
        parse(poll_unit_a_operating_status, device_unit_a, std::string("<2/PACOS_") + step.work + "\r]",
              parse_unit_operating_status);
        EXPECT_EQ(S.status_fields[1][1].text(), step.rf) << step.work;
        EXPECT_EQ(S.status_fields[1][1].drawn, step.drawn) << step.work;
    }
}

TEST_F(TerminalStatus, MonitorValues) {
    struct Case {
        // Temperatures come first and are offset by 50: 00 is -50, 32 is 50 and so 0, and 78 is
        // 120 and so 70. The four voltages follow, with HPV as the seventh pair.
        const char* work;
        const char *uct, *dct, *hpt, *tuv, *tdv, *tiv, *hpv;
    } cases[] = {
        {"003278FE0000FE\r]", "-50", "0", "70", "12.1", "0.0", "0.0", "17.5"},
        {"FFFFFFFFFFFFFF\r]", "N/A", "N/A", "N/A", "N/A", "N/A", "N/A", "N/A"},
        {"323232323232\r]", "0", "0", "0", "2.4", "2.4", "2.4", "N/A "},  // six readings only
        // Ending early without a carriage return: HPV is read from past the end (zeros).
        {"323232323232", "0", "0", "0", "2.4", "2.4", "2.4", "1.0"},
    };
    // Nothing is reset between cases, so the numbers of the third must also replace the N/A of the
    // second.
    for (const auto& c : cases) {
        poll(poll_unit_b_monitor_values, device_unit_b, std::string("<3/PACMS_") + c.work);
        auto& unit = S.status_fields[2];
        EXPECT_EQ(unit[6].text(), c.uct) << c.work;
        EXPECT_EQ(unit[7].text(), c.dct) << c.work;
        EXPECT_EQ(unit[8].text(), c.hpt) << c.work;
        EXPECT_EQ(unit[9].text(), c.tuv) << c.work;
        EXPECT_EQ(unit[10].text(), c.tdv) << c.work;
        EXPECT_EQ(unit[11].text(), c.tiv) << c.work;
        // A carriage return after six readings means there is no HPV, shown as "N/A " with a
        // padding blank, unlike the plain "N/A" of a reading of FF.
        EXPECT_EQ(unit[12].text(), c.hpv) << c.work;
    }
}

TEST_F(TerminalStatus, FaultStatusNotApplicableBitsIgnoredByOlderSoftware) {
    struct Case {
        // The version is judged by type: SW_2.03 on a plain 740 ignores the bit, while the lower
        // SW_1.10 on a 740R honours it.
        const char* id;
        const char* ul;
    } cases[] = {{"MVX740R SW_1.00", "OK "}, {"MVX740 SW_2.03", "OK "}, {"MVX740R SW_1.10", "N/A"}};
    for (const Case& c : cases) {
        reset_state();
        S.devices[device_unit_a].id = c.id;
        // Only bit 0x20 of character 0: UL's not-applicable bit.
        poll(poll_unit_a_fault_status, device_unit_a, "<2/PACFS_ @@@@\r]");
        EXPECT_EQ(S.status_fields[1][14].text(), c.ul) << c.id;
        // The neighbouring row, fed by the same character, must not pick up UL's bit.
        EXPECT_EQ(S.status_fields[1][13].text(), "OK ") << c.id;
    }
}

TEST_F(TerminalStatus, FaultOfUnitBIsLoggedAsUnitB) {
    // Character 1 bit 0x04: HPA (0x08 carries no bit of the table).
    poll(poll_unit_b_fault_status, device_unit_b, "<3/PACFS_\x08\x0C\x08\x08\x08\r]");
    EXPECT_EQ(S.status_fields[2][18].text(), "FLT");
    ASSERT_EQ(S.fault_log.size(), 1u);
    EXPECT_EQ(S.fault_log.back().equipment.view(), "Unit B");
    EXPECT_EQ(S.fault_log.back().text.view(), "HPA:  High Power Amplifier fault");
    // Unit A was never polled, so its HPA row still holds the placeholder.
    EXPECT_EQ(S.status_fields[1][18].text(), "XXX");
}

TEST_F(TerminalStatus, EveryFaultRowHasItsBit) {
    // Each character carries three rows in its bits 0x01, 0x02 and 0x04, counted from row 13.
    // Character 1 with bit 0x04 is 13 + 3 + 2, row 18; character 4 has just row 25.
    struct Case {
        int row;
        std::size_t character;
        char bit;
    } cases[] = {
        {13, 0, 0x01}, {14, 0, 0x02}, {15, 0, 0x04}, {16, 1, 0x01}, {17, 1, 0x02}, {18, 1, 0x04}, {19, 2, 0x01},
        {20, 2, 0x02}, {21, 2, 0x04}, {22, 3, 0x01}, {23, 3, 0x02}, {24, 3, 0x04}, {25, 4, 0x01},
    };
    for (const Case& c : cases) {
        // Clears the fault log too, so that the count of one below belongs to this case alone.
        reset_state();
        std::string work(5, '\x08');  // 0x08 carries no bit of the table
        work[c.character] = static_cast<char>(work[c.character] | c.bit);
        poll(poll_unit_a_fault_status, device_unit_a, "<2/PACFS_" + work + "\r]");
        // Checking all thirteen rows catches a bit that sets a second row as well as one that sets
        // the wrong row.
        for (int row = 13; row <= 25; ++row)
            EXPECT_EQ(S.status_fields[1][row].text(), row == c.row ? "FLT" : "OK ") << c.row << " row " << row;
        EXPECT_EQ(S.fault_log.size(), 1u);
    }
}

}  // namespace
}  // namespace korvan::test
