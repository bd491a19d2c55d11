// The window backend (SDL2): the page in a window titled "KORVAN", scaled by
// the largest whole factor that fits (nearest neighbour, centred, black
// around), with the text cursor drawn over it while the program has it on; keys come back as the
// program reads them from a PC keyboard.
//
// Nothing blinks a cursor in a window but the program, which wakes twice a
// second for it. So the cursor blinks while the operator is at work (for
// ten seconds after a key or a move of the cursor, as desktop toolkits do)
// and then stays on, and an idle program sleeps.
#include "platform/window_backend.h"

#include <SDL_syswm.h>
#include <X11/Xutil.h>
#include <poll.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace korvan::platform {

namespace {

struct ScanKey {
    SDL_Scancode key;
    int scan;
};

// Extended keys, whatever modifiers are held.
constexpr ScanKey extended_keys[] = {
    {SDL_SCANCODE_F1, scan::f1},       {SDL_SCANCODE_F2, scan::f2},       {SDL_SCANCODE_F3, scan::f3},
    {SDL_SCANCODE_F4, scan::f4},       {SDL_SCANCODE_F5, scan::f5},       {SDL_SCANCODE_F6, scan::f6},
    {SDL_SCANCODE_F7, scan::f7},       {SDL_SCANCODE_F8, scan::f8},       {SDL_SCANCODE_F9, scan::f9},
    {SDL_SCANCODE_F10, scan::f10},     {SDL_SCANCODE_HOME, scan::home},   {SDL_SCANCODE_UP, scan::up},
    {SDL_SCANCODE_PAGEUP, scan::pgup}, {SDL_SCANCODE_LEFT, scan::left},   {SDL_SCANCODE_RIGHT, scan::right},
    {SDL_SCANCODE_END, scan::end},     {SDL_SCANCODE_DOWN, scan::down},   {SDL_SCANCODE_PAGEDOWN, scan::pgdn},
    {SDL_SCANCODE_INSERT, scan::ins},  {SDL_SCANCODE_DELETE, scan::del},
};

// The keypad's navigation keys when Num Lock is off (with it on they type
// digits through text input).
constexpr ScanKey keypad_keys[] = {
    {SDL_SCANCODE_KP_7, scan::home}, {SDL_SCANCODE_KP_8, scan::up},    {SDL_SCANCODE_KP_9, scan::pgup},
    {SDL_SCANCODE_KP_4, scan::left}, {SDL_SCANCODE_KP_6, scan::right}, {SDL_SCANCODE_KP_1, scan::end},
    {SDL_SCANCODE_KP_2, scan::down}, {SDL_SCANCODE_KP_3, scan::pgdn},  {SDL_SCANCODE_KP_0, scan::ins},
    {SDL_SCANCODE_KP_PERIOD, scan::del},
};

WindowKeyBytes extended(int scan_code, bool alt = false) {
    return WindowKeyBytes{2, {0, uint8_t(scan_code)}, alt};
}

WindowKeyBytes character(int c) { return WindowKeyBytes{1, {uint8_t(c), 0}, false}; }

int find_scan(const ScanKey* begin, const ScanKey* end, SDL_Scancode key) {
    auto it = std::find_if(begin, end, [key](const ScanKey& k) { return k.key == key; });
    return it == end ? -1 : it->scan;
}

}  // namespace

WindowKeyBytes window_key_bytes(const SDL_Keysym& key) {
    if (int s = find_scan(std::begin(extended_keys), std::end(extended_keys), key.scancode); s >= 0)
        return extended(s);
    if (!(key.mod & KMOD_NUM))
        if (int s = find_scan(std::begin(keypad_keys), std::end(keypad_keys), key.scancode); s >= 0)
            return extended(s);
    switch (key.scancode) {
        case SDL_SCANCODE_BACKSPACE: return character(0x08);
        case SDL_SCANCODE_TAB: return character(0x09);
        case SDL_SCANCODE_RETURN:
        case SDL_SCANCODE_RETURN2:
        case SDL_SCANCODE_KP_ENTER: return character(0x0D);
        case SDL_SCANCODE_ESCAPE: return character(0x1B);
        default: break;
    }
    // Alt combinations go by the key's meaning in the layout in use; AltGr
    // (reported as Mode) types characters and is left to text input.
    if ((key.mod & KMOD_ALT) && !(key.mod & KMOD_MODE)) {
        SDL_Keycode k = key.sym;
        if (k >= SDLK_a && k <= SDLK_z) return extended(scan::alt_letter(char('A' + (k - SDLK_a))), true);
        if (k >= SDLK_0 && k <= SDLK_9) return extended(scan::alt_digit(char('0' + (k - SDLK_0))), true);
    }
    return WindowKeyBytes{};
}

namespace {

// Whether `driver` is one of the comma-separated `names`.
bool listed(const std::string& names, const char* driver) {
    if (!driver) return false;
    size_t start = 0;
    for (;;) {
        size_t end = names.find(',', start);
        if (SDL_strcasecmp(names.substr(start, end - start).c_str(), driver) == 0) return true;
        if (end == std::string::npos) return false;
        start = end + 1;
    }
}

// SDL's video on the first of the drivers that starts; false when none does.
bool start_video(const std::vector<std::string>& drivers) {
    if (drivers.empty()) return false;
    if (SDL_WasInit(SDL_INIT_VIDEO) != 0) return true;
    // The software renderer draws into the window's framebuffer; left to
    // itself SDL would make that an OpenGL texture.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    for (const std::string& d : drivers) {
        SDL_SetHint(SDL_HINT_VIDEODRIVER, d.c_str());
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) continue;
        if (listed(d, SDL_GetCurrentVideoDriver())) return true;
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }
    return false;
}

constexpr int page_w = 640, page_h = 480;  // what the window is sized for
constexpr int64_t blink_for_ms = 10000;    // after the operator's last key or move of the cursor

int64_t now_ms() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// The page changes a few times a second, mostly a few cells at a time: it
// is drawn straight into the window's own framebuffer (X shared memory),
// scaled by a whole factor, only the rows that changed and the cursor's
// cells, and only those are sent to the server. A renderer would redraw
// and send the whole window each time, and OpenGL brings tens of megabytes
// of driver and, on the software rasterisers of most station PCs and VMs, a
// thread per core.

class WindowBackend final : public DisplayBackend {
public:
    ~WindowBackend() override { close(); }

    // Opens the (hidden) window; false when SDL cannot.
    // SDL's video stays initialised until the program ends: quitting it
    // unloads the X libraries it loaded, orphaning what they allocated.
    bool create() {
        int scale = 1;
        SDL_Rect usable;
        if (SDL_GetDisplayUsableBounds(0, &usable) == 0)
            scale = std::max(1, std::min(usable.w / page_w, usable.h / page_h));
        window_ = SDL_CreateWindow("KORVAN", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, page_w * scale,
                                   page_h * scale, SDL_WINDOW_HIDDEN | SDL_WINDOW_RESIZABLE);
        if (!window_) return false;
        SDL_SysWMinfo info;
        SDL_VERSION(&info.version);
        if (SDL_GetWindowWMInfo(window_, &info) && info.subsystem == SDL_SYSWM_X11) {
            display_ = info.info.x11.display;
            xwindow_ = info.info.x11.window;
            fd_ = ConnectionNumber(display_);
            // The screen's own GC draws on a window of its depth, and is
            // nothing to free, even once the display is lost.
            XWindowAttributes a;
            const int screen = DefaultScreen(display_);
            if (XGetWindowAttributes(display_, xwindow_, &a) && a.depth == DefaultDepth(display_, screen)) {
                visual_ = a.visual, depth_ = a.depth;
                gc_ = DefaultGC(display_, screen);
            }
            watch_for_display_loss();
        }
        return true;
    }

    bool open(int) override {
        if (!window_) return false;
        showing_ = true;
        SDL_ShowWindow(window_);
        showing_ = false;
        SDL_StartTextInput();
        active_ms_ = now_ms();
        return true;
    }

    // A lost display is left alone: every call on it would fail, and some
    // (destroying the window waits for the server's answer) never return.
    void close() override {
        if (!lost_ && display_) {
            // Unmapped first, so that destroying it does not wait for the
            // server to confirm the unmapping (a wait without end should the
            // server go away meanwhile), and the unmapping confirmed here: a
            // server that ended since the last look (an X session ending
            // with the signal that ends the program) shows up now as a lost
            // display, instead of inside SDL's wait for the unmapping.
            XUnmapWindow(display_, xwindow_);
            XSync(display_, False);
        }
        forget_image();  // memory of our own: no call on the display
        if (!lost_) {
            if (window_) SDL_DestroyWindow(window_);
            if (display_) XSetIOErrorExitHandler(display_, ignore_display_loss, nullptr);
        }
        window_ = nullptr;
        display_ = nullptr;
        gc_ = nullptr;
        image_ = nullptr;
        fd_ = -1;
    }

    void present(const GraphicsPage& page) override {
        if (lost_ || !window_ || page.width() == 0) return;
        if (page.width() != page_w_ || page.height() != page_h_) {
            page_w_ = page.width(), page_h_ = page.height();
            shown_.assign(page.pixels().begin(), page.pixels().end());
            shown_generation_ = page.generation();
            for (int c = 0; c < 16; ++c) rgb_[c] = page.rgb(c);
            cursor_row_ = page.cursor_row(), cursor_col_ = page.cursor_col();
            cursor_ = cursor_of(page);
            redraw();
            return;
        }
        if (page.cursor_row() != cursor_row_ || page.cursor_col() != cursor_col_) {
            cursor_row_ = page.cursor_row(), cursor_col_ = page.cursor_col();
            active_ms_ = now_ms();
        }
        Cursor cursor = cursor_of(page);
        SDL_Surface* surface = locked_surface();
        if (!surface) return;
        rects_.clear();
        // Rows that differ from what is shown, in runs. Only those of text
        // rows changed since the page shown can differ (another page: any).
        const uint8_t* now = page.pixels().data();
        const uint64_t since = page.generation() < shown_generation_ ? 0 : shown_generation_;
        auto differs = [&](int y) {
            return page.row_generation(y / page.cell_height() + 1) > since &&
                   !std::equal(now + y * page_w_, now + (y + 1) * page_w_, shown_.data() + y * page_w_);
        };
        shown_generation_ = page.generation();
        for (int y = 0; y < page_h_;) {
            if (!differs(y)) {
                ++y;
                continue;
            }
            int y0 = y;
            while (y < page_h_ && differs(y)) ++y;
            std::copy(now + y0 * page_w_, now + y * page_w_, shown_.data() + y0 * page_w_);
            draw_rows(surface, y0, y);
        }
        if (!(cursor == cursor_) || !rects_.empty()) {
            if (cursor_.shown) draw_rows(surface, cursor_top(cursor_), cursor_top(cursor_) + 2, cursor_.col);
            cursor_ = cursor;
            if (cursor_.shown) draw_cursor(surface);
        }
        send(surface);
    }

    // The X11 connection; Wayland's is not reachable through SDL2, and
    // wake_after_ms() then asks to be looked at again soon.
    int input_fd() const override { return lost_ ? -1 : fd_; }

    void pump(KeyQueue& keys, bool& quit) override {
        if (nothing_pending()) return;
        SDL_Event e;
        while (!lost_ && SDL_PollEvent(&e)) {
            switch (e.type) {
                case SDL_QUIT: quit = true; break;
                case SDL_WINDOWEVENT:
                    if (e.window.event == SDL_WINDOWEVENT_CLOSE) quit = true;
                    if (page_w_) redraw();  // exposed, resized, shown: the page is unchanged
                    break;
                case SDL_KEYDOWN: key_down(e.key.keysym, keys); break;
                case SDL_KEYUP: drop_text_ = false; break;
                case SDL_TEXTINPUT: text_input(e.text.text, keys); break;
                default: break;
            }
        }
        if (lost_) quit = loss_reported_ = true;  // as closing the window
    }

    int adapter() const override { return 1; }

    bool shows_blink_steps() const override { return now_ms() - active_ms_ < blink_for_ms; }

    int wake_after_ms() const override {
        if (lost_) return loss_reported_ ? -1 : 0;
        // Rendering may have read events off the connection into SDL's queue,
        // where polling its descriptor would not see them.
        SDL_PumpEvents();
        if (SDL_HasEvents(SDL_FIRSTEVENT, SDL_LASTEVENT)) return 0;
        return fd_ < 0 ? 20 : -1;  // no descriptor to wait on: look again soon
    }

    bool placement(WindowPlacement& out) const {
        if (!window_) return false;
        out = placement_;
        SDL_GetWindowPosition(window_, &out.window_x, &out.window_y);
        return true;
    }

private:
    // The program looks for keys many times between an answer and the next
    // command; SDL's look reads the connection several times over. Nothing
    // is pending while SDL's queue, Xlib's queue and the connection are all
    // empty (a lost server makes the connection readable).
    bool nothing_pending() const {
        if (lost_ || fd_ < 0 || SDL_HasEvents(SDL_FIRSTEVENT, SDL_LASTEVENT)) return false;
        if (XEventsQueued(display_, QueuedAlready) > 0) return false;
        pollfd connection{fd_, POLLIN, 0};
        return ::poll(&connection, 1, 0) == 0;
    }

    // The cursor as shown now: while the program has it on (its switching
    // on and off is the blink), inside the page.
    struct Cursor {
        bool shown = false;
        int row = 0, col = 0, cell_h = 0;
        uint32_t rgb = 0;
        bool operator==(const Cursor&) const = default;
    };
    Cursor cursor_of(const GraphicsPage& page) const {
        if (!page.cursor_shown(shows_blink_steps()) || page.cursor_row() > page.rows()) return Cursor{};
        return Cursor{true, page.cursor_row(), page.cursor_col(), page.cell_height(), page.rgb(page.text_colour())};
    }

    int cursor_top(const Cursor& c) const { return c.row * c.cell_h - 2; }

    // The window's framebuffer, locked, with the page's place in it; null
    // when SDL has none.
    SDL_Surface* locked_surface() {
        SDL_Surface* surface = SDL_GetWindowSurface(window_);
        if (!surface || surface->format->BytesPerPixel < 2 || SDL_LockSurface(surface) != 0) return nullptr;
        int repeat = page_h_ < 400 ? 2 : 1;
        int scale = std::max(1, std::min(surface->w / page_w_, surface->h / (page_h_ * repeat)));
        placement_.window_w = surface->w, placement_.window_h = surface->h;
        placement_.scale = scale, placement_.row_repeat = repeat;
        placement_.page_x = (surface->w - page_w_ * scale) / 2;
        placement_.page_y = (surface->h - page_h_ * repeat * scale) / 2;
        for (int c = 0; c < 16; ++c)
            mapped_[c] = SDL_MapRGB(surface->format, uint8_t(rgb_[c] >> 16), uint8_t(rgb_[c] >> 8), uint8_t(rgb_[c]));
        return surface;
    }

    // Unlocks the framebuffer and sends the rectangles drawn to the server:
    // on X11 straight through the connection, because SDL's own update waits
    // for the server's answer every time (XSync), one more wake-up for each
    // page shown. The pixels travel in the requests, so nothing the server
    // has yet to read is drawn over.
    void send(SDL_Surface* surface) {
        SDL_UnlockSurface(surface);
        if (rects_.empty()) return;
        if (XImage* image = image_of(surface)) {
            for (const SDL_Rect& r : rects_)
                XPutImage(display_, xwindow_, gc_, image, r.x, r.y, r.x, r.y, unsigned(r.w), unsigned(r.h));
            XFlush(display_);
            return;
        }
        SDL_UpdateWindowSurfaceRects(window_, rects_.data(), int(rects_.size()));
    }

    // The framebuffer as an X image of the window's visual (made again when
    // SDL made a new one); null where it cannot be one.
    XImage* image_of(SDL_Surface* surface) {
        if (!gc_) return nullptr;
        if (image_ && image_->data == surface->pixels && image_->width == surface->w &&
            image_->height == surface->h && image_->bytes_per_line == surface->pitch)
            return image_;
        forget_image();
        image_ = XCreateImage(display_, visual_, unsigned(depth_), ZPixmap, 0, static_cast<char*>(surface->pixels),
                              unsigned(surface->w), unsigned(surface->h), 32, surface->pitch);
        if (image_ && image_->bits_per_pixel != surface->format->BitsPerPixel &&
            image_->bits_per_pixel != surface->format->BytesPerPixel * 8)
            forget_image();
        return image_;
    }

    void forget_image() {
        if (!image_) return;
        image_->data = nullptr;  // SDL's pixels
        XDestroyImage(image_);
        image_ = nullptr;
    }

    // Page rows y0 .. y1 - 1 as shown (the whole width, or the one cell of
    // text column `col`), scaled into the framebuffer.
    void draw_rows(SDL_Surface* surface, int y0, int y1, int col = 0) {
        const WindowPlacement& at = placement_;
        int x0 = col ? (col - 1) * 8 : 0, x1 = col ? col * 8 : page_w_;
        int sy = at.scale * at.row_repeat, bpp = surface->format->BytesPerPixel;
        auto* base = static_cast<uint8_t*>(surface->pixels);
        for (int y = y0; y < y1; ++y) {
            uint8_t* line = base + size_t(at.page_y + y * sy) * surface->pitch + size_t(at.page_x + x0 * at.scale) * bpp;
            uint8_t* out = line;
            for (int x = x0; x < x1; ++x) {
                uint32_t v = mapped_[shown_[size_t(y) * page_w_ + x] & 15];
                for (int i = 0; i < at.scale; ++i, out += bpp) put_pixel(out, v, bpp);
            }
            for (int r = 1; r < sy; ++r) std::copy(line, out, line + size_t(r) * surface->pitch);
        }
        rects_.push_back({at.page_x + x0 * at.scale, at.page_y + y0 * sy, (x1 - x0) * at.scale, (y1 - y0) * sy});
    }

    static void put_pixel(uint8_t* p, uint32_t v, int bpp) {
        if (bpp == 4) std::memcpy(p, &v, 4);
        else if (bpp == 2) {
            uint16_t h = uint16_t(v);
            std::memcpy(p, &h, 2);
        } else {
            for (int i = 0; i < bpp; ++i) p[i] = uint8_t(v >> (8 * i));
        }
    }

    // The whole window: black around the page, the page, the cursor.
    void redraw() {
        SDL_Surface* surface = locked_surface();
        if (!surface) return;
        rects_.clear();
        SDL_UnlockSurface(surface);
        SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 0, 0, 0));
        if (SDL_LockSurface(surface) != 0) return;
        draw_rows(surface, 0, page_h_);
        if (cursor_.shown) draw_cursor(surface);
        rects_.assign(1, SDL_Rect{0, 0, surface->w, surface->h});
        send(surface);
    }

    // An underline over the cell's two bottom pixel rows, in the text colour.
    void draw_cursor(SDL_Surface* surface) {
        const WindowPlacement& at = placement_;
        int sy = at.scale * at.row_repeat, bpp = surface->format->BytesPerPixel;
        uint32_t v = SDL_MapRGB(surface->format, uint8_t(cursor_.rgb >> 16), uint8_t(cursor_.rgb >> 8),
                                uint8_t(cursor_.rgb));
        SDL_Rect r{at.page_x + (cursor_.col - 1) * 8 * at.scale, at.page_y + cursor_top(cursor_) * sy, 8 * at.scale,
                   2 * sy};
        for (int y = r.y; y < r.y + r.h; ++y) {
            uint8_t* p = static_cast<uint8_t*>(surface->pixels) + size_t(y) * surface->pitch + size_t(r.x) * bpp;
            for (int x = 0; x < r.w; ++x, p += bpp) put_pixel(p, v, bpp);
        }
        rects_.push_back(r);
    }

    void key_down(const SDL_Keysym& key, KeyQueue& keys) {
        active_ms_ = now_ms();
        WindowKeyBytes k = window_key_bytes(key);
        drop_text_ = k.alt;
        if (k.count == 1) keys.push_char(k.bytes[0]);
        else if (k.count == 2) keys.push_extended(k.bytes[1]);
    }

    // Typed text arrives as UTF-8; the program reads single bytes, so only
    // ASCII characters are taken.
    void text_input(const char* text, KeyQueue& keys) {
        if (drop_text_) {
            drop_text_ = false;
            return;
        }
        for (const char* p = text; *p; ++p)
            if (static_cast<unsigned char>(*p) < 0x80) keys.push_char(*p);
    }

    // Xlib's answer to a lost server connection is exit(), which would run
    // the program's static destructors with the display half gone. Instead
    // the loss is noted, Xlib's calls on the connection return at once from
    // then on, and pump() reports it as the window closing, so the program
    // ends as after F7.
    void watch_for_display_loss() {
        XSetIOErrorHandler(report_display_loss);
        XSetIOErrorExitHandler(display_, note_display_loss, this);
    }
    static int report_display_loss(Display* display) {
        std::fprintf(stderr, "X connection to %s broken\n", DisplayString(display));
        return 0;
    }
    static void note_display_loss(Display*, void* backend) {
        auto* b = static_cast<WindowBackend*>(backend);
        b->lost_ = true;
        // Showing the window waits for the server's answer, a wait that never
        // ends once the server is gone. The window opens before the program
        // holds anything (port, fault log), so it ends here, as closing the
        // window would end it then.
        if (b->showing_) std::_Exit(0);
    }
    static void ignore_display_loss(Display*, void*) {}

    SDL_Window* window_ = nullptr;
    Display* display_ = nullptr;
    Window xwindow_ = 0;
    Visual* visual_ = nullptr;
    int depth_ = 0;
    GC gc_ = nullptr;
    XImage* image_ = nullptr;  // over SDL's framebuffer
    bool showing_ = false;
    bool lost_ = false;
    bool loss_reported_ = false;
    int fd_ = -1;
    int page_w_ = 0, page_h_ = 0;
    std::vector<uint8_t> shown_;  // the page's pixels as drawn
    uint64_t shown_generation_ = 0;  // ... at this generation of the page
    uint32_t rgb_[16] = {};       // its palette
    uint32_t mapped_[16] = {};    // ... in the framebuffer's format
    std::vector<SDL_Rect> rects_;
    Cursor cursor_{};
    int cursor_row_ = 0, cursor_col_ = 0;  // the text position last shown
    int64_t active_ms_ = 0;                // the operator's last key or move of the cursor
    bool drop_text_ = false;
    WindowPlacement placement_{};
};

}  // namespace

bool window_placement(const DisplayBackend& backend, WindowPlacement& out) {
    auto* w = dynamic_cast<const WindowBackend*>(&backend);
    return w && w->placement(out);
}

std::unique_ptr<DisplayBackend> make_window_backend() {
    if (!start_video(window_drivers())) return nullptr;
    auto backend = std::make_unique<WindowBackend>();
    if (!backend->create()) return nullptr;
    return backend;
}

}  // namespace korvan::platform
