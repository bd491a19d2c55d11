// The settings of a serial line, shared by the port layer and the simulator.
#pragma once

#include <cstdint>

namespace korvan::platform {

struct LineSettings {
    uint32_t baud = 9600;
    int parity_bits = 24;  // 0 none, 8 odd, 24 even
    int data_bits = 7;
    int stop_bits = 2;

    friend bool operator==(const LineSettings&, const LineSettings&) = default;

    // Time one character takes on the line: start bit, data, parity, stop bits.
    int64_t char_time_ns() const {
        int bits = 1 + data_bits + (parity_bits ? 1 : 0) + stop_bits;
        return baud ? int64_t(bits) * 1000000000LL / baud : 0;
    }
};

}  // namespace korvan::platform
