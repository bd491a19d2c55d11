#include "screens/screens.h"

namespace korvan {

void draw_parameter_boxes() {}
void draw_title(int) {}
void draw_unit_headers() {}
void draw_function_key_bar() {}
void draw_not_in_use_notices() {}
void draw_underline_mark(int, int, int) {}
void write_at(int, int, std::string_view, int) {}
void write_header_id(int, std::string_view) {}
void show_no_communication(int) {}

}  // namespace korvan
