/*
 * Draws the status screen on the memory display and compares cells, colours and single pixels with
 * tables of expected results. A test first sets the configuration flag, the device identifications
 * and the colours in S, then calls a drawing function and reads the page back. Expected colours
 * are held as roles and turned into numbers through the colour set in use, so one table serves
 * both displays. The later tests draw on a prepared page to show which fields are skipped, what is
 * blanked, and that cursor and text colour are left as the rest of the program needs them.
 */
#include <string>
#include <tuple>
#include <vector>

#include "tests/screens/screen_fixture.h"

namespace korvan::test {
namespace {

// Roles rather than numbers, because a role's number depends on the display: a label is 7 in the
// colour set and 14 in the LCD set.
enum class Ink { alert, value, normal, label };

// On the LCD set alert, value and normal are all 15, so only the run with the colour set can tell
// these three apart.
int ink(const ColourSet& c, Ink k) {
    switch (k) {
    case Ink::alert: return c.alert;
    case Ink::value: return c.value;
    case Ink::normal: return c.normal;
    case Ink::label: return c.label;
    }
    // Reached only for a value outside the enumeration; -1 is no palette colour, so a comparison
    // with it fails.
    return -1;
}

// An expected run of text cells, counted from 1, with its colour as a role. Trailing blanks belong
// to the text and must have the colour too.
struct Cell {
    int row, col;
    const char* text;
    Ink colour;
};

// Redundant (true) or single (false), and the colour set.
class StatusLayout : public ScreenTest, public ::testing::WithParamInterface<std::tuple<bool, ColourSet>> {};

TEST_P(StatusLayout, DrawsFrameCaptionsLabelsAndPlaceholders) {
    const auto [redundant, colours] = GetParam();
    // Replaces the set chosen by the fixture's constructor. It has to come before the drawing,
    // which takes its colours from S.
    use_colours(colours);
    S.redundant_flag = redundant;
    S.current_screen = screen_status;
    draw_status_screen();

    // Cells that look the same in both configurations: unit A's box, which is in use either way,
    // and the two function-key rows.
    const std::vector<Cell> common = {
        {4, 30, "OPERATING", Ink::label},   {5, 32, "STATUS", Ink::label},       {4, 45, "FAULT", Ink::label},
        {5, 45, "STATUS", Ink::label},      {14, 29, "MAINTENANCE", Ink::label}, {15, 32, "STATUS", Ink::label},
        {7, 29, "UCF = ", Ink::value},      {12, 29, "SEL = ", Ink::value},      {17, 29, "UCT = ", Ink::normal},
        {22, 29, "TIV = ", Ink::normal},    {7, 43, "RST = ", Ink::normal},      {19, 43, "ITM = ", Ink::normal},
        {7, 35, "XXXX.X ", Ink::value},     {17, 35, "+XX C", Ink::normal},      {20, 35, "XX.X V", Ink::normal},
        {7, 49, "XXX", Ink::normal},
        {26, 1, "<F1> - Status scrn, <F2> - Pre-Selects, <F3> - Comm. scrn, <F4> - Terminal Mode", Ink::normal},
        {27, 12, "<F5> - Fault Log, <F6> - Clear faults, <F7> - Exit program", Ink::normal},
    };
    const std::vector<Cell> redundant_only = {
        {1, 20, "REDUNDANT CONFIGURATION - STATUS SCREEN", Ink::normal},
        {2, 7, "No Communication", Ink::normal},
        {2, 29, "UNIT A: No Communication", Ink::normal},
        {2, 55, "UNIT B: No Communication", Ink::normal},
        {4, 4, "OPERATING", Ink::label},  {5, 6, "STATUS", Ink::label},  {4, 19, "FAULT", Ink::label},
        {14, 3, "MAINTENANCE", Ink::label}, {15, 6, "STATUS", Ink::label}, {4, 56, "OPERATING", Ink::label},
        {5, 58, "STATUS", Ink::label},    {4, 71, "FAULT", Ink::label},  {14, 55, "MAINTENANCE", Ink::label},
        {7, 4, "ULS = ", Ink::value},     {12, 4, "ASB = ", Ink::value}, {17, 4, "XVA = ", Ink::normal},
        {16, 17, "DLS = ", Ink::normal},  {7, 10, "X  ", Ink::value},    {17, 10, "XX.X V", Ink::normal},
        {19, 10, "X.X V", Ink::normal},   {7, 23, "XXX", Ink::normal},   {7, 55, "UCF = ", Ink::value},
        {19, 69, "ITM = ", Ink::normal},
    };
    // The boxes of the switch unit and unit B hold notices in the label colour, at cells where a
    // redundant configuration has captions and values.
    const std::vector<Cell> single_only = {
        {1, 18, "SINGLE MVX-740 CONFIGURATION - STATUS SCREEN", Ink::normal},
        {2, 7, "  Not In Use", Ink::label},
        {2, 55, "      Not In Use", Ink::label},
        {2, 29, "UNIT A: No Communication", Ink::normal},
        {11, 8, "  REDUNDANT   ", Ink::label},
        {13, 8, "CONTROLLER NOT", Ink::label},
        {15, 8, "   IN USE  ", Ink::label},
        {12, 59, "MVX-740, UNIT B", Ink::label},
        {14, 59, "  NOT IN USE", Ink::label},
    };
    // Two tables for a run: the common one and the one for its configuration. Pointers avoid
    // copying the vectors.
    for (const auto* cells : {&common, redundant ? &redundant_only : &single_only}) {
        for (const Cell& c : *cells) {
            const int length = static_cast<int>(std::string(c.text).size());
            EXPECT_EQ(text_at(c.row, c.col, length), c.text) << "row " << c.row << " col " << c.col;
            EXPECT_TRUE(coloured(c.row, c.col, length, ink(colours, c.colour)))
                << c.text << " at row " << c.row << " col " << c.col;
        }
    }
    if (!redundant) {
        // No switch-unit or Unit B labels, values or captions.
        EXPECT_EQ(text_at(7, 4, 9), std::string(9, ' '));
        EXPECT_EQ(text_at(7, 23, 3), "   ");
        EXPECT_EQ(text_at(4, 56, 9), std::string(9, ' '));
        // Six cells for "UCF = " and seven for its value. The nine cells checked at row 7, column
        // 4 are likewise the label and value of ULS.
        EXPECT_EQ(text_at(7, 55, 13), std::string(13, ' '));
    }

    // The switch unit's marks (redundant only) and Unit A's marks.
    const int mark = colours.leader;
    EXPECT_EQ(pixel(232, 126), mark);
    EXPECT_EQ(pixel(239, 126), mark);
    EXPECT_EQ(pixel(224, 190), mark);
    // The LCD set draws leader marks in 0, the background colour, so a pixel there cannot tell
    // whether a mark was drawn. With any other colour the mark must be present exactly when the
    // configuration is redundant.
    if (colours.leader != 0) {
        EXPECT_EQ(pixel(24, 110) == mark, redundant);
    }

    EXPECT_EQ(S.current_screen, screen_status);
    // The selection starts on the first box in use: ULS of the switch unit at column 10, or else
    // unit A's UCF at column 35.
    EXPECT_EQ(S.selected_column, redundant ? device_rsu : device_unit_a);
    EXPECT_EQ(S.selected_row, 0);
    EXPECT_EQ(S.edit_position, 1);
    EXPECT_EQ(cursor().row, 7);
    EXPECT_EQ(cursor().col, redundant ? 10 : 35);
    EXPECT_EQ(platform::get_text_colour(), colours.normal);
}

// Two configurations times two colour sets give four runs.
INSTANTIATE_TEST_SUITE_P(Configurations, StatusLayout,
                         ::testing::Combine(::testing::Bool(), ::testing::Values(colour_display, lcd_display)),
                         [](const auto& p) {
                             // The names must be unique and may hold only letters, digits and
                             // underscores, as in "redundant_lcd" or "single_colour".
                             return std::string(std::get<0>(p.param) ? "redundant_" : "single_") +
                                    std::get<1>(p.param).name;
                         });

// One value drawn over "ZZZZZZZZ": the blanks, colour and suffix of its row.
struct ValueCase {
    int column, row;
    const char* value;
    const char* shown;  // from the value's column: value, suffix, blanks, then the old Z
    Ink colour;
};

// In "6123.5 Z" the six characters are followed by one blank, which makes the seven cells of a
// frequency, and the eighth cell keeps its old letter. The cells cleared can exceed the capacity:
// row 0 of column 0 has a capacity of 3, yet "A" is followed by three blanks. For the colour, a
// leading "F" is decided first, then "/", then the row, with the exceptions noted beside their
// cases.
const ValueCase value_cases[] = {
    {0, 0, "A", "A   Z", Ink::value},
    {0, 4, "N/A", "N/A Z", Ink::label},
    {0, 6, "12.1", "12.1 VZ", Ink::normal},
    {0, 9, "N/A", "N/A V Z", Ink::normal},  // switch-unit voltages: always normal with " V"
    {0, 12, "FLT", "FLTZ", Ink::alert},
    {0, 12, "OK*", "OK*Z", Ink::normal},
    {0, 19, "N/A", "N/AZ", Ink::label},
    {1, 0, "6123.5", "6123.5 Z", Ink::value},  // rows 0 to 5 blank their capacity: seven for a frequency
    {1, 3, "N/A", "N/A    Z", Ink::label},      // over a Ku-band "14000.0" nothing is left
    {1, 2, "N/A", "N/A   Z", Ink::label},
    {1, 6, "+25", "+25 CZ", Ink::normal},
    {1, 8, "N/A", "N/A  Z", Ink::label},  // two blanks, not " C"
    {1, 9, "12.0", "12.0 VZ", Ink::normal},
    {1, 11, "N/A", "N/A   Z", Ink::label},
    {1, 12, "15.2", "15.2 VZ", Ink::normal},
    {1, 12, "NONE", "NONE  Z", Ink::normal},  // no " V" after a value beginning with "N"
    {1, 13, "FLT", "FLTZ", Ink::alert},
    {1, 25, "OK ", "OK Z", Ink::normal},
    {2, 16, "FLT", "FLTZ", Ink::alert},
    {2, 20, "F/X", "F/XZ", Ink::alert},  // "F" goes before "/"
    {2, 7, "-05", "-05 CZ", Ink::normal},
};

class StatusValues : public ScreenTest, public ::testing::WithParamInterface<ColourSet> {};

TEST_P(StatusValues, BlanksColourAndSuffixByRow) {
    use_colours(GetParam());
    S.redundant_flag = 1;
    S.current_screen = screen_status;
    // Row 12, HPV, is drawn only for a 740R, so without these identifications its cases would find
    // the old letters untouched.
    S.devices[device_unit_a].id = "MVX-740R SW_2.10";
    S.devices[device_unit_b].id = "MVX-740R SW_2.10";
    for (const ValueCase& c : value_cases) {
        DisplayField& f = S.status_fields[c.column][c.row];
        // Eight letters are enough, since the longest expected string is eight cells including its
        // final Z. Writing them again for each case keeps cases that share a row independent.
        write_text_at(f.row, f.col, "ZZZZZZZZ");
        f.set(c.value);
        // An entry still marked as drawn would be skipped, and the letters would stay.
        f.drawn = 0;
        // The switch unit's column has its own drawing function with its own rules for blanks and
        // suffixes, so the same text can come out differently: "N/A" gets " V" on row 9 there but
        // not on a terminal.
        if (c.column == device_rsu)
            draw_status_rsu_values();
        else
            draw_status_unit_values(c.column);
        const std::string shown = c.shown;
        SCOPED_TRACE(std::string("column ") + std::to_string(c.column) + " row " + std::to_string(c.row) +
                     " value " + c.value);
        EXPECT_EQ(text_at(f.row, f.col, static_cast<int>(shown.size())), shown);
        // Only the value's own cells are checked for colour, not the suffix or the blanks after
        // it.
        EXPECT_TRUE(coloured(f.row, f.col, static_cast<int>(std::string(c.value).size()), ink(GetParam(), c.colour)));
        // Drawing sets the flag, which keeps the next call from writing the same value again.
        EXPECT_EQ(f.drawn, 1);
    }
}

INSTANTIATE_TEST_SUITE_P(ColourSets, StatusValues, ::testing::Values(colour_display, lcd_display),
                         [](const auto& p) { return std::string(p.param.name); });

TEST_F(ScreenTest, StatusValueDrawingSkipsDrawnFieldsAndKeepsCursorAndColour) {
    S.redundant_flag = 1;
    S.current_screen = screen_status;
    draw_status_screen();
    platform::set_text_position(9, 37);
    // A colour that differs from the normal one. The drawing restores the cursor position but not
    // this colour: it ends with the normal text colour, as the last check shows.
    platform::set_text_colour(3);

    DisplayField& ucf = S.status_fields[1][0];
    ucf.set("6000.0");
    // The new text is in the table, but the screen must go on showing the placeholder until the
    // entry is marked.
    ucf.drawn = 1;  // stored but marked current: not drawn
    DisplayField& rf = S.status_fields[1][1];
    rf.set("ON");
    rf.drawn = 0;
    draw_status_unit_values(device_unit_a);
    S.status_fields[0][0].set("A");
    S.status_fields[0][0].drawn = 0;
    draw_status_rsu_values();

    EXPECT_EQ(text_at(7, 35, 7), "XXXX.X ");
    EXPECT_EQ(text_at(8, 35, 3), "ON ");
    EXPECT_EQ(text_at(7, 10, 3), "A  ");
    EXPECT_EQ(cursor().row, 9);
    EXPECT_EQ(cursor().col, 37);
    EXPECT_EQ(platform::get_text_colour(), S.normal_text_colour);
}

// HPV depends on the terminal's identification, which may arrive after the screen was drawn. A
// value held back stays marked as due, so the later label drawing can complete it without a full
// redraw.
TEST_F(ScreenTest, HpvOnlyForA740RTerminal) {
    S.redundant_flag = 1;
    S.current_screen = screen_status;
    // Only unit B is identified, so one drawing shows both outcomes side by side.
    S.devices[device_unit_b].id = "MVX-740R SW_2.10";
    draw_status_screen();
    // Unit A is not identified yet: no HPV label, value left for later.
    EXPECT_EQ(text_at(23, 29, 12), std::string(12, ' '));
    EXPECT_EQ(S.status_fields[1][12].drawn, 0);
    EXPECT_EQ(text_at(23, 55, 10), "HPV = XX.X");
    EXPECT_EQ(S.status_fields[2][12].drawn, 1);

    // Identified as a 740R: the label comes at once, and its value with it.
    S.devices[device_unit_a].id = "MVX-740R SW_2.10";
    platform::set_text_position(12, 36);
    platform::set_text_colour(3);
    // Drawing the labels also draws the value that was due: six cells of label, four of value and
    // two for " V" fill the twelve cells that were blank before.
    draw_status_labels();
    EXPECT_EQ(text_at(23, 29, 12), "HPV = XX.X V");
    EXPECT_EQ(S.status_fields[1][12].drawn, 1);
    EXPECT_EQ(cursor().row, 12);
    EXPECT_EQ(cursor().col, 36);
    EXPECT_EQ(platform::get_text_colour(), S.normal_text_colour);
}

// The slots share row 2 with the captions of the neighbouring boxes, so a text must clear its own
// slot and stop before the next caption. For unit A the 16 characters from column 37 and two
// blanks lead to "UNIT B" at column 55.
TEST_F(ScreenTest, HeaderSlotsTakeIdentificationsAndNoCommunication) {
    S.redundant_flag = 1;
    S.current_screen = screen_status;
    draw_status_screen();
    platform::set_text_position(11, 36);
    struct Case {
        int column, col;
        const char* id;  // null: the no-communication notice
        const char* shown;
        int colour;
    };
    // The cases run in order on one header without a redraw between them. "AB" follows the notice
    // in the same slot, so its blanks show that a short identification removes the longer text.
    const Case cases[] = {
        {device_rsu, 7, "RSU-743 V1", "RSU-743 V1            UNIT A", S.normal_text_colour},
        {device_unit_a, 37, "MVX-740R SW_2.10", "MVX-740R SW_2.10  UNIT B", S.normal_text_colour},
        {device_unit_b, 63, nullptr, "No Communication ", S.alert_text_colour},
        {device_unit_b, 63, "AB", "AB               ", S.normal_text_colour},
        {device_rsu, 7, nullptr, "No Communication  ", S.alert_text_colour},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown);
        if (c.id)
            write_header_id(c.column, c.id);
        else
            show_no_communication(c.column);
        const std::string shown = c.shown;
        EXPECT_EQ(text_at(2, c.col, static_cast<int>(shown.size())), shown);
        // Sixteen cells are the length of "No Communication". The range stops before the next
        // box's caption, whose colour does not depend on this slot.
        EXPECT_TRUE(coloured(2, c.col, 16, c.colour));
        EXPECT_EQ(cursor().row, 11);
        EXPECT_EQ(cursor().col, 36);
        // The notice is written in the alert colour, so the normal colour must be set again
        // afterwards or later text would come out as an alert.
        EXPECT_EQ(platform::get_text_colour(), S.normal_text_colour);
    }
}

}  // namespace
}  // namespace korvan::test
