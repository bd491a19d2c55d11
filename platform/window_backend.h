// The window backend's parts that tests reach without going through the
// program: the key map and where the page lies in the window.
#pragma once

#include <SDL.h>

#include <cstdint>

#include "platform/display_backend.h"

namespace korvan::platform {

// What one SDL key press gives the program: nothing, one character, or 0 and
// a BIOS scan code. `alt` says the press was an Alt combination, whose
// letter SDL also reports as text input that must be dropped.
struct WindowKeyBytes {
    int count = 0;
    uint8_t bytes[2] = {0, 0};
    bool alt = false;
};
WindowKeyBytes window_key_bytes(const SDL_Keysym& key);

// Where the window is on the screen and where the page is drawn inside it,
// in screen pixels: each page pixel is `scale` wide and `scale * row_repeat`
// high (row_repeat 2 for the 200-line page, 1 otherwise).
struct WindowPlacement {
    int window_x = 0, window_y = 0, window_w = 0, window_h = 0;
    int page_x = 0, page_y = 0, scale = 1, row_repeat = 1;
};
// False when the backend is not the window backend or no window is open.
bool window_placement(const DisplayBackend& backend, WindowPlacement& out);

}  // namespace korvan::platform
