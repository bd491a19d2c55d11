// The window backend (SDL2).
#include "platform/display_backend.h"

namespace korvan::platform {

std::unique_ptr<DisplayBackend> make_window_backend() { return nullptr; }

}  // namespace korvan::platform
