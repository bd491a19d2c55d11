#include "screens/screens.h"

namespace korvan {

void draw_status_screen() {}
void draw_status_labels() {}
void draw_status_rsu_values() {}
void draw_status_unit_values(int) {}

}  // namespace korvan
