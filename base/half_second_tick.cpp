#include "base/base.h"
#include "base/state.h"
#include "platform/platform.h"

namespace korvan {

// The main loop sleeps while nothing is due, across boundaries too, where a
// loop sampling without pause would count each: the platform counts them
// all. Elsewhere the phase alone is compared, as when sampled now and then.
void sample_half_second_tick() {
    const int hundredths = platform::time_of_day().hundredths;
    const int64_t count = platform::half_seconds();
    const uint8_t phase = hundredths >= 50 ? 1 : 0;
    int64_t moved = 0;
    if (S.tick_slept && S.half_seconds_seen >= 0 && count >= S.half_seconds_seen)
        moved = count - S.half_seconds_seen;
    else if (phase != S.tick_phase)
        moved = 1;
    S.half_second_ticks = static_cast<int8_t>(S.half_second_ticks + moved % 256);
    S.half_seconds_run += static_cast<uint32_t>(moved);
    S.tick_phase = phase;
    S.half_seconds_seen = count;
    S.tick_slept = 0;
}

}  // namespace korvan
