// The seven line rates of the program, fastest first: the order of the
// set-up dialogue's question, the terminal screen's list and Acquire Comm's
// search. No other rate is ever applied to the port.
#pragma once

#include <cstdint>

namespace korvan {

struct LineRate {
    int8_t code;             // `user_br`, as korvan.ini and the RSU's PACOS reply give it
    uint32_t baud;
    const char* text;        // `baud_string`, the dialogue's answer, the terminal screen's list
    const char* field_text;  // the comm/util Baud Rate field, five characters
};

constexpr int line_rate_count = 7;
constexpr LineRate line_rates[line_rate_count] = {
    {6, 19200, "19200", "19200"}, {0, 9600, "9600", "9600 "}, {1, 4800, "4800", "4800 "},
    {2, 2400, "2400", "2400 "},   {3, 1200, "1200", "1200 "}, {4, 600, "600", "600  "},
    {5, 300, "300", "300  "},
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

}  // namespace korvan
