/*
 * Drives the fault log screen through its key handlers and compares what is drawn with the state
 * in S. A typical test fills S.fault_log in memory, calls open_fault_log() and then presses keys;
 * a record appended after the opening is not on the screen. The helpers read numbers, text and
 * colours back from the display, so a selection passes only when picture, cursor and S agree.
 * Records are numbered from the oldest but listed newest first, so moving down the screen lowers
 * the number.
 */
#include <string>
#include <vector>

#include "tests/screens/screen_fixture.h"

namespace korvan::test {
namespace {

// Line n of the window is row list_top + n - 1, so its 15 lines fill rows 7 to 21.
constexpr int list_top = 7;  // screen row of the list window's first line

class FaultLogScreen : public ScreenTest {
protected:
    // Records numbered 1 (oldest) to n, each text naming its number.
    void make_log(int n) {
        // Appends without clearing, and the texts start again at "fault 1" on a second call.
        for (int k = 1; k <= n; ++k) {
            FaultRecord r;
            r.date = "03/14/94";
            r.time = "10:22:05";
            r.equipment = k % 2 ? "Unit A" : "RSU";
            r.text = "fault " + std::to_string(k);
            S.fault_log.push_back(r);
        }
    }
    int number_on_line(int line) const {
        // A number starts in column 5, so a blank there means an unused line; std::stoi stops at
        // the blanks after the digits.
        const std::string cells = text_at(list_top + line - 1, 5, 7);
        return cells[0] == ' ' ? 0 : std::stoi(cells);
    }
    // The numbers shown, top line first.
    std::vector<int> shown() const {
        std::vector<int> numbers;
        for (int line = 1; line <= 15 && number_on_line(line); ++line) numbers.push_back(number_on_line(line));
        return numbers;
    }
    static std::vector<int> falling(int from, int to) {
        std::vector<int> v;
        for (int n = from; n >= to; --n) v.push_back(n);
        return v;
    }
    // The one highlighted line (0 if none), checked against the selection.
    int highlighted_line() const {
        int found = 0;
        for (int line = 1; line <= 15; ++line)
            if (vp.colour_at(list_top + line - 1, 44) == S.value_text_colour && text_at(list_top + line - 1, 44, 1) != " ") {
                EXPECT_EQ(found, 0) << "two lines highlighted";
                found = line;
            }
        return found;
    }
    // `made_as`: the number the record had when it was made (0: `number`).
    void expect_selection(int line, int number, int made_as = 0) {
        EXPECT_EQ(highlighted_line(), line);
        // The cursor row counts from the top of the list window, not of the screen.
        EXPECT_EQ(cursor().row, line);
        EXPECT_EQ(S.fault_selected_number, number);
        EXPECT_EQ(number_on_line(line), number);
        // Numbers shift when an older record is deleted but texts do not, so the text proves which
        // record is selected: with "fault 1" gone, "fault 2" has number 1.
        EXPECT_EQ(S.fault_selected->text.view(), "fault " + std::to_string(made_as ? made_as : number));
    }
    void press(void (*key)(), int times) {
        for (int i = 0; i < times; ++i) key();
    }
};

TEST_F(FaultLogScreen, SeventeenRecordsScrollAtBothEdges) {
    S.redundant_flag = 1;
    make_log(17);
    open_fault_log();
    EXPECT_EQ(text_at(1, 18, 43), "REDUNDANT CONFIGURATION - CURRENT FAULT LOG");
    EXPECT_EQ(text_at(3, 22, 34), "Total number of stored faults = 17");
    EXPECT_TRUE(coloured(3, 22, 34, S.alert_text_colour));
    EXPECT_EQ(text_at(list_top, 1, 60), "    17      03/14/94  10:22:05   Unit A    fault 17         ");
    EXPECT_EQ(shown(), falling(17, 3));
    expect_selection(1, 17);

    press(select_newer_fault, 1);  // already the newest
    expect_selection(1, 17);

    press(select_older_fault, 14);
    expect_selection(15, 3);
    EXPECT_EQ(shown(), falling(17, 3));

    select_older_fault();  // scrolls
    EXPECT_EQ(shown(), falling(16, 2));
    expect_selection(15, 2);
    EXPECT_EQ(S.fault_top_number, 16);
    // Text rows are 16 pixels high, so y = 332 lies in row 21, the window's last line, where
    // scrolling up brings in a new record.
    EXPECT_EQ(pixel(85, 16 * 21 - 4), S.border_colour);  // box line mended after the scroll

    select_older_fault();
    EXPECT_EQ(shown(), falling(15, 1));
    expect_selection(15, 1);
    select_older_fault();  // record 1: nothing
    EXPECT_EQ(shown(), falling(15, 1));
    expect_selection(15, 1);

    press(select_newer_fault, 14);
    expect_selection(1, 15);
    press(select_newer_fault, 2);  // scrolls down twice
    EXPECT_EQ(shown(), falling(17, 3));
    expect_selection(1, 17);
    EXPECT_EQ(S.fault_top_number, 17);
    EXPECT_EQ(pixel(85, 16 * (list_top - 1) + 4), S.border_colour);
}

TEST_F(FaultLogScreen, EmptyLogShowsNoFaultsAndIgnoresKeys) {
    dir.write("korvan.flt", "");
    open_fault_log();
    EXPECT_EQ(text_at(3, 22, 33), "Total number of stored faults = 0");
    EXPECT_EQ(text_at(list_top, 44, 9), "No Faults");
    for (void (*key)() : {select_newer_fault, select_older_fault, clear_selected_fault, clear_all_faults}) key();
    EXPECT_EQ(text_at(list_top, 44, 9), "No Faults");
    EXPECT_EQ(highlighted_line(), 0);
    EXPECT_TRUE(S.fault_log.empty());
    EXPECT_EQ(S.current_screen, screen_fault_log);

    // A fault arriving while the empty list is shown is not on the screen:
    // the keys still have nothing to act on, and the record stays.
    make_log(1);
    for (void (*key)() : {select_newer_fault, select_older_fault, clear_selected_fault}) key();
    EXPECT_EQ(S.fault_log.size(), 1u);
}

TEST_F(FaultLogScreen, DeletingTheSelectedRecord) {
    struct Case {
        const char* name;
        int records, downs;
        int line_after, number_after, made_as;  // the selection after F8 (line 0: none)
        std::vector<int> shown_after;
    };
    const Case cases[] = {
        {"newest", 17, 0, 1, 16, 16, falling(16, 2)},
        {"in the middle", 17, 3, 4, 13, 13, falling(16, 2)},
        {"after scrolling", 17, 15, 15, 1, 1, falling(15, 1)},
        {"the oldest", 3, 2, 2, 1, 2, falling(2, 1)},  // the new oldest, one line up
        {"the only one", 1, 0, 0, 1, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // make_log() only appends, so each case needs a fresh state, with the display settings
        // made again after the reset.
        reset_state();
        use_colours(colour_display);
        S.screen_width_px = 640;
        S.screen_height_px = 480;
        make_log(c.records);
        open_fault_log();
        press(select_older_fault, c.downs);
        // Read before the deletion, which changes what S.fault_selected refers to.
        const std::string deleted = S.fault_selected->text.str();
        clear_selected_fault();

        EXPECT_EQ(S.fault_count, c.records - 1);
        // The label takes 32 of the 34 cells, so a count of one digit leaves a blank at the end.
        EXPECT_EQ(text_at(3, 22, 34), "Total number of stored faults = " + std::to_string(c.records - 1) +
                                           (c.records - 1 < 10 ? " " : ""));
        for (const FaultRecord& r : S.fault_log) EXPECT_NE(r.text.view(), deleted);
        EXPECT_EQ(shown(), c.shown_after);
        if (c.line_after) {
            expect_selection(c.line_after, c.number_after, c.made_as);
        } else {
            EXPECT_EQ(text_at(list_top, 44, 9), "No Faults");
            EXPECT_EQ(highlighted_line(), 0);
            EXPECT_GE(cursor().row, 1);
        }
    }
}

TEST_F(FaultLogScreen, DeletionsLeaveTheFileAlone) {
    // This record matches none of the four in memory, so saving the list after either deletion
    // would change the file's bytes.
    const std::string file = "03/14/94\t10:22:05\tUnit A\tHPA:  High Power Amplifier fault\r\n";
    dir.write("korvan.flt", file);
    make_log(4);
    open_fault_log();
    clear_selected_fault();
    EXPECT_EQ(dir.read("korvan.flt"), file);
    clear_all_faults();
    EXPECT_EQ(dir.read("korvan.flt"), file);
    EXPECT_TRUE(S.fault_log.empty());
    EXPECT_EQ(text_at(3, 22, 33), "Total number of stored faults = 0");
    EXPECT_EQ(text_at(list_top, 44, 9), "No Faults");
    EXPECT_EQ(cursor().row, 1);
    EXPECT_EQ(cursor().col, 2);
}

TEST_F(FaultLogScreen, NewFaultWhileShownKeepsTheSelection) {
    make_log(3);
    open_fault_log();
    select_older_fault();
    make_log(1);  // appended as the newest, not shown
    EXPECT_EQ(text_at(3, 22, 33), "Total number of stored faults = 3");
    // The first press goes from number 2 to 3; the second must stop there although S.fault_log now
    // holds four records.
    select_newer_fault();
    select_newer_fault();  // the count on the screen still says 3
    EXPECT_EQ(S.fault_selected_number, 3);
    EXPECT_EQ(cursor().row, 1);
}

}  // namespace
}  // namespace korvan::test
