/*
 * Checks the three field tables in the shared state S and the functions that select, erase, mark
 * and unlatch their entries. The first tests read the tables at their start values; later ones set
 * S.current_screen, S.selected_column and S.selected_row and then call functions that take no
 * field argument, so those globals decide which entry is touched. Effects on the display are
 * judged by filling text rows with a known letter, making the call, and reading back the row and
 * the cursor. The flags drawn and latched carry the remaining results: drawn is 0 while an entry
 * still has to be drawn.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <utility>

#include "base/state.h"
#include "platform/platform.h"
#include "screens/screens.h"
#include "tests/support/fixture.h"

namespace korvan::test {
namespace {

class FieldsTest : public KorvanTest {
protected:
    // The erase test fills text rows 1 to 27, so the page needs more rows than the 25 of the
    // smaller mode. The constructor runs before the test body, which can then write at once.
    FieldsTest() { platform::set_video_mode(platform::mode_vga16); }
};

// One expected entry. column and row index the table, while screen_row and col are the 1-based
// text cell where the value starts. The label ends just left of col: "ULS = " has six characters
// and its value is at column 10, so the label starts at column 4.
struct Spot {
    int table;  // 1 status, 2 pre-select, 3 comm/util
    int column, row;
    const char* label;
    // Kept apart from the placeholder's length, since the two differ both ways: " 5V = " has width
    // 4 for the three characters "X.X", UCF has width 6 for the seven of "XXXX.X ".
    int screen_row, col, width;
    const char* placeholder;
};
// A sample from the tables, not all their entries. Trailing spaces in a placeholder count, because
// they become part of the capacity checked below.
const Spot spots[] = {
    {1, 0, 0, "ULS = ", 7, 10, 3, "X  "},        {1, 0, 8, " 5V = ", 19, 10, 4, "X.X"},
    {1, 0, 9, "32V = ", 20, 10, 4, "XX.X"},      {1, 0, 10, "XVA = ", 7, 23, 3, "XXX"},
    {1, 0, 19, "DLS = ", 16, 23, 3, "XXX"},      {1, 1, 0, "UCF = ", 7, 35, 6, "XXXX.X "},
    {1, 2, 1, " RF = ", 8, 61, 3, "XXX"},        {1, 1, 6, "UCT = ", 17, 35, 3, "+XX"},
    {1, 2, 12, "HPV = ", 23, 61, 4, "XX.X"},     {1, 1, 13, "RST = ", 7, 49, 3, "XXX"},
    {1, 2, 25, "ITM = ", 19, 75, 3, "XXX"},      {2, 1, 0, "PROG/CLR = ", 6, 40, 4, "NO  "},
    {2, 2, 6, "PROG/CLR = ", 13, 66, 4, "NO  "}, {2, 1, 13, "UCF = ", 22, 35, 7, "XXXX.X "},
    {2, 2, 15, "      ", 21, 76, 3, "   "},      {2, 1, 17, "DCA = ", 23, 49, 4, "XX  "},
    {2, 2, 10, "UCA = ", 15, 75, 4, "XX  "},     {3, 0, 0, "Address   = ", 6, 18, 3, "X  "},
    {3, 1, 0, "Address   = ", 6, 44, 3, "XX "},  {3, 2, 0, "Address   = ", 6, 71, 3, "XXX"},
    {3, 2, 1, "Baud Rate = ", 7, 71, 5, "XXXX "}, {3, 0, 3, "Acquire Comm? = ", 10, 20, 3, "NO "},
    {3, 2, 3, "Acquire Comm? = ", 10, 73, 3, "NO "}, {3, 0, 4, "LOCK = ", 15, 17, 2, "XX"},
    {3, 1, 6, " RSW = ", 18, 43, 5, "XXX  "},    {3, 2, 9, "CLNA = ", 21, 70, 3, "NO "},
    {3, 1, 10, " XFE = ", 23, 43, 3, "XXX"},
};

// Any number other than 1 or 2 gives the comm/util table. Indexes are not checked, so callers must
// keep row below 26, 18 or 11 for tables 1, 2 and 3.
const DisplayField& in_table(int table, int column, int row) {
    if (table == 1) return S.status_fields[column][row];
    if (table == 2) return S.preselect_fields[column][row];
    return S.commutil_fields[column][row];
}

TEST_F(FieldsTest, FieldsHaveTheirLabelsPositionsWidthsAndPlaceholders) {
    for (const Spot& s : spots) {
        SCOPED_TRACE(std::to_string(s.table) + " " + std::to_string(s.column) + "," + std::to_string(s.row));
        const DisplayField& f = in_table(s.table, s.column, s.row);
        EXPECT_STREQ(f.label, s.label);
        EXPECT_EQ(f.row, s.screen_row);
        EXPECT_EQ(f.col, s.col);
        EXPECT_EQ(f.width, s.width);
        EXPECT_EQ(f.text(), s.placeholder);
        EXPECT_EQ(f.capacity, std::strlen(s.placeholder));
        // Entries start as not drawn, so the first drawing of a screen writes the placeholders.
        EXPECT_EQ(f.drawn, 0);
        EXPECT_EQ(f.latched, 0);
    }
}

// Every shown field of a screen: its label and value take cells no other
// field takes, and the label fits on the screen.
TEST_F(FieldsTest, ShownFieldsOfAScreenNeverOverlap) {
    for (int table = 1; table <= 3; ++table) {
        SCOPED_TRACE(table);
        std::set<std::pair<int, int>> cells;
        // The row counts of the three tables; a larger number would read past the end of a column.
        const int rows = table == 1 ? 26 : table == 2 ? 18 : 11;
        for (int c = 0; c < 3; ++c) {
            for (int r = 0; r < rows; ++r) {
                const DisplayField& f = in_table(table, c, r);
                // Unplaced entries share row 0, so without this skip they would be reported as
                // overlapping one another.
                if (f.row == 0) continue;  // fillers and empty entries
                // For the ULS entry this is 10 - 6 = 4, and with a capacity of 3 the loop below
                // claims columns 4 to 12. It uses the capacity, not the width, as a value may fill
                // all of it.
                const int first = f.col - static_cast<int>(std::strlen(f.label));
                EXPECT_GE(first, 1);
                EXPECT_LE(f.capacity, DisplayField::max_capacity);
                for (int x = first; x < f.col + f.capacity; ++x)
                    EXPECT_TRUE(cells.insert({f.row, x}).second) << "cell " << f.row << "," << x << " of " << c << "," << r;
            }
        }
    }
}

// Entries without a place come in two forms: fillers that hold a one-cell "X", and comm/util
// entries with no text and no capacity. Row 0 is the mark they share, so code that walks a table
// can test that alone.
TEST_F(FieldsTest, FillerAndEmptyEntries) {
    for (int r = 20; r < 26; ++r) {
        const DisplayField& f = S.status_fields[0][r];
        EXPECT_EQ(f.row, 0);
        EXPECT_EQ(f.col, 0);
        EXPECT_STREQ(f.label, " ");
        EXPECT_EQ(f.width, 1);
        EXPECT_EQ(f.text(), "X");
    }
    for (const DisplayField& f : S.preselect_fields[0]) {
        EXPECT_EQ(f.row, 0);
        EXPECT_EQ(f.text(), "X");
        EXPECT_STREQ(f.label, " ");
    }
    for (int r = 5; r < 11; ++r) {
        const DisplayField& f = S.commutil_fields[0][r];
        EXPECT_EQ(f.row, 0);
        EXPECT_EQ(f.width, 0);
        EXPECT_EQ(f.capacity, 0);
        EXPECT_TRUE(f.text().empty());
    }
}

TEST_F(FieldsTest, KuBandFrequenciesFitTheirBuffers) {
    for (int c = 1; c <= 2; ++c)
        for (int r : {0, 3}) {
            DisplayField& f = S.status_fields[c][r];
            // Seven characters, as many as UCF's placeholder "XXXX.X " reserves, so the value has
            // no cell to spare.
            f.set("XXXXX.X");
            EXPECT_EQ(f.text(), "XXXXX.X");
        }
}

TEST_F(FieldsTest, FaultTextsBelongToTheFaultIndicatorsOnly) {
    int count = 0;
    for (int c = 0; c < 3; ++c) {
        for (int r = 0; r < 26; ++r) {
            // fault_texts runs parallel to status_fields and holds null where a row is no fault
            // indicator. Ten rows of column 0 and thirteen in each of the other two give the 10 +
            // 13 + 13 = 36 texts counted below.
            const bool indicator = c == 0 ? (r >= 10 && r <= 19) : r >= 13;
            const char* t = fault_texts[c][r];
            EXPECT_EQ(t != nullptr, indicator) << c << "," << r;
            if (!t) continue;
            ++count;
            // The limit is reached: "UTM:  Up Conv. LO Tuning Monitor" is exactly 32 characters
            // long.
            EXPECT_LE(std::strlen(t), 32u);
            // Each text starts with its indicator's name, as the label shows it.
            EXPECT_EQ(std::string(t, 3), std::string(S.status_fields[c][r].label, 3)) << t;
            // Both terminals have the same indicators, so a text changed in column 1 must be
            // changed in column 2 too.
            if (c == 2) {
                EXPECT_STREQ(t, fault_texts[1][r]);
            }
        }
    }
    EXPECT_EQ(count, 36);
    EXPECT_STREQ(fault_texts[0][16], "ULS:  Uplink Switch Ambiguity");
    EXPECT_STREQ(fault_texts[1][14], " UL:  Uplink Fault");
    EXPECT_STREQ(fault_texts[2][21], "UTM:  Up Conv. LO Tuning Monitor");
}

TEST_F(FieldsTest, ErasingTheSelectedFieldWritesBlanksByScreenAndRow) {
    struct Case {
        int screen, column, row;
        // The number of cells blanked is a rule of its own and follows neither width nor capacity.
        // On the pre-select screen it depends on the row, with 7, 3 or 4 in these cases.
        int blanks;
        int at_row, at_col;  // where the cursor ends
    };
    const Case cases[] = {
        {1, 1, 0, 4, 7, 35},   // a seven-character UCF still gets four
        {1, 0, 10, 4, 7, 23},
        {2, 1, 1, 7, 8, 35},   {2, 2, 8, 7, 16, 61}, {2, 1, 14, 7, 23, 35},
        {2, 1, 3, 3, 7, 50},   {2, 2, 15, 3, 21, 76},
        {2, 1, 0, 4, 6, 40},   {2, 2, 17, 4, 23, 75},
        {3, 2, 1, 4, 7, 71},
        {4, 1, 0, 0, 6, 44},   // other screens address the comm/util table, no blanks
        {5, 0, 3, 0, 10, 20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.screen) + " " + std::to_string(c.column) + "," + std::to_string(c.row));
        platform::clear_screen();
        for (int r = 1; r <= 27; ++r) {
            platform::set_text_position(r, 1);
            // Blanks would not show on an empty page; over the letters, the first cell left alone
            // is visible as well.
            platform::out_text(std::string(79, 'Z'));
        }
        S.current_screen = static_cast<uint8_t>(c.screen);
        S.selected_column = static_cast<uint8_t>(c.column);
        S.selected_row = static_cast<uint8_t>(c.row);
        // Any value but 1 will do, so that the reset to 1 can be seen.
        S.edit_position = 5;
        erase_selected_field();
        const std::string shown = row(c.at_row);
        const std::size_t from = static_cast<std::size_t>(c.at_col - 1);
        const std::size_t n = static_cast<std::size_t>(c.blanks);
        EXPECT_EQ(shown.substr(from, n), std::string(n, ' '));
        // For UCF at column 35, from is 34: indexes 34 to 37 must be blank and index 38 still a Z.
        // With no blanks expected, the comparison above is between empty strings and this line
        // alone does the checking.
        EXPECT_EQ(shown[from + n], 'Z') << "no more blanks than that";
        EXPECT_EQ(platform::get_text_position().row, c.at_row);
        EXPECT_EQ(platform::get_text_position().col, c.at_col);
        EXPECT_EQ(S.edit_position, 1);
    }
}

TEST_F(FieldsTest, ErasingTheFieldStartOnlyOnParameterScreens) {
    for (int screen = 1; screen <= 6; ++screen) {
        SCOPED_TRACE(screen);
        platform::clear_screen();
        platform::set_text_position(10, 1);
        platform::out_text(std::string(79, 'Z'));
        // A cursor position away from the field, so that a move to the field and no move at all
        // give different results.
        platform::set_text_position(2, 2);
        S.current_screen = static_cast<uint8_t>(screen);
        S.selected_column = 1;
        S.selected_row = 3;
        const DisplayField& f = selected_field();
        erase_selected_field_start();
        if (screen <= 3) {
            EXPECT_EQ(platform::get_text_position().row, f.row);
            EXPECT_EQ(platform::get_text_position().col, f.col);
        } else {
            EXPECT_EQ(platform::get_text_position().row, 2) << "nothing happens";
            // The row reads back as 80 characters: the 79 letters and the last cell, which was not
            // written.
            EXPECT_EQ(row(10), std::string(79, 'Z') + " ");
        }
    }
}

TEST_F(FieldsTest, MarkingForRedrawCoversTheCurrentTable) {
    struct Case {
        int screen;
        int status, preselect, commutil;  // entries marked
    };
    // The counts are whole tables, 3 x 26 = 78 and 3 x 11 = 33, except for pre-select, where only
    // the two terminal columns count: 2 x 18 = 36.
    const Case cases[] = {{1, 78, 0, 0}, {2, 0, 36, 0}, {3, 0, 0, 33}, {4, 0, 0, 0}, {5, 0, 0, 0}, {6, 0, 0, 0}};
    // Takes the table by reference to auto because the three arrays have different row counts and
    // so different types.
    auto count_marked = [](auto& table) {
        int n = 0;
        for (auto& column : table)
            for (DisplayField& f : column) n += f.drawn == 0;
        return n;
    };
    auto set_all_drawn = [](auto& table) {
        for (auto& column : table)
            for (DisplayField& f : column) f.drawn = 1;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.screen);
        // All three tables start each case as drawn, so a zero found afterwards comes from this
        // call and not from the case before.
        set_all_drawn(S.status_fields);
        set_all_drawn(S.preselect_fields);
        set_all_drawn(S.commutil_fields);
        S.current_screen = static_cast<uint8_t>(c.screen);
        mark_all_fields_for_redraw();
        EXPECT_EQ(count_marked(S.status_fields), c.status);
        EXPECT_EQ(count_marked(S.preselect_fields), c.preselect);
        EXPECT_EQ(count_marked(S.commutil_fields), c.commutil);
        if (c.screen == 2) {
            EXPECT_EQ(S.preselect_fields[0][0].drawn, 1) << "pre-select column 0 is left alone";
        }
    }
}

TEST_F(FieldsTest, ClearingFaultsClearsEveryLatchAndRedraws) {
    // Latches are set on plain values too, to show that clearing leaves those alone while the
    // redraw covers the whole table.
    for (auto& column : S.status_fields)
        for (DisplayField& f : column) {
            f.latched = 1;
            f.drawn = 1;
        }
    S.current_screen = screen_status;
    clear_fault_latches();
    for (int c = 0; c < 3; ++c)
        for (int r = 0; r < 26; ++r) {
            const bool indicator = fault_texts[c][r] != nullptr;
            EXPECT_EQ(S.status_fields[c][r].latched, indicator ? 0 : 1) << c << "," << r;
            EXPECT_EQ(S.status_fields[c][r].drawn, 0);
        }
}

TEST_F(FieldsTest, SelectionOutsideTheTableStaysInsideIt) {
    S.current_screen = screen_commutil;
    S.selected_column = 7;
    S.selected_row = 40;
    // Column 7 is brought down to 2 and row 40 to 10, the last entry of the table, so a stale
    // selection cannot index outside it.
    EXPECT_EQ(&selected_field(), &S.commutil_fields[2][10]);
    S.current_screen = screen_preselect;
    // The last valid pre-select row comes back unchanged. The table is chosen by S.current_screen,
    // so row 17 is valid here though it would not be on comm/util.
    EXPECT_EQ(&field_at(1, 17), &S.preselect_fields[1][17]);
}

}  // namespace
}  // namespace korvan::test
