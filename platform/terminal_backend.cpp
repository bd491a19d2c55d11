// The terminal display: the graphics page shown on a text terminal (ncurses).
#include <memory>

#include "platform/display_backend.h"

namespace korvan::platform {

std::unique_ptr<DisplayBackend> make_terminal_backend() { return nullptr; }

}  // namespace korvan::platform
