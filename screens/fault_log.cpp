#include "screens/screens.h"

namespace korvan {

void load_fault_log() {}
void save_fault_log() {}
void add_fault(std::string_view, std::string_view) {}
FaultLog::iterator fault_record_number(int) { return S.fault_log.end(); }

}  // namespace korvan
