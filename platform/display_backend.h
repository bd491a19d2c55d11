// What shows the graphics page to a person and brings their keys back:
// the window (SDL2), the terminal (ncurses) or nothing (memory, for tests).
#pragma once

#include <cstdlib>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "platform/graphics_page.h"

namespace korvan::platform {

// Keys as the program reads them: an ordinary character is one entry, an
// extended key two (0, then its BIOS scan code).
class KeyQueue {
public:
    void push_char(int c) { q_.push_back(c & 0xFF); }
    void push_extended(int scan_code) {
        q_.push_back(0);
        q_.push_back(scan_code & 0xFF);
    }
    bool empty() const { return q_.empty(); }
    int pop() {
        int c = q_.front();
        q_.pop_front();
        return c;
    }
    void clear() { q_.clear(); }

private:
    std::deque<int> q_;
};

class DisplayBackend {
public:
    virtual ~DisplayBackend() = default;
    // Prepares to show a page of this mode; false when it cannot.
    virtual bool open(int mode) = 0;
    // Why the last open() failed, for the person reading the console.
    virtual std::string failure() const { return {}; }
    virtual void close() = 0;
    // Shows the page if it changed since the last call (page.generation()).
    virtual void present(const GraphicsPage& page) = 0;
    // A descriptor that becomes readable when input is waiting, or -1.
    // pump() is always called before the event loop blocks on it.
    virtual int input_fd() const { return -1; }
    // Moves waiting input into the key queue; sets quit when the person
    // closed the window. Never blocks.
    virtual void pump(KeyQueue& keys, bool& quit) = 0;
    // VideoConfig.adapter: 1 window, 2 terminal, 3 memory.
    virtual int adapter() const = 0;
    // VideoConfig.monitor: 1 colour, 2 monochrome.
    virtual int monitor() const { return 1; }
    // Milliseconds until the backend wants present() again by itself
    // (a cursor blink, a pending Esc), or -1 for never.
    virtual int wake_after_ms() const { return -1; }
    // After pump(): milliseconds until input it holds becomes a key by
    // itself (an Esc that could still start a sequence), when it must be
    // pumped again with nothing more typed; -1 for nothing held.
    virtual int look_again_ms() const { return -1; }
    // Whether each step of the program's cursor blink is to be shown, so
    // that the program wakes at every half second for it. A display that
    // blinks the cursor by itself, or shows it steady for now, says no and
    // shows the blinking cursor on (GraphicsPage::cursor_shown).
    virtual bool shows_blink_steps() const { return true; }
};

// The video drivers that show a window to a person: the one the user named,
// else X11 where DISPLAY is set and Wayland where WAYLAND_DISPLAY is. Left
// to itself SDL would go on to others (off-screen, the console's KMS/DRM)
// when the display named is gone, and "succeed" with a window nobody sees.
inline std::vector<std::string> window_drivers() {
    auto set = [](const char* name) {
        const char* v = std::getenv(name);
        return v && *v;
    };
    if (set("SDL_VIDEODRIVER")) return {std::getenv("SDL_VIDEODRIVER")};
    std::vector<std::string> drivers;
    if (set("DISPLAY")) drivers.push_back("x11");
    if (set("WAYLAND_DISPLAY")) drivers.push_back("wayland");
    return drivers;
}

// The backends. Each factory gives null when its kind of display is not
// available here (no graphical display reachable, standard input and output
// not a terminal). The window backend is built into a module of its own
// (korvan-window.so, with SDL2 behind it), which the host platform loads
// only when a window is to be tried; tests may link it directly.
std::unique_ptr<DisplayBackend> make_window_backend();    // SDL2
std::unique_ptr<DisplayBackend> make_terminal_backend();  // ncurses
// tests: shows nothing; blinks_cursor: as a terminal that blinks the cursor itself
std::unique_ptr<DisplayBackend> make_memory_backend(bool blinks_cursor = false);

}  // namespace korvan::platform
