// Bytes of any kind - overlong texts, NUL, noise, echoes, several end marks -
// arriving on the line after a frame was sent: through the port's receive
// buffer (echo dropping, bounded reads) into reply collection and its check
// of what can answer the frame.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "base/state.h"
#include "link/link.h"
#include "platform/platform.h"
#include "platform/virtual_platform.h"
#include "tests/fuzz/fuzz_support.h"

using namespace korvan;

namespace {

// Frames the program sends: polls, a change, the probes, the switch unit's
// poll, a bare address frame and a typed terminal line.
constexpr const char* frames[] = {"<1/ET_\r",   "<2/PACOS_\r",     "<2/PACFS_\r", "<3/SEL_\r",  "<2/PGM_\r",
                                  "<1/PS_\r",   "<7/DLS_\r",       "<1/POLL_A\r", "<2/\r",      "<2/UCF_6250.0\r",
                                  "<1/LM_\r",   "<2/X]_Y\r"};

void collect_and_end() {
    S.data_received = 0;
    collect_reply_characters();
    if (S.reply_write_pointer < 0 || size_t(S.reply_write_pointer) >= sizeof S.reply_buffer) std::abort();
    if (S.reply_buffer[sizeof S.reply_buffer - 1] != '\0') std::abort();
    if (S.reply_complete) {
        // As the main loop ends an exchange: the wait is over.
        delete_reply_timer();
        empty_reply_buffer();
        S.reply_complete = 0;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    fuzz::fresh_program_state();
    platform::VirtualSerialPort& line = fuzz::serial_line();
    const uint8_t choice = data[0], flags = data[1];
    data += 2;
    size -= 2;
    S.current_screen = flags & 1 ? screen_terminal : screen_status;
    line.echo = (flags & 2) != 0;
    line.latency_ns = (flags & 4) ? 12'000'000 : 0;
    // A frame is sent (or, now and then, nothing is outstanding).
    if (!(flags & 8)) send_with_turnaround(frames[choice % std::size(frames)], true);
    const platform::LineSettings as_sent = line.line;
    // Each chunk of up to 200 bytes is one burst on the line, all of it due
    // at once, so that a burst can exceed what one read takes.
    for (size_t at = 0; at < size; at += 200) {
        const size_t n = size - at < 200 ? size - at : 200;
        line.deliver(std::string_view(reinterpret_cast<const char*>(data + at), n), 0, as_sent);
        for (size_t pass = 0; pass < n / 64 + 2; ++pass) {
            platform::service();
            collect_and_end();
        }
    }
    delete_reply_timer();
    return 0;
}
