// Any reply, against any outstanding command, screen, selection and change
// state the program can be in, goes through the reply dispatcher.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "base/state.h"
#include "link/poll_codes.h"
#include "replies/replies.h"
#include "tests/fuzz/fuzz_support.h"

using namespace korvan;

namespace {

// No poll, every code of the catalogue, and one it does not have.
constexpr uint8_t codes[] = {
    0, poll_rsu_identification, poll_rsu_operating_status, poll_rsu_monitor_values, poll_rsu_fault_status,
    poll_unit_a_identification, poll_unit_a_operating_status, poll_unit_a_monitor_values,
    poll_unit_a_fault_status, poll_unit_b_identification, poll_unit_b_operating_status,
    poll_unit_b_monitor_values, poll_unit_b_fault_status, poll_unit_a_preselect_settings,
    poll_unit_b_preselect_settings, poll_rsu_address, poll_rsu_baud_rate, poll_rsu_parity,
    poll_rsu_lock_state, poll_unit_a_address, poll_unit_a_baud_rate, poll_unit_a_parity,
    poll_unit_a_lock_state, poll_unit_a_rfj, poll_unit_a_lfe, poll_unit_b_address, poll_unit_b_baud_rate,
    poll_unit_b_parity, poll_unit_b_lock_state, poll_unit_b_rfj, poll_unit_b_lfe,
    poll_unit_a_programmed_channels, poll_unit_b_programmed_channels, poll_unit_a_xfe, poll_unit_b_xfe,
    poll_unit_a_lpe, poll_unit_b_lpe, poll_unit_a_rsw, poll_unit_b_rsw, 99
};
// Indexed by seed % 3 below, so the modulus has to match the number of entries here.
constexpr uint8_t preselect_rows[] = {0, 6, 12};

// A row the operator can select on the screen.
uint8_t selectable_row(uint8_t screen, uint8_t seed) {
    // The whole of data[3] is the seed, including the top bit that also sets the locks: 200 gives
    // row 2 on the status screen, with the devices locked.
    switch (screen) {
        case screen_status: return seed % 6;
        case screen_preselect: return preselect_rows[seed % 3];
        default: return seed % 11;
    }
}

}  // namespace

// Four bytes choose the state and the rest is the reply, written straight into the buffer without
// port or timer.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 4) return 0;
    fuzz::fresh_program_state();
    // The entries are single bytes, so sizeof is their count, 40: a byte of 39 picks 99 and 40
    // wraps to 0.
    S.pending_command = codes[data[0] % sizeof codes];
    S.current_screen = uint8_t(1 + data[1] % 6);
    S.reply_screen = S.current_screen;
    S.change_in_progress = data[2] & 1;
    // The fields taken from data[2] overlap: 0x16 gives no change, redundant, device 2 (5 % 3) and
    // column 1.
    S.redundant_flag = (data[2] >> 1) & 1;
    S.polled_device = uint8_t((data[2] >> 2) % 3);
    S.selected_column = uint8_t(S.redundant_flag ? (data[2] >> 4) % 3 : 1);
    // Must follow the column choice; column 0 comes up only with redundant_flag set.
    if (S.current_screen == screen_preselect && S.selected_column == 0) S.selected_column = 1;
    S.selected_row = selectable_row(S.current_screen, data[3]);
    for (DeviceState& device : S.devices) device.locked = (data[3] >> 7) & 1;
    data += 4;
    size -= 4;
    // Keeps one byte free for the terminator; longer input is cut.
    size_t n = size < sizeof S.reply_buffer - 1 ? size : sizeof S.reply_buffer - 1;
    std::memcpy(S.reply_buffer, data, n);
    S.reply_buffer[n] = '\0';
    S.reply_write_pointer = int16_t(n);
    dispatch_reply();
    return 0;
}
