// The virtual platform: its serial ports (record, line timing, what a UART
// makes of bytes sent with other settings), keys, console lines and display.
#include "platform/virtual_platform.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/platform.h"
#include "platform/platform_impl.h"
#include "tests/support/fixture.h"

namespace korvan::platform {
namespace {

using test::ms;
using test::seconds;

// Drives the virtual platform through the public port, key, text and video calls, then checks what
// came back against what the VirtualPlatform object recorded. The calls take no platform argument
// and act on the one installed, so a VirtualPlatform has to exist before the first of them. Time
// is virtual: it moves when a test advances it, or when a wait or a blocking key read runs on to
// the next event, so moments are compared to the nanosecond.
std::vector<int> received_by_callback;
// Returning 0 leaves the byte to the receive buffer: the tests below find the same bytes both here
// and through read_char. The list outlives each test, so the fixture has to clear it.
int keep_byte(PortHandle, int byte) {
    received_by_callback.push_back(byte);
    return 0;
}

class VirtualPortTest : public ::testing::Test {
protected:
    VirtualPortTest() {
        received_by_callback.clear();
        // Starts at 1 so that the 0 expected below can only have been written by the open.
        int status = 1;
        port = test::open_com1(&status);
        // EXPECT rather than ASSERT, because a fatal assertion returns from its function and
        // cannot be used in a constructor.
        EXPECT_NE(port, 0);
        EXPECT_EQ(status, 0);
        set_rx_callback(port, keep_byte);
    }
    std::string drain() {
        std::string got;
        // The result stays an int until it has been compared with rx_buffer_empty; narrowed to
        // char first, the mark could be confused with a received byte.
        for (int c = read_char(port); c != rx_buffer_empty; c = read_char(port)) got += char(c);
        return got;
    }
    // Must stay declared above the reference below, which is bound to it: members are initialised
    // in declaration order.
    VirtualPlatform vp;
    VirtualSerialPort& line = vp.serial(0);
    PortHandle port = 0;
};

TEST_F(VirtualPortTest, RecordsEveryCallWithItsArgumentsAndTime) {
    // Separates the fixture's own two calls, recorded at time 0, from the calls made here,
    // recorded at 250 ms.
    vp.advance_ns(250 * ms);
    set_line(port, 9600, parity_even, 7, 2);
    set_rts(port, 0);
    rx_enable(port, 0);
    flush_rx(port);
    tx_release(port, 0);
    flush_tx(port);
    write_buffer(port, "<1/PACOS_\r", 10, 0);
    set_baud(port, 2400);
    set_parity(port, parity_odd);
    port_close(port, 0);

    // The first two entries come from the fixture's constructor. Parity is recorded as its bits:
    // parity_even shows as 24 and parity_odd as 8.
    std::vector<std::pair<std::string, std::string>> want = {
        {"open", "0 175 175 0"}, {"set_rx_callback", "1"}, {"set_line", "9600 24 7 2"},
        {"set_rts", "0"},        {"rx_enable", "0"},       {"flush_rx", ""},
        {"tx_release", "0"},     {"flush_tx", ""},         {"write", "<1/PACOS_\r"},
        {"set_baud", "2400"},    {"set_parity", "8"},      {"close", "0"}};
    // Fatal, since the loop below indexes both lists by the same i.
    ASSERT_EQ(line.calls.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) {
        EXPECT_EQ(line.calls[i].op, want[i].first) << i;
        EXPECT_EQ(line.calls[i].detail, want[i].second) << i;
        EXPECT_EQ(line.calls[i].t_ns, i < 2 ? 0 : 250 * ms) << i;
    }
    // set_baud and set_parity each replace one field, so the 7 data bits and 2 stop bits of the
    // earlier set_line remain.
    EXPECT_EQ(line.line, (LineSettings{2400, parity_odd, 7, 2}));
    EXPECT_FALSE(line.is_open);
}

TEST_F(VirtualPortTest, OpenRaisesRtsAndFailsWithTheStatusAsked) {
    EXPECT_TRUE(line.rts);
    EXPECT_TRUE(line.is_open);
    // Port 1 fails with the status planted in it, port 0 is busy because the fixture holds it
    // open, and 8 and -1 fall outside the valid 0 to 7.
    struct Case {
        int index;
        int set_status;
        int want;
    } cases[] = {{1, -7, -7}, {0, 0, port_busy}, {8, 0, port_bad_index}, {-1, 0, port_bad_index}};
    for (const Case& c : cases) {
        if (c.index >= 0 && c.index <= 7) vp.serial(c.index).open_status = c.set_status;
        int status = 0;
        EXPECT_EQ(port_open(c.index, 175, 175, 0, 0, &status), 0) << c.index;
        EXPECT_EQ(status, c.want) << c.index;
    }
    int status = 1;
    PortHandle other = port_open(2, 175, 175, 0, 1, &status);
    EXPECT_NE(other, 0);
    EXPECT_FALSE(vp.serial(2).rts);  // options other than 0 leave RTS down
}

TEST_F(VirtualPortTest, UnknownSpeedLeavesTheSpeedButTakesTheRest) {
    set_line(port, 4800, parity_even, 7, 2);
    // The call reports failure yet still applies parity, data bits and stop bits: 4800 even 7/2
    // becomes 4800 none 8/1.
    EXPECT_NE(set_line(port, 12345, parity_none, 8, 1), 0);
    EXPECT_EQ(line.line, (LineSettings{4800, parity_none, 8, 1}));
    EXPECT_NE(set_baud(port, 0), 0);
    EXPECT_EQ(set_baud(port, 19200), 0);
    EXPECT_EQ(line.line.baud, 19200u);
}

TEST_F(VirtualPortTest, BytesLeaveAtLineSpeedAndTheFarEndHearsTheBurstOnce) {
    set_line(port, 1200, parity_even, 7, 2);  // 11 bits a character
    // One start, seven data, one parity and two stop bits. The division truncates to 9166666 ns,
    // and the expected times are multiples of this rounded value: seven characters take 64166662
    // ns, not 64166666.
    int64_t each = 11 * seconds / 1200;
    std::vector<std::string> bursts;
    std::vector<int64_t> ends;
    line.on_transmit = [&](std::string_view b, const LineSettings& l, int64_t end) {
        bursts.emplace_back(b);
        ends.push_back(end);
        EXPECT_EQ(l.baud, 1200u);
    };
    // While transmission is held, written bytes queue up without using any line time.
    tx_release(port, 0);
    write_buffer(port, "<1/", 3, 0);
    write_buffer(port, "ID_\r", 4, 0);
    vp.advance_ns(100 * ms);
    EXPECT_EQ(line.transmitted, "");  // held
    EXPECT_TRUE(bursts.empty());
    int64_t start = vp.now_ns();
    // The line time counts from the release, not from the writes 100 ms earlier.
    tx_release(port, 1);
    EXPECT_FALSE(tx_empty(port));
    vp.advance_ns(3 * each);
    EXPECT_EQ(line.transmitted, "<1/");
    while (!tx_empty(port)) wait_for_event();
    EXPECT_EQ(vp.now_ns(), start + 7 * each);  // the waiting loop wakes when the last bit left
    EXPECT_EQ(line.transmitted, "<1/ID_\r");
    // Both writes went out without a gap between them, so the far end gets them as a single burst.
    ASSERT_EQ(bursts.size(), 1u);
    EXPECT_EQ(bursts[0], "<1/ID_\r");
    EXPECT_EQ(ends[0], start + 7 * each);

    write_buffer(port, "X", 1, 0);  // released: goes at once, a burst of its own
    while (!tx_empty(port)) wait_for_event();
    ASSERT_EQ(bursts.size(), 2u);
    EXPECT_EQ(bursts[1], "X");
}

TEST_F(VirtualPortTest, FlushTxDropsWhatHasNotStarted) {
    set_line(port, 9600, parity_none, 8, 1);
    int64_t each = 10 * seconds / 9600;
    std::string heard;
    line.on_transmit = [&](std::string_view b, const LineSettings&, int64_t) { heard += b; };
    write_buffer(port, "ABCDEF", 6, 0);
    // One character is 10 bits, 1041666 ns, so this stops halfway through B. The flush discards C
    // to F, but a character already started is finished and heard.
    vp.advance_ns(each + each / 2);  // A sent, B on the wire
    flush_tx(port);
    while (!tx_empty(port)) wait_for_event();
    EXPECT_EQ(line.transmitted, "AB");
    EXPECT_EQ(heard, "AB");
}

TEST_F(VirtualPortTest, DeliveredBytesArriveOneByOneAtTheSendersSpeed) {
    LineSettings sender{9600, parity_even, 7, 2};
    set_line(port, 9600, parity_even, 7, 2);
    int64_t each = sender.char_time_ns();
    // The second argument is the moment the first byte starts on the wire. It is received only
    // when its last bit is in, one character time later.
    line.deliver("AB]", 10 * ms, sender);
    vp.advance_ns(10 * ms + each - 1);
    EXPECT_EQ(drain(), "");
    vp.advance_ns(1);
    EXPECT_EQ(drain(), "A");
    wait_for_event();  // wakes on the next byte
    // At 9600 baud with 11 bits a character takes 1145833 ns, so B is complete at 12291666 ns.
    EXPECT_EQ(vp.now_ns(), 10 * ms + 2 * each);
    EXPECT_EQ(drain(), "B");
    vp.advance_ns(each);
    EXPECT_EQ(drain(), "]");
    EXPECT_EQ(received_by_callback, (std::vector<int>{'A', 'B', ']'}));
}

TEST_F(VirtualPortTest, MismatchedSettingsArriveAsAUartWouldMakeThem) {
    // Port settings come first, then the sender's. When the speeds differ, the byte sent does not
    // matter: all ones arrive, cut to the port's data bits, so 0x7F with seven and 0xFF with
    // eight, even for a sent 0x00.
    struct Case {
        LineSettings port_line, sender;
        uint8_t sent;
        int want;
    } cases[] = {
        {{9600, 24, 7, 2}, {9600, 24, 7, 2}, 'A', 'A'},
        {{9600, 24, 7, 2}, {9600, 8, 7, 2}, 'A', 'A'},    // parity mismatch is not reported
        {{9600, 24, 7, 2}, {9600, 0, 8, 2}, 0xC1, 0x41},  // 7 data bits keep the low seven
        {{9600, 0, 8, 2}, {9600, 24, 7, 2}, 0xC1, 0xC1},
        {{9600, 24, 7, 2}, {2400, 24, 7, 2}, 'A', 0x7F},  // other speed: garbage
        {{1200, 0, 8, 1}, {9600, 0, 8, 1}, '1', 0xFF},
        {{19200, 0, 8, 1}, {4800, 0, 8, 1}, 0x00, 0xFF},
    };
    for (const Case& c : cases) {
        set_line(port, c.port_line.baud, c.port_line.parity_bits, c.port_line.data_bits, c.port_line.stop_bits);
        // Built with an explicit length because one case sends a zero byte, which a C string would
        // take as its end.
        line.deliver(std::string(1, char(c.sent)), vp.now_ns(), c.sender);
        vp.advance_ns(c.sender.char_time_ns());
        EXPECT_EQ(read_char(port), c.want) << int(c.sent) << " at " << c.sender.baud;
        EXPECT_EQ(read_char(port), rx_buffer_empty);
    }
}

TEST_F(VirtualPortTest, DisabledReceptionAndAFullBufferDropBytesButCallTheCallback) {
    // A copy of the port's own settings, so no mismatch alters the bytes.
    LineSettings sender = line.line;
    rx_enable(port, 0);
    line.deliver("xyz", vp.now_ns(), sender);
    vp.advance_ns(1 * seconds);
    EXPECT_EQ(drain(), "");
    EXPECT_EQ(received_by_callback.size(), 3u);

    rx_enable(port, 1);
    received_by_callback.clear();
    std::string many(200, 'a');
    // Index 174 is the 175th byte, the last one that fits the 175-byte buffer. Finding it at the
    // back shows that the earliest bytes are kept and the 25 later ones dropped.
    many[174] = 'z';
    line.deliver(many, vp.now_ns(), sender);
    vp.advance_ns(1 * seconds);
    EXPECT_EQ(received_by_callback.size(), 200u);
    std::string got = drain();
    EXPECT_EQ(got.size(), 175u);
    EXPECT_EQ(got.back(), 'z');
}

TEST_F(VirtualPortTest, FlushRxEmptiesTheBufferNotWhatIsStillOnTheWay) {
    LineSettings sender = line.line;
    line.deliver("12", vp.now_ns(), sender);
    // Starts at 1 s, well after the flush at 100 ms, so it is still to come when the buffer is
    // emptied.
    line.deliver("3", vp.now_ns() + 1 * seconds, sender);
    vp.advance_ns(100 * ms);
    flush_rx(port);
    EXPECT_EQ(read_char(port), rx_buffer_empty);
    vp.advance_ns(1 * seconds);
    EXPECT_EQ(drain(), "3");
}

// ---- keys and the console line ----

class VirtualKeysTest : public ::testing::Test {
protected:
    VirtualKeysTest() { set_video_mode(mode_vga16); }
    VirtualPlatform vp;
};

TEST_F(VirtualKeysTest, ReadKeyGivesExtendedKeysAsZeroAndScanCodeAndWaitsForScriptedOnes) {
    vp.type("a");
    vp.press_extended(scan::f7);
    vp.press_extended_at(2 * seconds, scan::up);
    EXPECT_TRUE(key_waiting());
    EXPECT_EQ(read_key(), 'a');
    EXPECT_EQ(read_key(), 0);
    // An extended key takes two reads, so three reads use up both keys typed so far.
    EXPECT_EQ(read_key(), scan::f7);
    EXPECT_FALSE(key_waiting());
    // key_waiting answers for this moment, while keys_pending also counts keys scripted for later.
    // The next read_key therefore blocks until 2 s.
    EXPECT_TRUE(vp.keys_pending());
    EXPECT_EQ(read_key(), 0);
    EXPECT_EQ(vp.now_ns(), 2 * seconds);
    EXPECT_EQ(read_key(), scan::up);
    EXPECT_FALSE(vp.keys_pending());
}

TEST_F(VirtualKeysTest, ConsoleLineIsEchoedEditedAndBounded) {
    // Capacity includes the terminator, so 4 keeps three characters and 1 keeps none. A refused
    // key is neither stored nor echoed: in ABCD, backspace, X with capacity 4, D is refused, the
    // backspace removes C and X takes its place. Backspaces on an empty line do nothing.
    struct Case {
        const char* typed;
        int capacity;
        const char* stored;
        const char* shown;  // at row 5 from column 10
    } cases[] = {
        {"Yes\r", 148, "Yes", "Yes   "},
        {"\r", 148, "", "      "},
        {"ABCDEF\r", 4, "ABC", "ABC   "},
        {"AB\bC\r", 148, "AC", "AC    "},
        {"\b\bA\r", 148, "A", "A     "},
        {"ABC\b\b\b\bD\r", 148, "D", "D     "},
        {"ABCD\bX\r", 4, "ABX", "ABX   "},
        {"x\r", 1, "", "      "},
    };
    for (const Case& c : cases) {
        clear_screen();
        set_text_position(5, 10);
        vp.type(c.typed);
        char buf[148];
        // Filled with a non-zero character so that the comparison depends on the terminator
        // read_console_line writes.
        std::fill(std::begin(buf), std::end(buf), '#');
        read_console_line(buf, c.capacity);
        EXPECT_STREQ(buf, c.stored) << c.typed;
        // Columns count from 1 and substr from 0, hence 9 for column 10. Six characters are wide
        // enough to show that rubbed-out and refused keys left blanks.
        EXPECT_EQ(vp.screen_row(5).substr(9, 6), c.shown) << c.typed;
        EXPECT_FALSE(key_waiting()) << c.typed;  // Enter ends it, nothing left over
    }
}

TEST_F(VirtualKeysTest, BackspaceRubsOutAcrossTheWrapAtTheWindowEdge) {
    set_text_position(10, 76);
    // The digits 1 to 5 fill columns 76 to 80 and 6 lands on row 11. The backspaces remove 6 and
    // then 5, going back over the wrap, so X ends up in column 80.
    vp.type("123456\b\bX\r");  // the 6 wraps to the next row
    char buf[148];
    read_console_line(buf, sizeof buf);
    EXPECT_STREQ(buf, "1234X");
    EXPECT_EQ(vp.screen_row(10).substr(75), "1234X");
    EXPECT_EQ(vp.screen_row(11).substr(0, 2), "  ");
}

TEST_F(VirtualKeysTest, ConsoleLineSkipsExtendedKeysAndEndsWhenTheHostQuits) {
    set_text_position(3, 1);
    vp.type("1");
    vp.press_extended(scan::left);
    vp.type("2\r");
    char buf[10];
    read_console_line(buf, sizeof buf);
    EXPECT_STREQ(buf, "12");

    // No Enter follows, so the exit request is what ends this read; the 9 typed before it is still
    // returned, terminated.
    vp.type("9");
    vp.request_exit();
    read_console_line(buf, sizeof buf);
    EXPECT_STREQ(buf, "9");
    EXPECT_TRUE(host_exit_requested());
}

// ---- display ----

TEST(VirtualDisplay, ModesAndTheirConfiguration) {
    VirtualPlatform vp;
    struct Case {
        int mode;
        VideoConfig want;
    } cases[] = {
        {mode_vga16, {640, 480, 80, 30, 16, 18, 3, 1}},
        {mode_cga2, {640, 200, 80, 25, 2, 6, 3, 1}},
        {mode_default, {0, 0, 0, 0, 0, -1, 0, 0}},
    };
    for (const Case& c : cases) {
        EXPECT_TRUE(set_video_mode(c.mode)) << c.mode;
        VideoConfig v = get_video_config();
        EXPECT_EQ(v.num_x_pixels, c.want.num_x_pixels) << c.mode;
        EXPECT_EQ(v.num_y_pixels, c.want.num_y_pixels) << c.mode;
        EXPECT_EQ(v.num_text_cols, c.want.num_text_cols) << c.mode;
        EXPECT_EQ(v.num_text_rows, c.want.num_text_rows) << c.mode;
        EXPECT_EQ(v.num_colours, c.want.num_colours) << c.mode;
        EXPECT_EQ(v.mode, c.want.mode) << c.mode;
        EXPECT_EQ(v.adapter, c.want.adapter) << c.mode;
        EXPECT_EQ(v.monitor, c.want.monitor) << c.mode;
    }
    EXPECT_FALSE(set_video_mode(3));

    // Modes accepted in the loop above are now refused, and the configuration reads as no adapter
    // and mode -1.
    vp.video_fails = true;
    EXPECT_FALSE(set_video_mode(mode_vga16));
    EXPECT_FALSE(set_video_mode(mode_cga2));
    EXPECT_EQ(get_video_config().adapter, 0);
    EXPECT_EQ(get_video_config().mode, -1);
}

TEST(VirtualDisplay, DrawingGoesToTheOnePage) {
    VirtualPlatform vp;
    ASSERT_TRUE(set_video_mode(mode_vga16));
    set_text_colour(14);
    set_text_position(2, 5);
    out_text("KORVAN");
    // Six letters from column 5 cover columns 5 to 10, which leaves the text position at 11.
    EXPECT_EQ(vp.screen_row(2).substr(4, 6), "KORVAN");
    EXPECT_EQ(vp.colour_at(2, 5), 14);
    EXPECT_EQ(vp.char_at(2, 10), 'N');
    EXPECT_EQ(get_text_position().col, 11);
    set_colour(9);
    rectangle(true, 10, 10, 20, 20);
    // An inner point, which a rectangle drawn only as an outline would not colour.
    EXPECT_EQ(vp.page().pixel(15, 15), 9);
    display_cursor(true);
    EXPECT_TRUE(vp.page().cursor_visible());
}

std::vector<int> ports_told;

// Who listens to the ports belongs to the platform installed: one installed
// afresh tells no one left over from an earlier one.
TEST(PlatformState, APlatformInstalledAfreshTellsNoListenerOfAnEarlierOne) {
    // Static, because its address is handed over and has to stay valid while a platform may use
    // it. The first entry is the one called when a port opens.
    static const PortEvents listener{[](int index, int) { ports_told.push_back(index); }, nullptr, nullptr, nullptr};
    ports_told.clear();
    {
        VirtualPlatform first;
        set_port_events(&listener);
        int status = 1;
        EXPECT_NE(port_open(0, 175, 175, 0, 0, &status), 0);
        EXPECT_EQ(ports_told, std::vector<int>{0});
    }
    VirtualPlatform second;
    int status = 1;
    EXPECT_NE(port_open(1, 175, 175, 0, 0, &status), 0);
    // The second open was on port 1; had the listener carried over, the list would now be 0, 1.
    EXPECT_EQ(ports_told, std::vector<int>{0});
}

// A test or program that forgot to install a platform is stopped at its
// first call instead of being given the machine's real serial lines.
TEST(PlatformState, NoPlatformInstalledEndsTheProgramAtTheFirstCall) {
    // The statement runs in a child process, so removing the platform there does not affect the
    // tests that follow. The text is matched against what the child writes to stderr.
    EXPECT_DEATH(
        {
            install_platform(nullptr);
            int status = 0;
            port_open(0, 175, 175, 0, 0, &status);
        },
        "no platform installed");
}

}  // namespace
}  // namespace korvan::platform
