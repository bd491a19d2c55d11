// The pre-select and comm/util screens.
#include <string>
#include <vector>

#include "tests/screens/screen_fixture.h"

namespace korvan::test {
namespace {

// An expected run of text cells, counted from 1. Blanks in the text are compared as well, so a
// string of spaces states that nothing was drawn there.
struct Cell {
    int row, col;
    const char* text;
    int colour;  // -1: any
};

class ParameterScreens : public ScreenTest {
protected:
    // Reads back as many cells as the text has characters. The colour check covers blanks inside
    // and after the text too, so "NO  " needs four cells of the colour; a negative colour leaves
    // only the text compared.
    void expect(const std::vector<Cell>& cells) {
        for (const Cell& c : cells) {
            const int length = static_cast<int>(std::string(c.text).size());
            EXPECT_EQ(text_at(c.row, c.col, length), c.text) << "row " << c.row << " col " << c.col;
            if (c.colour >= 0) {
                EXPECT_TRUE(coloured(c.row, c.col, length, c.colour)) << c.text << " row " << c.row;
            }
        }
    }
    // The order matters: marking picks its table from S.current_screen, and the value drawing
    // passes over entries that are not marked. With the first two lines swapped, another screen's
    // entries would be marked.
    void draw_preselect() {
        S.current_screen = screen_preselect;
        mark_all_fields_for_redraw();
        draw_preselect_screen();
    }
    // The same order as above, for the comm/util table. Values set on fields before this call
    // appear in the drawing.
    void draw_commutil() {
        S.current_screen = screen_commutil;
        mark_all_fields_for_redraw();
        draw_commutil_screen();
    }
};

TEST_F(ParameterScreens, PreselectRedundantLayout) {
    S.redundant_flag = 1;
    draw_preselect();
    const int value = S.value_text_colour, normal = S.normal_text_colour, label = S.label_text_colour;
    expect({
        {1, 18, "REDUNDANT CONFIGURATION - PRE-SELECT SCREEN", normal},
        {2, 55, "UNIT B: No Communication", normal},
        {4, 34, "PRE-SELECT #1", label},
        {11, 34, "PRE-SELECT #2", label},
        {18, 60, "PRE-SELECT #3", label},
        {6, 29, "PROG/CLR = NO  ", value},
        {20, 55, "PROG/CLR = NO  ", value},
        {8, 29, "UCF = ", normal},
        {8, 35, "XXXX.X ", normal},
        {9, 43, "DCA = XX  ", normal},
        {23, 69, "DCA = XX  ", normal},
        {7, 44, "         ", -1},  // blank label and value of rows 3, 9, 15
        {7, 4, "                          ", -1},  // the switch unit's box stays empty
    });
    // Dividers across both unit boxes and the marks under the P of PROG/CLR.
    for (int y : {152, 264}) {
        // x = 300 lies in unit A's box, 500 in unit B's and 100 in the switch unit's, which has no
        // pre-selects to divide.
        EXPECT_EQ(pixel(300, y), S.border_colour);
        EXPECT_EQ(pixel(500, y), S.border_colour);
        EXPECT_EQ(pixel(100, y), 0);
    }
    // Text cells are 8 x 16 pixels, so column 29 starts at x = 28 * 8 = 224 and row 6 covers y =
    // 80 to 95; y = 94 is near the bottom of that P. The second mark lies the same way in row 20,
    // column 55.
    EXPECT_EQ(pixel(224, 94), S.leader_line_colour);
    EXPECT_EQ(pixel(438, 318), S.leader_line_colour);

    // Column 0 of this table holds only fillers, so the selection starts on unit A, with the
    // cursor on the value of its first PROG/CLR.
    EXPECT_EQ(S.selected_column, device_unit_a);
    EXPECT_EQ(S.selected_row, 0);
    EXPECT_EQ(S.edit_position, 1);
    EXPECT_EQ(cursor().row, 6);
    EXPECT_EQ(cursor().col, 40);
    EXPECT_EQ(platform::get_text_colour(), normal);
}

TEST_F(ParameterScreens, PreselectSingleLayout) {
    S.redundant_flag = 0;
    draw_preselect();
    const int label = S.label_text_colour;
    // The blank runs at columns 55 and 60 show that unit B's labels and caption are left out, its
    // box holding a notice instead.
    expect({
        {1, 16, "SINGLE MVX-740 CONFIGURATION - PRE-SELECT SCREEN", S.normal_text_colour},
        {4, 34, "PRE-SELECT #1", label},
        {4, 60, "             ", -1},
        {6, 55, "                ", -1},
        {13, 8, "CONTROLLER NOT", label},
        {12, 59, "MVX-740, UNIT B", label},
        {6, 29, "PROG/CLR = NO  ", S.value_text_colour},
    });
    EXPECT_EQ(pixel(300, 152), S.border_colour);
    EXPECT_EQ(pixel(500, 152), 0);
}

// Values of one unit are redrawn while the operator's selection is in the other. Neither the
// selection nor the cursor may move, or typing would continue in the wrong place.
TEST_F(ParameterScreens, PreselectRedrawKeepsSelectionAndCursor) {
    S.redundant_flag = 1;
    draw_preselect();
    S.selected_column = device_unit_a;
    S.selected_row = 4;
    platform::set_text_position(8, 50);

    auto& b = S.preselect_fields[device_unit_b];
    b[6].set("YES");   // PROG/CLR of pre-select 2: value colour always
    b[7].set("N/A");   // UCF: "/" in the label colour
    b[8].set("");      // an empty pre-select shows blank cells
    b[16].set("10");
    // Storing a text is kept apart from asking for its drawing here: the four changed entries are
    // marked by hand so that the call below writes them.
    for (int row : {6, 7, 8, 16}) b[row].drawn = 0;
    draw_preselect_unit_values(device_unit_b);

    EXPECT_EQ(text_at(13, 66, 4), "YES ");
    EXPECT_TRUE(coloured(13, 66, 3, S.value_text_colour));
    // Four blanks follow "N/A" to fill the seven cells of a frequency, which removes the rest of
    // the longer placeholder.
    EXPECT_EQ(text_at(15, 61, 7), "N/A    ");
    EXPECT_TRUE(coloured(15, 61, 3, S.label_text_colour));
    // Six label cells and seven blank value cells: an empty text must still wipe what stood there
    // before.
    EXPECT_EQ(text_at(16, 55, 13), "DCF =        ");
    EXPECT_EQ(text_at(22, 69, 10), "UCA = 10  ");
    EXPECT_EQ(S.selected_column, device_unit_a);
    EXPECT_EQ(S.selected_row, 4);
    EXPECT_EQ(cursor().row, 8);
    EXPECT_EQ(cursor().col, 50);
    EXPECT_EQ(platform::get_text_colour(), S.normal_text_colour);
}

TEST_F(ParameterScreens, CommutilRedundantLayoutAndColours) {
    S.redundant_flag = 1;
    // The same text goes into row 1 of two columns, so the colours expected below can differ only
    // through the column.
    S.commutil_fields[0][1].set("N/A");   // the switch unit: value colour even with "/"
    S.commutil_fields[2][1].set("N/A");   // a terminal: label colour
    draw_commutil();
    const int value = S.value_text_colour, label = S.label_text_colour;
    expect({
        {1, 19, "REDUNDANT CONFIGURATION - COMM/UTIL SCREEN", S.normal_text_colour},
        {4, 5, "COMMUNICATION SETUP", label},
        {13, 6, "UTILITY FUNCTIONS", label},
        {4, 31, "COMMUNICATION SETUP", label},
        {13, 58, "UTILITY FUNCTIONS", label},
        {6, 6, "Address   = ", value},
        {7, 18, "N/A", value},
        {10, 4, "Acquire Comm? = NO ", value},
        {15, 10, "LOCK = XX", value},
        {17, 10, "       ", -1},  // the switch unit has no utility rows
        {7, 71, "N/A", label},
        {21, 36, "CLNA = NO ", value},
        {23, 63, " XFE = XXX", value},
    });
    // All three boxes have a divider on this screen, unlike pre-select, where the switch unit's
    // box has none.
    EXPECT_EQ(pixel(300, 181), S.border_colour);
    EXPECT_EQ(pixel(100, 181), S.border_colour);
    EXPECT_EQ(pixel(500, 181), S.border_colour);
    // The switch unit has an address field here, so with a redundant configuration the selection
    // starts in column 0 and the cursor on row 6, column 18.
    EXPECT_EQ(S.selected_column, device_rsu);
    EXPECT_EQ(cursor().row, 6);
    EXPECT_EQ(cursor().col, 18);
    EXPECT_EQ(S.current_screen, screen_commutil);
    EXPECT_EQ(S.selected_row, 0);
    EXPECT_EQ(S.edit_position, 1);
}

// Without a switch unit, column 0 is not shown and cannot hold the selection; the start moves to
// unit A's address at column 44. The blank runs stand where the other two boxes would have their
// address lines.
TEST_F(ParameterScreens, CommutilSingleStartsOnUnitAAddress) {
    S.redundant_flag = 0;
    draw_commutil();
    expect({
        {1, 16, "SINGLE MVX-740 CONFIGURATION - COMM/UTIL SCREEN", S.normal_text_colour},
        {6, 6, "                 ", -1},
        {6, 59, "                ", -1},
        {11, 8, "  REDUNDANT   ", S.label_text_colour},
        {6, 32, "Address   = XX ", S.value_text_colour},
    });
    EXPECT_EQ(pixel(100, 181), 0);
    EXPECT_EQ(S.selected_column, device_unit_a);
    EXPECT_EQ(cursor().row, 6);
    EXPECT_EQ(cursor().col, 44);
}

// Terminals with the older software show nine rows: CLNA's label without a
// value, no XFE label or value, but the XFE mark stays.
TEST_F(ParameterScreens, CommutilNineRowTerminals) {
    struct Case {
        const char* id;
        bool nine;
    };
    // Model and version both count: 1.00 and 1.01 fall on different sides for the 740R, while a
    // plain 740 shows nine rows even at 2.03. A terminal that has not answered gets the full set
    // of rows.
    const Case cases[] = {
        {"No Communication", false},
        {"MVX-740 SW_2.03", true},
        {"MVX-740R SW_1.00", true},
        {"MVX-740R SW_1.01", false},
        {"MVX-740R SW_2.10", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        // This also undoes what the fixture's constructor stored, so colours and screen size are
        // set again before drawing. The page is cleared as well, or an XFE label from the case
        // before could remain.
        reset_state();
        use_colours(colour_display);
        S.screen_width_px = 640;
        S.screen_height_px = 480;
        platform::clear_screen();
        S.redundant_flag = 1;
        S.devices[device_unit_a].id = c.id;
        S.devices[device_unit_b].id = c.id;
        EXPECT_EQ(shows_nine_rows(device_unit_a), c.nine);
        EXPECT_EQ(shows_nine_rows(device_unit_b), c.nine);
        draw_commutil();
        // The columns where the labels of units A and B start; "CLNA = " is seven characters long,
        // so its value begins at col + 7.
        for (int col : {36, 63}) {
            EXPECT_EQ(text_at(21, col, 7), "CLNA = ");
            EXPECT_EQ(text_at(21, col + 7, 3), c.nine ? "   " : "NO ");
            EXPECT_EQ(text_at(23, col, 10), c.nine ? "          " : " XFE = XXX");
        }
        // A value held back keeps drawn at 0, so it is still due if the terminal later turns out
        // to show the row.
        EXPECT_EQ(S.commutil_fields[1][10].drawn, c.nine ? 0 : 1);
        EXPECT_EQ(pixel(288, 366), S.leader_line_colour);
        EXPECT_EQ(pixel(511, 366), S.leader_line_colour);
    }
    EXPECT_FALSE(shows_nine_rows(device_rsu));
}

// Unit A's mark is checked at both ends of a full cell, x = 232 to 239. Unit B's starts at 448 and
// ends at 453, two pixels short of its cell, so 454 must have another colour. The last two points
// are the switch unit's marks for Acquire Comm? and LOCK.
TEST_F(ParameterScreens, CommutilAcquireMarkOfUnitBIsSixPixels) {
    S.redundant_flag = 1;
    draw_commutil();
    const int mark = S.leader_line_colour;
    EXPECT_EQ(pixel(232, 158), mark);
    EXPECT_EQ(pixel(239, 158), mark);
    EXPECT_EQ(pixel(448, 158), mark);
    EXPECT_EQ(pixel(453, 158), mark);
    EXPECT_NE(pixel(454, 158), mark);
    EXPECT_EQ(pixel(24, 158), mark);
    EXPECT_EQ(pixel(72, 238), mark);
}

TEST_F(ParameterScreens, CommutilValueDrawingKeepsCursor) {
    S.redundant_flag = 1;
    draw_commutil();
    platform::set_text_position(7, 46);
    S.commutil_fields[1][0].set("5");
    S.commutil_fields[1][0].drawn = 0;
    S.commutil_fields[0][4].set("ON");
    S.commutil_fields[0][4].drawn = 0;
    // The terminal and the switch unit have separate value functions. Both run before the checks,
    // so the cursor must survive the two in a row, and the single "5" must leave no part of the
    // old placeholder behind.
    draw_commutil_unit_values(device_unit_a);
    draw_commutil_rsu_values();
    EXPECT_EQ(text_at(6, 44, 5), "5    ");
    EXPECT_EQ(text_at(15, 17, 2), "ON");
    EXPECT_EQ(cursor().row, 7);
    EXPECT_EQ(cursor().col, 46);
    EXPECT_EQ(platform::get_text_colour(), S.normal_text_colour);
}

}  // namespace
}  // namespace korvan::test
