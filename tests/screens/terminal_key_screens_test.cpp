// The terminal mode screen, the key definition screen and korvan.key.
#include <string>

#include "tests/screens/screen_fixture.h"

namespace korvan::test {
namespace {

std::string key_file_with(const std::string& definition3) {
    std::string bytes;
    for (int k = 0; k < 10; ++k)
        bytes += "<Alt>" + std::to_string(k) + " -\t\"" + (k == 3 ? definition3 : "none") + "\"\r\n";
    return bytes;
}

// Marks in the panel window, read on the screen (the panel starts at row 3, column 2).
int marks_in(int first_row, int last_row, int col, const platform::VirtualPlatform& vp) {
    int count = 0;
    for (int r = first_row; r <= last_row; ++r) count += vp.char_at(r + 2, col + 1) == 'X';
    return count;
}

TEST_F(ScreenTest, TerminalScreenLayoutAndState) {
    S.redundant_flag = 1;
    S.user_br = 6;
    S.user_ps = 1;
    S.terminal_line = "<1/ET_";
    S.line_position = 6;
    draw_terminal_screen();
    const struct {
        int row, col;
        const char* text;
    } cells[] = {
        {1, 20, "REDUNDANT CONFIGURATION - TERMINAL MODE"},
        {3, 60, "Communication"},
        {4, 58, "Parameter Control"},
        {6, 57, "Baud Rate  (X) 19200"},
        {7, 57, "           ( ) 9600"},
        {12, 57, "           ( ) 300"},
        {14, 57, "Parity  ( ) Even"},
        {15, 57, "        (X) Odd"},
        {16, 57, "        ( ) None 8Bit"},
        {18, 54, "<Alt>B - change baud rate"},
        {19, 54, "<Alt>P - change parity"},
        {20, 54, "<Alt>K - Key defs./macros"},
        {22, 54, "Then use Up/Down arrows"},
        {23, 57, "to make selection"},
        {26, 1, "<F1> - Status scrn, <F2> - Pre-Selects, <F3> - Comm. scrn, <F4> - Terminal Mode"},
        {27, 12, "<F5> - Fault Log, <F6> - Clear faults, <F7> - Exit program"},
    };
    for (const auto& c : cells)
        EXPECT_EQ(text_at(c.row, c.col, static_cast<int>(std::string(c.text).size())), c.text) << "row " << c.row;
    EXPECT_EQ(text_at(2, 1, 80), std::string(80, ' '));  // no identification line here
    EXPECT_EQ(pixel(500, 100), S.background_colour);
    EXPECT_EQ(pixel(412, 100), S.border_colour);  // the filled panel frame
    EXPECT_EQ(pixel(500, 71), S.border_colour);   // the bar under the panel title

    // The terminal window is current, its cursor at column 4 of row 1.
    EXPECT_EQ(vp.page().cursor_row(), 3);
    EXPECT_EQ(vp.page().cursor_col(), 5);
    EXPECT_EQ(S.current_screen, screen_terminal);
    EXPECT_TRUE(S.terminal_line.empty());
    EXPECT_EQ(S.line_position, 0);
    EXPECT_EQ(platform::get_text_colour(), S.normal_text_colour);
}

TEST_F(ScreenTest, RadioMarksFollowTheSettingsAndKeepTheCursor) {
    struct Case {
        int user_br, user_ps;
        int baud_row, parity_row;  // 0: no mark
    };
    const Case cases[] = {
        {0, 0, 5, 12}, {1, 2, 6, 14}, {5, 1, 10, 13}, {6, 0, 4, 12}, {7, 3, 0, 0}, {-1, 255, 0, 0},
    };
    S.redundant_flag = 0;
    draw_terminal_screen();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.user_br);
        select_panel_window();
        platform::set_text_position(9, 12);
        S.user_br = static_cast<int8_t>(c.user_br);
        S.user_ps = static_cast<uint8_t>(c.user_ps);
        clear_baud_marks();
        mark_baud_rate();
        clear_parity_marks();
        mark_parity();
        EXPECT_EQ(marks_in(4, 10, 68, vp), c.baud_row ? 1 : 0);
        EXPECT_EQ(marks_in(12, 14, 65, vp), c.parity_row ? 1 : 0);
        if (c.baud_row) {
            EXPECT_EQ(vp.char_at(c.baud_row + 2, 69), 'X');
        }
        if (c.parity_row) {
            EXPECT_EQ(vp.char_at(c.parity_row + 2, 66), 'X');
        }
        EXPECT_EQ(cursor().row, 9);
        EXPECT_EQ(cursor().col, 12);
        select_terminal_window();
    }
}

TEST_F(ScreenTest, KeyScreenLayoutAndEditingStart) {
    S.redundant_flag = 0;
    for (int k = 0; k < 10; ++k) S.key_macros[k] = "M" + std::to_string(k);
    S.line_position = 4;
    draw_key_screen();
    EXPECT_EQ(text_at(1, 18, 44), "SINGLE MVX-740 CONFIGURATION - TERMINAL MODE");
    EXPECT_EQ(text_at(2, 24, 30), "KEY DEFINITION / MACROS SCREEN");
    // Key window: rows 4 to 23 from column 2.
    EXPECT_EQ(text_at(6, 41, 29), "Available Keys     Definition");
    EXPECT_EQ(text_at(5, 9, 17), "User Instructions");
    EXPECT_EQ(text_at(7, 5, 25), "Use the Up/Down Arrows to");
    EXPECT_EQ(text_at(14, 5, 7), "<ALT>S.");
    EXPECT_EQ(text_at(18, 5, 27), "use during future sessions!");
    EXPECT_EQ(text_at(8, 44, 16), "<Alt>0   --   M0");
    EXPECT_EQ(text_at(17, 44, 16), "<Alt>9   --   M9");
    // Row 23 lies below the 20-row key window: the position is held to its last row.
    EXPECT_EQ(text_at(23, 4, 72), "<Alt>S - Save Key Definition,  <Alt>C - Clear All,  <Alt>X - Exit Screen");
    EXPECT_EQ(pixel(282, 100), S.border_colour);  // the bar between instructions and list
    EXPECT_EQ(pixel(300, 332), S.border_colour);  // the bar above the help line
    EXPECT_EQ(pixel(300, 100), S.background_colour);

    EXPECT_EQ(cursor().row, 5);
    EXPECT_EQ(cursor().col, 57);
    EXPECT_EQ(S.macro_row, 5);
    EXPECT_EQ(S.macro_column, 57);
    EXPECT_EQ(S.edit_position, 1);
    EXPECT_EQ(S.terminal_line.view(), "M0");
    EXPECT_EQ(S.line_position, 0);
    EXPECT_EQ(S.current_screen, screen_key_definitions);
}

TEST_F(ScreenTest, SavedKeyFileIsByteExactAndSaysSo) {
    draw_key_screen();
    for (auto& m : S.key_macros) m = "none";
    S.key_macros[3] = "123";
    platform::set_text_position(8, 60);
    save_key_macros();
    EXPECT_EQ(dir.read("korvan.key"), key_file_with("123"));
    EXPECT_EQ(text_at(19, 51, 13), "Changes Saved");
    EXPECT_EQ(cursor().row, 8);
    EXPECT_EQ(cursor().col, 60);
    EXPECT_FALSE(dir.exists("korvan.key.tmp"));
}

TEST_F(ScreenTest, ClearAllSavesTenQuotedNoneAndRedraws) {
    dir.write("korvan.key", key_file_with("<1/ET_^M"));
    load_key_macros();
    draw_key_screen();
    clear_all_key_macros();
    EXPECT_EQ(dir.read("korvan.key"), key_file_with("none"));
    for (const auto& m : S.key_macros) EXPECT_EQ(m.view(), "none");
    EXPECT_EQ(text_at(11, 58, 4), "none");
    EXPECT_EQ(text_at(19, 51, 13), std::string(13, ' '));  // the screen was drawn anew
    EXPECT_EQ(S.current_screen, screen_key_definitions);
}

TEST_F(ScreenTest, MissingKeyFileIsCreatedWithDefaults) {
    load_key_macros();
    std::string expected;
    for (int k = 0; k < 10; ++k) expected += "<Alt>" + std::to_string(k) + " -\tnone\r\n";
    EXPECT_EQ(dir.read("korvan.key"), expected);
    for (const auto& m : S.key_macros) EXPECT_EQ(m.view(), "none");
    // The default lines carry no quotes: read again they give empty definitions.
    reset_state();
    load_key_macros();
    for (const auto& m : S.key_macros) EXPECT_TRUE(m.empty());
}

TEST_F(ScreenTest, KeyFileReading) {
    struct Case {
        const char* name;
        std::string file;
        std::string defs[10];
    };
    const std::string long_line = "<Alt>0 -\t\"" + std::string(60, 'A') + "\"\r\n";
    const Case cases[] = {
        {"three lines", "<Alt>0 -\t\"<1/ET_\"\r\n<Alt>1 -\t\"AB\"\n<Alt>2 -\t\"<2/PS_OD^M\"\r\n",
         {"<1/ET_", "AB", "<2/PS_OD^M"}},
        {"no quote gives empty, text before the quote ignored", "junk\r\nx\"Q\"y\r\n", {"", "Q"}},
        // CR LF read as the one line feed it stands for; a lone CR is no line end.
        {"unclosed quote gives the rest with its line feed", "\"OPEN\r\n\"LF\n\"C\rR\n\"END",
         {"OPEN\n", "LF\n", "C\rR\n", "END"}},
        {"longer than 19 is cut", "<Alt>0 -\t\"ABCDEFGHIJKLMNOPQRSTUVWXYZ\"\r\n", {"ABCDEFGHIJKLMNOPQRS"}},
        // Lines are read 49 characters at a time; the rest of a long line is the next line.
        {"a long line counts twice", long_line + "\"B\"\n", {std::string(19, 'A'), "\n", "B"}},
        {"more than ten lines", [] {
             std::string f;
             for (int k = 0; k < 14; ++k) f += "\"" + std::to_string(k) + "\"\n";
             return f;
         }(),
         {"0", "1", "2", "3", "4", "5", "6", "7", "8", "9"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        reset_state();
        dir.write("korvan.key", c.file);
        load_key_macros();
        for (int k = 0; k < 10; ++k) EXPECT_EQ(S.key_macros[k].view(), c.defs[k]) << "definition " << k;
        EXPECT_EQ(dir.read("korvan.key"), c.file);  // reading never rewrites
    }
}

// A save that cannot replace the file leaves it and goes on.
TEST_F(ScreenTest, UnwritableKeyFileIsReportedAndTheProgramGoesOn) {
    // A folder in the file's place cannot be replaced.
    std::filesystem::create_directory(dir.path() / "korvan.key");
    std::filesystem::create_directory(dir.path() / "korvan.key.tmp");
    save_key_macros();
    EXPECT_NE(S.key_file_save_error, 0);
    EXPECT_TRUE(std::filesystem::is_directory(dir.path() / "korvan.key"));
}

}  // namespace
}  // namespace korvan::test
