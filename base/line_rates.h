// The seven line rates of the program, by rate code (`user_br`). No other
// rate is ever applied to the port.
#pragma once

#include <cstdint>

namespace korvan {

constexpr uint32_t line_rates[7] = {9600, 4800, 2400, 1200, 600, 300, 19200};

// The rate code of a baud rate; -1 for a rate that is not one of the seven.
constexpr int line_rate_code(long baud) {
    for (int code = 0; code < 7; ++code)
        if (line_rates[code] == baud) return code;
    return -1;
}

}  // namespace korvan
