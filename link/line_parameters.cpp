// The line's rate and parity as the settings hold them, applied to the port.
#include <cstdint>
#include <cstdlib>

#include "base/line_rates.h"
#include "base/state.h"
#include "link/link.h"
#include "platform/platform.h"

namespace korvan {

// A parity code that is none of the three leaves the line as it is.
void apply_line_parameters() {
    if (const LineParity* parity = line_parity(S.user_ps)) {
        const uint32_t baud = static_cast<uint32_t>(std::strtoul(S.baud_string.c_str(), nullptr, 10));
        platform::set_line(S.port_handle, baud, parity->parity_bits, parity->data_bits, 2);
    }
    platform::set_rx_callback(S.port_handle, receive_callback);
}

void switch_line_parity(uint8_t parity_code) {
    S.user_ps = parity_code;
    apply_line_parameters();
    if (const LineParity* parity = line_parity(S.user_ps)) platform::set_parity(S.port_handle, parity->parity_bits);
}

void restore_stepped_parity() {
    if (S.user_ps_before_step < 0) return;
    const uint8_t before = uint8_t(S.user_ps_before_step);
    S.user_ps_before_step = -1;
    switch_line_parity(before);
}

}  // namespace korvan
