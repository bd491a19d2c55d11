// The receive side of a port: reading bounded per service, and the echo of
// the frame just sent dropped wherever it arrives before the answer.
#include <gtest/gtest.h>

#include <string>

#include "base/state.h"
#include "platform/platform.h"
#include "platform/virtual_platform.h"
#include "tests/support/fixture.h"

namespace korvan::test {
namespace {

class SerialReceiveTest : public KorvanTest {
protected:
    // With a start bit, seven data bits, parity and two stop bits, a character takes 11 bits,
    // about 1.15 ms at 9600 baud.
    SerialReceiveTest() {
        handle = open_com1();
        platform::set_line(handle, 9600, platform::parity_even, 7, 2);
    }
    platform::VirtualSerialPort& port() { return vp.serial(0); }
    platform::LineSettings line() const { return {9600, platform::parity_even, 7, 2}; }
    std::string drain() {
        std::string got;
        // The result is kept as an int until it has been compared with rx_buffer_empty, and only
        // then narrowed to a char.
        for (int c; (c = platform::read_char(handle)) != platform::rx_buffer_empty;) got += char(c);
        return got;
    }
    // The line turn-around of a send, as the link makes it.
    void send(std::string_view frame) {
        // The receiver stays off until the last byte has left, so an echo arriving meanwhile is
        // not received. One that comes after rx_enable(handle, 1) has to be recognised by its
        // content.
        platform::rx_enable(handle, 0);
        platform::flush_rx(handle);
        platform::write_buffer(handle, frame.data(), uint32_t(frame.size()), 0);
        while (!platform::tx_empty(handle)) platform::wait_for_event();
        platform::rx_enable(handle, 1);
    }
    platform::PortHandle handle = 0;
};

TEST_F(SerialReceiveTest, AFloodIsTakenABufferAtATimeAndNothingWaitingIsLost) {
    // Everything is on the line already, as after a USB packet.
    const std::string burst(600, 'x');
    vp.advance_ns(seconds);
    // The start is set back by 601 character times, about 0.69 s, so the last of the 600 bytes
    // ended one character ago. Advancing the clock first leaves room for that.
    port().deliver(burst, vp.now_ns() - int64_t(burst.size() + 1) * line().char_time_ns(), line());
    std::string got;
    // At 175 bytes a service, 600 bytes need at least four rounds; ten is only a bound against
    // looping forever.
    for (int service = 0; service < 10 && got.size() < burst.size(); ++service) {
        platform::service();
        const std::string taken = drain();
        EXPECT_LE(taken.size(), 175u) << "one service takes no more than the buffer holds";
        got += taken;
    }
    EXPECT_EQ(got, burst);
}

TEST_F(SerialReceiveTest, TheEchoIsDroppedAndTheAnswerComesAsSoonAsWithout) {
    struct Case {
        const char* name;
        int64_t latency;
        const char* after_echo;  // what the far end sends once the frame is in
        const char* received;
    };
    const Case cases[] = {
        {"echo inside the drain", 0, "\n2/ET_X\r]", "\n2/ET_X\r]"},
        {"echo 12 ms late", 12 * ms, "\n2/ET_X\r]", "\n2/ET_X\r]"},
        {"a byte of the answer that looks like the frame's first", 12 * ms, "<\n2/ET_X\r]", "<\n2/ET_X\r]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        port().echo = true;
        port().latency_ns = c.latency;
        int64_t answered_at = 0;
        port().on_transmit = [&](std::string_view, const platform::LineSettings& l, int64_t end) {
            // The moment the answer's last byte is in: with nine characters and 12 ms latency,
            // about 5 + 10.3 + 12 = 27.3 ms after the frame's end.
            answered_at = end + 5 * ms + int64_t(std::string_view(c.after_echo).size()) * l.char_time_ns() + c.latency;
            port().deliver(c.after_echo, end + 5 * ms, l);
        };
        send("<2/ET_\r");
        std::string got;
        // Stops at the answer's closing bracket, or 100 ms after it was due so that a lost answer
        // fails instead of hanging.
        while (got.find(']') == std::string::npos && vp.now_ns() < answered_at + 100 * ms) {
            platform::wait_for_event();
            got += drain();
        }
        EXPECT_EQ(got, c.received);
        EXPECT_LE(vp.now_ns(), answered_at) << "the answer is not held back";
    }
}

TEST_F(SerialReceiveTest, ALateEchoThatBreaksOffIsReceivedAfterAll) {
    port().latency_ns = 12 * ms;
    port().on_transmit = [&](std::string_view, const platform::LineSettings& l, int64_t end) {
        // The first four bytes, "<2/E", match the frame sent and "X" does not, so bytes taken for
        // an echo so far must be handed over too.
        port().deliver("<2/EX]", end - 6 * l.char_time_ns(), l);
    };
    send("<2/ET_\r");
    vp.advance_ns(100 * ms);
    EXPECT_EQ(drain(), "<2/EX]");
}

}  // namespace
}  // namespace korvan::test
