// The terminal-mode echo: every reply written into the terminal window, and
// the program's own line following reported baud rates and parities.
#include <string>

#include "app/app.h"
#include "link/link.h"
#include "screens/screens.h"
#include "tests/replies/reply_fixture.h"

namespace korvan::test {
namespace {

class TerminalEcho : public ReplyTest {
protected:
    TerminalEcho() {
        S.current_screen = S.reply_screen = screen_terminal;
        select_terminal_window();
        platform::set_text_position(1, 4);
    }

    // The terminal window starts at screen row 3, column 2.
    std::string window_text(int row, int col, int length) const { return screen_text(row + 2, col + 1, length); }

    // Rows of the panel's baud-rate list that hold an "X" (rows 4 to 10 of
    // the panel window, column 68).
    std::string baud_marks() const {
        std::string rows;
        for (int row = 4; row <= 10; ++row)
            if (vp.char_at(row + 2, 69) == 'X') rows += std::to_string(row);
        return rows;
    }
};

TEST_F(TerminalEcho, ReplyWithoutPromptGetsOneAndIsShownAsReceived) {
    poll(0, device_rsu, "x1/PS_EV]");
    EXPECT_EQ(window_text(1, 4, 9), ">1/PS_EV]");
    EXPECT_EQ(S.user_ps, 0);
    poll(0, device_rsu, ">ab]");
    EXPECT_EQ(window_text(1, 13, 4), ">ab]");
}

TEST_F(TerminalEcho, ReportedBaudRateSetsThePortAndTheMark) {
    struct Case {
        const char* payload;
        int user_br;       // -1: unchanged
        const char* baud;  // set_baud call, "" for none
        const char* mark_row;
    } cases[] = {
        {"19200", 6, "19200", "4"}, {"1200", 3, "1200", "8"}, {"2400", 2, "2400", "7"},
        {"300", 5, "300", "10"},    {"4800", 1, "4800", "6"}, {"600", 4, "600", "9"},
        {"9600", 0, "9600", "5"},   {"5", -1, "", "7"},       {"", -1, "", "7"},
        {"38400", 5, "300", "10"},  // not one of the seven: its first character names 300
    };
    for (const Case& c : cases) {
        S.user_br = 2;
        S.baud_string = "2400";
        vp.serial(0).clear_record();
        poll(0, device_rsu, std::string(">1/BR_") + c.payload + "\r]");
        EXPECT_EQ(S.user_br, c.user_br < 0 ? 2 : c.user_br) << c.payload;
        EXPECT_EQ(serial_calls("set_baud"), c.baud) << c.payload;
        EXPECT_EQ(baud_marks(), c.mark_row) << c.payload;
        // The main loop sets the line from baud_string on the next byte: the
        // port stays at the rate the list shows.
        EXPECT_EQ(S.baud_string.view(), c.user_br < 0 ? "2400" : c.baud) << c.payload;
        vp.serial(0).clear_record();
        apply_line_parameters();
        EXPECT_EQ(serial_calls("set_line"), std::string(c.user_br < 0 ? "2400" : c.baud) + " 24 7 2") << c.payload;
    }
}

TEST_F(TerminalEcho, ReportedParitySwitchesTheLine) {
    struct Case {
        char letter;
        int user_ps;
        const char* line;  // the set_line call, "" for none
        const char* parity;
    } cases[] = {
        {'E', 0, "9600 24 7 2", "24"}, {'O', 1, "9600 8 7 2", "8"}, {'N', 2, "9600 0 8 2", "0"}, {'X', 2, "", ""},
    };
    for (const Case& c : cases) {
        vp.serial(0).clear_record();
        poll(0, device_rsu, std::string(">1/PS_") + c.letter + "V\r]");
        EXPECT_EQ(S.user_ps, c.user_ps) << c.letter;
        EXPECT_EQ(serial_calls("set_line"), c.line) << c.letter;
        EXPECT_EQ(serial_calls("set_parity"), c.parity) << c.letter;
        if (*c.line) {
            EXPECT_EQ(serial_calls("set_rx_callback"), "1") << c.letter;
        }
        EXPECT_EQ(S.baud_string.view(), "9600");
        // The mark of the parity list: rows 12 to 14 of the panel, column 65.
        EXPECT_EQ(vp.char_at(12 + 2 + c.user_ps, 66), 'X') << c.letter;
    }
}

TEST_F(TerminalEcho, BaudRateAndParityInOneReplyIsABaudRateReply) {
    S.user_ps = 1;
    poll(0, device_rsu, ">1/BR_4800 PS_EV\r]");
    EXPECT_EQ(S.user_br, 1);
    EXPECT_EQ(S.user_ps, 1);
    EXPECT_EQ(serial_calls("set_parity"), "");
}

TEST_F(TerminalEcho, MarkRedrawLeavesTheCursorInTheTerminalWindow) {
    poll(0, device_rsu, ">1/BR_9600]");
    platform::TextPosition at = platform::get_text_position();
    EXPECT_EQ(at.row, 1);
    EXPECT_EQ(at.col, 15);
    // Output goes on in the terminal window, not the panel.
    platform::out_text("!");
    EXPECT_EQ(window_text(1, 15, 1), "!");
}

TEST_F(TerminalEcho, CarriageReturnAndLineFeedEachStartALine) {
    poll(0, device_rsu, ">A\r\nB\rC]");
    EXPECT_EQ(window_text(1, 4, 2), ">A");
    EXPECT_EQ(window_text(2, 1, 8), "        ");
    EXPECT_EQ(window_text(3, 4, 1), "B");
    EXPECT_EQ(window_text(4, 4, 2), "C]");
}

TEST_F(TerminalEcho, LinesPastRow21ScrollTheWindow) {
    platform::set_text_position(1, 4);
    platform::out_text("TOP");
    platform::set_text_position(20, 4);
    poll(0, device_rsu, ">\rY\rZ]");
    // Row 20 moved on to 21 without scrolling, then row 21 scrolled.
    EXPECT_EQ(window_text(19, 4, 1), ">");
    EXPECT_EQ(window_text(20, 4, 1), "Y");
    EXPECT_EQ(window_text(21, 4, 2), "Z]");
    EXPECT_EQ(window_text(1, 4, 3), "   ");
    EXPECT_EQ(platform::get_text_position().row, 21);
}

}  // namespace
}  // namespace korvan::test
