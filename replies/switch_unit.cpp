#include "replies/replies.h"

namespace korvan {

void parse_rsu_identification() {}
void parse_rsu_operating_status() {}
void parse_rsu_monitor_values() {}
void parse_rsu_fault_status() {}
bool old_rsu_software() { return false; }

}  // namespace korvan
