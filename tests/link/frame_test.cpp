/*
 * Drives the serial link code over a virtual COM port and a virtual clock, checking the frames it
 * sends, the replies it collects and the time-outs it signals. Tests and link code meet in the
 * shared state S: a test fills in fields such as the command buffer and the rate code, calls a
 * link function, then reads back the flags, the reply buffer and the countdown. In between, a test
 * moves the clock with vp.advance_ns and calls collect to bring received bytes into the reply
 * buffer.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/state.h"
#include "link/link.h"
#include "platform/platform.h"
#include "tests/support/fixture.h"

namespace korvan::test {
namespace {

class LinkTest : public KorvanTest {
protected:
    // The record is cleared last, so a test sees only the serial calls it causes itself. The
    // addresses 1, 2 and 3 are the digits that the expected frames carry after the '<'.
    LinkTest() {
        S.port_handle = open_com1();
        set_polled_line(S.port_handle);
        S.commutil_fields[0][0].set("1");
        S.commutil_fields[1][0].set("2");
        S.commutil_fields[2][0].set("3");
        port().clear_record();
    }
    platform::VirtualSerialPort& port() { return vp.serial(0); }
    // Lets the virtual line deliver what is due and collects it.
    void collect() {
        platform::service();
        // The flag is cleared before the characters are collected, so a signal raised during the
        // collection survives for the next round.
        if (S.data_received) {
            S.data_received = 0;
            collect_reply_characters();
        }
    }
    platform::LineSettings line() const { return {9600, platform::parity_even, 7, 2}; }
};

struct Expected {
    int code;
    const char* frame;  // with the addresses 1 (RSU), 2 (Unit A), 3 (Unit B)
    bool long_timeout;
};
const Expected catalogue_frames[] = {
    {1, "<1/ET_\r", true},     {2, "<1/PACOS_\r", false}, {3, "<1/PACMS_\r", false}, {4, "<1/PACFS_\r", false},
    {5, "<2/ET_\r", false},    {6, "<2/PACOS_\r", false}, {7, "<2/PACMS_\r", false}, {8, "<2/PACFS_\r", false},
    {9, "<3/ET_\r", false},    {10, "<3/PACOS_\r", false}, {11, "<3/PACMS_\r", false}, {12, "<3/PACFS_\r", false},
    {21, "<2/SEL_\r", true},   {22, "<3/SEL_\r", true},    {31, "<1/ASR_\r", false},   {32, "<1/BR_\r", false},
    {33, "<1/PS_\r", false},   {34, "<1/LM_\r", false},    {35, "<2/AS_\r", false},    {36, "<2/BR_\r", false},
    {37, "<2/PS_\r", false},   {38, "<2/LM_\r", false},    {39, "<2/RFJ_\r", false},   {40, "<2/LFE_\r", false},
    {41, "<3/AS_\r", false},   {42, "<3/BR_\r", false},    {43, "<3/PS_\r", false},    {44, "<3/LM_\r", false},
    {45, "<3/RFJ_\r", false},  {46, "<3/LFE_\r", false},   {50, "<2/PGM_\r", false},   {51, "<3/PGM_\r", false},
    {60, "<2/XFE_\r", false},  {61, "<3/XFE_\r", false},   {70, "<2/LPE_\r", false},   {71, "<3/LPE_\r", false},
    {80, "<2/RSW_\r", false},  {81, "<3/RSW_\r", false},
};

TEST_F(LinkTest, EveryCatalogueEntryHasItsFrameAndTimeOutAtEveryRate) {
    // Normal and long time-out in clock ticks, by rate code 0 to 6.
    const int normal[7] = {36, 36, 36, 36, 72, 72, 72};
    const int longer[7] = {72, 72, 72, 72, 126, 126, 126};
    for (int br = 0; br <= 6; ++br) {
        for (const Expected& e : catalogue_frames) {
            SCOPED_TRACE("code " + std::to_string(e.code) + " rate " + std::to_string(br));
            S.user_br = static_cast<int8_t>(br);
            // 99 is no catalogue code, so a send that stored its own code here would show.
            S.pending_command = 99;
            port().clear_record();
            send_catalogue_entry(e.code);
            EXPECT_EQ(port().transmitted, e.frame);
            EXPECT_EQ(S.reply_countdown, e.long_timeout ? longer[br] : normal[br]);
            EXPECT_EQ(S.awaiting_reply, 1);
            EXPECT_EQ(S.pending_command, 99) << "the send operation leaves the code to its caller";
            EXPECT_NE(S.reply_timer, 0);
            delete_reply_timer();
        }
    }
}

TEST_F(LinkTest, ARateCodeNoneOfTheSevenTimesOutAsTheNearestEndOfTheList) {
    // korvan.ini may hold any code: below the seven as 9600, above as 300.
    struct Case {
        int user_br, normal, longer;
    };
    // Two values lie just outside the list and two are the limits of int8_t: -1 and -128 give the
    // times of rate 0, 7 and 127 those of rate 6.
    for (const Case& c : {Case{-1, 36, 72}, Case{-128, 36, 72}, Case{7, 72, 126}, Case{127, 72, 126}}) {
        S.user_br = static_cast<int8_t>(c.user_br);
        for (bool long_timeout : {false, true}) {
            // transmit_command takes the choice of time-out from S, so the test sets it here
            // instead of sending a catalogue entry.
            S.long_timeout = long_timeout;
            S.command_buffer = "<1/ET_\r";
            transmit_command();
            EXPECT_EQ(S.reply_countdown, long_timeout ? c.longer : c.normal) << c.user_br;
            delete_reply_timer();
        }
    }
}

TEST_F(LinkTest, CatalogueEntriesNameTheAddressedDeviceAndUnusedCodesHaveNone) {
    int used = 0;
    for (int code = 0; code < 256; ++code) {
        const Expected* e = nullptr;
        for (const Expected& x : catalogue_frames)
            if (x.code == code) e = &x;
        SCOPED_TRACE(code);
        if (!e) {
            EXPECT_EQ(catalogue_entry(code), nullptr);
            continue;
        }
        ++used;
        // The character after '<' is the address, which the fixture ties to a device: a frame
        // starting "<3/" must name device_unit_b.
        const int want = e->frame[1] == '1' ? device_rsu : e->frame[1] == '2' ? device_unit_a : device_unit_b;
        // A null entry ends the test here, before the next line would dereference it.
        ASSERT_NE(catalogue_entry(code), nullptr);
        EXPECT_EQ(catalogue_entry(code)->device, want);
    }
    EXPECT_EQ(used, 38);
}

TEST_F(LinkTest, UnusedCodeSendsNothing) {
    send_catalogue_entry(13);
    EXPECT_TRUE(port().transmitted.empty());
    EXPECT_EQ(S.awaiting_reply, 0);
}

TEST_F(LinkTest, TransmissionMakesItsSerialCallsInOrderWithRtsOnlyAroundTheSend) {
    S.command_buffer = "<2/PACOS_\r";
    transmit_command();
    std::vector<std::string> ops;
    for (const auto& c : port().calls) ops.push_back(c.op + " " + c.detail);
    const std::vector<std::string> want = {
        "rx_enable 0", "flush_rx ",    "tx_release 0", "flush_tx ",   "write <2/PACOS_\r",
        "set_rts 1",   "tx_release 1", "set_rts 0",    "rx_enable 1",
    };
    EXPECT_EQ(ops, want);
    ASSERT_EQ(port().calls.size(), want.size());
    // RTS drops only once the last bit has left.
    const int64_t frame_time = 10 * line().char_time_ns();
    // Call 6 releases the transmitter and call 7 drops RTS. The frame has 10 characters with its
    // closing return, so at least 10 character times must lie between the two.
    EXPECT_GE(port().calls[7].t_ns - port().calls[6].t_ns, frame_time);
    EXPECT_FALSE(port().rts);
    EXPECT_EQ(port().transmitted, "<2/PACOS_\r");
}

TEST_F(LinkTest, CharactersArrivingWhileSendingAreDropped) {
    // The far end talks while the frame is on the wire, then answers after it.
    port().deliver("noise", vp.now_ns(), line());
    // The answer is timed from the end of the transmission, 5 ms later, while the noise starts
    // before the send; the final buffer thus tells which of the two was kept.
    port().on_transmit = [&](std::string_view, const platform::LineSettings& l, int64_t end) {
        port().deliver("\n2/ET_OK\r]", end + 5 * ms, l);
    };
    S.command_buffer = "<2/ET_\r";
    transmit_command();
    vp.advance_ns(100 * ms);
    collect();
    EXPECT_STREQ(S.reply_buffer, "\n2/ET_OK\r]");
    EXPECT_EQ(S.reply_complete, 1);
}

TEST_F(LinkTest, ReplyCollection) {
    struct Case {
        const char* name;
        std::string bytes;
        std::string stored;  // reply_buffer as a zero-terminated text
        // Counts stored bytes, which can be more than the text shows: for a, b, zero, c the text
        // ends after "ab" while the pointer stands at 4.
        int pointer;
        bool complete;
    };
    // 301 bytes with the end mark last, well past the 175 that are kept: the mark is not stored,
    // yet the reply must still count as complete.
    const std::string long_reply = std::string(300, 'A') + "]";
    const Case cases[] = {
        {"end mark with trailing characters", "\n1/LM_ON\r]\n\r", "\n1/LM_ON\r]\n\r", 12, true},
        {"no end mark yet", "\n1/LM_O", "\n1/LM_O", 7, false},
        {"zero byte stored like any other", std::string("ab\0c", 4), "ab", 4, false},
        {"overlong reply is cut but still completes", long_reply, std::string(175, 'A'), 175, true},
    };
    // The terminal screen takes every text of answer bytes as it comes: the
    // collection alone, without the answer check.
    S.current_screen = screen_terminal;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Collection appends to what is there, so each case has to start from an empty buffer and
        // a cleared flag.
        empty_reply_buffer();
        S.reply_complete = 0;
        port().deliver(c.bytes, vp.now_ns(), line());
        vp.advance_ns(line().char_time_ns());
        EXPECT_EQ(S.data_received, 1);
        // Collected as the main loop does, while the bytes come in.
        for (std::size_t i = 0; i <= c.bytes.size(); i += 10) {
            // The rounds cover the whole text: 301 bytes give 31 rounds of 10 character times,
            // enough for the last byte to arrive.
            vp.advance_ns(10 * line().char_time_ns());
            collect();
        }
        EXPECT_EQ(std::string(S.reply_buffer), c.stored);
        EXPECT_EQ(S.reply_write_pointer, c.pointer);
        EXPECT_EQ(S.reply_complete, c.complete ? 1 : 0);
        // The last byte stays zero even after 301 bytes came in, so the buffer can be read as
        // text.
        EXPECT_EQ(S.reply_buffer[sizeof S.reply_buffer - 1], '\0');
    }
}

TEST_F(LinkTest, UnfinishedReplyStaysInFrontOfTheNext) {
    S.command_buffer = "<2/ET_\r";
    transmit_command();
    port().deliver("\n2/PAC", vp.now_ns(), line());
    vp.advance_ns(20 * ms);
    collect();
    port().deliver("\n2/ET_X\r]", vp.now_ns(), line());
    vp.advance_ns(20 * ms);
    collect();
    EXPECT_STREQ(S.reply_buffer, "\n2/PAC\n2/ET_X\r]");
}

TEST_F(LinkTest, TimerCallbackSignalsTheTimeOut) {
    S.user_br = 0;
    S.long_timeout = 0;
    S.command_buffer = "<2/ET_\r";
    transmit_command();
    // However the ticks fall, a span 1 ms short of 35 ticks holds at most 35 of them, one fewer
    // than the countdown of 36.
    vp.advance_ns(ticks(35) - 1 * ms);  // before the 36th tick
    EXPECT_EQ(S.reply_timed_out, 0);
    vp.advance_ns(200 * ms);
    EXPECT_EQ(S.reply_timed_out, 1);
}

TEST_F(LinkTest, HeaderAddressDuringAnAddressChange) {
    struct Case {
        bool redundant;
        bool change;
        // Column and device share one numbering, 0 for the RSU, 1 for Unit A and 2 for Unit B, so
        // the two are equal when the device addressed is the one whose address is being changed.
        int screen, row, column, device;
        const char* header;
    };
    // Addresses: RSU 1, Unit A 2, Unit B 3; edited_value holds the old address 9.
    const Case cases[] = {
        {true, false, 3, 0, 0, 0, "<1/"},  // no change in progress
        {true, true, 3, 0, 0, 0, "<9/"},   // the RSU's own address change
        {true, true, 3, 0, 1, 1, "<1/"},   // a unit's address goes through the RSU
        {true, true, 3, 0, 2, 2, "<1/"},
        {true, true, 3, 0, 1, 2, "<3/"},   // other devices keep their own
        {true, true, 3, 0, 0, 1, "<2/"},
        {true, true, 3, 1, 0, 0, "<1/"},   // baud row: no substitution
        {true, true, 1, 0, 0, 0, "<1/"},   // status screen: none
        {false, true, 3, 0, 1, 1, "<9/"},  // single terminal: the old address
        {false, true, 3, 0, 2, 1, "<9/"},  // ... whatever the column
        {false, false, 3, 0, 1, 1, "<2/"},
    };
    // 9 is none of the fixture's addresses, so a header "<9/" can only come from edited_value.
    S.edited_value = "9";
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.header) + " device " + std::to_string(c.device));
        S.redundant_flag = c.redundant;
        S.change_in_progress = c.change;
        S.current_screen = static_cast<uint8_t>(c.screen);
        S.selected_row = static_cast<uint8_t>(c.row);
        S.selected_column = static_cast<uint8_t>(c.column);
        // Text left in the buffer shows that the header replaces the contents and is not appended.
        S.command_buffer = "left over";
        build_command_header(c.device);
        EXPECT_EQ(S.command_buffer.view(), c.header);
    }
}

TEST_F(LinkTest, NewTimerReplacesALeftOverOne) {
    S.command_buffer = "<2/ET_\r";
    transmit_command();
    transmit_command();  // the first timer was never deleted
    // Two timers would use up a countdown of 36 in 18 ticks, well inside the wait of nearly 35.
    S.reply_timed_out = 0;
    vp.advance_ns(ticks(35) - 1 * ms);
    EXPECT_EQ(S.reply_timed_out, 0) << "two timers counting one countdown halve the time-out";
}

}  // namespace
}  // namespace korvan::test
