#include "app/app.h"
#include "app/state.h"

namespace korvan {

void run_poll_scheduler() {}
void handle_reply_timeout() {}
void compute_slot_thresholds() {}
void draw_poll_indicator(int) {}
void poll_status_rsu() {}
void poll_status_unit_a() {}
void poll_status_unit_b() {}
void poll_preselect_unit_a() {}
void poll_preselect_unit_b() {}
void poll_commutil_rsu() {}
void poll_commutil_unit_a() {}
void poll_commutil_unit_b() {}
void poll_fault_reread() {}
void poll_status_reread() {}

}  // namespace korvan
