#include "app/app.h"
#include "app/state.h"

namespace korvan {

void read_configuration() {}
void run_setup_dialogue() {}
void write_configuration() {}
void fill_comm_util_fields() {}
Text<4> byte_decimal_text(uint8_t) { return {}; }

}  // namespace korvan
