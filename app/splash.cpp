#include "app/app.h"
#include "app/state.h"

namespace korvan {

void show_splash_screen() {}

}  // namespace korvan
