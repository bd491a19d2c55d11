// Terminal mode: typed lines, the radio lists, key macros and the key
// definition screen's typing keys.
#include <string>
#include <utility>
#include <vector>

#include "tests/input/input_fixture.h"

namespace korvan::test {
namespace {

namespace scan = platform::scan;

// Puts the program in terminal mode before a test body runs, so a test can begin with typing.
// Tests that walk a table call restart() and start_terminal() again for each row.
class TerminalTest : public InputTest {
protected:
    TerminalTest() { start_terminal(); }
    // The address is set first because the lists build their frames from it: address 1 gives
    // "<1/BR_300\r". The record is cleared last, so that sent() can be compared with exact text.
    void start_terminal() {
        S.user_addr = 1;
        enter_terminal_mode();
        port().clear_record();
    }
    // The cursor, relative to the window that is current.
    std::pair<int, int> cursor() const {
        // text_at() takes screen coordinates instead. The terminal window begins at screen row 3,
        // column 2, so cursor (1, 4) is the cell text_at(3, 5, 1): add 2 to the row and 1 to the
        // column.
        const platform::TextPosition p = platform::get_text_position();
        return {p.row, p.col};
    }
};

TEST_F(TerminalTest, TypedLinesAreSentExactlyWithACarriageReturn) {
    struct Case {
        const char* typed;
        const char* frame;
    };
    // Letters go out in capitals. A backspace takes back one character and does nothing on an
    // empty line. A bare return is a frame of its own, and the space and the control byte 0x01
    // pass unchanged.
    const Case cases[] = {
        {"<1/et_\r", "<1/ET_\r"},
        {"\r", "\r"},
        {"ab\x08\r", "A\r"},
        {"\x08\x08x\r", "X\r"},
        {"<1/ucf_1234.5 \x01\r", "<1/UCF_1234.5 \x01\r"},
    };
    for (const Case& c : cases) {
        restart();
        start_terminal();
        keys(c.typed);
        EXPECT_EQ(sent(), c.frame);
        EXPECT_TRUE(S.terminal_line.empty());
        EXPECT_EQ(S.line_position, 0);
        EXPECT_EQ(S.reply_screen, screen_terminal);
    }
}

TEST_F(TerminalTest, EachLineStartsAtColumnFourOfTheNextRowScrollingAtTheBottom) {
    keys("<1/ET_\r");
    EXPECT_EQ(cursor(), std::make_pair(2, 4));
    EXPECT_EQ(text_at(3, 5, 6), "<1/ET_") << "the terminal window starts at screen row 3, column 2";
    // Row 21 of the window is screen row 23. ZZ is typed there, and the return scrolls it up to
    // screen row 22.
    platform::set_text_position(21, 4);
    keys("ZZ\r");
    EXPECT_EQ(cursor(), std::make_pair(21, 4)) << "the window scrolled instead";
    EXPECT_EQ(text_at(22, 5, 2), "ZZ");
}

TEST_F(TerminalTest, BackspaceRubsOutTheLastCharacter) {
    keys("AB");
    keys("\x08");
    EXPECT_EQ(S.terminal_line, "A");
    EXPECT_EQ(cursor(), std::make_pair(1, 5));
    EXPECT_EQ(text_at(3, 6, 1), " ");
}

TEST_F(TerminalTest, TypingStopsAtSixtyCharacters) {
    keys(std::string(70, 'x'));
    EXPECT_EQ(S.terminal_line.size(), 60u);
    keys("\r");
    EXPECT_EQ(sent(), std::string(60, 'X') + "\r");
}

TEST_F(TerminalTest, ParityCommandsSetTheParityCodeAtOnceRateCommandsDoNot) {
    struct Case {
        const char* typed;
        int user_ps, user_br;
    };
    // Codes 0, 1 and 2 are even, odd and none. The command counts only behind an address header
    // and directly after the slash, so PS_NO alone and XPS_NO leave the code at 1, as does the
    // unknown XX. BR_9600 taken at once would give rate code 0, but the 3 must stay.
    const Case cases[] = {
        {"<1/PS_OD\r", 1, 3}, {"<1/PS_NO\r", 2, 3}, {"<1/PS_EV\r", 0, 3}, {"<1/PS_XX\r", 1, 3},
        {"<1/BR_9600\r", 1, 3}, {"PS_NO\r", 1, 3}, {"<1/XPS_NO\r", 1, 3},
    };
    for (const Case& c : cases) {
        restart();
        start_terminal();
        S.user_ps = 1;
        S.user_br = 3;
        keys(c.typed);
        EXPECT_EQ(int(S.user_ps), c.user_ps) << c.typed;
        EXPECT_EQ(int(S.user_br), c.user_br) << c.typed;
    }
}

TEST_F(TerminalTest, LineTimeOutIsLongerAtTheSlowRates) {
    struct Case {
        int user_br, ticks;
    };
    // korvan.ini may hold any code: below the seven as 9600, above as 300.
    const Case cases[] = {{0, 73}, {3, 73}, {6, 73}, {4, 91}, {5, 91}, {7, 91}, {-1, 73}, {100, 91}};
    for (const Case& c : cases) {
        restart();
        start_terminal();
        S.user_br = int8_t(c.user_br);
        keys("\r");
        const int64_t sent_at = vp.now_ns();
        while (!S.reply_timed_out) platform::wait_for_event();
        // Converts nanoseconds to ticks of the PC timer, 1193182 / 65536 or about 18.2 a second.
        // So 73 ticks are about 4 seconds and 91 about 5, the longer wait being for 600 and 300
        // baud.
        const double ticks = double(vp.now_ns() - sent_at) * 1193182.0 / 65536.0 / 1e9;
        EXPECT_NEAR(ticks, c.ticks, 1) << "rate code " << c.user_br;
    }
}

TEST_F(TerminalTest, BaudListMovesItsMarkAndSendsTheRateToTheConfiguredAddress) {
    S.user_br = 0;
    // Away from the start of a line, so that the place of the echo can be checked: window (4, 9)
    // is screen (6, 10).
    platform::set_text_position(4, 9);
    ext(scan::alt_b);
    EXPECT_EQ(cursor(), std::make_pair(5, 68)) << "on the 9600 row of the panel window";
    EXPECT_EQ(S.change_in_progress, 1);
    ext(scan::up);
    EXPECT_EQ(cursor(), std::make_pair(4, 68));
    EXPECT_EQ(text_at(6, 69, 1), "X") << "19200 marked";
    EXPECT_EQ(text_at(7, 69, 1), " ") << "the old mark went";
    ext(scan::up);
    EXPECT_EQ(cursor(), std::make_pair(10, 68)) << "wraps to 300";
    EXPECT_EQ(text_at(12, 69, 1), "X");
    keys("\r");
    EXPECT_EQ(sent(), "<1/BR_300\r");
    EXPECT_EQ(S.user_br, 5);
    EXPECT_EQ(S.baud_menu_open + S.change_in_progress, 0);
    EXPECT_EQ(text_at(6, 10, 9), "<1/BR_300") << "echoed where the cursor was";
    EXPECT_EQ(cursor(), std::make_pair(5, 4));
}

TEST_F(TerminalTest, BaudListRowsGiveTheirRates) {
    const char* rates[] = {"19200", "9600", "4800", "2400", "1200", "600", "300"};
    // The list's order is not the order of the codes: 19200 stands first but has code 6, and 9600
    // below it has code 0. Code 6 opens the list on its top row, so k steps down reach rates[k].
    const int codes[] = {6, 0, 1, 2, 3, 4, 5};
    for (int k = 0; k < 7; ++k) {
        restart();
        start_terminal();
        // 300 - 256 = 44, the address in the expected frames.
        S.user_addr = 300;   // taken as a byte
        S.user_br = 6;
        ext(scan::alt_b);
        for (int i = 0; i < k; ++i) ext(scan::down);
        keys("\r");
        EXPECT_EQ(sent(), std::string("<44/BR_") + rates[k] + "\r");
        EXPECT_EQ(S.user_br, codes[k]);
    }
}

TEST_F(TerminalTest, ParityListWrapsAndSendsItsCode) {
    struct Case {
        int user_ps;
        int moves;   // positive down, negative up
        const char* frame;
        int code;
    };
    // The rows run even, odd, none with codes 0, 1, 2, and the list goes round at both ends. Code
    // 255 opens on none, so one step up gives odd.
    const Case cases[] = {
        {0, 0, "<1/PS_EV\r", 0}, {0, 1, "<1/PS_OD\r", 1}, {0, -1, "<1/PS_NO\r", 2},
        {2, 1, "<1/PS_EV\r", 0}, {2, -1, "<1/PS_OD\r", 1}, {1, -1, "<1/PS_EV\r", 0},
        // A code none of the three opens the list on its last row.
        {3, 0, "<1/PS_NO\r", 2}, {255, -1, "<1/PS_OD\r", 1},
    };
    for (const Case& c : cases) {
        restart();
        start_terminal();
        S.user_ps = uint8_t(c.user_ps);
        ext(scan::alt_p);
        for (int i = 0; i < (c.moves < 0 ? -c.moves : c.moves); ++i) ext(c.moves < 0 ? scan::up : scan::down);
        keys("\r");
        EXPECT_EQ(sent(), c.frame);
        EXPECT_EQ(int(S.user_ps), c.code);
    }
}

TEST_F(TerminalTest, WithBothListsOpenTheBaudListGoesFirstAndTheParityListStaysOpen) {
    S.user_br = 0;
    S.user_ps = 0;
    platform::set_text_position(3, 7);
    ext(scan::alt_b);
    // Opening the second list does not take the keys from the first, which keeps them until its
    // choice is sent.
    ext(scan::alt_p);
    EXPECT_EQ(cursor(), std::make_pair(5, 68)) << "the keys act on the baud list";
    ext(scan::down);
    keys("\r");
    EXPECT_EQ(sent(), "<1/BR_4800\r");
    EXPECT_EQ(text_at(5, 8, 10), "<1/BR_4800") << "echoed where the terminal cursor was";
    EXPECT_EQ(S.baud_menu_open, 0);
    EXPECT_EQ(S.parity_menu_open, 1);
    EXPECT_EQ(S.change_in_progress, 1) << "the open list still blocks the screen keys";
    EXPECT_EQ(cursor(), std::make_pair(12, 65)) << "back on the parity list's mark";
    ext(scan::f1);
    EXPECT_EQ(S.current_screen, screen_terminal);
    ext(scan::down);
    keys("\r");
    EXPECT_EQ(sent(), "<1/BR_4800\r<1/PS_OD\r");
    EXPECT_EQ(S.parity_menu_open + S.change_in_progress, 0);
}

TEST_F(TerminalTest, MenuKeysDoNothingWithoutAnOpenList) {
    const auto before = cursor();
    ext(scan::up);
    ext(scan::down);
    EXPECT_EQ(cursor(), before);
    EXPECT_EQ(sent(), "");
}

TEST_F(TerminalTest, MacrosAreSentOrPutOnTheLine) {
    struct Case {
        const char* definition;
        const char* line;    // left on the line
        const char* frame;   // sent
    };
    // The macro replaces what was typed, so QQ is gone in each row. Text up to the first ^M is
    // sent with a return and the rest is dropped, so the last row sends one frame. Without ^M the
    // text waits on the line; an empty definition and "none" leave it empty.
    const Case cases[] = {
        {"none", "", ""},
        {"", "", ""},
        {"<1/ET_^M", "", "<1/ET_\r"},
        {"<1/ET_", "<1/ET_", ""},
        {"^M", "", "\r"},
        {"<1/A^M<1/B", "", "<1/A\r"},
    };
    for (const Case& c : cases) {
        restart();
        start_terminal();
        keys("QQ");
        S.key_macros[1] = c.definition;
        ext(scan::alt_1);
        EXPECT_EQ(S.terminal_line, c.line) << c.definition;
        EXPECT_EQ(S.line_position, int(std::string_view(c.line).size()));
        EXPECT_EQ(sent(), c.frame) << c.definition;
    }
}

TEST_F(TerminalTest, MacroOnTheLineCanBeCompletedAndSent) {
    S.key_macros[0] = "<2/UCF_";
    ext(scan::alt_0);
    keys("1234.5\r");
    EXPECT_EQ(sent(), "<2/UCF_1234.5\r");
}

// The definitions get distinct texts before Alt-K opens the screen, since opening it loads the
// first one for editing.
class KeyScreenTest : public TerminalTest {
protected:
    KeyScreenTest() {
        for (int k = 0; k < 10; ++k) S.key_macros[k] = "DEF" + std::to_string(k);
        ext(scan::alt_k);
    }
};

TEST_F(KeyScreenTest, RowsWrapAndLoadTheirDefinition) {
    ASSERT_EQ(S.macro_row, 5);
    ext(scan::up);
    EXPECT_EQ(S.macro_row, 14);
    EXPECT_EQ(S.terminal_line, "DEF9");
    EXPECT_EQ(cursor(), std::make_pair(14, 57));
    ext(scan::down);
    EXPECT_EQ(S.macro_row, 5);
    EXPECT_EQ(S.terminal_line, "DEF0");
    ext(scan::down);
    EXPECT_EQ(S.terminal_line, "DEF1");
    EXPECT_EQ(S.edit_position, 1);
    EXPECT_EQ(S.line_position, 0);
}

TEST_F(KeyScreenTest, TypingStopsAfterNineteenCharacters) {
    keys(std::string(25, 'k'));
    EXPECT_EQ(S.terminal_line, std::string(19, 'K'));
    // edit_position counts from 1, so after 19 characters it is 20, and the column is 57 + 19 =
    // 76.
    EXPECT_EQ(S.edit_position, 20);
    EXPECT_EQ(S.macro_column, 76);
    keys("\r");
    EXPECT_EQ(S.key_macros[0], std::string(19, 'K'));
}

TEST_F(KeyScreenTest, EditingKeysAndStore) {
    struct Case {
        std::vector<int> keys;   // negative: scan codes
        const char* stored;      // definition 0 afterwards
    };
    // A typed character takes the place of the rest of the definition: x at the start of DEF0
    // gives X, and two steps right, a backspace and q keep the D and give DQ. Four steps right
    // reach the end, where z is added; after a fifth, z changes nothing. A space ends what is
    // stored, so the c behind it is lost. Left and backspace do nothing at the start.
    const Case cases[] = {
        {{'x', '\r'}, "X"},
        {{'<', '1', '/', 'e', 't', '_', '^', 'm', '\r'}, "<1/ET_^M"},
        {{-scan::right, -scan::right, -scan::right, -scan::right, 'z', '\r'}, "DEF0Z"},
        {{-scan::right, -scan::right, -scan::right, -scan::right, -scan::right, 'z', '\r'}, "DEF0"},
        {{-scan::right, -scan::right, 0x08, 'q', '\r'}, "DQ"},
        {{-scan::left, 'a', 'b', ' ', 'c', '\r'}, "AB"},
        {{0x08, '\r'}, "DEF0"},
        {{-scan::right, -scan::left, -scan::left, 'r', '\r'}, "R"},
    };
    for (const Case& c : cases) {
        restart();
        start_terminal();
        S.key_macros[0] = "DEF0";
        ext(scan::alt_k);
        for (int k : c.keys) {
            if (k < 0)
                ext(-k);
            else
                keys(std::string(1, char(k)));
        }
        EXPECT_EQ(S.key_macros[0], c.stored);
        EXPECT_EQ(S.edit_position, 1);
        EXPECT_EQ(cursor(), std::make_pair(5, 57));
    }
}

TEST_F(KeyScreenTest, StoreTakesAwayTheSavedNotice) {
    ext(scan::alt_s);
    ASSERT_EQ(text_at(19, 51, 13), "Changes Saved");
    keys("\r");
    EXPECT_EQ(text_at(19, 51, 13), std::string(13, ' '));
}

}  // namespace
}  // namespace korvan::test
