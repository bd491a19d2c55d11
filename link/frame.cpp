#include "app/state.h"
#include "link/link.h"

namespace korvan {

void build_command_header(int) {}
void transmit_command() {}
void send_with_turnaround(std::string_view, bool) {}
void collect_reply_characters() {}
void empty_reply_buffer() {}
int receive_callback(int, int) { return 0; }
void reply_timer_callback() {}
int reply_timeout_ticks(bool, int) { return 0; }
void delete_reply_timer() {}

}  // namespace korvan
