#include "base/base.h"
#include "base/state.h"
#include "platform/platform.h"

namespace korvan {

void sample_half_second_tick() {
    const int hundredths = platform::time_of_day().hundredths;
    if (hundredths < 50 && S.tick_phase == 1) {
        ++S.half_second_ticks;
        ++S.half_seconds_run;
        S.tick_phase = 0;
    } else if (hundredths >= 50 && S.tick_phase == 0) {
        ++S.half_second_ticks;
        ++S.half_seconds_run;
        S.tick_phase = 1;
    }
}

}  // namespace korvan
