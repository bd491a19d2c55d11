// Field selection and editing on the parameter screens, and the frames the
// changes send.
#include <utility>
#include <vector>

#include "tests/input/input_fixture.h"

namespace korvan::test {
namespace {

namespace scan = platform::scan;

using Ring = std::vector<std::pair<int, int>>;  // (column, row)

// Stops come out in the order given: column_rows(1, {0, 6, 12}) gives (1,0), (1,6), (1,12). This
// suits a screen whose selectable rows are not consecutive.
Ring column_rows(int column, std::initializer_list<int> rows) {
    Ring r;
    for (int row : rows) r.emplace_back(column, row);
    return r;
}
// The last row is included, so column_range(0, 5) gives six stops, rows 0 to 5.
Ring column_range(int column, int last) {
    Ring r;
    for (int row = 0; row <= last; ++row) r.emplace_back(column, row);
    return r;
}
// The order of the parts is the order in which Down is expected to pass from one column to the
// next.
Ring joined(std::initializer_list<Ring> parts) {
    Ring r;
    for (const Ring& p : parts) r.insert(r.end(), p.begin(), p.end());
    return r;
}

// One screen layout with the ring of fields expected on it. The ids are part of the layout because
// on the comm/util screen they decide how many rows a unit's column has.
struct RingCase {
    const char* name;
    int screen;
    bool redundant;
    const char* unit_a_id;
    const char* unit_b_id;
    Ring ring;   // from the first field on, in Down order
};

// A redundant status or comm/util screen starts in column 0, while a single one has only column 1.
// The pre-select screen has no stops in column 0 at all. Rows 9 and 10 of the comm/util screen
// drop out of a column for the ids "740R SW_1.00" and "MVX-740 SW_2.03", and only for the unit
// that has the id: a full redundant ring has 5 + 11 + 11 = 27 stops, one with a short column 25.
const RingCase ring_cases[] = {
    {"status redundant", 1, true, "", "",
     joined({column_range(0, 5), column_range(1, 5), column_range(2, 5)})},
    {"status single", 1, false, "", "", column_range(1, 5)},
    {"pre-select redundant", 2, true, "", "", joined({column_rows(1, {0, 6, 12}), column_rows(2, {0, 6, 12})})},
    {"pre-select single", 2, false, "", "", column_rows(1, {0, 6, 12})},
    {"comm/util redundant", 3, true, "MVX-740 SW_3.10", "MVX-740 SW_3.10",
     joined({column_range(0, 4), column_range(1, 10), column_range(2, 10)})},
    {"comm/util redundant, Unit A 740R SW_1.00", 3, true, "740R SW_1.00", "MVX-740 SW_3.10",
     joined({column_range(0, 4), column_range(1, 8), column_range(2, 10)})},
    {"comm/util redundant, Unit B 2.03", 3, true, "", "MVX-740 SW_2.03",
     joined({column_range(0, 4), column_range(1, 10), column_range(2, 8)})},
    {"comm/util single", 3, false, "", "", column_range(1, 10)},
    {"comm/util single, 740R SW_1.00", 3, false, "740R SW_1.00", "", column_range(1, 8)},
};

class FieldEditTest : public InputTest {};

// Walks each ring once round with Down and once with Up. At each Down step the text cursor and the
// edit buffer must have followed the selection too.
TEST_F(FieldEditTest, DownAndUpRunRoundEachScreensRing) {
    for (const RingCase& c : ring_cases) {
        restart();
        // The ids are written after restart(), which puts the program state back to its start, and
        // before the screen is shown.
        S.devices[device_unit_a].id = c.unit_a_id;
        S.devices[device_unit_b].id = c.unit_b_id;
        show_screen(c.screen, c.redundant);
        ext(scan::home);
        const std::size_t n = c.ring.size();
        // Running to i == n takes one step more than the ring has stops, so the last check is the
        // wrap back to the first field.
        for (std::size_t i = 0; i <= n; ++i) {
            const auto [column, row] = c.ring[i % n];
            // An assertion, because after one wrong step the selection would be off the ring and
            // all later comparisons would fail as well. The casts turn the narrow state fields
            // into ints, matching the ring's pairs.
            ASSERT_EQ(std::make_pair(int(S.selected_column), int(S.selected_row)), c.ring[i % n])
                << c.name << ", Down step " << i;
            EXPECT_EQ(S.edit_position, 1);
            const DisplayField& f = selected_field();
            // With the edit position at 1, the text cursor belongs exactly on the field's first
            // cell.
            EXPECT_EQ(platform::get_text_position().row, f.row) << c.name;
            EXPECT_EQ(platform::get_text_position().col, f.col) << c.name;
            EXPECT_EQ(S.edit_text, f.text()) << c.name;
            (void)column, (void)row;
            ext(scan::down);
        }
        // The loop above pressed Down n + 1 times and so ended on the second stop. Home brings the
        // selection back to the first before the walk the other way.
        ext(scan::home);
        for (std::size_t i = 0; i <= n; ++i) {
            // Up reads the ring backwards: with n = 11, steps 0, 1, 10 and 11 expect indexes 0,
            // 10, 1 and 0. The outer remainder is needed because n - 0 would index one past the
            // end.
            ASSERT_EQ(std::make_pair(int(S.selected_column), int(S.selected_row)), c.ring[(n - i % n) % n])
                << c.name << ", Up step " << i;
            ext(scan::up);
        }
    }
}

// Tab moves by column, not along the ring, and skips columns without fields on the screen shown.
TEST_F(FieldEditTest, TabGoesToRowZeroOfTheNextLiveColumn) {
    struct Case {
        int screen;
        bool redundant;
        std::vector<int> columns;   // after Home, then after each Tab
    };
    // The pre-select screen alternates between columns 1 and 2. On a single system column 1 is the
    // only one, so Tab comes back to the same column.
    const Case cases[] = {
        {1, true, {0, 1, 2, 0}}, {3, true, {0, 1, 2, 0}}, {2, true, {1, 2, 1}},
        {1, false, {1, 1}},      {2, false, {1, 1}},      {3, false, {1, 1}},
    };
    for (const Case& c : cases) {
        restart();
        show_screen(c.screen, c.redundant);
        // The start row is never 0, so that row 0 afterwards must come from Tab. The pre-select
        // screen needs 6 because its fields are on rows 0, 6 and 12.
        select(c.columns[0], c.screen == 2 ? 6 : 2);
        // Starts at 1 because element 0 is the column selected above, before the first Tab.
        for (std::size_t i = 1; i < c.columns.size(); ++i) {
            keys("\t");
            EXPECT_EQ(S.selected_column, c.columns[i]) << "screen " << c.screen << " Tab " << i;
            EXPECT_EQ(S.selected_row, 0);
        }
    }
}

// edit_position counts from 1 and edit_pointer from 0, so the pointer is one less than the
// position. The two ends differ: Right can stand just after the field, but Left from the first
// character goes to the last character.
TEST_F(FieldEditTest, CursorWrapsAtBothEndsOfTheField) {
    show_screen(screen_status, false);
    select(1, 0);   // UCF, width 6
    const DisplayField& f = selected_field();
    // Left from position 1 goes to 6, the last character, and not to 7.
    ext(scan::left);
    EXPECT_EQ(S.edit_position, 6);
    EXPECT_EQ(S.edit_pointer, 5);
    EXPECT_EQ(platform::get_text_position().col, f.col + 5);
    ext(scan::right);
    EXPECT_EQ(S.edit_position, 7) << "just after the field";
    EXPECT_EQ(platform::get_text_position().col, f.col + 6);
    // From position 7, one past the end, the next Right returns to the first character.
    ext(scan::right);
    EXPECT_EQ(S.edit_position, 1);
    EXPECT_EQ(S.edit_pointer, 0);
    EXPECT_EQ(platform::get_text_position().col, f.col);
}

// A stored value, the keys pressed on it and everything that must then be sent, which is two
// frames where Enter is pressed twice.
struct EditCase {
    const char* name;
    const char* value;          // the stored UCF of Unit A (address 2)
    std::vector<int> keys;      // scan codes as negative numbers, characters as themselves
    const char* frame;
};

// Typed characters replace those at the cursor and the rest of the old value stays. For "past the
// end", Left goes to position 6 and Right to 7; there '7' replaces the last character, giving
// 1234.7, and '8' replaces it again, giving 1234.8. After '9', '8' and Backspace only the 9 counts
// as typed, so the old 2 returns: 9234.5. A blank typed first drops the whole old value.
const EditCase edit_cases[] = {
    {"one digit over the start", "1234.5", {'9', '\r'}, "<2/UCF_9234.5\r"},
    {"two digits", "1234.5", {'9', '9', '\r'}, "<2/UCF_9934.5\r"},
    {"after two moves right", "1234.5", {-scan::right, -scan::right, '7', '\r'}, "<2/UCF_1274.5\r"},
    {"a blank first sends an empty value", "1234.5", {' ', '\r'}, "<2/UCF_\r"},
    {"past the end replaces the last character", "1234.5",
     {-scan::left, -scan::right, '7', '8', '\r'}, "<2/UCF_1234.8\r"},
    {"longer than the old value", "12", {'3', '4', '5', '\r'}, "<2/UCF_345\r"},
    {"Backspace takes the typed character out", "1234.5", {'9', '8', 0x08, '\r'}, "<2/UCF_9234.5\r"},
    {"Backspace then retyping", "1234.5", {'9', '8', 0x08, '7', '\r'}, "<2/UCF_9734.5\r"},
    {"Backspace over all typed keeps the old value", "1234.5", {'9', 0x08, '\r'}, "<2/UCF_1234.5\r"},
    {"Enter again sends the merged value again", "1234.5", {'9', '\r', '\r'}, "<2/UCF_9234.5\r<2/UCF_9234.5\r"},
};

TEST_F(FieldEditTest, TypedValuesAreMergedOverTheOldOneAndSent) {
    for (const EditCase& c : edit_cases) {
        restart();
        show_screen(screen_status, false);
        // The value must be stored before select(), which loads the edit buffers from the field.
        S.status_fields[1][0].set(c.value);
        select(1, 0);
        // From here the record holds only what the keys cause, so it can be compared with the
        // whole expected text.
        port().clear_record();
        for (int k : c.keys) {
            // The sign tells the two kinds of key apart. Backspace and Enter are ordinary
            // characters and stay positive.
            if (k < 0)
                ext(-k);
            else
                keys(std::string(1, char(k)));
        }
        EXPECT_EQ(sent(), c.frame) << c.name;
        // Sending does not end the change: the flag is still set after Enter.
        EXPECT_EQ(S.change_in_progress, 1) << c.name << ": the answer ends the change";
        EXPECT_EQ(S.reply_screen, screen_status);
    }
}

// Follows a mixed edit on the display as well as in the frame: a typed character, moves over old
// ones, then typing past the end.
TEST_F(FieldEditTest, TypedCharactersAreEchoedAndTheLastOneKeepsBeingReplaced) {
    show_screen(screen_status, false);
    S.status_fields[1][0].set("1234.5");
    select(1, 0);
    const DisplayField& f = selected_field();
    keys("4");
    EXPECT_EQ(text_at(f.row, f.col, 1), "4");
    // The typed character left the cursor at position 2, so five moves reach 7, just after the six
    // characters.
    for (int i = 0; i < 5; ++i) ext(scan::right);
    // Both letters land in the sixth cell, the second over the first, and are turned into
    // capitals: 4234.5 becomes 4234.A and then 4234.B. The position stays at 7.
    keys("ab");
    EXPECT_EQ(text_at(f.row, f.col + 5, 2).substr(0, 1), "B") << "past the end the field's last cell is overwritten";
    EXPECT_EQ(S.edit_position, 7);
    keys("\r");
    EXPECT_EQ(sent(), "<2/UCF_4234.B\r") << "the characters moved over stay as the field showed them";
}

// "N/A" in a field that otherwise steps between AUTO and MAN must stop both typing and stepping,
// and neither key may start a change.
TEST_F(FieldEditTest, NotApplicableFieldsTakeNoTypingAndNoSteps) {
    show_screen(screen_status, true);
    S.status_fields[0][1].set("N/A");
    select(0, 1);
    keys("M ");
    EXPECT_EQ(S.change_in_progress, 0);
    EXPECT_EQ(S.edit_text, "N/A");
    keys("\r");
    EXPECT_EQ(sent(), "") << "Enter without a change sends nothing";
}

// Checks the whole course of a refused Enter: no frame, a wait on the virtual clock, then the
// field drawn again in its normal colour.
TEST_F(FieldEditTest, EnterWithoutAChangeFlashesErrAndSendsNothing) {
    show_screen(screen_status, false);
    S.status_fields[1][0].set("1234.5");
    select(1, 0);
    const DisplayField& f = selected_field();
    // A text that differs from the field's value, so that the reload of the edit buffers can be
    // seen at the end.
    S.edit_text = "stale";
    const int64_t start = vp.now_ns();
    vp.type("\r");
    dispatch_key();
    EXPECT_EQ(sent(), "");
    // 1193182 / 65536 is about 18.2 clock ticks a second, so 27 ticks are about 1.48 seconds of
    // virtual time.
    const double ticks = double(vp.now_ns() - start) * 1193182.0 / 65536.0 / 1e9;
    EXPECT_NEAR(ticks, 27, 1) << "\"ERR\" stands for 27 clock ticks";
    // Eight cells are read for a six-character value, which also shows that the cells just after
    // it are blank.
    EXPECT_EQ(text_at(f.row, f.col, 8), "1234.5  ");
    EXPECT_EQ(vp.colour_at(f.row, f.col), value_colour);
    EXPECT_EQ(S.edit_text, "1234.5") << "the buffers are loaded again";
}

struct StepCase {
    const char* name;
    int screen, column, row;
    const char* value;
    std::vector<const char*> steps;   // edit_text after each Space
};

// Results are padded with blanks to the longest choice of the field, but a start value may be
// unpadded: "MAN" must still be recognised and step to "AUTO". The last choice wraps to the first,
// as 19200 goes to 300. A value outside the list stays as it is.
const StepCase step_cases[] = {
    {"ULS", 1, 0, 0, "A", {"B", "A"}},
    {"DLS", 1, 0, 2, "B", {"A", "B"}},
    {"ULM", 1, 0, 1, "AUTO", {"MAN ", "AUTO"}},
    {"DLM", 1, 0, 3, "MAN", {"AUTO", "MAN "}},
    {"RF", 1, 1, 1, "ON", {"OFF", "WRM", "ON "}},
    {"pre-select PROG/CLR", 2, 2, 6, "NO  ", {"PROG", "CLR ", "NO  "}},
    {"Baud Rate", 3, 1, 1, "300", {"600  ", "1200 ", "2400 ", "4800 ", "9600 ", "19200", "300  "}},
    {"Baud Rate unknown", 3, 1, 1, "XXXX ", {"XXXX "}},
    {"Parity", 3, 0, 2, "EV", {"OD", "NO", "EV"}},
    {"Parity unknown", 3, 0, 2, "XX", {"XX"}},
    {"Acquire Comm", 3, 2, 3, "NO ", {"YES", "NO "}},
    {"LOCK", 3, 0, 4, "LK", {"EN", "LK"}},
    {"RSW", 3, 1, 6, "DEP", {"INDEP", "DEP  "}},
    {"LFE", 3, 1, 7, "OFF", {"ON ", "OFF"}},
    {"LPE", 3, 2, 8, "ON", {"OFF", "ON "}},
    {"CLNA", 3, 1, 9, "NO ", {"CAL", "NO "}},
    {"XFE", 3, 2, 10, "ON", {"OFF", "ON "}},
};

TEST_F(FieldEditTest, SpaceStepsEachChoiceFieldThroughItsValues) {
    for (const StepCase& c : step_cases) {
        restart();
        show_screen(c.screen, true);
        field_at(c.column, c.row).set(c.value);  // of the screen now shown
        select(c.column, c.row);
        const DisplayField& f = selected_field();
        for (const char* expected : c.steps) {
            keys(" ");
            EXPECT_EQ(S.edit_text, expected) << c.name;
            // Padding matters on the display too: "MAN " over "AUTO" needs its blank, or the O
            // would remain.
            EXPECT_EQ(text_at(f.row, f.col, int(std::string_view(expected).size())), expected) << c.name;
            // Stepping replaces the whole value and leaves the cursor at the start, unlike typing,
            // which moves it.
            EXPECT_EQ(S.edit_position, 1) << c.name;
        }
        // This holds for the unknown values as well: Space starts a change even if the text stays
        // the same.
        EXPECT_EQ(S.change_in_progress, 1) << c.name;
    }
}

// Space looks for the next programmed pre-select after the current value and wraps round, passing
// over those not programmed.
TEST_F(FieldEditTest, SelectionStepsOnlyOverProgrammedPreselects) {
    struct Case {
        uint8_t p1, p2, p3;
        const char* value;
        std::vector<const char*> steps;
    };
    // With 1 and 3 programmed, "1" goes to "3   " and then back to "1   ". "NONE" goes to the
    // first programmed one. A current 3 that is not programmed still serves as the starting point
    // and leads to 1. If no other choice exists, the text stays as it was, without padding: "2"
    // remains "2".
    const Case cases[] = {
        {0, 0, 1, "NONE", {"3   ", "3   "}},
        {1, 1, 1, "NONE", {"1   ", "2   ", "3   ", "1   "}},
        {1, 0, 1, "1", {"3   ", "1   "}},
        {0, 1, 0, "2", {"2"}},
        {1, 1, 0, "3", {"1   ", "2   ", "1   "}},
        {0, 0, 0, "NONE", {"NONE"}},
        {1, 1, 1, "XXXX", {"XXXX"}},
    };
    for (const Case& c : cases) {
        restart();
        show_screen(screen_status, true);
        // Column 2 belongs to Unit B, so its flags are the ones that count. Index 0 stands for
        // pre-select 1.
        S.devices[device_unit_b].preset_programmed[0] = c.p1;
        S.devices[device_unit_b].preset_programmed[1] = c.p2;
        S.devices[device_unit_b].preset_programmed[2] = c.p3;
        S.status_fields[2][5].set(c.value);
        select(2, 5);
        for (const char* expected : c.steps) {
            keys(" ");
            EXPECT_EQ(S.edit_text, expected) << c.value << " with " << int(c.p1) << int(c.p2) << int(c.p3);
        }
        EXPECT_EQ(S.change_in_progress, 1) << "an unchanged step still starts a change";
    }
}

// user_ps follows the parity field of column 1 on a single system and of column 0 on a redundant
// one. Stepping the parity in columns 1 or 2 of a redundant system leaves it alone.
TEST_F(FieldEditTest, ParityStepSetsTheProgramsOwnParityOnlyForItsOwnDevice) {
    struct Case {
        bool redundant;
        int column;
        int user_ps_after;   // starting from 0 with the field "EV"
    };
    const Case cases[] = {{false, 1, 1}, {true, 0, 1}, {true, 1, 0}, {true, 2, 0}};
    for (const Case& c : cases) {
        restart();
        show_screen(screen_commutil, c.redundant);
        S.commutil_fields[c.column][2].set("EV");
        select(c.column, 2);
        // EV steps to OD, which is what sets user_ps to 1 in the columns that count.
        keys(" ");
        EXPECT_EQ(int(S.user_ps), c.user_ps_after) << "column " << c.column;
        if (c.user_ps_after) {
            // Two more steps go through NO to EV. Only the value after the second is checked.
            keys("  ");
            EXPECT_EQ(int(S.user_ps), 0) << "NO then EV";
        }
    }
}

// On a field without a list of choices Space is an ordinary typed character. As the first one it
// empties the value, so nothing follows the underscore in the frame.
TEST_F(FieldEditTest, SpaceOnATypedFieldTypesABlank) {
    show_screen(screen_status, false);
    S.status_fields[1][3].set("1234.5");
    select(1, 3);
    keys(" \r");
    EXPECT_EQ(sent(), "<2/DCF_\r");
}

// Esc must undo a change completely: the flags, the display, the colour and the edit buffer.
TEST_F(FieldEditTest, EscapeAbandonsTheTypedTextAndShowsTheStoredValue) {
    show_screen(screen_status, true);
    S.status_fields[0][1].set("AUTO");
    select(0, 1);
    const DisplayField& f = selected_field();
    keys(" ");
    // Makes sure the step reached the display. Without it, finding AUTO again after Esc would
    // prove nothing.
    ASSERT_EQ(text_at(f.row, f.col, 4), "MAN ");
    keys("\x1b");
    EXPECT_EQ(S.change_in_progress + S.devices[device_rsu].change_pending, 0);
    EXPECT_EQ(text_at(f.row, f.col, 4), "AUTO");
    EXPECT_EQ(vp.colour_at(f.row, f.col), value_colour);
    EXPECT_EQ(S.edit_text, "AUTO") << "the typed text is dropped";
    // Had the dropped "MAN " survived as the starting point, this step would give "AUTO" instead.
    keys(" ");
    EXPECT_EQ(S.edit_text, "MAN ") << "a step after Esc starts from the shown value";
    keys("\r");
    // The record covers the whole test, so the abandoned step sent no frame. The blank that pads
    // "MAN " is not sent either.
    EXPECT_EQ(sent(), "<1/ULM_MAN\r");
}

// No change is under way here, so Esc redraws the field even without one. The other Esc test shows
// that a plain value gets the value colour.
TEST_F(FieldEditTest, EscapeShowsSlashValuesInTheLabelColourOnTheStatusScreen) {
    show_screen(screen_status, true);
    S.status_fields[0][0].set("N/A");
    select(0, 0);
    keys("\x1b");
    EXPECT_EQ(vp.colour_at(selected_field().row, selected_field().col), label_colour);
}

struct FrameCase {
    const char* name;
    int screen, column, row;
    const char* value;      // stored before the change
    const char* typed;      // then Enter
    const char* frame;
    int long_timeout;
};

// The digit after "<" is the address given by show_screen: 1 for the RSU, 2 for Unit A, 3 for Unit
// B. On a redundant system the units' own addresses are changed through the RSU. The pre-select
// number in a frame follows the row, 6 giving 2 and 12 giving 3. Some choices, such as NO, send
// only the address. RFJ shows the merge: 5 typed over 12 gives 52.
const FrameCase frame_cases[] = {
    {"status ULM", 1, 0, 1, "AUTO", " ", "<1/ULM_MAN\r", 0},
    {"status ASB", 1, 0, 5, "3", "4", "<1/ASB_4\r", 0},
    {"status SEL goes with the long time-out", 1, 2, 5, "1", "2", "<3/SEL_2\r", 1},
    {"status UCA", 1, 1, 2, "10", "12", "<2/UCA_12\r", 0},
    {"pre-select PROG", 2, 2, 6, "NO  ", " ", "<3/PGM_2\r", 1},
    {"pre-select CLR", 2, 1, 12, "PROG", " ", "<2/CPGM_3\r", 1},
    {"pre-select NO sends the bare frame", 2, 1, 0, "CLR ", " ", "<2/\r", 1},
    {"comm/util RSU address", 3, 0, 0, "1", "7", "<1/ASR_7\r", 0},
    {"comm/util Unit A address goes to the RSU", 3, 1, 0, "2", "8", "<1/ASA_8\r", 0},
    {"comm/util non-numeric address is put back", 3, 2, 0, "3", "1A", "<1/\r", 0},
    {"comm/util baud rate", 3, 2, 1, "9600 ", " ", "<3/BR_19200\r", 0},
    {"comm/util lock", 3, 1, 4, "EN", " ", "<2/LM_LK\r", 0},
    {"comm/util RFJ", 3, 1, 5, "12", "5", "<2/RFJ_52\r", 0},
    {"comm/util CLNA to CAL", 3, 1, 9, "NO ", " ", "<2/CLNA_\r", 0},
    {"comm/util CLNA to NO", 3, 1, 9, "CAL", " ", "<2/\r", 0},
    {"comm/util LFE", 3, 2, 7, "OFF", " ", "<3/LFE_ON\r", 0},
    {"comm/util Acquire Comm to NO", 3, 1, 3, "YES", " ", "<2/\r", 0},
};

TEST_F(FieldEditTest, EnterSendsEachScreensCommand) {
    for (const FrameCase& c : frame_cases) {
        restart();
        show_screen(c.screen, true);
        field_at(c.column, c.row).set(c.value);  // of the screen now shown
        select(c.column, c.row);
        port().clear_record();
        // Neither 0 nor 1, so Enter must write the flag itself in both kinds of case.
        S.long_timeout = 7;
        keys(c.typed);
        keys("\r");
        EXPECT_EQ(sent(), c.frame) << c.name;
        EXPECT_EQ(S.long_timeout, c.long_timeout) << c.name;
    }
}

// On a single system the bare frame goes to Unit A's own address, not to the RSU as in the
// redundant case of the table. The field must keep its old 2.
TEST_F(FieldEditTest, NonNumericAddressGetsTheOldOneBack) {
    show_screen(screen_commutil, false);
    select(1, 0);
    keys("1A\r");
    EXPECT_EQ(sent(), "<2/\r");
    EXPECT_EQ(S.commutil_fields[1][0].text(), "2");
}

// Row 6 is the second pre-select, hence index 1 of the flags. Enter sets or clears the flag at
// once, without waiting for an answer.
TEST_F(FieldEditTest, PreselectRequestsSetAndClearTheProgrammedFlag) {
    show_screen(screen_preselect, true);
    select(2, 6);
    keys(" \r");
    EXPECT_EQ(S.devices[device_unit_b].preset_programmed[1], 1);
    select(2, 6);
    // No answer arrives in this test, so the field is given by hand the value it would step from:
    // PROG goes to CLR.
    S.preselect_fields[2][6].set("PROG");
    // Selecting again loads the new value into the edit buffers.
    select(2, 6);
    // The flag is cleared by hand for the same reason, since Enter leaves it set.
    S.change_in_progress = 0;
    keys(" \r");
    EXPECT_EQ(S.devices[device_unit_b].preset_programmed[1], 0);
    EXPECT_EQ(S.devices[device_unit_a].preset_programmed[1], 0);
}

// In the RSW cases Enter on the LFE field sends the value of the RSW field in row 6 and not the ON
// just chosen.
TEST_F(FieldEditTest, LfeGoesAsRswForOlderTerminalsBehindALock) {
    struct Case {
        const char* a_id;
        const char* b_id;
        uint8_t locked;
        const char* frame;
    };
    // The first two rows differ only in the lock, and the third only in the version from the
    // first. The last two differ in Unit B's id: with a 740R as Unit A, an older MVX-740 as Unit B
    // is enough for RSW.
    const Case cases[] = {
        {"MVX-740 SW_1.05 X", "MVX-740 SW_1.05 X", 1, "<2/RSW_INDEP\r"},
        {"MVX-740 SW_1.05 X", "MVX-740 SW_1.05 X", 0, "<2/LFE_ON\r"},
        {"MVX-740 SW_9.99 X", "MVX-740 SW_9.99 X", 1, "<2/LFE_ON\r"},
        {"740R SW_1.05 XXXXX", "740R SW_1.05 XXXX", 1, "<2/LFE_ON\r"},
        {"740R SW_1.05 XXXXX", "MVX-740 SW_1.05 X", 1, "<2/RSW_INDEP\r"},
    };
    for (const Case& c : cases) {
        restart();
        show_screen(screen_commutil, true);
        S.devices[device_unit_a].id = c.a_id;
        S.devices[device_unit_b].id = c.b_id;
        // The lock is set on Unit B although the field edited is in Unit A's column and the frame
        // goes to address 2.
        S.devices[device_unit_b].locked = c.locked;
        S.commutil_fields[1][6].set("INDEP");
        S.commutil_fields[1][7].set("OFF");
        select(1, 7);
        port().clear_record();
        keys(" \r");
        EXPECT_EQ(sent(), c.frame) << c.a_id << " / " << c.b_id << " locked " << int(c.locked);
    }
}

// Exactly one device is marked as having a change pending, the one whose column is selected, next
// to the common flag.
TEST_F(FieldEditTest, ChangeFlagsFollowTheSelectedColumn) {
    show_screen(screen_status, true);
    for (int column : {0, 1, 2}) {
        // Without this the flag set in the previous column would still be up and the comparisons
        // below would fail.
        clear_change_flags();
        select(column, 2);
        keys("1");
        EXPECT_EQ(S.change_in_progress, 1);
        EXPECT_EQ(S.devices[device_rsu].change_pending, column == 0);
        EXPECT_EQ(S.devices[device_unit_a].change_pending, column == 1);
        EXPECT_EQ(S.devices[device_unit_b].change_pending, column == 2);
    }
    // The last pass left the common flag and Unit B's set, so the zero sum shows that they are
    // really cleared.
    clear_change_flags();
    EXPECT_EQ(S.change_in_progress + S.devices[device_rsu].change_pending + S.devices[device_unit_a].change_pending +
                  S.devices[device_unit_b].change_pending,
              0);
}

}  // namespace
}  // namespace korvan::test
