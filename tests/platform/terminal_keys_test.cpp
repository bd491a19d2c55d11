/*
 * Checks how a terminal's byte stream becomes PC key codes: bytes go into a TerminalKeyDecoder
 * with a time, and finished keys come out of a KeyQueue. The time is a plain number passed in, so
 * delays are exact and no test sleeps. A table of byte strings runs through decode(), whole and
 * cut in two; further tests pin down when pending bytes are given up and that noise cannot block
 * later keys.
 */
#include "platform/terminal_keys.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/platform.h"

namespace korvan::platform {
namespace {

using Keys = std::vector<int>;

Keys drain(KeyQueue& q) {
    Keys out;
    while (!q.empty()) out.push_back(q.pop());
    return out;
}

// Feeds each chunk at its own time, then lets every pending sequence expire.
Keys decode(const std::vector<std::string>& chunks, int64_t gap_ms = 1) {
    TerminalKeyDecoder d;
    KeyQueue q;
    int64_t t = 1000;
    for (const auto& c : chunks) {
        d.feed(c, t, q);
        // Runs at the chunk's own time, before t moves on. With a gap longer than the delay,
        // feed() itself therefore has to notice that the bytes pending from the last chunk are
        // overdue.
        d.expire(t, q);
        t += gap_ms;
    }
    // t is already one gap past the last chunk, so at least the full delay has gone by and a
    // pending Esc comes out.
    d.expire(t + esc_delay_ms, q);
    return drain(q);
}

// An extended key takes two queue entries: 0, then the scan code.
Keys ext(int scan_code) { return {0, scan_code}; }

struct Case {
    const char* name;
    std::string bytes;
    Keys keys;
};

class Decodes : public ::testing::TestWithParam<Case> {};

TEST_P(Decodes, WholeAndSplitAtEveryByte) {
    const Case& c = GetParam();
    EXPECT_EQ(decode({c.bytes}), c.keys) << c.name;
    // The two parts come 1 ms apart and must decode like the whole. The three bytes of xterm F1
    // are cut after 1 and after 2; a single byte has no cut.
    for (size_t cut = 1; cut < c.bytes.size(); ++cut)
        EXPECT_EQ(decode({c.bytes.substr(0, cut), c.bytes.substr(cut)}), c.keys) << c.name << " cut at " << cut;
}

// Some literals are split after the escape because a hex escape takes in the hex digits that
// follow: b, c, 1 or 9 would join the number, while p or k would not. The string with a zero byte
// gives its length, or it would end after the a.
const Case cases[] = {
    // xterm
    {"xterm F1", "\x1bOP", ext(scan::f1)},
    {"xterm F2", "\x1bOQ", ext(scan::f2)},
    {"xterm F3", "\x1bOR", ext(scan::f3)},
    {"xterm F4", "\x1bOS", ext(scan::f4)},
    {"F5", "\x1b[15~", ext(scan::f5)},
    {"F6", "\x1b[17~", ext(scan::f6)},
    {"F7", "\x1b[18~", ext(scan::f7)},
    {"F8", "\x1b[19~", ext(scan::f8)},
    {"F9", "\x1b[20~", ext(scan::f9)},
    {"F10", "\x1b[21~", ext(scan::f10)},
    {"up", "\x1b[A", ext(scan::up)},
    {"down", "\x1b[B", ext(scan::down)},
    {"right", "\x1b[C", ext(scan::right)},
    {"left", "\x1b[D", ext(scan::left)},
    {"application up", "\x1bOA", ext(scan::up)},
    {"application left", "\x1bOD", ext(scan::left)},
    {"xterm home", "\x1b[H", ext(scan::home)},
    {"xterm end", "\x1b[F", ext(scan::end)},
    {"application home", "\x1bOH", ext(scan::home)},
    {"application end", "\x1bOF", ext(scan::end)},
    {"ins", "\x1b[2~", ext(scan::ins)},
    {"del", "\x1b[3~", ext(scan::del)},
    {"pgup", "\x1b[5~", ext(scan::pgup)},
    {"pgdn", "\x1b[6~", ext(scan::pgdn)},
    // tmux, screen, rxvt, the Linux console
    {"tmux home", "\x1b[1~", ext(scan::home)},
    {"tmux end", "\x1b[4~", ext(scan::end)},
    {"rxvt home", "\x1b[7~", ext(scan::home)},
    {"rxvt end", "\x1b[8~", ext(scan::end)},
    {"rxvt F1", "\x1b[11~", ext(scan::f1)},
    {"rxvt F4", "\x1b[14~", ext(scan::f4)},
    {"linux F1", "\x1b[[A", ext(scan::f1)},
    {"linux F3", "\x1b[[C", ext(scan::f3)},
    {"linux F5", "\x1b[[E", ext(scan::f5)},
    // modifiers do not hide the key
    {"ctrl up", "\x1b[1;5A", ext(scan::up)},
    {"shift F1", "\x1b[1;2P", ext(scan::f1)},
    {"shift F7", "\x1b[18;2~", ext(scan::f7)},
    // Alt as an ESC prefix, by the BIOS table
    {"alt-b", "\x1b" "b", ext(scan::alt_b)},
    {"alt-B", "\x1b" "B", ext(scan::alt_b)},
    {"alt-p", "\x1bp", ext(scan::alt_p)},
    {"alt-k", "\x1bk", ext(scan::alt_k)},
    {"alt-s", "\x1bs", ext(scan::alt_s)},
    {"alt-x", "\x1bx", ext(scan::alt_x)},
    {"alt-c", "\x1b" "c", ext(scan::alt_c)},
    {"alt-q", "\x1bq", ext(0x10)},
    {"alt-m", "\x1bm", ext(0x32)},
    {"alt-z", "\x1bz", ext(0x2C)},
    {"alt-1", "\x1b" "1", ext(scan::alt_1)},
    {"alt-9", "\x1b" "9", ext(scan::alt_9)},
    {"alt-0", "\x1b" "0", ext(scan::alt_0)},
    {"alt-O, told by the delay", "\x1bO", ext(0x18)},
    // single bytes
    {"lone esc", "\x1b", {0x1B}},
    {"two lone escs", "\x1b\x1b", {0x1B, 0x1B}},
    {"esc then a blank", "\x1b ", {0x1B, ' '}},
    {"esc [ alone", "\x1b[", {0x1B, '['}},
    {"backspace as DEL", "\x7f", {0x08}},
    {"backspace as BS", "\x08", {0x08}},
    {"tab", "\t", {0x09}},
    {"enter as CR", "\r", {0x0D}},
    {"enter as LF", "\n", {0x0D}},
    {"letters and digits", "aZ9 ", {'a', 'Z', '9', ' '}},
    {"ctrl-space would fake an extended key", std::string("a\0b", 3), {'a', 'b'}},
    {"a PC character from UTF-8", "\xc3\xa9", {0x82}},
    {"a character the PC lacks", "\xe2\x82\xac" "x", {'x'}},
    // sequences of keys the program does not know vanish whole
    {"unknown CSI", "\x1b[Z" "a", {'a'}},
    {"bracketed paste marker", "\x1b[200~" "a", {'a'}},
    {"keys in a row", "\x1bOP\x1b[B" "1\r\x1bk", {0, scan::f1, 0, scan::down, '1', 0x0D, 0, scan::alt_k}},
};

INSTANTIATE_TEST_SUITE_P(Table, Decodes, ::testing::ValuesIn(cases));

TEST(TerminalKeys, EscWaitsForTheDelayThenFlushes) {
    TerminalKeyDecoder d;
    KeyQueue q;
    EXPECT_EQ(d.ms_until_expiry(0), -1);
    d.feed("\x1b", 100, q);
    EXPECT_EQ(d.ms_until_expiry(100), esc_delay_ms);
    EXPECT_EQ(d.ms_until_expiry(100 + esc_delay_ms - 5), 5);
    // The limit is inclusive: one millisecond short of the delay the Esc is kept, at exactly the
    // delay it is released.
    d.expire(100 + esc_delay_ms - 1, q);
    EXPECT_TRUE(q.empty()) << "an Esc must wait for the rest of a possible sequence";
    d.expire(100 + esc_delay_ms, q);
    EXPECT_EQ(drain(q), Keys{0x1B});
    EXPECT_EQ(d.ms_until_expiry(200), -1);
}

TEST(TerminalKeys, SequenceSplitWithinTheDelayIsOneKey) {
    TerminalKeyDecoder d;
    KeyQueue q;
    // The chunks join to ESC [ 18~, which is F7. They arrive at 100, 130 and 160, so the last
    // comes 60 ms after the Esc but 30 ms after the byte before it.
    d.feed("\x1b[", 100, q);
    d.expire(130, q);
    d.feed("1", 130, q);
    d.expire(160, q);  // the delay counts from the last byte
    d.feed("8~", 160, q);
    EXPECT_EQ(drain(q), ext(scan::f7));
}

TEST(TerminalKeys, EscAndLetterTooFarApartAreTwoKeys) {
    EXPECT_EQ(decode({"\x1b", "b"}, esc_delay_ms + 1), (Keys{0x1B, 'b'}));
    // In the table ESC [ alone comes out as two keys. Once a digit has followed, the overdue start
    // is discarded, and the late 8 and ~ count as typed characters.
    EXPECT_EQ(decode({"\x1b[1", "8~"}, esc_delay_ms + 1), (Keys{'8', '~'})) << "a broken-off sequence is dropped";
}

TEST(TerminalKeys, LineNoiseAfterEscIsBounded) {
    // A long run of digits must not swallow later input. What becomes of the digits and the A is
    // left open; the x has to arrive last.
    std::string noise = "\x1b[" + std::string(100, '1') + "A" + "x";
    EXPECT_EQ(decode({noise}).back(), 'x');
}

}  // namespace
}  // namespace korvan::platform
