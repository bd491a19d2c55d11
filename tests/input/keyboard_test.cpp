// The key map: every key on every screen, with and without a change under
// way. Each row names the screens a key acts on and whether a change in
// progress blocks it; on every other screen the key must do nothing.
#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <iterator>

#include "tests/input/input_fixture.h"

namespace korvan::test {
namespace {

namespace scan = platform::scan;

// Bit s stands for screen s, so on({1, 2, 3}) is 2 + 4 + 8 = 14. Bit 0 stays unused, and 7 is the
// highest number that fits into the eight bits.
constexpr uint8_t on(std::initializer_list<int> screens) {
    uint8_t m = 0;
    for (int s : screens) m = uint8_t(m | (1u << s));
    return m;
}
constexpr uint8_t params = on({1, 2, 3});
constexpr uint8_t any = on({1, 2, 3, 4, 5, 6});
constexpr uint8_t not_keys = on({1, 2, 3, 4, 5});
constexpr uint8_t none = 0;

// One effect of one key. A key that does different things on different screens has several rows,
// each with its own screens and guard.
struct KeyCase {
    const char* name;
    int scan_code;     // 0: the ordinary character below
    char ch;
    uint8_t screens;   // where it acts
    bool guarded;      // blocked by change_in_progress
    // A plain function pointer, so the lambdas in the table can capture nothing and read the
    // program state directly. The check must be false in the starting state, because it is also
    // run where the key must not act.
    bool (*acted)();
};

// Everything a key could change, as one text.
std::string snapshot() {
    // The commas keep neighbouring numbers apart; without them 1 and 23 would read the same as 12
    // and 3.
    std::string s;
    for (int v : {int(S.current_screen), int(S.exit_requested), int(S.fault_reread_requested),
                  int(S.baud_menu_open), int(S.parity_menu_open), int(S.selected_column), int(S.selected_row),
                  int(S.edit_position), int(S.edit_pointer), int(S.half_second_ticks), int(S.line_position),
                  int(S.macro_row), int(S.macro_column), int(S.fault_selected_number),
                  int(S.fault_log.size()), int(S.change_in_progress)})
        s += std::to_string(v) + ",";
    s += S.edit_text.str() + "," + S.terminal_line.str() + "," + S.command_buffer.str();
    for (const auto& m : S.key_macros) s += "," + m.str();
    // Only the existence of the key file counts here, not its content.
    return s + (std::filesystem::exists("korvan.key") ? ",file" : "");
}
// Holds the snapshot taken just before the key is dispatched. It is a global because the checks in
// the table take no arguments.
std::string before;
bool changed_anything() { return snapshot() != before; }

// The starting point is column 2. Home and Tab both lead out of it, to column 0 or, on the
// pre-select screen, column 1.
bool left_field_selection() { return S.selected_column != 2; }
// Compares with the starting field of set_up_screen, which is row 6 on the pre-select screen and
// row 1 elsewhere.
bool moved_selection() { return S.selected_column != 2 || S.selected_row != (S.current_screen == 2 ? 6 : 1); }
// The screen number alone would not do when the key is pressed on the terminal screen itself. The
// emptied line, "ABC" before, shows that the mode was entered anew.
bool on_terminal_afresh() { return S.current_screen == 4 && S.terminal_line.empty(); }
template <int s>
bool on_parameter_screen() {
    // The start values are 7 and 1, so the two zeros prove that the key acted even when its own
    // screen was already showing.
    return S.current_screen == s && S.half_second_ticks == 0 && S.devices[device_rsu].slot_done == 0;
}

// Expected values are one step from the starting point: edit position 3, macro row 9, macro column
// 59, the middle of three fault records. Left thus gives position 2 on a parameter screen and
// column 58 on the key screen. Testing that the macro column is still 59 keeps the two effects
// apart. Enter on a parameter screen has two outcomes, a reloaded edit text or a filled command
// buffer, and either will do.
const KeyCase key_cases[] = {
    {"Alt-P", scan::alt_p, 0, on({4}), false, [] { return S.parity_menu_open == 1; }},
    {"Alt-S", scan::alt_s, 0, on({6}), false, [] { return std::filesystem::exists("korvan.key"); }},
    {"Alt-K", scan::alt_k, 0, on({4}), false, [] { return S.current_screen == 6 && S.macro_row == 5; }},
    {"Alt-X", scan::alt_x, 0, any, true, on_terminal_afresh},
    {"Alt-C", scan::alt_c, 0, on({6}), false, [] { return S.key_macros[1] == "none"; }},
    {"Alt-B", scan::alt_b, 0, on({4}), false, [] { return S.baud_menu_open == 1; }},
    {"F1", scan::f1, 0, not_keys, true, on_parameter_screen<1>},
    {"F2", scan::f2, 0, not_keys, true, on_parameter_screen<2>},
    {"F3", scan::f3, 0, not_keys, true, on_parameter_screen<3>},
    {"F4", scan::f4, 0, any, true, on_terminal_afresh},
    {"F5", scan::f5, 0, not_keys, true, [] { return S.current_screen == 5 && S.fault_selected_number == 3; }},
    {"F6", scan::f6, 0, on({1}), true, [] { return S.fault_reread_requested == 1; }},
    {"F7", scan::f7, 0, not_keys, false, [] { return S.exit_requested == 1; }},
    {"F8", scan::f8, 0, on({5}), false, [] { return S.fault_log.size() == 2; }},
    {"F9", scan::f9, 0, on({5}), false, [] { return S.fault_log.empty(); }},
    {"Home", scan::home, 0, params, true, left_field_selection},
    {"Up", scan::up, 0, params, true, moved_selection},
    {"Up on the fault log", scan::up, 0, on({5}), false, [] { return S.fault_selected_number == 3; }},
    {"Up on the key screen", scan::up, 0, on({6}), false, [] { return S.macro_row == 8; }},
    {"Left", scan::left, 0, params, false, [] { return S.edit_position == 2 && S.macro_column == 59; }},
    {"Left on the key screen", scan::left, 0, on({6}), false, [] { return S.macro_column == 58; }},
    {"Right", scan::right, 0, params, false, [] { return S.edit_position == 4 && S.macro_column == 59; }},
    {"Right on the key screen", scan::right, 0, on({6}), false, [] { return S.macro_column == 60; }},
    {"Down", scan::down, 0, params, true, moved_selection},
    {"Down on the fault log", scan::down, 0, on({5}), false, [] { return S.fault_selected_number == 1; }},
    {"Down on the key screen", scan::down, 0, on({6}), false, [] { return S.macro_row == 10; }},
    {"Alt-1", scan::alt_1, 0, on({4}), false, [] { return S.terminal_line == "XYZ"; }},
    {"Alt-9", scan::alt_9, 0, on({4}), false, [] { return S.terminal_line == "RST"; }},
    {"Alt-0", scan::alt_0, 0, on({4}), false, [] { return S.terminal_line == "UVW"; }},
    {"Backspace", 0, 0x08, params, false, [] { return S.edit_position == 2 && S.macro_column == 59; }},
    {"Backspace on terminal", 0, 0x08, on({4}), false, [] { return S.terminal_line == "AB" && S.macro_column == 59; }},
    {"Backspace on the key screen", 0, 0x08, on({6}), false, [] { return S.macro_column == 58; }},
    {"Tab", 0, 0x09, params, true, left_field_selection},
    {"Enter", 0, 0x0D, params, false, [] { return !(S.edit_text == "QQ") || !S.command_buffer.empty(); }},
    {"Enter on terminal", 0, 0x0D, on({4}), false, [] { return S.terminal_line.empty(); }},
    {"Enter on the key screen", 0, 0x0D, on({6}), false, [] { return S.key_macros[4] == "ABC"; }},
    {"Esc", 0, 0x1B, params, false, [] { return !(S.edit_text == "QQ"); }},
    // Typed at the third character: of what was typed during a change, else of the field's value.
    {"typed a", 0, 'a', params, false, [] { return S.edit_text.size() == 3 && S.edit_text.at(2) == 'A'; }},
    {"typed a on terminal", 0, 'a', on({4}), false, [] { return S.terminal_line == "ABCA" && S.macro_column == 59; }},
    {"typed a on the key screen", 0, 'a', on({6}), false, [] { return S.macro_column == 60; }},
    {"control character", 0, 0x01, on({1, 2, 3, 4, 6}), false,
     [] {
         // One row covers five screens, so there is one alternative for each place a typed
         // character can show: the edit text, the terminal line or the key screen's cursor.
         return (S.edit_text.size() == 3 && S.edit_text.at(2) == '\x01') || S.terminal_line == "ABC\x01" ||
                S.macro_column == 60;
     }},
    {"F10", scan::f10, 0, none, false, changed_anything},
    {"PgUp", scan::pgup, 0, none, false, changed_anything},
    {"PgDn", scan::pgdn, 0, none, false, changed_anything},
    {"End", scan::end, 0, none, false, changed_anything},
    {"Ins", scan::ins, 0, none, false, changed_anything},
    {"Del", scan::del, 0, none, false, changed_anything},
};

class KeyMapTest : public InputTest {
protected:
    // The same starting point on every screen: a field selected in Unit B's
    // column, a typed terminal line, definition 4 being edited, a fault log of
    // three records with the middle one selected.
    void set_up_screen(int screen, bool change) {
        S.redundant_flag = 1;
        // The records must be there before the log is opened, as opening and the step after it
        // choose one of them.
        for (int k = 0; k < 3; ++k) S.fault_log.push_back(FaultRecord{});
        open_fault_log();
        select_older_fault();
        // Set only after the log calls, so that the screen under test is the one that stands. Only
        // the state is prepared; nothing draws that screen here.
        S.current_screen = uint8_t(screen);
        S.reply_screen = uint8_t(screen);   // the screen before the key
        S.selected_column = 2;
        S.selected_row = screen == 2 ? 6 : 1;
        S.edit_position = 3;
        S.edit_pointer = 2;
        // Two characters with the cursor at position 3, so during a change a typed letter is
        // appended as the third.
        S.edit_text = "QQ";
        // Non-zero here and in slot_done below, so that a restart of the poll cycle can be seen.
        S.half_second_ticks = 7;
        S.devices[device_rsu].slot_done = 1;
        S.terminal_line = "ABC";
        S.line_position = 3;
        S.macro_row = 9;
        S.macro_column = 59;
        // All definitions are filled first, then three get texts of their own, so that Alt-1,
        // Alt-9 and Alt-0 can be told apart by what they put on the terminal line.
        for (auto& m : S.key_macros) m = "DEF";
        S.key_macros[1] = "XYZ";
        S.key_macros[0] = "UVW";
        S.key_macros[9] = "RST";
        S.change_in_progress = change;
    }
};

// Tries each row on all six screens, with and without a change, from a fresh start each time. A
// row must show its effect exactly where it says so.
TEST_F(KeyMapTest, EachKeyActsOnlyOnItsScreensAndRespectsTheChangeGuard) {
    for (const KeyCase& k : key_cases) {
        for (int screen = 1; screen <= 6; ++screen) {
            for (bool change : {false, true}) {
                restart();
                // restart() resets program state but not the disk. A file written by an earlier
                // Alt-S or Alt-C would make Alt-S seem to act where it must not.
                std::filesystem::remove("korvan.key");
                set_up_screen(screen, change);
                if (k.scan_code)
                    vp.press_extended(k.scan_code);
                else
                    vp.type(std::string(1, k.ch));
                // Taken with the key already waiting but not yet dispatched, so any difference
                // later comes from the dispatch.
                before = snapshot();
                // Called once and not through drain(), which would swallow leftovers that the last
                // check is there to find.
                dispatch_key();
                // Tells whether row r describes the key just pressed and applies to this screen
                // and change state. It is used for the current row and then for the whole table.
                const auto acts = [&](const KeyCase& r) {
                    return r.scan_code == k.scan_code && r.ch == k.ch && (r.screens & (1u << screen)) &&
                           !(r.guarded && change);
                };
                EXPECT_EQ(k.acted(), acts(k)) << k.name << " on screen " << screen << (change ? " during a change" : "");
                // A row that does not act is not enough to demand that nothing happens. Up on
                // screen 5 is outside the "Up" row, but "Up on the fault log" covers it. On screen
                // 4 no row for Up applies, so there the snapshot must be unchanged.
                if (std::none_of(std::begin(key_cases), std::end(key_cases), acts)) {
                    EXPECT_FALSE(changed_anything())
                        << k.name << " must do nothing on screen " << screen << (change ? " during a change" : "");
                }
                EXPECT_FALSE(platform::key_waiting()) << k.name << ": the whole key is consumed";
            }
        }
    }
}

// The key screen edits its definition in terminal_line too, which is why both cases look there.
TEST_F(KeyMapTest, LowerCaseLettersAreTypedUpperCaseOnEveryTypingScreen) {
    struct Case {
        int screen;
        const char* typed;
        const char* line;
    };
    // The backquote and the brace are the ASCII neighbours of a and z, so they pin both ends of
    // the range that is converted.
    const Case cases[] = {{4, "az{`", "ABCAZ{`"}, {6, "q", "ABCQ"}};
    for (const Case& c : cases) {
        restart();
        set_up_screen(c.screen, false);
        keys(c.typed);
        EXPECT_EQ(S.terminal_line.str(), c.line) << "screen " << c.screen;
    }
}

TEST_F(KeyMapTest, ParameterScreenKeysRedrawAndRestartThePollCycle) {
    show_screen(screen_commutil, true);
    // F2 comes twice so that choosing the screen already showing must restart everything as well.
    for (int key : {scan::f2, scan::f2, scan::f1, scan::f3}) {
        S.half_second_ticks = 9;
        for (DeviceState& device : S.devices) device.poll_step = 4;
        // The slot flags start as the opposite of what is expected below, so that each of the
        // three has to be written.
        S.devices[device_unit_a].slot_done = S.devices[device_unit_b].slot_done = 0;
        S.devices[device_rsu].slot_done = 1;
        S.edit_text = "junk";
        ext(key);
        // Relies on F1 to F3 having consecutive scan codes: F3 gives 2 + 1 = 3.
        EXPECT_EQ(S.current_screen, key - scan::f1 + 1);
        EXPECT_EQ(S.half_second_ticks, 0);
        // All three steps start at 4, and together they must come to 3 after the key.
        EXPECT_EQ(S.devices[device_rsu].poll_step + S.devices[device_unit_a].poll_step +
                      S.devices[device_unit_b].poll_step,
                  3);
        EXPECT_EQ(S.devices[device_unit_a].slot_done + S.devices[device_unit_b].slot_done, 2);
        EXPECT_EQ(S.devices[device_rsu].slot_done, 0);
        EXPECT_EQ(S.edit_position, 1);
        EXPECT_EQ(S.edit_text, selected_field().text()) << "the edit buffers follow the new selection";
    }
}

// Latches are set in two different columns, so clearing only one device's column would be noticed.
TEST_F(KeyMapTest, FaultClearingDropsTheLatchesAndAsksForTheFaultsAgain) {
    show_screen(screen_status, true);
    S.status_fields[0][12].latched = 1;
    S.status_fields[2][20].latched = 1;
    ext(scan::f6);
    EXPECT_EQ(S.status_fields[0][12].latched, 0);
    EXPECT_EQ(S.status_fields[2][20].latched, 0);
    EXPECT_EQ(S.fault_reread_requested, 1);
}

// The Esc case of the guard: the same F2 is tried before and after, with only Esc between.
TEST_F(KeyMapTest, EscapeEndsAChangeSoThatScreenKeysWorkAgain) {
    show_screen(screen_status, true);
    select(1, 0);
    keys("9");
    ext(scan::f2);
    EXPECT_EQ(S.current_screen, screen_status) << "F2 is blocked while a change is typed";
    keys("\x1b");
    ext(scan::f2);
    EXPECT_EQ(S.current_screen, screen_preselect);
}

// F4 and Alt-X, the ways out of the key screen, are both blocked during a change. If Alt-K left
// the flag of an open list set, the operator could not get out.
TEST_F(KeyMapTest, KeyScreenIsLeftOnlyToTerminalModeEvenFromAnOpenRadioList) {
    enter_terminal_mode();
    ext(scan::alt_b);
    ext(scan::alt_p);
    // Makes sure the open lists really hold the change flag; otherwise the check after Alt-K would
    // prove nothing.
    ASSERT_EQ(S.change_in_progress, 1);
    ext(scan::alt_k);
    EXPECT_EQ(S.current_screen, screen_key_definitions);
    EXPECT_EQ(S.baud_menu_open + S.parity_menu_open + S.change_in_progress, 0)
        << "the lists close so the key screen does not hold the change flag";
    // These keys must do nothing with no change under way, so it is the screen that stops them and
    // not the guard. F7 must not ask for the exit either.
    for (int key : {scan::f1, scan::f2, scan::f3, scan::f5, scan::f7}) {
        ext(key);
        EXPECT_EQ(S.current_screen, screen_key_definitions);
        EXPECT_EQ(S.exit_requested, 0);
    }
    ext(scan::alt_x);
    EXPECT_EQ(S.current_screen, screen_terminal);
    // Goes in a second time to try F4, the other way out.
    ext(scan::alt_k);
    ext(scan::f4);
    EXPECT_EQ(S.current_screen, screen_terminal);
}

// Alt-C alone must write the file, as Alt-S is not pressed here.
TEST_F(KeyMapTest, ClearAllMakesEveryDefinitionNoneAndSavesThem) {
    enter_terminal_mode();
    for (auto& m : S.key_macros) m = "<1/ET_^M";
    ext(scan::alt_k);
    ext(scan::alt_c);
    for (const auto& m : S.key_macros) EXPECT_EQ(m, "none");
    // Looks for the entry of Alt-9 in the file as saved, with its tab and quotes, so a change in
    // memory alone does not pass.
    EXPECT_NE(dir.read("korvan.key").find("<Alt>9 -\t\"none\""), std::string::npos);
    EXPECT_EQ(S.current_screen, screen_key_definitions);
}

}  // namespace
}  // namespace korvan::test
