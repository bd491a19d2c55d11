#include "app/app.h"
#include "app/state.h"

#include <cstdlib>

namespace korvan {

int start_up_status = 0;

int run_program() { return 0; }
bool start_up() { return true; }
void main_loop_pass() {}
void shut_down() {}
void fatal_error(std::string_view) { std::_Exit(1); }
void apply_line_parameters() {}
void sample_half_second_tick() {}
bool parity_line_for(int, int&, int&) { return false; }

}  // namespace korvan
