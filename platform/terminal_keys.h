// Keys from a text terminal: the raw bytes a terminal sends (xterm, tmux and
// screen, the Linux console) turned into the keys the program reads - plain
// characters, or 0 and the BIOS scan code of an extended key.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/display_backend.h"

namespace korvan::platform {

// How long a lone Esc waits for the rest of an escape sequence. Terminals
// send a whole sequence in one write, so tens of milliseconds tell an Esc key
// from the ESC prefix of a function key or an Alt combination.
constexpr int esc_delay_ms = 40;

// The scan code of an escape sequence as the terminal sends it (modifier
// parameters such as "1;5" already removed), or 0 when it is not a key.
int sequence_scan_code(std::string_view sequence);
// The scan code of Alt with this letter or digit (either case), or 0.
int alt_scan_code(unsigned char c);

class TerminalKeyDecoder {
public:
    // Decodes bytes read at now_ms; a sequence may arrive split over reads.
    void feed(std::string_view bytes, int64_t now_ms, KeyQueue& keys);
    // Ends a sequence left unfinished for esc_delay_ms: a lone ESC is the Esc key.
    void expire(int64_t now_ms, KeyQueue& keys);
    // Milliseconds until expire() has something to do, or -1.
    int ms_until_expiry(int64_t now_ms) const;

private:
    void byte(unsigned char b, KeyQueue& keys);
    void plain(unsigned char b, KeyQueue& keys);
    void utf8(unsigned char b, KeyQueue& keys);
    void finish_sequence(KeyQueue& keys);

    std::string seq_;     // an escape sequence begun and not yet finished
    int64_t seq_ms_ = 0;  // when its last byte came
    char32_t utf8_code_ = 0;
    int utf8_left_ = 0;   // continuation bytes still expected
};

}  // namespace korvan::platform
