#include "screens/screens.h"

namespace korvan {

void draw_commutil_screen() {}
void draw_commutil_rsu_values() {}
void draw_commutil_unit_values(int) {}
bool shows_nine_rows(int) { return false; }

}  // namespace korvan
