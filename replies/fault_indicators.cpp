#include "replies/replies.h"

namespace korvan {

void set_fault_indicator() {}
void clear_fault_indicator() {}

}  // namespace korvan
