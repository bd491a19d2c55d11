/*
 * Checks how the monitor's settings get into and out of the global state S: read from korvan.ini,
 * typed into the set-up dialogue, written back to disk, and turned into the address, rate and
 * parity texts of S.commutil_fields. Table rows that fill S start with reset_state, so that none
 * inherits values from the row before. The dialogue tests queue their keys in vp first, make one
 * call, and then read S and the screen rows.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <string>

#include "app/app.h"
#include "base/state.h"
#include "platform/platform.h"
#include "tests/support/fixture.h"

namespace korvan::test {
namespace {

using ConfigurationTest = KorvanTest;

// The values expected in S, in the order of the file's lines, with the baud text placed after the
// rate code it derives from. In {1, 17, 2, 3, "1200", 1, 1} the rate code is 3, which gives
// "1200".
struct Settings {
    int redundant, addr, com, br;
    const char* baud;
    int ps, display;
};

// Compares the baud text as well as the rate code, since S stores the two apart and one could be
// updated without the other.
void expect_settings(const Settings& want) {
    EXPECT_EQ(S.redundant_flag, want.redundant);
    EXPECT_EQ(S.user_addr, want.addr);
    EXPECT_EQ(S.com_port, want.com);
    EXPECT_EQ(S.user_br, want.br);
    EXPECT_EQ(S.baud_string.view(), want.baud);
    EXPECT_EQ(S.user_ps, want.ps);
    EXPECT_EQ(S.display_type, want.display);
}

TEST_F(ConfigurationTest, ReadingDecodesTheLinesByPosition) {
    struct Case {
        const char* name;
        std::string file;
        Settings want;
    };
    // The 100 x's push " = 1" beyond the first piece of 99 characters, so line one decodes as 0.
    // The rest, "x = 1", counts as line two and gives address 1. Each later line slips down by
    // one: "redundant_flag = 1" sets the port to 1, "user_addr = 5" the rate to 5, "com_port = 2"
    // the parity to 2 and "user_br = 0" the display to 0.
    const std::string long_first = std::string(100, 'x') + " = 1\r\n";
    // The key words do not matter, only a line's position and its value: "r = 1" sets the
    // redundant flag. A rate line without "=" leaves the code at 0 but still fills the baud text,
    // hence "9600", while a file that ends before the rate line leaves that text empty.
    const Case cases[] = {
        {"written form", ini_text(1, 17, 2, 3, 1, 1), {1, 17, 2, 3, "1200", 1, 1}},
        {"line ends LF only", "redundant_flag = 1\nuser_addr = 4\ncom_port = 3\nuser_br = 6\nuser_ps = 2\ndisplay_type = 0\n",
         {1, 4, 3, 6, "19200", 2, 0}},
        {"a value of 10 contains \" = 1\"", ini_text(10, 1, 10, 0, 10, 10), {1, 1, 1, 0, "9600", 1, 1}},
        {"rate code 7 leaves the baud text empty", ini_text(0, 1, 0, 7, 0, 0), {0, 1, 0, 7, "", 0, 0}},
        {"rate codes by number", ini_text(0, 255, 0, 5, 0, 0), {0, 255, 0, 5, "300", 0, 0}},
        {"unknown parity keeps the old value", ini_text(0, 1, 0, 4, 7, 0), {0, 1, 0, 4, "600", 0, 0}},
        {"no \"=\" leaves address and rate as they were", "r = 1\r\naddress 5\r\nc = 0\r\nrate 2\r\np = 1\r\nd = 0\r\n",
         {1, 0, 0, 0, "9600", 1, 0}},
        {"a short file leaves the rest", "redundant_flag = 1\r\nuser_addr = 9\r\n", {1, 9, 0, 0, "", 0, 0}},
        // The first 99 characters are one line, the rest of it the next.
        {"long line read in pieces", long_first + ini_text(1, 5, 2, 0, 0, 0), {0, 1, 1, 5, "300", 2, 0}},
        {"value right at the end of the line", "a = 1\r\nuser_addr =\r\n", {1, 0, 0, 0, "", 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Rows with unread lines expect 0 and an empty baud text, which holds only from a fresh
        // state.
        reset_state();
        dir.write("korvan.ini", c.file);
        read_configuration();
        EXPECT_EQ(S.ini_loaded, 1);
        expect_settings(c.want);
    }
}

TEST_F(ConfigurationTest, MissingFileIsReportedAtRowSixAndSettingsStay) {
    platform::set_video_mode(platform::mode_vga16);
    // Differs from the 0 of a fresh state, so it shows that a failed read leaves the address
    // alone.
    S.user_addr = 42;
    read_configuration();
    EXPECT_EQ(S.ini_loaded, 0);
    EXPECT_EQ(S.user_addr, 42);
    EXPECT_EQ(row(6).substr(0, 38), "ERROR --  file: korvan.ini, not found!");
}

TEST_F(ConfigurationTest, DialogueAnswersAreDecodedByTheirRules) {
    struct Case {
        const char* answers[6];
        Settings want;
        const char* ensure;  // the COM port named on row 14
    };
    // Answers come in the order system, address, port, rate, parity, display. Odd input is handled
    // differently by each question: an empty address gives 1, "abc" gives 0 and "7x" gives 7;
    // "COM12" selects COM2 and "COM34" COM3; "1920" falls back to 9600; "ON" counts as no parity
    // and "xyz" as even.
    const Case cases[] = {
        {{"", "", "", "", "", ""}, {1, 1, 0, 0, "9600", 0, 0}, "COM1"},
        {{"2", "17", "COM12", "1920", "none", "2"}, {0, 17, 1, 0, "9600", 2, 1}, "COM2"},
        {{"1", "300", "COM3", "19200", "ODD", ""}, {1, 300, 2, 6, "19200", 1, 0}, "COM3"},
        {{"x", "abc", "COM4", "9600 ", "Even", "3"}, {0, 0, 3, 0, "9600", 0, 0}, "COM4"},
        {{"1", "5", "com1", "600", "xyz", "2"}, {1, 5, 0, 4, "600", 0, 1}, "COM1"},
        {{"12", "7x", "COM34", "300", "NONE", "22"}, {1, 7, 2, 5, "300", 2, 1}, "COM3"},
        {{"1", "2", "2", "4800", "odd", "2"}, {1, 2, 1, 1, "4800", 1, 1}, "COM2"},
        {{"1", "2", "9", "2400", "EVEN", ""}, {1, 2, 0, 2, "2400", 0, 0}, "COM1"},
        {{"1", "2", "1", "1200", "ON", ""}, {1, 2, 0, 3, "1200", 2, 0}, "COM1"},
    };
    platform::set_video_mode(platform::mode_vga16);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.answers[0]) + "/" + c.answers[1] + "/" + c.answers[2] + "/" + c.answers[3]);
        reset_state();
        platform::clear_screen();
        // All keys are queued before the dialogue starts, because it runs from the first question
        // to the notice in one call.
        for (const char* a : c.answers) vp.type(std::string(a) + "\r");
        vp.type("q");  // the keystroke after the notice
        run_setup_dialogue();
        expect_settings(c.want);
        EXPECT_FALSE(vp.keys_pending()) << "every answer and the keystroke were read";
        EXPECT_EQ(row(14).substr(0, 66),
                  std::string("Ensure System is ON and connected to ") + c.ensure + ". Hit <ENTER> to continue");
    }
    EXPECT_EQ(row(7).substr(0, 55), "Monitor a (1) Redundant System or (2) Single MVX-740:? ");
    EXPECT_EQ(row(12).substr(0, 49), "If your computer is equiped with a Liquid Crystal");
}

TEST_F(ConfigurationTest, DialogueAsksForTheAddressOfTheChosenSystem) {
    platform::set_video_mode(platform::mode_vga16);
    // Six answers, "2", "1" and four empty ones, then a space for the closing notice.
    vp.type("2\r1\r\r\r\r\r ");
    run_setup_dialogue();
    EXPECT_EQ(row(8).substr(0, 35), "Enter MVX-740 address (1 to 255):? ");
    // The dialogue saves the settings itself; the test does not call write_configuration.
    EXPECT_EQ(dir.read("korvan.ini"), ini_text(0, 1, 0, 0, 0, 0));
}

TEST_F(ConfigurationTest, OverlongAnswerStaysInsideTheCommandBuffer) {
    platform::set_video_mode(platform::mode_vga16);
    // The first answer has 401 characters. If the surplus were kept for the next question, the
    // address would be built from sevens and not come out as 17.
    vp.type("2" + std::string(400, '7') + "\r17\r\r\r\r\r ");
    run_setup_dialogue();
    EXPECT_EQ(S.redundant_flag, 0);
    EXPECT_EQ(S.user_addr, 17) << "the rest of a long answer does not spill into the next";
    EXPECT_LE(S.command_buffer.size(), 147u);
}

TEST_F(ConfigurationTest, WrittenFileHasExactlyItsSixLines) {
    // Address 300 and rate code -1 lie outside the usual ranges and still have to reach the file
    // unchanged.
    S.redundant_flag = 1;
    S.user_addr = 300;
    S.com_port = 3;
    S.user_br = -1;
    S.user_ps = 2;
    S.display_type = 1;
    // Longer than the new text, so that any remainder behind the six lines would show.
    dir.write("korvan.ini", "old contents that are longer than the new ones ........................................");
    write_configuration();
    EXPECT_EQ(dir.read("korvan.ini"),
              "redundant_flag = 1\r\nuser_addr = 300\r\ncom_port = 3\r\nuser_br = -1\r\nuser_ps = 2\r\ndisplay_type = 1\r\n");
    EXPECT_FALSE(dir.exists("korvan.ini.tmp"));
}

TEST_F(ConfigurationTest, WriteFailuresEndTheProgramAndKeepTheOldFile) {
    struct Case {
        const char* blocker;  // made a folder so that this step fails
        const char* message;
    };
    // A folder named korvan.ini.tmp makes the open fail, and the old settings survive. A folder
    // named korvan.ini lets the temporary file be opened but blocks a later step, which is
    // reported as a failed close.
    const Case cases[] = {
        {"korvan.ini.tmp", "ERROR: Cannot open KORVAN.INI for write\n"},
        {"korvan.ini", "ERROR: Cannot close KORVAN.INI\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.blocker);
        ScratchDir scratch;
        ::mkdir(c.blocker, 0755);
        if (std::string(c.blocker) != "korvan.ini") scratch.write("korvan.ini", "old");
        // The call ends its process, so gtest runs it in a child. What happened on disk can still
        // be inspected from here.
        EXPECT_EXIT(write_configuration(), testing::ExitedWithCode(1), c.message);
        if (std::string(c.blocker) != "korvan.ini") {
            EXPECT_EQ(scratch.read("korvan.ini"), "old");
        }
    }
}

TEST_F(ConfigurationTest, CommUtilTextsFollowTheSettings) {
    struct Case {
        int redundant, addr;
        const char* baud;
        int ps;
        const char* want[3][3];  // [column] address, baud rate, parity
    };
    // A redundant system shows the address and the two after it: 253 gives 253, 254 and 255. At
    // 254 the third would be 256, and both later columns show X's. 300 is cut to a byte, 300 - 256
    // = 44, and gives 44, 45 and 46. A single system fills just the middle column, with the
    // address itself. Parity code 7 is unknown and shows "XX".
    const Case cases[] = {
        {1, 1, "9600", 0, {{"1", "9600", "EV"}, {"2", "9600", "EV"}, {"3", "9600", "EV"}}},
        {1, 253, "300", 1, {{"253", "300", "OD"}, {"254", "300", "OD"}, {"255", "300", "OD"}}},
        {1, 254, "19200", 2, {{"254", "19200", "NO"}, {"XX ", "19200", "NO"}, {"XXX", "19200", "NO"}}},
        {1, 300, "4800", 7, {{"44", "4800", "XX"}, {"45", "4800", "XX"}, {"46", "4800", "XX"}}},
        {0, 5, "1200", 2, {{"X  ", "XXXX ", "XX"}, {"5", "1200", "NO"}, {"XXX", "XXXX ", "XX"}}},
        {0, 0, "", 0, {{"X  ", "XXXX ", "XX"}, {"0", "", "EV"}, {"XXX", "XXXX ", "XX"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.redundant) + " " + std::to_string(c.addr));
        reset_state();
        S.redundant_flag = static_cast<uint8_t>(c.redundant);
        S.user_addr = static_cast<int16_t>(c.addr);
        S.baud_string = c.baud;
        S.user_ps = static_cast<uint8_t>(c.ps);
        fill_comm_util_fields();
        for (int col = 0; col < 3; ++col)
            for (int r = 0; r < 3; ++r) EXPECT_EQ(S.commutil_fields[col][r].text(), c.want[col][r]) << col << "," << r;
    }
}

// Covers one, two and three digits and both ends of the byte range; 100 shows that zeros inside a
// number stay.
TEST(ByteDecimalText, HasNoLeadingZeros) {
    const std::pair<int, const char*> cases[] = {{0, "0"}, {7, "7"}, {42, "42"}, {100, "100"}, {255, "255"}};
    for (const auto& [v, text] : cases) EXPECT_EQ(byte_decimal_text(static_cast<uint8_t>(v)).view(), text);
}

}  // namespace
}  // namespace korvan::test
