// Which texts ended by "]" count as the answer to the frame last sent, and
// what becomes of those that cannot be one.
#include <gtest/gtest.h>

#include <string>

#include "base/state.h"
#include "link/bus_trace.h"
#include "link/link.h"
#include "platform/platform.h"
#include "tests/support/fixture.h"

namespace korvan::test {
namespace {

// Works the link directly, with no main loop: a test sends a frame, delivers the far end's bytes
// and looks at the reply state. The wait that send() starts therefore has to be ended by hand with
// delete_reply_timer(). The status screen is set because the terminal screen accepts more texts.
class AnswerCheckTest : public KorvanTest {
protected:
    AnswerCheckTest() {
        S.port_handle = open_com1();
        set_polled_line(S.port_handle);
        S.current_screen = screen_status;
    }
    platform::VirtualSerialPort& port() { return vp.serial(0); }
    // The far end's settings, which must agree with the port's. 8N2 and 7E2 both take 11 bits a
    // character with the start bit, so the character time is the same for either, about 1.15 ms at
    // 9600 baud.
    platform::LineSettings line() const {
        return data_bits == 8 ? platform::LineSettings{9600, platform::parity_none, 8, 2}
                              : platform::LineSettings{9600, platform::parity_even, 7, 2};
    }
    // Changes both ends together, the port here and line() through data_bits, since a byte above
    // 127 needs the eight-bit line.
    void set_data_bits(int bits) {
        data_bits = bits;
        platform::set_line(S.port_handle, 9600, bits == 8 ? platform::parity_none : platform::parity_even, bits, 2);
    }
    int data_bits = 7;
    void send(std::string_view frame) {
        S.command_buffer = frame;
        transmit_command();
    }
    // The far end's bytes arrive and are collected as the main loop does.
    void receive(std::string_view bytes) {
        port().deliver(bytes, vp.now_ns(), line());
        // One character time more than the bytes need, so that the last one has arrived before
        // they are collected.
        vp.advance_ns(int64_t(bytes.size() + 1) * line().char_time_ns());
        S.data_received = 0;
        collect_reply_characters();
    }
};

// One text and what must become of it. Behind printable noise a header is enough, so xy>2/OFF is
// taken from the header on. Once the noise holds a control byte the command word itself is needed,
// so the same answer behind \x03x is refused.
struct Case {
    const char* name;
    const char* frame;
    // A std::string, because two of the texts hold a zero byte, at which a C string would end.
    std::string text;
    // Control bytes are taken as the fault bits of PACFS_, where a sixth character of 0x01 after
    // @@@@@ is refused, as is a zero bit field. In PACOS_ or ET_ they spoil the text.
    bool answer;
    int screen = screen_status;
    int data_bits = 7;          // a line without parity has eight
    const char* kept = nullptr;  // the reply once the noise in front of it is dropped; null: the whole text
};
using namespace std::string_literals;
// What the equipment may answer, and what cannot be the answer.
const Case cases[] = {
    // Taken: every answer the replies are read from, with or without its command word.
    {"a poll answer", "<2/PACFS_\r", "\n2/PACFS_@@@@@\r]", true},
    {"a terminal's fault bits below 0x20", "<2/PACFS_\r", "\n2/PACFS_\x18@\x08@@\r]", true},
    {"the switch unit's four fault bits", "<1/PACFS_\r", "\n1/PACFS_\x01\x7f\x1f\x10\r]", true},
    {"an error answer", "<2/PACFS_\r", "\n2/XYZ_?1 UNKNOWN COMMAND\r]", true},
    {"a parity error answering a probe", "<1/PS_\r", "\n?_ PARITY ERROR\r]", true},
    {"the answer to PGM_ has no address", "<2/PGM_\r", "\nPGM_1 PROG 2 PROG 3 NONE\r]", true},
    {"a change answer", "<2/UCF_6250.0\r", "\n2/UCF_6250.0\r]", true},
    {"a refused change", "<2/UCF_9999\r", "\n2/UCF_OUT OF RANGE\r]", true},
    {"a probe answer", "<7/DLS_\r", "\n7/DLS_A\r]", true},
    {"the switch unit's report", "<1/POLL_B\r", "Address = 8\r]", true},
    {"a frame without a command word", "<2/\r", "\n2/anything]", true},
    {"an identification without ET_", "<1/ET_\r",
     ">1/\r\n- 743 SW_1.10\r\nA = MVX-740 SW_2.10\r\nB = MVX-740 SW_2.10\r\n]", true},
    {"a setting without its word", "<2/RFJ_\r", ">2/OFF\r\n]", true},
    {"programmed channels without PGM_", "<2/PGM_\r", ">2/1 P 2 P 3 N]", true},
    {"a change answered with its value alone", "<1/UCF_6250.0\r", ">1/6250.0]", true},
    {"an answer behind a letter of noise", "<2/ET_\r", "K\n2/ET_MVX-740 SW_2.10\r]", true, screen_status, 7,
     "\n2/ET_MVX-740 SW_2.10\r]"},
    {"an answer's header behind noise", "<2/RFJ_\r", "xy>2/OFF\r\n]", true, screen_status, 7, ">2/OFF\r\n]"},
    {"the word after noise with a mark of its own", "<2/ET_\r", "x_\n2/ET_MVX-740 SW_2.10\r]", true, screen_status,
     7, "\n2/ET_MVX-740 SW_2.10\r]"},
    {"a fault status behind noise bytes", "<2/PACFS_\r", "\x05q\x1b\n2/PACFS_\x18@\x08@@\r]", true, screen_status, 7,
     "\n2/PACFS_\x18@\x08@@\r]"},
    {"an error answer behind noise bytes", "<2/PACFS_\r", "\x03x\n2/PACFS_?5 OPTION NOT INSTALLED\r]", true,
     screen_status, 7, "\n2/PACFS_?5 OPTION NOT INSTALLED\r]"},
    {"a question mark in front of an answer", "<2/PACFS_\r", "a?b\n2/PACFS_@@@@@\r]", true, screen_status, 7,
     "\n2/PACFS_@@@@@\r]"},
    {"the word without a header", "<2/LM_\r", "LM_ON\r]", true},
    // Refused: bytes no answer carries, late answers, random bytes.
    {"a late answer to the command before", "<2/PACFS_\r", "\n2/PACOS_00000044\r]", false},
    {"a late answer with its header", "<2/PACFS_\r", ">2/PACOS_00000044\r]", false},
    {"a longer word that ends in it", "<2/PS_\r", "\n2/XPS_EV\r]", false},
    {"a letter of noise", "<2/ET_\r", "K]", false},
    {"an empty text", "<2/ET_\r", "]", false},
    {"the word inside a longer one", "<2/AS_\r", "BASE]", false},
    {"noise with a question mark", "<1/ET_\r", "\x03-\x1b?7\x15]", false},
    {"behind noise, an answer without its word", "<2/RFJ_\r", "\x03x>2/OFF\r\n]", false},
    {"behind noise, an error answer without the word", "<2/PACFS_\r", "\x03x\n2/XYZ_?1 UNKNOWN COMMAND\r]", false},
    {"the tail of noise holding a question mark", "<1/ET_\r", "\x03-\x1b" "ab?7]", false},
    {"a control character in an identification", "<2/ET_\r", "\n2/ET_MVX-740\x02 SW_2.10\r]", false},
    {"a control character past the fault bits", "<2/PACFS_\r", "\n2/PACFS_@@@@@\x01\r]", false},
    {"control characters in an operating status", "<2/PACOS_\r", "\n2/PACOS_\x18\x08\r]", false},
    {"DEL (a byte at another rate)", "<2/ET_\r", "\n2/ET_\x7f\x7f\r]", false},
    {"a byte above 127", "<2/ET_\r", "\n2/ET_MVX\xe9\r]", false, screen_status, 8},
    {"a zero byte", "<2/ET_\r", "\n2/ET_MVX\0-740\r]"s, false},
    {"a zero bit field", "<2/PACFS_\r", "\n2/PACFS_@\0@@@\r]"s, false},
    // The terminal screen shows every text whose bytes pass, as it came.
    {"a letter on the terminal screen", "<2/ET_\r", "K]", true, screen_terminal},
    {"a late answer on the terminal screen", "<2/PACFS_\r", "\n2/PACOS_00000044\r]", true, screen_terminal},
    {"noise on the terminal screen", "<2/ET_\r", "\x03K\x81]", false, screen_terminal},
};

TEST_F(AnswerCheckTest, EveryShapeOfAnswerEndsTheWaitAndNothingElse) {
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The count runs on over the table, so each case is measured from its own start.
        const uint32_t errors = S.line_errors;
        S.current_screen = uint8_t(c.screen);
        set_data_bits(c.data_bits);
        // The kept answer of the case before would otherwise stand in front of this one.
        empty_reply_buffer();
        S.reply_complete = 0;
        send(c.frame);
        receive(c.text);
        EXPECT_EQ(S.reply_complete, c.answer ? 1 : 0);
        // No error is due only for a text taken whole. A refused text counts one, and so does
        // dropped noise even though the answer behind it is taken.
        EXPECT_EQ(S.line_errors - errors, c.answer && !c.kept ? 0u : 1u) << "the text, or the noise in front of it";
        const std::string kept = c.kept ? std::string(c.kept) : c.text;
        // Built from the length, not as a C string, so a stray zero byte left behind would show.
        EXPECT_EQ(std::string(S.reply_buffer, std::size_t(S.reply_write_pointer)), c.answer ? kept : "")
            << "a line error leaves nothing behind";
        delete_reply_timer();
    }
}

TEST_F(AnswerCheckTest, ALineErrorIsCountedTracedAndTheRealAnswerStillTaken) {
    std::string error;
    ASSERT_TRUE(open_bus_trace((dir.path() / "bus.log").string(), &error));
    send("<2/PACMS_\r");
    // Each ] ends a text that is judged by itself: the late PACOS_ answer and the noise are two
    // errors, and the start of the third text stays in the buffer until the second receive()
    // completes it. The wait goes on through the errors.
    receive("\n2/PACOS_00000044\r]noise]\n2/PACMS_");
    EXPECT_EQ(S.reply_complete, 0);
    EXPECT_EQ(S.line_errors, 2u);
    EXPECT_EQ(S.reply_timed_out, 0);
    receive("575A55545452\r]");
    EXPECT_EQ(S.reply_complete, 1);
    EXPECT_STREQ(S.reply_buffer, "\n2/PACMS_575A55545452\r]");
    const std::string trace = dir.read("bus.log");
    // The trace gives the reason and the discarded bytes, with a different reason for a wrong word
    // than for none at all.
    EXPECT_NE(trace.find(R"(line error, an answer to PACOS_, not to PACMS_, discarded "\n2/PACOS_00000044\r]")"), std::string::npos);
    EXPECT_NE(trace.find(R"(line error, no command word on a noisy line, discarded "noise]")"), std::string::npos);
    EXPECT_NE(trace.find(R"(answer "\n2/PACMS_575A55545452\r]")"), std::string::npos);
    close_bus_trace();
}

TEST_F(AnswerCheckTest, WithNoCommandOutstandingEveryTextIsALineError) {
    send("<2/ET_\r");
    receive("\n2/ET_MVX-740 SW_2.10\r]");
    ASSERT_EQ(S.reply_complete, 1);
    // As the main loop ends the exchange; the same answer repeated is no answer now.
    delete_reply_timer();
    empty_reply_buffer();
    S.reply_complete = 0;
    receive("\n2/ET_MVX-740 SW_2.10\r]");
    EXPECT_EQ(S.reply_complete, 0);
    EXPECT_EQ(S.line_errors, 1u);
    // After a time-out the late answer is no answer either.
    send("<2/PACOS_\r");
    // No byte answers, and forty ticks are long enough for the wait to run out, as the assertion
    // confirms.
    vp.advance_ns(ticks(40));
    ASSERT_EQ(S.reply_timed_out, 1);
    delete_reply_timer();
    receive("\n2/PACOS_00000044\r]");
    EXPECT_EQ(S.reply_complete, 0);
    EXPECT_EQ(S.line_errors, 2u);
}

TEST_F(AnswerCheckTest, AnUnfinishedTextIsDroppedWhenTheNextFrameIsSent) {
    send("<2/PACOS_\r");
    // Without its ] this text is neither answer nor error, so it sits in the buffer. Had send()
    // not dropped it, the next reply would begin with \n2/PACOS_0000.
    receive("\n2/PACOS_0000");
    vp.advance_ns(ticks(40));
    delete_reply_timer();
    send("<2/PACMS_\r");
    receive("\n2/PACMS_575A55545452\r]");
    EXPECT_EQ(S.reply_complete, 1);
    EXPECT_STREQ(S.reply_buffer, "\n2/PACMS_575A55545452\r]");
}

}  // namespace
}  // namespace korvan::test
