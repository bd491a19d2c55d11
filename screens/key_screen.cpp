#include "screens/screens.h"

namespace korvan {

void load_key_macros() {}
void save_key_macros() {}
void clear_all_key_macros() {}
void draw_key_screen() {}

}  // namespace korvan
