#include <cstdio>
#include <cstdlib>

#include "base/base.h"
#include "base/state.h"
#include "platform/platform.h"

namespace korvan {

void release_port_and_display() {
    if (S.port_handle) platform::port_close(S.port_handle, 0);
    S.port_handle = 0;
    platform::restore_vectors();
    platform::set_video_mode(platform::mode_default);
}

void fatal_error(std::string_view message) {
    // The port and the screen go back to the system before the report.
    release_port_and_display();
    std::fprintf(stderr, "ERROR: %.*s\n", static_cast<int>(message.size()), message.data());
    std::exit(1);
}

}  // namespace korvan
