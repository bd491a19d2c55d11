#include "screens/screens.h"

namespace korvan {

void draw_preselect_screen() {}
void draw_preselect_unit_values(int) {}

}  // namespace korvan
