// The change acknowledgement: accepted values with their side effects, and
// the LOCK / ERR refusals with their 27-tick pause.
#include <string>

#include "screens/screens.h"
#include "tests/replies/reply_fixture.h"

namespace korvan::test {
namespace {

// Plays one operator change and the device's answer to it. change() must run first: it puts the
// typed text in the field and marks a change as under way. answer() then lets the dispatcher
// settle it, keeping the value or bringing the old one back.
class Acknowledge : public ReplyTest {
protected:
    // The operator changed field (column, row) of `screen` to `typed` and sent it.
    void change(uint8_t screen, int column, int row, std::string_view typed) {
        S.current_screen = S.reply_screen = screen;
        S.selected_column = static_cast<uint8_t>(column);
        S.selected_row = static_cast<uint8_t>(row);
        // Must come before the typed text is set: it loads the edit buffers from the selected
        // field, so run later it would overwrite the typing with the old value. It also needs
        // screen, column and row already chosen.
        reload_edit_buffers();
        S.edit_text = typed;
        // From here the field itself holds the typed text, before the device has answered, so a
        // refusal has to put the old value back.
        commit_edit_text();
        // This flag makes dispatch_reply() read the answer as an acknowledgement and not as the
        // reply to a poll.
        S.change_in_progress = 1;
        S.poll_busy = 0;
    }
    void answer(std::string_view reply) {
        receive(reply);
        dispatch_reply();
    }
};

// The RF field starts as a drawn "ON ", so both its text and its cleared drawn flag show that the
// confirmed frequency changed it. The reply carries no RF value; "OFF" comes from the
// acknowledgement alone.
TEST_F(Acknowledge, ConfirmedUpConverterFrequencySwitchesTheRfOffAtOnce) {
    S.status_fields[2][1].set("ON ");
    S.status_fields[2][1].drawn = 1;
    change(screen_status, device_unit_b, 0, "6000.0");
    answer("<3/UCF_6000.0\r]");
    EXPECT_EQ(S.status_fields[2][0].text(), "6000.0");
    EXPECT_EQ(S.status_fields[2][1].text(), "OFF");
    EXPECT_EQ(S.status_fields[2][1].drawn, 0);
    // RF of Unit B: row 8, column 61, in the value colour.
    EXPECT_EQ(screen_text(8, 61, 3), "OFF");
    EXPECT_EQ(vp.colour_at(8, 61), value_colour);
    EXPECT_EQ(screen_text(7, 61, 6), "6000.0");
    EXPECT_EQ(S.edit_text.view(), "6000.0");
    EXPECT_EQ(S.edited_value.view(), "6000.0");
    EXPECT_EQ(S.poll_busy, 0);
    EXPECT_EQ(platform::get_text_colour(), normal_colour);
}

// The reply names the parameter just "X", so the side effect follows from the selected column and
// row. SEL sets status_reread_unit to its column, 1 or 2; ASA and ASB copy the value to the
// comm/util address of Unit A or Unit B.
TEST_F(Acknowledge, StatusSideEffectsByColumnAndRow) {
    struct Case {
        int column, row;
        const char* value;
        uint8_t reread;
        const char* unit_a_address;
        const char* unit_b_address;
    } cases[] = {
        {1, 5, "2", 1, "XX ", "XXX"},  // SEL: the terminal's status is read again
        {2, 5, "3", 2, "XX ", "XXX"},
        {0, 4, "7", 0, "7", "XXX"},  // ASA / ASB: the terminal's address follows
        {0, 5, "9", 0, "XX ", "9"},
        {0, 0, "B", 0, "XX ", "XXX"},  // ULS: no side effect
    };
    for (const Case& c : cases) {
        // Without this the "7" that ASA stores in Unit A's address would still be there in the
        // later cases, which expect the placeholder "XX ".
        reset_state();
        S.redundant_flag = 1;
        change(screen_status, c.column, c.row, c.value);
        answer(std::string("<1/X_") + c.value + "\r]");
        EXPECT_EQ(S.status_fields[c.column][c.row].text(), c.value);
        EXPECT_EQ(S.status_reread_unit, c.reread) << c.column << c.row;
        EXPECT_EQ(S.commutil_fields[1][0].text(), c.unit_a_address) << c.column << c.row;
        EXPECT_EQ(S.commutil_fields[2][0].text(), c.unit_b_address) << c.column << c.row;
    }
}

// The tick counter jumps to the start of the changed unit's slot, 8 for Unit A and 16 for Unit B.
// Of the three devices only that unit has slot_done at 0, so its slot is the one still to be
// served.
TEST_F(Acknowledge, PreselectRequestShowsNoAndReadsTheChannelsAgainAtOnce) {
    struct Case {
        int column;
        int8_t ticks;
        uint8_t rsu_done, a_done, b_done;
    } cases[] = {{1, 8, 1, 0, 1}, {2, 16, 1, 1, 0}};
    for (const Case& c : cases) {
        S.slot2_start = 8;
        S.slot3_start = 16;
        S.half_second_ticks = 3;
        S.devices[device_rsu].slot_done = 0;
        change(screen_preselect, c.column, 6, "PROG");
        answer("<2/PGM_2\r]");
        EXPECT_EQ(S.preselect_fields[c.column][6].text(), "NO  ");
        EXPECT_EQ(S.half_second_ticks, c.ticks);
        EXPECT_EQ(S.devices[device_rsu].slot_done, c.rsu_done);
        EXPECT_EQ(S.devices[device_unit_a].slot_done, c.a_done);
        EXPECT_EQ(S.devices[device_unit_b].slot_done, c.b_done);
    }
}

TEST_F(Acknowledge, ConfirmedBaudRateOfTheOwnLineSetsPortAndRateCode) {
    struct Case {
        const char* rate;
        int8_t user_br;
    } cases[] = {{"19200", 6}, {"9600", 0}, {"4800", 1}, {"2400", 2}, {"1200", 3}, {"600", 4}, {"300", 5}};
    for (const Case& c : cases) {
        vp.serial(0).clear_record();
        change(screen_commutil, device_rsu, 1, c.rate);
        answer(std::string("<1/BR_") + c.rate + "\r]");
        EXPECT_EQ(S.user_br, c.user_br) << c.rate;
        EXPECT_EQ(serial_calls("set_baud"), c.rate);
        EXPECT_EQ(S.baud_string.view(), c.rate);
    }
}

// A typed rate the device took but the program cannot run at: the field
// shows the device's rate, the port and everything that names its rate stay.
TEST_F(Acknowledge, ConfirmedRateOutsideTheSevenLeavesThePortAlone) {
    S.user_br = 0;
    change(screen_commutil, device_rsu, 1, "38400");
    answer("<1/BR_38400\r]");
    EXPECT_EQ(S.commutil_fields[0][1].text(), "38400");
    EXPECT_EQ(serial_calls("set_baud"), "");
    EXPECT_EQ(S.user_br, 0);
    EXPECT_EQ(S.baud_string.view(), "9600");
}

// With redundant_flag at 1 the program's own line is the RSU's, so a change to either terminal
// leaves the port alone; with 0 it is Unit A's.
TEST_F(Acknowledge, OnlyTheDeviceOnTheProgramsOwnLineMovesThePort) {
    struct Case {
        uint8_t redundant;
        int column;
        bool port_moves;
    } cases[] = {{1, device_unit_a, false}, {1, device_unit_b, false}, {1, device_rsu, true}, {0, device_unit_a, true}};
    for (const Case& c : cases) {
        S.redundant_flag = c.redundant;
        S.user_br = 0;
        S.user_ps = 0;
        vp.serial(0).clear_record();
        change(screen_commutil, c.column, 1, "4800");
        answer("<2/BR_4800\r]");
        EXPECT_EQ(S.commutil_fields[c.column][1].text(), "4800");
        EXPECT_EQ(S.user_br, c.port_moves ? 1 : 0);
        EXPECT_EQ(serial_calls("set_baud").empty(), !c.port_moves);

        change(screen_commutil, c.column, 2, "OD");
        answer("<2/PS_OD\r]");
        EXPECT_EQ(S.commutil_fields[c.column][2].text(), "OD");
        EXPECT_EQ(S.user_ps, c.port_moves ? 1 : 0);
        EXPECT_EQ(serial_calls("set_parity"), c.port_moves ? "8" : "");
    }
}

// The cases build on each other: "XX" is stored in the field like any accepted text, but it
// matches no parity, so user_ps keeps the 2 that "NO" left and the line is not set at all.
TEST_F(Acknowledge, ConfirmedParitySwitchesTheLineByItsLetter) {
    struct Case {
        const char* text;
        int user_ps;
        const char* line;
    } cases[] = {{"EV", 0, "4800 24 7 2"}, {"OD", 1, "4800 8 7 2"}, {"NO", 2, "4800 0 8 2"}, {"XX", 2, ""}};
    S.baud_string = "4800";
    for (const Case& c : cases) {
        vp.serial(0).clear_record();
        change(screen_commutil, device_rsu, 2, c.text);
        answer(std::string("<1/PS_") + c.text + "\r]");
        EXPECT_EQ(S.commutil_fields[0][2].text(), c.text);
        EXPECT_EQ(S.user_ps, c.user_ps) << c.text;
        EXPECT_EQ(serial_calls("set_line"), c.line) << c.text;
    }
}

TEST_F(Acknowledge, CommUtilRowsWithTheirOwnEffects) {
    change(screen_commutil, device_unit_b, 0, "12");
    answer("<3/ASB_12\r]");
    EXPECT_EQ(S.user_addr, 12);

    change(screen_commutil, device_unit_a, 4, "LK");
    answer("<2/LM_LK\r]");
    EXPECT_EQ(S.devices[device_unit_a].locked, 1);
    change(screen_commutil, device_unit_a, 4, "EN");
    answer("<2/LM_EN\r]");
    EXPECT_EQ(S.devices[device_unit_a].locked, 0);

    // CLNA always goes back to "NO ", whatever the terminal answered.
    change(screen_commutil, device_unit_a, 9, "CAL");
    answer("<2/CLNA_CAL\r]");
    EXPECT_EQ(S.commutil_fields[1][9].text(), "NO ");

    // No "_" at all: an empty value, accepted.
    change(screen_commutil, device_unit_a, 5, "ON");
    answer("<2/]");
    EXPECT_EQ(S.commutil_fields[1][5].text(), "");
}

// A snapshot of a screen row taken while the program waits in a notice.
std::string notice_row;
// The timer callback takes no arguments, so take_notice_row() reaches the platform through this
// pointer, which must be set before the timer is created.
platform::VirtualPlatform* notice_platform = nullptr;
volatile int32_t notice_countdown = 0;
void take_notice_row() { notice_row = notice_platform->screen_row(6); }

// The acknowledgement blocks for the whole pause, so the notice can be seen only from inside it: a
// timer due after 10 ticks copies the row while dispatch_reply() is still waiting.
TEST_F(Acknowledge, RefusalShowsLockOrErrFor27TicksThenTheOldValue) {
    struct Case {
        uint8_t locked;
        const char* notice;
    } cases[] = {{1, "LOCK"}, {0, "ERR"}};
    notice_platform = &vp;
    for (const Case& c : cases) {
        S.commutil_fields[1][0].set("5");
        S.devices[device_unit_a].locked = c.locked;
        change(screen_commutil, device_unit_a, 0, "7");
        notice_countdown = 10;
        platform::timer_create(&notice_countdown, take_notice_row);
        int64_t start = vp.now_ns();
        answer("<2/ASA_1234\r]");  // one character more than the field takes
        int64_t waited = vp.now_ns() - start;
        // Unit A's Address: row 6, column 44.
        EXPECT_EQ(notice_row.substr(43, 4).find(c.notice), 0u) << c.notice;
        // One tick is 65536 / 1193182 s, about 54.9 ms, so the wait must last from about 1.483 s
        // to just under 1.538 s: 27 whole ticks and no 28th.
        EXPECT_GE(waited, 27LL * 65536 * 1000000000LL / 1193182) << c.notice;
        EXPECT_LT(waited, 28LL * 65536 * 1000000000LL / 1193182) << c.notice;
        EXPECT_EQ(S.commutil_fields[1][0].text(), "5");
        EXPECT_EQ(S.edit_text.view(), "5");
        EXPECT_EQ(S.edited_value.view(), "5");
        // "LOCK" is one character wider than the address field, so the fourth cell must be blanked
        // as well.
        EXPECT_EQ(screen_text(6, 44, 4), "5   ");
        EXPECT_EQ(S.edit_position, 1);
        EXPECT_EQ(S.user_addr, 0);
    }
}

// The typed text equals the old value here, so the colour depends on nothing but the restored
// text: "N/A" has a slash and gets the label colour, "12" the value colour.
TEST_F(Acknowledge, ErrNoticeRestoresSlashValuesInTheLabelColour) {
    struct Case {
        const char* old_value;
        int colour;
    } cases[] = {{"N/A", label_colour}, {"12", value_colour}};
    for (const Case& c : cases) {
        S.commutil_fields[1][7].set(c.old_value);
        change(screen_commutil, device_unit_a, 7, c.old_value);
        answer("<2/LFE_TOOLONG\r]");
        EXPECT_EQ(vp.colour_at(19, 43), c.colour) << c.old_value;
        EXPECT_EQ(S.commutil_fields[1][7].text(), c.old_value);
    }
}

TEST(EditBuffers, ReloadAndCommit) {
    reset_state();
    S.current_screen = screen_commutil;
    S.selected_column = 1;
    S.selected_row = 1;
    S.commutil_fields[1][1].set("9600 ");
    S.commutil_fields[1][1].drawn = 1;
    reload_edit_buffers();
    EXPECT_EQ(S.edit_base.view(), "9600 ");
    EXPECT_EQ(S.edit_text.view(), "9600 ");
    EXPECT_EQ(S.edited_value.view(), "9600 ");
    EXPECT_EQ(S.edit_pointer, 0);

    // The text is cut at its first space, "48 00" to "48", and the edit pointer goes from 3 back
    // to 0.
    S.edit_text = "48 00";
    S.edit_pointer = 3;
    commit_edit_text();
    EXPECT_EQ(S.edit_text.view(), "48");
    EXPECT_EQ(S.commutil_fields[1][1].text(), "48");
    EXPECT_EQ(S.commutil_fields[1][1].drawn, 1);
    EXPECT_EQ(S.edit_pointer, 0);

    // Off the parameter screens the base stays and no field is touched.
    S.current_screen = screen_fault_log;
    S.edit_base = "kept";
    reload_edit_buffers();
    EXPECT_EQ(S.edit_text.view(), "kept");
    S.edit_text = "new";
    commit_edit_text();
    // Column and row still point at this field, so it is the screen that keeps it from changing.
    EXPECT_EQ(S.commutil_fields[1][1].text(), "48");
    reset_state();
}

}  // namespace
}  // namespace korvan::test
