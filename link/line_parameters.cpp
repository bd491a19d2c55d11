// The line's rate and parity as the settings hold them, applied to the port.
#include <cstdint>
#include <cstdlib>

#include "base/state.h"
#include "link/link.h"
#include "platform/platform.h"

namespace korvan {

bool parity_line_for(int user_ps, int& parity_bits, int& data_bits) {
    switch (user_ps) {
    case 0: parity_bits = platform::parity_even, data_bits = 7; return true;
    case 1: parity_bits = platform::parity_odd, data_bits = 7; return true;
    case 2: parity_bits = platform::parity_none, data_bits = 8; return true;
    default: return false;
    }
}

void apply_line_parameters() {
    int parity_bits = 0;
    int data_bits = 0;
    if (parity_line_for(S.user_ps, parity_bits, data_bits)) {
        const uint32_t baud = static_cast<uint32_t>(std::strtoul(S.baud_string.c_str(), nullptr, 10));
        platform::set_line(S.port_handle, baud, parity_bits, data_bits, 2);
    }
    platform::set_rx_callback(S.port_handle, receive_callback);
}

void switch_line_parity(uint8_t parity_code) {
    S.user_ps = parity_code;
    apply_line_parameters();
    int parity_bits = 0;
    int data_bits = 0;
    if (parity_line_for(S.user_ps, parity_bits, data_bits)) platform::set_parity(S.port_handle, parity_bits);
}

void restore_stepped_parity() {
    if (S.user_ps_before_step < 0) return;
    const uint8_t before = uint8_t(S.user_ps_before_step);
    S.user_ps_before_step = -1;
    switch_line_parity(before);
}

}  // namespace korvan
