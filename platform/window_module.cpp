// The window backend as the module that the host platform loads when a
// window is to be tried: one C entry point, everything else hidden.
#include "platform/display_backend.h"

extern "C" __attribute__((visibility("default"))) korvan::platform::DisplayBackend* korvan_make_window_backend() {
    return korvan::platform::make_window_backend().release();
}
