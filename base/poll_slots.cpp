/*
 * Leaves one device's poll slot still to run.
 */
#include "base/base.h"
#include "base/state.h"

namespace korvan {

void leave_only_slot(int device) {
    // Device -1 would mark all three done.
    for (int d = 0; d < 3; ++d) S.devices[d].slot_done = d == device ? 0 : 1;
}

}  // namespace korvan
