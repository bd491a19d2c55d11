// The window backend: the key map, and a real window on a private X server
// whose screenshot must show the page pixel for pixel at the window's scale.
#include <gtest/gtest.h>
#include <png.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/platform_impl.h"
#include "platform/window_backend.h"

extern char** environ;

// libdbus, which SDL's video brings up, keeps a buffer it never frees.
extern "C" const char* __lsan_default_suppressions() { return "leak:libdbus-1.so\n"; }

namespace korvan::platform {
namespace {

SDL_Keysym keysym(SDL_Scancode scancode, SDL_Keycode sym, uint16_t mod) {
    SDL_Keysym k{};
    k.scancode = scancode;
    k.sym = sym;
    k.mod = mod;
    return k;
}

TEST(WindowKeys, MapsKeysToCharactersAndScanCodes) {
    constexpr int none = -1;
    struct Case {
        const char* name;
        SDL_Scancode scancode;
        SDL_Keycode sym;
        uint16_t mod;
        int first, second;  // second none: one character; first none: nothing (text input brings it)
        bool alt;
    } cases[] = {
        {"F1", SDL_SCANCODE_F1, SDLK_F1, KMOD_NONE, 0, 0x3B, false},
        {"F2", SDL_SCANCODE_F2, SDLK_F2, KMOD_NONE, 0, 0x3C, false},
        {"F3", SDL_SCANCODE_F3, SDLK_F3, KMOD_NONE, 0, 0x3D, false},
        {"F4", SDL_SCANCODE_F4, SDLK_F4, KMOD_NONE, 0, 0x3E, false},
        {"F5", SDL_SCANCODE_F5, SDLK_F5, KMOD_NONE, 0, 0x3F, false},
        {"F6", SDL_SCANCODE_F6, SDLK_F6, KMOD_NONE, 0, 0x40, false},
        {"F7", SDL_SCANCODE_F7, SDLK_F7, KMOD_NONE, 0, 0x41, false},
        {"F8", SDL_SCANCODE_F8, SDLK_F8, KMOD_NONE, 0, 0x42, false},
        {"F9", SDL_SCANCODE_F9, SDLK_F9, KMOD_NONE, 0, 0x43, false},
        {"F10", SDL_SCANCODE_F10, SDLK_F10, KMOD_NONE, 0, 0x44, false},
        {"Shift F1", SDL_SCANCODE_F1, SDLK_F1, KMOD_LSHIFT, 0, 0x3B, false},
        {"Home", SDL_SCANCODE_HOME, SDLK_HOME, KMOD_NONE, 0, 0x47, false},
        {"Up", SDL_SCANCODE_UP, SDLK_UP, KMOD_NONE, 0, 0x48, false},
        {"PgUp", SDL_SCANCODE_PAGEUP, SDLK_PAGEUP, KMOD_NONE, 0, 0x49, false},
        {"Left", SDL_SCANCODE_LEFT, SDLK_LEFT, KMOD_NONE, 0, 0x4B, false},
        {"Right", SDL_SCANCODE_RIGHT, SDLK_RIGHT, KMOD_NONE, 0, 0x4D, false},
        {"End", SDL_SCANCODE_END, SDLK_END, KMOD_NONE, 0, 0x4F, false},
        {"Down", SDL_SCANCODE_DOWN, SDLK_DOWN, KMOD_NONE, 0, 0x50, false},
        {"PgDn", SDL_SCANCODE_PAGEDOWN, SDLK_PAGEDOWN, KMOD_NONE, 0, 0x51, false},
        {"Ins", SDL_SCANCODE_INSERT, SDLK_INSERT, KMOD_NONE, 0, 0x52, false},
        {"Del", SDL_SCANCODE_DELETE, SDLK_DELETE, KMOD_NONE, 0, 0x53, false},
        {"keypad 8, Num Lock off", SDL_SCANCODE_KP_8, SDLK_KP_8, KMOD_NONE, 0, 0x48, false},
        {"keypad 8, Num Lock on", SDL_SCANCODE_KP_8, SDLK_KP_8, KMOD_NUM, none, none, false},
        {"Backspace", SDL_SCANCODE_BACKSPACE, SDLK_BACKSPACE, KMOD_NONE, 0x08, none, false},
        {"Tab", SDL_SCANCODE_TAB, SDLK_TAB, KMOD_NONE, 0x09, none, false},
        {"Enter", SDL_SCANCODE_RETURN, SDLK_RETURN, KMOD_NONE, 0x0D, none, false},
        {"keypad Enter", SDL_SCANCODE_KP_ENTER, SDLK_KP_ENTER, KMOD_NUM, 0x0D, none, false},
        {"Esc", SDL_SCANCODE_ESCAPE, SDLK_ESCAPE, KMOD_NONE, 0x1B, none, false},
        {"Alt-P", SDL_SCANCODE_P, SDLK_p, KMOD_LALT, 0, 0x19, true},
        {"Alt-S", SDL_SCANCODE_S, SDLK_s, KMOD_LALT, 0, 0x1F, true},
        {"Alt-K", SDL_SCANCODE_K, SDLK_k, KMOD_LALT, 0, 0x25, true},
        {"Alt-X", SDL_SCANCODE_X, SDLK_x, KMOD_LALT, 0, 0x2D, true},
        {"Alt-C", SDL_SCANCODE_C, SDLK_c, KMOD_LALT, 0, 0x2E, true},
        {"Alt-B", SDL_SCANCODE_B, SDLK_b, KMOD_LALT, 0, 0x30, true},
        {"Alt-A", SDL_SCANCODE_A, SDLK_a, KMOD_LALT, 0, 0x1E, true},
        {"Alt-Q", SDL_SCANCODE_Q, SDLK_q, KMOD_LALT, 0, 0x10, true},
        {"Alt-M", SDL_SCANCODE_M, SDLK_m, KMOD_LALT, 0, 0x32, true},
        {"right Alt-Z", SDL_SCANCODE_Z, SDLK_z, KMOD_RALT, 0, 0x2C, true},
        {"Alt-Shift-X", SDL_SCANCODE_X, SDLK_x, KMOD_LALT | KMOD_LSHIFT, 0, 0x2D, true},
        {"Alt-1", SDL_SCANCODE_1, SDLK_1, KMOD_LALT, 0, 0x78, true},
        {"Alt-5", SDL_SCANCODE_5, SDLK_5, KMOD_LALT, 0, 0x7C, true},
        {"Alt-9", SDL_SCANCODE_9, SDLK_9, KMOD_LALT, 0, 0x80, true},
        {"Alt-0", SDL_SCANCODE_0, SDLK_0, KMOD_LALT, 0, 0x81, true},
        // Alt-X on a layout whose X key sits elsewhere: the letter counts.
        {"Alt-X, other layout", SDL_SCANCODE_Q, SDLK_x, KMOD_LALT, 0, 0x2D, true},
        {"plain letter", SDL_SCANCODE_A, SDLK_a, KMOD_NONE, none, none, false},
        {"plain digit", SDL_SCANCODE_1, SDLK_1, KMOD_NONE, none, none, false},
        {"AltGr letter types", SDL_SCANCODE_Q, SDLK_q, KMOD_RALT | KMOD_MODE, none, none, false},
        {"Alt alone", SDL_SCANCODE_LALT, SDLK_LALT, KMOD_LALT, none, none, false},
    };
    for (const Case& c : cases) {
        WindowKeyBytes k = window_key_bytes(keysym(c.scancode, c.sym, c.mod));
        int want_count = c.first == none ? 0 : c.second == none ? 1 : 2;
        ASSERT_EQ(k.count, want_count) << c.name;
        int want[2] = {c.first == none ? 0 : c.first, c.second == none ? 0 : c.second};
        EXPECT_EQ(k.bytes[0], want[0]) << c.name;
        EXPECT_EQ(k.bytes[1], want[1]) << c.name;
        EXPECT_EQ(k.alt, c.alt) << c.name;
    }
}

// ---- a real window on Xvfb --------------------------------------------------------

std::string find_program(const char* name) {
    for (const char* dir : {"/usr/bin", "/usr/local/bin", "/bin"}) {
        std::string p = std::string(dir) + "/" + name;
        if (access(p.c_str(), X_OK) == 0) return p;
    }
    return "";
}

// A private X server for the test's lifetime.
// Xvfb picks a free display number itself (-displayfd) and writes it once
// it accepts connections, so tests running side by side never share one.
// It ends by itself once its last client has gone (-terminate), should the
// test die before it could stop the server.
class Xvfb {
public:
    explicit Xvfb(const std::string& program) {
        int fds[2];
        if (pipe(fds) != 0) return;
        const char* argv[] = {program.c_str(), "-displayfd", "3", "-screen", "0", "1280x1024x24",
                              "-nolisten", "tcp", "-terminate", nullptr};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[1], 3);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        if (posix_spawn(&pid_, argv[0], &actions, nullptr, const_cast<char**>(argv), environ) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        ::close(fds[1]);
        std::string number;
        pollfd p{fds[0], POLLIN, 0};
        char c = 0;
        while (pid_ > 0 && poll(&p, 1, 10000) == 1 && read(fds[0], &c, 1) == 1 && c != '\n') number += c;
        ::close(fds[0]);
        if (c == '\n' && !number.empty()) display_ = std::stoi(number);
        for (int i = 0; i < 100 && display_ >= 0 && !std::filesystem::exists(socket()); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ~Xvfb() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
    }
    bool up() const { return pid_ > 0 && display_ >= 0 && std::filesystem::exists(socket()); }
    std::string display() const { return ":" + std::to_string(display_); }

private:
    std::string socket() const { return "/tmp/.X11-unix/X" + std::to_string(display_); }
    int display_ = -1;
    pid_t pid_ = -1;
};

struct Screenshot {
    unsigned width = 0, height = 0;
    std::vector<uint8_t> rgb;
    uint32_t at(int x, int y) const {
        const uint8_t* p = &rgb[(size_t(y) * width + size_t(x)) * 3];
        return uint32_t(p[0] << 16 | p[1] << 8 | p[2]);
    }
};

bool take_screenshot(const std::string& display, Screenshot& shot) {
    auto path = std::filesystem::temp_directory_path() / ("korvan_shot_" + std::to_string(getpid()) + ".png");
    std::string cmd = "xwd -root -silent -display " + display + " | convert xwd:- png:" + path.string();
    if (std::system(cmd.c_str()) != 0) return false;
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    bool ok = png_image_begin_read_from_file(&image, path.c_str());
    if (ok) {
        image.format = PNG_FORMAT_RGB;
        shot.width = image.width, shot.height = image.height;
        shot.rgb.resize(PNG_IMAGE_SIZE(image));
        ok = png_image_finish_read(&image, nullptr, shot.rgb.data(), 0, nullptr);
    }
    std::filesystem::remove(path);
    return ok;
}

// Text in several colours, box lines, a filled bar and an arc.
void draw_test_page(GraphicsPage& page, int mode) {
    page.set_mode(mode);
    page.set_colour(9);
    page.rectangle(false, 0, 35, 639, page.height() - 88);
    page.rectangle(false, 4, 39, 211, page.height() - 92);
    page.set_colour(13);
    page.rectangle(true, 300, 60, 420, 90);
    page.set_colour(14);
    page.arc(500, 120, 60, 40, 0, 270);
    page.set_text_window(1, 1, 27, 79);
    page.set_text_position(1, 20);
    page.out_text("REDUNDANT CONFIGURATION - STATUS SCREEN");
    for (int c = 1; c < 16; ++c) {
        page.set_text_colour(c);
        page.set_text_position(3 + c % 8, 3 + c);
        page.out_text("Kq");
    }
    page.set_text_colour(15);
    page.set_text_position(26, 1);
    page.out_text("<F1> - Status scrn, <F2> - Pre-Selects, <F3> - Comm. scrn, <F4> - Terminal Mode");
}

// Presents the page, pumping the window's events, until a screenshot passes
// `shows` (the window appears, is exposed and is drawn in the X server's own
// time), for 10 s at the most; that screenshot, or the last one taken.
Screenshot present_until(DisplayBackend& backend, const GraphicsPage& page, const std::string& display,
                         const std::function<bool(const Screenshot&, const WindowPlacement&)>& shows) {
    KeyQueue keys;
    bool quit = false;
    Screenshot shot;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    do {
        backend.pump(keys, quit);
        backend.present(page);
        WindowPlacement at;
        if (take_screenshot(display, shot) && window_placement(backend, at) && shows(shot, at)) break;
    } while (std::chrono::steady_clock::now() < end);
    return shot;
}

// The top left screen pixel of page pixel (x, y); black outside the screenshot.
uint32_t on_screen(const Screenshot& shot, const WindowPlacement& at, int x, int y) {
    const int sx = at.window_x + at.page_x + x * at.scale, sy = at.window_y + at.page_y + y * at.scale * at.row_repeat;
    if (sx < 0 || sy < 0 || sx >= int(shot.width) || sy >= int(shot.height)) return 0;
    return shot.at(sx, sy);
}

// Every pixel of the page is on the screen.
bool shows_page(const GraphicsPage& page, const Screenshot& shot, const WindowPlacement& at) {
    for (int y = 0; y < page.height(); ++y)
        for (int x = 0; x < page.width(); ++x)
            if (on_screen(shot, at, x, y) != page.rgb(page.pixel(x, y))) return false;
    return true;
}

// A window backend on a private X server of 1280 x 1024. The server serves
// the whole suite: SDL keeps its connection to it once made.
class WindowOnXvfb : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        std::string program = find_program("Xvfb");
        if (program.empty()) return;
        server_ = new Xvfb(program);
        if (!server_->up()) return;
        setenv("DISPLAY", server_->display().c_str(), 1);
        unsetenv("WAYLAND_DISPLAY");
        setenv("SDL_VIDEODRIVER", "x11", 1);
    }
    static void TearDownTestSuite() {
        delete server_;
        server_ = nullptr;
    }
    void SetUp() override {
        if (!server_) GTEST_SKIP() << "Xvfb is not installed";
        ASSERT_TRUE(server_->up()) << "Xvfb did not start";
        backend = make_window_backend();
        ASSERT_NE(backend, nullptr);
        ASSERT_TRUE(backend->open(mode_vga16));
    }
    void TearDown() override {
        if (backend) backend->close();
        backend.reset();
    }
    static std::string display() { return server_->display(); }

    std::unique_ptr<DisplayBackend> backend;

private:
    static inline Xvfb* server_ = nullptr;
};

TEST_F(WindowOnXvfb, ScreenshotShowsThePageAtTheWindowScale) {
    if (find_program("xwd").empty() || find_program("convert").empty())
        GTEST_SKIP() << "xwd or ImageMagick's convert is not installed";
    EXPECT_EQ(backend->adapter(), 1);
    EXPECT_GE(backend->input_fd(), 0);
    GraphicsPage page;
    for (int mode : {mode_vga16, mode_cga2}) {
        SCOPED_TRACE(mode);
        draw_test_page(page, mode);
        const Screenshot shot = present_until(*backend, page, display(), [&](const Screenshot& s, const WindowPlacement& at) {
            return shows_page(page, s, at);
        });
        WindowPlacement at;
        ASSERT_TRUE(window_placement(*backend, at));
        EXPECT_EQ(at.row_repeat, mode == mode_cga2 ? 2 : 1);
        // Sized for the 480-line page at the largest whole scale that fits
        // the 1280 x 1024 screen; the page centred in it.
        EXPECT_EQ(at.scale, 2);
        EXPECT_EQ(at.window_w, 1280);
        EXPECT_EQ(at.window_h, 960);
        EXPECT_EQ(at.page_x, (at.window_w - page.width() * at.scale) / 2);
        EXPECT_EQ(at.page_y, (at.window_h - page.height() * at.scale * at.row_repeat) / 2);
        ASSERT_FALSE(shot.rgb.empty()) << "no screenshot";
        int x0 = at.window_x + at.page_x, y0 = at.window_y + at.page_y;
        int sx = at.scale, sy = at.scale * at.row_repeat;
        ASSERT_GE(x0, 0);
        ASSERT_GE(y0, 0);
        ASSERT_LE(x0 + page.width() * sx, int(shot.width));
        ASSERT_LE(y0 + page.height() * sy, int(shot.height));
        int wrong = 0;
        for (int y = 0; y < page.height() * sy; ++y)
            for (int x = 0; x < page.width() * sx; ++x)
                if (shot.at(x0 + x, y0 + y) != page.rgb(page.pixel(x / sx, y / sy)) && ++wrong <= 5)
                    ADD_FAILURE() << "screen pixel " << x << "," << y << " is " << std::hex << shot.at(x0 + x, y0 + y)
                                  << ", the page has " << page.rgb(page.pixel(x / sx, y / sy));
        EXPECT_EQ(wrong, 0);
        // Around the page the window is black.
        for (int y = at.window_y; y < at.window_y + at.window_h; ++y)
            for (int x = at.window_x; x < at.window_x + at.window_w; ++x)
                if (x < x0 || y < y0 || x >= x0 + page.width() * sx || y >= y0 + page.height() * sy) {
                    ASSERT_EQ(shot.at(x, y), 0u) << x << "," << y;
                }
    }
}

// Once a page is shown, only the rows changed since are drawn again: text
// written and a line drawn afterwards show, and so does another page of the
// same size (a page begun afresh).
TEST_F(WindowOnXvfb, ChangesAfterThePageIsShownAreDrawn) {
    if (find_program("xwd").empty() || find_program("convert").empty())
        GTEST_SKIP() << "xwd or ImageMagick's convert is not installed";
    auto shown = [&](const GraphicsPage& page) {
        present_until(*backend, page, display(), [&](const Screenshot& s, const WindowPlacement& at) {
            return shows_page(page, s, at);
        });
        Screenshot shot;
        WindowPlacement at;
        return take_screenshot(display(), shot) && window_placement(*backend, at) && shows_page(page, shot, at);
    };
    GraphicsPage page;
    draw_test_page(page, mode_vga16);
    ASSERT_TRUE(shown(page));
    page.set_text_colour(14);
    page.set_text_position(12, 30);
    page.out_text("CHANGED");
    page.set_colour(12);
    page.move_to(0, 300);
    page.line_to(639, 300);
    EXPECT_TRUE(shown(page)) << "the changes after the first page";
    GraphicsPage other;
    draw_test_page(other, mode_vga16);
    other.set_text_position(20, 5);
    other.out_text("ANOTHER PAGE");
    EXPECT_TRUE(shown(other)) << "another page of the same size";
}

void push_key(SDL_Scancode scancode, SDL_Keycode sym, uint16_t mod) {
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.keysym = keysym(scancode, sym, mod);
    SDL_PushEvent(&e);
    e.type = SDL_KEYUP;
    SDL_PushEvent(&e);
}

void push_text(const char* text) {
    SDL_Event e{};
    e.type = SDL_TEXTINPUT;
    SDL_strlcpy(e.text.text, text, sizeof e.text.text);
    SDL_PushEvent(&e);
}

std::vector<int> drain(KeyQueue& keys) {
    std::vector<int> out;
    while (!keys.empty()) out.push_back(keys.pop());
    return out;
}

// Typed text, extended keys, the letter SDL reports after an Alt key, and
// closing the window.
TEST_F(WindowOnXvfb, EventsBecomeKeysAndCloseAsksToQuit) {
    KeyQueue keys;
    bool quit = false;
    backend->pump(keys, quit);
    keys.clear();
    EXPECT_EQ(backend->wake_after_ms(), -1);  // nothing to do: the loop may sleep on the descriptor

    push_text("ab");
    SDL_Event down{};
    down.type = SDL_KEYDOWN;
    down.key.keysym = keysym(SDL_SCANCODE_X, SDLK_x, KMOD_LALT);
    SDL_PushEvent(&down);
    push_text("x");  // the Alt key's letter: dropped
    push_text("c");
    push_key(SDL_SCANCODE_F3, SDLK_F3, KMOD_NONE);
    push_key(SDL_SCANCODE_RETURN, SDLK_RETURN, KMOD_NONE);
    push_key(SDL_SCANCODE_K, SDLK_k, KMOD_LALT);  // no text follows: the next text is kept
    push_text("\xc3\xa9Z");                      // only ASCII reaches the program
    EXPECT_EQ(backend->wake_after_ms(), 0);        // events are waiting
    backend->pump(keys, quit);
    EXPECT_EQ(drain(keys), (std::vector<int>{'a', 'b', 0, 0x2D, 'c', 0, 0x3D, 0x0D, 0, 0x25, 'Z'}));
    EXPECT_FALSE(quit);

    SDL_Event e{};
    e.type = SDL_QUIT;
    SDL_PushEvent(&e);
    backend->pump(keys, quit);
    EXPECT_TRUE(quit);
    EXPECT_TRUE(keys.empty());
}

// Presents the page with the cursor on or off and takes the screenshot once
// the cursor's cell at (`row`, `col`) shows it so: the page's pixels, with the
// underline in `colour` over the two bottom pixel rows while on.
Screenshot shot_with_cursor(DisplayBackend& backend, GraphicsPage& page, bool on, const std::string& display,
                            int row, int col, int colour) {
    page.set_cursor_visible(on);
    return present_until(backend, page, display, [&](const Screenshot& s, const WindowPlacement& at) {
        for (int y = (row - 1) * 16; y < row * 16; ++y)
            for (int x = (col - 1) * 8; x < col * 8; ++x) {
                const bool underline = on && y >= row * 16 - 2;
                if (on_screen(s, at, x, y) != (underline ? page.rgb(colour) : page.rgb(page.pixel(x, y)))) return false;
            }
        return true;
    });
}

// The cursor is an underline over the two bottom pixel rows of the cell at
// the text position, in the text colour, drawn over the page, not into it,
// shown exactly while the program has it on (its blink), and presented
// again by itself never: the program's switching it is what shows.
TEST_F(WindowOnXvfb, CursorBlinksAsAnUnderlineAtTheTextPosition) {
    if (find_program("xwd").empty() || find_program("convert").empty())
        GTEST_SKIP() << "xwd or ImageMagick's convert is not installed";
    GraphicsPage page;
    page.set_mode(mode_vga16);
    page.set_text_window(3, 2, 23, 50);
    page.set_text_position(4, 6);
    page.set_text_colour(14);
    page.out_text("AB");  // the cursor is now on absolute row 6, column 9
    page.set_cursor_visible(true);
    uint64_t generation = page.generation();

    for (bool on : {true, false, true}) {
        SCOPED_TRACE(on);
        Screenshot shot = shot_with_cursor(*backend, page, on, display(), 6, 9, 14);
        WindowPlacement at;
        ASSERT_TRUE(window_placement(*backend, at));
        ASSERT_EQ(at.row_repeat, 1);
        int s = at.scale, x0 = at.window_x + at.page_x, y0 = at.window_y + at.page_y;
        for (int y = 5 * 16; y < 6 * 16; ++y)
            for (int x = 8 * 8; x < 9 * 8; ++x) {
                bool underline = on && y >= 6 * 16 - 2;
                uint32_t want = underline ? page.rgb(14) : page.rgb(page.pixel(x, y));
                ASSERT_EQ(shot.at(x0 + x * s, y0 + y * s), want) << x << "," << y;
                ASSERT_EQ(shot.at(x0 + x * s + s - 1, y0 + y * s + s - 1), want) << x << "," << y;
            }
        EXPECT_EQ(shot.at(x0 + 7 * 8 * s, y0 + (6 * 16 - 1) * s), page.rgb(page.pixel(7 * 8, 6 * 16 - 1)));
    }
    EXPECT_EQ(page.generation(), generation);
    EXPECT_EQ(backend->wake_after_ms(), -1);
}

// The display choice on the host platform: a window only where a display is
// named, the terminal only on a terminal (standard input is not one here).
TEST_F(WindowOnXvfb, DisplayChoiceLimitsTheBackends) {
    backend.reset();
    int saved_stdin = dup(STDIN_FILENO);
    int null_fd = ::open("/dev/null", O_RDONLY);
    ASSERT_GE(null_fd, 0);
    dup2(null_fd, STDIN_FILENO);
    ::close(null_fd);
    Platform* before = installed_platform();
    install_host_platform();
    constexpr int fails = 0;
    struct Case {
        const char* name;
        DisplayChoice choice;
        bool display_named;
        int adapter;
    } cases[] = {
        {"automatic, display", DisplayChoice::automatic, true, 1},
        {"window, display", DisplayChoice::window, true, 1},
        {"terminal, display", DisplayChoice::terminal, true, fails},
        {"window, no display", DisplayChoice::window, false, fails},
        {"automatic, no display", DisplayChoice::automatic, false, fails},
    };
    std::string x_display = display();
    for (const Case& c : cases) {
        if (c.display_named) {
            setenv("DISPLAY", x_display.c_str(), 1);
            setenv("SDL_VIDEODRIVER", "x11", 1);
        } else {
            unsetenv("DISPLAY");
            unsetenv("SDL_VIDEODRIVER");
        }
        set_display_choice(c.choice);
        EXPECT_EQ(set_video_mode(mode_vga16), c.adapter != fails) << c.name;
        EXPECT_EQ(get_video_config().adapter, c.adapter) << c.name;
        set_video_mode(mode_default);
    }
    set_display_choice(DisplayChoice::automatic);
    setenv("DISPLAY", x_display.c_str(), 1);
    setenv("SDL_VIDEODRIVER", "x11", 1);
    install_platform(before);
    dup2(saved_stdin, STDIN_FILENO);
    ::close(saved_stdin);
}

}  // namespace
}  // namespace korvan::platform
