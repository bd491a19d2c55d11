#include "platform/terminal_keys.h"

#include <algorithm>
#include <iterator>

#include "platform/platform.h"
#include "platform/terminal_render.h"

namespace korvan::platform {

namespace {

constexpr unsigned char esc = 0x1B;
// Longer than any key sequence: whatever grows past it is line noise.
constexpr size_t max_sequence = 16;

struct SequenceKey {
    std::string_view sequence;
    int scan_code;
};

// xterm (normal and application cursor keys), rxvt, tmux and screen, and the
// Linux console. The forms with modifiers (ESC [ 1 ; 5 A) reach this table
// with their parameters stripped, so a Ctrl or Shift variant is the plain key.
constexpr SequenceKey sequence_keys[] = {
    {"\x1b[A", scan::up},    {"\x1bOA", scan::up},       {"\x1b[B", scan::down},  {"\x1bOB", scan::down},
    {"\x1b[C", scan::right}, {"\x1bOC", scan::right},    {"\x1b[D", scan::left},  {"\x1bOD", scan::left},
    {"\x1b[H", scan::home},  {"\x1bOH", scan::home},     {"\x1b[1~", scan::home}, {"\x1b[7~", scan::home},
    {"\x1b[F", scan::end},   {"\x1bOF", scan::end},      {"\x1b[4~", scan::end},  {"\x1b[8~", scan::end},
    {"\x1b[2~", scan::ins},  {"\x1b[3~", scan::del},     {"\x1b[5~", scan::pgup}, {"\x1b[6~", scan::pgdn},
    {"\x1bOP", scan::f1},    {"\x1bOQ", scan::f2},       {"\x1bOR", scan::f3},    {"\x1bOS", scan::f4},
    {"\x1b[P", scan::f1},    {"\x1b[Q", scan::f2},       {"\x1b[R", scan::f3},    {"\x1b[S", scan::f4},
    {"\x1b[11~", scan::f1},  {"\x1b[12~", scan::f2},     {"\x1b[13~", scan::f3},  {"\x1b[14~", scan::f4},
    {"\x1b[15~", scan::f5},  {"\x1b[17~", scan::f6},     {"\x1b[18~", scan::f7},  {"\x1b[19~", scan::f8},
    {"\x1b[20~", scan::f9},  {"\x1b[21~", scan::f10},    {"\x1b[[A", scan::f1},   {"\x1b[[B", scan::f2},
    {"\x1b[[C", scan::f3},   {"\x1b[[D", scan::f4},      {"\x1b[[E", scan::f5},
};

bool is_final_byte(unsigned char b) { return b >= 0x40 && b <= 0x7E; }
bool is_parameter_byte(unsigned char b) { return b >= 0x20 && b <= 0x3F; }

// "ESC [ 1 ; 5 A" -> "ESC [ A", "ESC [ 15 ; 2 ~" -> "ESC [ 15 ~", "ESC O 5 P" -> "ESC O P":
// the modifier parameter goes, the key stays.
std::string strip_modifiers(std::string_view seq) {
    std::string out(seq.substr(0, 2));
    std::string_view params = seq.substr(2, seq.size() - 3);
    char final_byte = seq.back();
    if (final_byte == '~' || (seq[1] == '[' && !params.empty() && params[0] == '[')) {
        out += params.substr(0, params.find(';'));
    }
    out += final_byte;
    return out;
}

}  // namespace

int sequence_scan_code(std::string_view sequence) {
    for (const auto& k : sequence_keys)
        if (k.sequence == sequence) return k.scan_code;
    return 0;
}

int alt_scan_code(unsigned char c) {
    if (c >= 'a' && c <= 'z') return scan::alt_letter(char(c - 'a' + 'A'));
    if (c >= 'A' && c <= 'Z') return scan::alt_letter(char(c));
    if (c >= '0' && c <= '9') return scan::alt_digit(char(c));
    return 0;
}

void TerminalKeyDecoder::feed(std::string_view bytes, int64_t now_ms, KeyQueue& keys) {
    expire(now_ms, keys);  // an Esc left waiting too long is not the start of these bytes
    for (char c : bytes) byte(static_cast<unsigned char>(c), keys);
    seq_ms_ = now_ms;
}

void TerminalKeyDecoder::byte(unsigned char b, KeyQueue& keys) {
    if (seq_.empty()) {
        if (b == esc)
            seq_.push_back(char(esc));
        else
            plain(b, keys);
        return;
    }
    if (seq_.size() == 1) {  // ESC and one byte: a sequence introducer or Alt
        if (b == '[' || b == 'O') {
            seq_.push_back(char(b));
        } else if (int alt = alt_scan_code(b)) {
            seq_.clear();
            keys.push_extended(alt);
        } else {  // a lone Esc, then the byte as typed
            keys.push_char(esc);
            seq_.clear();
            byte(b, keys);
        }
        return;
    }
    if (seq_ == "\x1b[" && b == '[') {  // the Linux console's F1 to F5: ESC [ [ and a letter
        seq_.push_back(char(b));
        return;
    }
    if (seq_ == "\x1b[[" || is_final_byte(b)) {
        seq_.push_back(char(b));
        finish_sequence(keys);
    } else if (is_parameter_byte(b) && seq_.size() < max_sequence) {
        seq_.push_back(char(b));
    } else {  // broken off: drop what came so far and take the byte afresh
        seq_.clear();
        byte(b, keys);
    }
}

void TerminalKeyDecoder::finish_sequence(KeyQueue& keys) {
    if (int code = sequence_scan_code(strip_modifiers(seq_))) keys.push_extended(code);
    seq_.clear();  // a sequence of a key the program does not know is dropped whole
}

void TerminalKeyDecoder::plain(unsigned char b, KeyQueue& keys) {
    if (b >= 0x80) {
        utf8(b, keys);
        return;
    }
    utf8_left_ = 0;
    switch (b) {
    case 0x00: return;  // Ctrl-Space: a 0 would be taken for the prefix of an extended key
    case 0x7F: keys.push_char(0x08); return;
    case 0x0A: keys.push_char(0x0D); return;
    default: keys.push_char(b);
    }
}

// Characters beyond ASCII come as UTF-8; the program's characters are the
// PC's, so those the PC character set has are passed on and the rest dropped.
void TerminalKeyDecoder::utf8(unsigned char b, KeyQueue& keys) {
    if ((b & 0xC0) == 0x80) {
        if (utf8_left_ == 0) return;  // stray continuation byte
        utf8_code_ = (utf8_code_ << 6) | (b & 0x3F);
        if (--utf8_left_ == 0) {
            int pc = unicode_to_cp437(utf8_code_);
            if (pc >= 0x80) keys.push_char(pc);
        }
        return;
    }
    if ((b & 0xE0) == 0xC0) {
        utf8_code_ = b & 0x1F;
        utf8_left_ = 1;
    } else if ((b & 0xF0) == 0xE0) {
        utf8_code_ = b & 0x0F;
        utf8_left_ = 2;
    } else if ((b & 0xF8) == 0xF0) {
        utf8_code_ = b & 0x07;
        utf8_left_ = 3;
    } else {
        utf8_left_ = 0;
    }
}

void TerminalKeyDecoder::expire(int64_t now_ms, KeyQueue& keys) {
    if (seq_.empty() || now_ms - seq_ms_ < esc_delay_ms) return;
    if (seq_.size() == 1) {
        keys.push_char(esc);
    } else if (seq_.size() == 2) {  // ESC O is Alt-O, ESC [ an Esc and a "["
        if (seq_[1] == 'O') {
            keys.push_extended(alt_scan_code('O'));
        } else {
            keys.push_char(esc);
            keys.push_char('[');
        }
    }
    seq_.clear();  // a longer sequence cut off is noise and dropped
}

int TerminalKeyDecoder::ms_until_expiry(int64_t now_ms) const {
    if (seq_.empty()) return -1;
    return int(std::max<int64_t>(0, seq_ms_ + esc_delay_ms - now_ms));
}

}  // namespace korvan::platform
