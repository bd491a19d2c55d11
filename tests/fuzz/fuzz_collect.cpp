// Bursts of any bytes, overlong and NUL-filled ones included, arriving on the
// line while replies are collected.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "app/state.h"
#include "link/link.h"
#include "platform/platform.h"
#include "tests/fuzz/fuzz_support.h"

using namespace korvan;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::fresh_program_state();
    // Each chunk of up to 64 bytes is one drain of the receive buffer.
    for (size_t at = 0; at < size; at += 64) {
        size_t n = size - at < 64 ? size - at : 64;
        for (size_t i = 0; i < n; ++i) receive_callback(S.port_handle, data[at + i]);
        collect_reply_characters();
        if (S.reply_write_pointer < 0 || size_t(S.reply_write_pointer) >= sizeof S.reply_buffer) std::abort();
        if (S.reply_complete) {
            empty_reply_buffer();
            S.reply_complete = 0;
        }
    }
    return 0;
}
