// Any reply, against any outstanding command, screen, selection and change
// state the program can be in, goes through the reply dispatcher.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "base/state.h"
#include "replies/replies.h"
#include "tests/fuzz/fuzz_support.h"

using namespace korvan;

namespace {

constexpr uint8_t codes[] = {0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 21, 22, 31, 32, 33, 34, 35,
                             36, 37, 38, 39, 40, 41, 42, 43, 44, 45, 46, 50, 51, 60, 61, 70, 71, 80, 81, 99};
constexpr uint8_t preselect_rows[] = {0, 6, 12};

// A row the operator can select on the screen.
uint8_t selectable_row(uint8_t screen, uint8_t seed) {
    switch (screen) {
        case screen_status: return seed % 6;
        case screen_preselect: return preselect_rows[seed % 3];
        default: return seed % 11;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 4) return 0;
    fuzz::fresh_program_state();
    S.pending_command = codes[data[0] % sizeof codes];
    S.current_screen = uint8_t(1 + data[1] % 6);
    S.reply_screen = S.current_screen;
    S.change_in_progress = data[2] & 1;
    S.redundant_flag = (data[2] >> 1) & 1;
    S.polled_device = uint8_t((data[2] >> 2) % 3);
    S.selected_column = uint8_t(S.redundant_flag ? (data[2] >> 4) % 3 : 1);
    if (S.current_screen == screen_preselect && S.selected_column == 0) S.selected_column = 1;
    S.selected_row = selectable_row(S.current_screen, data[3]);
    for (DeviceState& device : S.devices) device.locked = (data[3] >> 7) & 1;
    data += 4;
    size -= 4;
    size_t n = size < sizeof S.reply_buffer - 1 ? size : sizeof S.reply_buffer - 1;
    std::memcpy(S.reply_buffer, data, n);
    S.reply_buffer[n] = '\0';
    S.reply_write_pointer = int16_t(n);
    dispatch_reply();
    return 0;
}
