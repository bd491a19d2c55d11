// The program's line settings: the seven line rates, fastest first (the
// order of the set-up dialogue's question, the terminal screen's list and
// Acquire Comm's search; no other rate is ever applied to the port), with
// how long the program waits on each; and the three parities.
#pragma once

#include <cstdint>

#include "platform/platform.h"

namespace korvan {

struct LineRate {
    int8_t code;             // `user_br`, as korvan.ini and the RSU's PACOS reply give it
    uint32_t baud;
    const char* text;        // `baud_string`, the dialogue's answer, the terminal screen's list
    const char* field_text;  // the comm/util Baud Rate field, five characters
    // The waits on this rate: 9600 to 1200 baud are the fast rates; 19200
    // waits for a poll's answer as long as the slow ones do and for a
    // probe's as long as 300 baud, but polls and waits in terminal mode as
    // the fast ones do.
    uint8_t reply_ticks;           // a poll command's answer, in clock ticks
    uint8_t long_reply_ticks;      // a poll command that takes long to answer
    uint8_t slot_half_seconds;     // each device's slot of the poll cycle
    uint8_t terminal_reply_ticks;  // the answer to a line sent in terminal mode
    uint8_t probe_ticks;           // the answer to an Acquire Comm probe
};

constexpr int line_rate_count = 7;
constexpr LineRate line_rates[line_rate_count] = {
    {6, 19200, "19200", "19200", 72, 126, 8, 73, 45}, {0, 9600, "9600", "9600 ", 36, 72, 8, 73, 27},
    {1, 4800, "4800", "4800 ", 36, 72, 8, 73, 27},    {2, 2400, "2400", "2400 ", 36, 72, 8, 73, 27},
    {3, 1200, "1200", "1200 ", 36, 72, 8, 73, 32},    {4, 600, "600", "600  ", 72, 126, 12, 91, 36},
    {5, 300, "300", "300  ", 72, 126, 12, 91, 45},
};

// The place of a rate code in line_rates; -1 for a code that is none of the seven.
constexpr int line_rate_place(int code) {
    for (int i = 0; i < line_rate_count; ++i)
        if (line_rates[i].code == code) return i;
    return -1;
}

// The rate of a rate code; null for a code that is none of the seven.
constexpr const LineRate* line_rate(int code) {
    const int place = line_rate_place(code);
    return place < 0 ? nullptr : &line_rates[place];
}

// The line rate of a baud rate; null for a rate that is not one of the seven.
constexpr const LineRate* line_rate_of_baud(long baud) {
    for (const LineRate& rate : line_rates)
        if (rate.baud == baud) return &rate;
    return nullptr;
}

// The rate whose waits a rate code gets. korvan.ini may hold any number: a
// code below the seven waits as 9600 baud does, one above them as 300 baud.
constexpr const LineRate& timing_rate(int code) {
    if (const LineRate* rate = line_rate(code)) return *rate;
    return *line_rate(code < 0 ? 0 : 5);
}

// The three parities, by `user_ps`.
struct LineParity {
    uint8_t code;            // `user_ps`, and the RSU's PACOS digit of a terminal's parity
    const char* field_text;  // the comm/util Parity field, and the value of a "PS_" command
    const char* menu_text;   // the terminal screen's parity list
    char letter;             // the first letter of a "PS_" answer or command value naming it
    char own_letter;         // the letter that, of the three field texts, only its own holds
    char word_letter;        // the letter the set-up dialogue's answer (EVEN, ODD, NONE) is known by
    int parity_bits;         // as platform::set_line takes them
    int data_bits;
};

constexpr uint8_t even_parity = 0, odd_parity = 1, no_parity = 2;
constexpr int line_parity_count = 3;
// The dialogue's letters are looked for in this order: "EVEN" also holds an N.
constexpr LineParity line_parities[line_parity_count] = {
    {even_parity, "EV", "Even", 'E', 'E', 'V', platform::parity_even, 7},
    {odd_parity, "OD", "Odd", 'O', 'D', 'D', platform::parity_odd, 7},
    {no_parity, "NO", "None 8Bit", 'N', 'N', 'N', platform::parity_none, 8},
};

// A parity's place in line_parities is its code (and so its row in the
// terminal screen's list).
constexpr bool parities_in_code_order() {
    for (int i = 0; i < line_parity_count; ++i)
        if (line_parities[i].code != i) return false;
    return true;
}
static_assert(parities_in_code_order());

// The parity of a parity code; null for a code that is none of the three.
constexpr const LineParity* line_parity(int code) {
    return code >= 0 && code < line_parity_count ? &line_parities[code] : nullptr;
}

// The field text of a parity code; null for a code that is none of the three.
constexpr const char* parity_field_text(int code) {
    const LineParity* parity = line_parity(code);
    return parity ? parity->field_text : nullptr;
}

// The parity a "PS_" value names by its first letter; null for any other.
constexpr const LineParity* line_parity_of_letter(char letter) {
    for (const LineParity& parity : line_parities)
        if (parity.letter == letter) return &parity;
    return nullptr;
}

// The parity of the platform's parity bits; null for bits that are none.
constexpr const LineParity* line_parity_of_bits(int parity_bits) {
    for (const LineParity& parity : line_parities)
        if (parity.parity_bits == parity_bits) return &parity;
    return nullptr;
}

}  // namespace korvan
