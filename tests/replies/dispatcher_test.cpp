// The reply dispatcher: value helpers, reply conventions, the choice of
// interpretation and what every interpretation leaves behind.
#include <string>

#include "app/app.h"
#include "screens/screens.h"
#include "tests/replies/reply_fixture.h"

namespace korvan::test {
namespace {

TEST(ValueHelpers, HexPairValueCountsAnyCharacterAsItsCodeMinus55) {
    struct Case {
        char first, second;
        int value;
    } cases[] = {
        {'F', 'F', 255}, {'0', 'A', 10}, {'0', '\r', -42}, {'9', '9', 153},
        {'a', '0', 672},  // lower case is no hexadecimal digit here
        {'\xFF', '0', 3200},  // a high byte counts by its unsigned code
    };
    for (const Case& c : cases) EXPECT_EQ(hex_pair_value(c.first, c.second), c.value) << c.first << c.second;
}

TEST(ValueHelpers, InsertTenthsPointBeforeTheLastDigit) {
    struct Case {
        const char* digits;
        const char* shown;
    } cases[] = {{"0", "0.0"}, {"5", "0.5"}, {"17", "1.7"}, {"123", "12.3"}, {"123456", "12345.6"}};
    for (const Case& c : cases) EXPECT_EQ(insert_tenths_point(c.digits).view(), c.shown) << c.digits;
}

TEST(ValueHelpers, ByteDecimalTextHasNoLeadingZeros) {
    struct Case {
        uint8_t value;
        const char* text;
    } cases[] = {{0, "0"}, {7, "7"}, {205, "205"}, {255, "255"}};
    for (const Case& c : cases) EXPECT_EQ(byte_decimal_text(c.value).view(), c.text) << int(c.value);
}

TEST(ReplyConventions, PayloadWorkTextAndErrorReply) {
    struct Case {
        std::string reply, payload, work;
        bool error;
    } cases[] = {
        {"<1/BR_9600\r]", "9600", "9600\r]", false},
        {"no mark at all]", "", "", false},
        {"X_abc]", "abc]", "abc]", false},          // no carriage return: to the end
        {"A_B_C\rD", "B_C", "B_C\rD", false},       // the first "_" counts
        {"<1/LFE_?5\r]", "?5", "?5\r]", true},
        {"?", "", "", true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(reply_payload(c.reply), c.payload) << c.reply;
        EXPECT_EQ(reply_work_text(c.reply), c.work) << c.reply;
        EXPECT_EQ(is_error_reply(c.reply), c.error) << c.reply;
    }
}

TEST(UpdateField, StoresChangesAndConfirmsRepeats) {
    DisplayField field;
    field.capacity = 3;
    field.set("XXX");

    EXPECT_TRUE(update_field(field, "OK "));
    EXPECT_EQ(field.text(), "OK ");
    EXPECT_EQ(field.drawn, 0);

    EXPECT_FALSE(update_field(field, "OK "));
    EXPECT_EQ(field.drawn, 1);

    // An overlong value is cut to the field; repeated, it is confirmed, not redrawn.
    EXPECT_TRUE(update_field(field, "TOOLONG"));
    EXPECT_EQ(field.text(), "TOO");
    EXPECT_EQ(field.drawn, 0);
    EXPECT_FALSE(update_field(field, "TOOLONG"));
    EXPECT_EQ(field.drawn, 1);
}

using Dispatcher = ReplyTest;

// Every value and flag of the three field tables, to see that nothing moved.
std::string all_fields() {
    std::string out;
    auto add = [&out](const DisplayField& f) {
        out.append(f.text()).append(1, char('0' + f.drawn)).append(1, char('0' + f.latched)).append("|");
    };
    for (const auto& column : S.status_fields)
        for (const auto& f : column) add(f);
    for (const auto& column : S.preselect_fields)
        for (const auto& f : column) add(f);
    for (const auto& column : S.commutil_fields)
        for (const auto& f : column) add(f);
    return out;
}

TEST_F(Dispatcher, ChoosesTheInterpretationFromScreenAndChangeState) {
    // Unit A's Baud Rate on the comm/util screen of a redundant system: a poll
    // stores the text; an acknowledgement stores it and reloads the edit
    // buffers; on the terminal screen the reply is only echoed.
    struct Case {
        uint8_t screen;
        uint8_t change;
        const char* field;
        const char* edited_value;
        uint8_t poll_busy;
    } cases[] = {
        {screen_commutil, 0, "4800 ", "old", 0},
        {screen_commutil, 1, "4800 ", "4800 ", 1},
        {screen_terminal, 0, "XXXX ", "old", 1},
        {screen_terminal, 1, "XXXX ", "old", 1},
    };
    for (const Case& c : cases) {
        reset_state();
        S.redundant_flag = 1;
        S.current_screen = c.screen;
        S.change_in_progress = c.change;
        S.selected_column = 1;
        S.selected_row = 1;
        S.edited_value = "old";
        S.command_buffer = "<2/BR_\r";
        if (c.screen == screen_terminal) select_terminal_window();
        poll(poll_unit_a_baud_rate, device_unit_a, "<2/BR_4800 \r]");
        EXPECT_EQ(S.commutil_fields[1][1].text(), c.field) << int(c.screen) << int(c.change);
        EXPECT_EQ(S.edited_value.view(), c.edited_value) << int(c.screen) << int(c.change);
        EXPECT_EQ(S.poll_busy, c.poll_busy) << int(c.screen) << int(c.change);
        // The common ending of every interpretation.
        EXPECT_EQ(S.reply_buffer[0], '\0');
        EXPECT_EQ(S.reply_write_pointer, 0);
        EXPECT_TRUE(S.command_buffer.empty());
    }
}

TEST_F(Dispatcher, UnusedCodesParseNothingAndReleaseThePoll) {
    std::string before = all_fields();
    for (int code : {0, 13, 47, 99, 255}) {
        poll(code, device_unit_a, "<2/PACOS_0000000000\r]");
        EXPECT_EQ(S.poll_busy, 0) << code;
        EXPECT_EQ(S.reply_buffer[0], '\0') << code;
    }
    EXPECT_EQ(all_fields(), before);
}

TEST(PollReplies, EveryCatalogueCommandHasItsReplyRow) {
    for (const CatalogueEntry& e : poll_catalogue)
        EXPECT_TRUE(has_poll_reply(e.code)) << int(e.code) << " " << e.command;
    for (int code : {0, 13, 47, 99, 255}) EXPECT_FALSE(has_poll_reply(code)) << code;
}

TEST_F(Dispatcher, LockReplyDrawsOnlyOnTheCommUtilScreen) {
    for (uint8_t screen : {screen_status, screen_commutil}) {
        S.current_screen = screen;
        S.devices[device_unit_a].locked = 0;
        S.commutil_fields[1][4].set("XX");
        platform::clear_screen();
        poll(poll_unit_a_lock_state, device_unit_a, "<2/LM_LK\r]");
        EXPECT_EQ(S.devices[device_unit_a].locked, 1);
        EXPECT_EQ(S.commutil_fields[1][4].text(), "LK");
        // Unit A's LOCK value sits at row 15, column 43.
        EXPECT_EQ(screen_text(15, 43, 2), screen == screen_commutil ? "LK" : "  ") << int(screen);
    }
}

TEST_F(Dispatcher, ProgrammedChannelsOfUnitBGoToUnitB) {
    poll(poll_unit_b_programmed_channels, device_unit_b, "PGM_ 1 P 2 P 3 N\r]");
    EXPECT_EQ(S.devices[device_unit_b].preset_programmed[0], 1);
    EXPECT_EQ(S.devices[device_unit_b].preset_programmed[1], 1);
    EXPECT_EQ(S.devices[device_unit_b].preset_programmed[2], 0);
    EXPECT_EQ(S.devices[device_unit_a].preset_programmed[0], 0);
}

TEST_F(Dispatcher, ReplyFillingTheWholeBufferIsReadWhole) {
    // A pre-select reply longer than the command buffer still reaches its
    // third channel.
    std::string reply = "<2/SEL_\r 1 PRESET\rUCF=5845.0\rDCF=3620.0\rUCA=10.5\rDCA=11.5\r"
                        " 2 PRESET\rUCF=6000.0\rDCF=3700.0\rUCA=12.5\rDCA=13.5\r"
                        " 3 PRESET\rUCF=6100.0\rDCF=3800.0\rUCA=14.5\rDCA=15.5\r]";
    ASSERT_GT(reply.size(), S.command_buffer.capacity());
    S.current_screen = S.reply_screen = screen_preselect;
    poll(poll_unit_a_preselect_settings, device_unit_a, reply);
    EXPECT_EQ(S.preselect_fields[1][13].text(), "6100.0");
    EXPECT_EQ(S.preselect_fields[1][17].text(), "15.5");
}

}  // namespace
}  // namespace korvan::test
