#include "replies/replies.h"

namespace korvan {

void parse_unit_identification() {}
void parse_unit_operating_status() {}
void parse_unit_monitor_values() {}
void parse_unit_fault_status() {}
bool old_unit_software(int) { return false; }
void apply_unit_identification(int) {}

}  // namespace korvan
