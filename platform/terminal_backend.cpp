// The terminal display: the graphics page shown on a text terminal with
// ncurses (KORVAN over SSH). Each text cell of the page is one terminal cell;
// graphics become box-drawing and block characters (terminal_render.h). Keys
// are read raw from standard input and decoded by our own table
// (terminal_keys.h), so ncurses never reads the keyboard.
//
// The two-colour mode has a page of 25 text rows, and the terminal shows
// exactly those: what the screens place on rows 26 and 27 (the function-key
// bar) falls off that page on the window as it did on the 200-line display,
// and the terminal shows the same page as the window, not more.
#include <curses.h>
#include <langinfo.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <clocale>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "platform/display_backend.h"
#include "platform/terminal_keys.h"
#include "platform/terminal_render.h"

namespace korvan::platform {

namespace {

constexpr int min_cols = 80;
constexpr int colour_rows = 30;  // mode 18
constexpr int mono_rows = 25;    // mode 6

// Signals can only leave a mark; the backend acts on them in pump() and
// present(), outside the handlers. These and the live screen (for the exit
// handlers) are the terminal's, not the program's state.
volatile std::sig_atomic_t resized = 0;
volatile std::sig_atomic_t suspend_asked = 0;
volatile std::sig_atomic_t resumed = 0;
SCREEN* live_screen = nullptr;

constexpr int fatal_signals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
struct sigaction previous_fatal[std::size(fatal_signals)];

void restore_terminal() {
    if (live_screen && !isendwin()) endwin();
}

// A crash gives the terminal back before the previous handler (the default,
// or a sanitizer's) reports it.
void on_fatal_signal(int sig) {
    restore_terminal();
    for (size_t i = 0; i < std::size(fatal_signals); ++i)
        if (fatal_signals[i] == sig) sigaction(sig, &previous_fatal[i], nullptr);
    raise(sig);
}

void on_winch(int) { resized = 1; }
void on_tstp(int) { suspend_asked = 1; }
void on_cont(int) { resumed = 1; }

void set_handler(int sig, void (*handler)(int), struct sigaction* previous = nullptr) {
    struct sigaction sa {};
    sa.sa_handler = handler;
    sigemptyset(&sa.sa_mask);
    sigaction(sig, &sa, previous);
}

void install_exit_handlers() {
    static bool installed = false;  // once per process, for the lifetime of the process
    if (installed) return;
    installed = true;
    std::atexit(restore_terminal);
    for (size_t i = 0; i < std::size(fatal_signals); ++i)
        set_handler(fatal_signals[i], on_fatal_signal, &previous_fatal[i]);
}

// Box-drawing characters need a UTF-8 locale; a terminal reached over SSH
// often comes without LANG, so fall back on C.UTF-8.
bool choose_utf8_locale() {
    auto utf8 = [] { return std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0; };
    std::setlocale(LC_CTYPE, "");
    if (utf8()) return true;
    std::setlocale(LC_CTYPE, "C.UTF-8");
    return utf8();
}

int64_t now_ms() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

int64_t wall_ms() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

// How long after a half-second boundary the program has blinked the cursor.
constexpr int blink_lag_ms = 30;

// PC colour numbers (0 black, 1 blue, 2 green, 3 cyan, 4 red, 5 magenta,
// 6 brown, 7 grey) in the terminal's order (0 black, 1 red, 2 green, 3 yellow,
// 4 blue, 5 magenta, 6 cyan, 7 white).
constexpr short curses_colour[8] = {COLOR_BLACK, COLOR_BLUE, COLOR_GREEN, COLOR_CYAN,
                                    COLOR_RED,   COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};

class TerminalBackend : public DisplayBackend {
public:
    ~TerminalBackend() override { close(); }

    bool open(int mode) override {
        if (!screen_ && !start()) return false;
        int need = mode == 18 ? colour_rows : mono_rows;
        if ((mode != 18 && mode != 6) || (mode == 18 && !has_colors()) || LINES < need || COLS < min_cols) {
            close();
            return false;
        }
        full_redraw_ = true;
        return true;
    }

    void close() override {
        if (!screen_) return;
        endwin();
        delscreen(screen_);
        screen_ = live_screen = nullptr;
        close_signals();
    }

    void present(const GraphicsPage& page) override {
        if (!screen_) return;
        handle_signals();
        bool small = LINES < page.rows() || COLS < min_cols;
        if (small) {
            if (!too_small_ || full_redraw_) show_too_small(page.rows());
            return;
        }
        if (too_small_ || full_redraw_ || page.generation() != drawn_generation_) draw_page(page);
        place_cursor(page);
        refresh();
    }

    int input_fd() const override { return screen_ && !hung_up_ ? STDIN_FILENO : -1; }

    void pump(KeyQueue& keys, bool& quit) override {
        if (!screen_) return;
        handle_signals();
        char buf[256];
        while (!hung_up_) {
            pollfd pfd{STDIN_FILENO, POLLIN, 0};
            if (::poll(&pfd, 1, 0) <= 0) break;
            ssize_t n = ::read(STDIN_FILENO, buf, sizeof buf);
            if (n > 0) {
                decoder_.feed(std::string_view(buf, size_t(n)), now_ms(), keys);
                continue;
            }
            if (n < 0 && (errno == EINTR || errno == EAGAIN)) break;
            hung_up_ = true;  // the terminal went away: as good as closing the window
        }
        decoder_.expire(now_ms(), keys);
        keys_delivered_ = !keys.empty();
        if (hung_up_) quit = true;
    }

    int adapter() const override { return 2; }
    int monitor() const override { return screen_ && !has_colors() ? 2 : 1; }

    // The text cursor moves and blinks without changing the page, so the
    // terminal wants to show it again once the keys just read have been
    // handled, and just after each half second, when the program blinks it.
    int wake_after_ms() const override {
        if (resized || suspend_asked || resumed || keys_delivered_) return 0;
        int esc = decoder_.ms_until_expiry(now_ms());
        int blink = 500 - int(wall_ms() % 500) + blink_lag_ms;
        return esc >= 0 ? std::min(esc, blink) : blink;
    }

private:
    bool start() {
        if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) return false;
        utf8_ = choose_utf8_locale();
        // Our handlers before ncurses starts, so it does not install its own.
        set_handler(SIGWINCH, on_winch);
        set_handler(SIGTSTP, on_tstp);
        set_handler(SIGCONT, on_cont);
        screen_ = newterm(nullptr, stdout, stdin);
        if (!screen_) {
            close_signals();
            return false;
        }
        live_screen = screen_;
        install_exit_handlers();
        const char* cup = tigetstr("cup");
        if (!cup || cup == reinterpret_cast<const char*>(-1)) {  // cannot place text: no use as a display
            close();
            return false;
        }
        cbreak();  // Ctrl-C and Ctrl-Z keep their signals
        noecho();
        nonl();
        intrflush(stdscr, FALSE);
        typeahead(-1);  // the keys are ours to read: never cut a redraw short for them
        if (has_colors()) start_colours();
        hung_up_ = false;
        return true;
    }

    void close_signals() {
        std::signal(SIGWINCH, SIG_DFL);
        std::signal(SIGTSTP, SIG_DFL);
        std::signal(SIGCONT, SIG_DFL);
    }

    // Sixteen pairs (colour n on black is pair n + 1) where the terminal has
    // sixteen colours; eight and bold for the bright ones where it has eight.
    void start_colours() {
        start_color();
        sixteen_ = COLORS >= 16 && COLOR_PAIRS > 16;
        for (int c = 0; c < (sixteen_ ? 16 : 8); ++c)
            init_pair(short(c + 1), short(curses_colour[c & 7] + (c & 8)), COLOR_BLACK);
    }

    attr_t attributes(const TerminalCell& cell, short& pair) const {
        attr_t a = cell.underline ? A_UNDERLINE : A_NORMAL;
        pair = 0;
        if (!has_colors()) return a;
        pair = short(sixteen_ ? cell.colour + 1 : (cell.colour & 7) + 1);
        if (!sixteen_ && cell.colour >= 8) a |= A_BOLD;
        return a;
    }

    void put(int y, int x, const TerminalCell& cell) {
        short pair;
        attr_t a = attributes(cell, pair);
        char32_t ch = cell.ch;
        // colour 0 on a terminal without colours would be plain text: black on black is blank
        if (!has_colors() && cell.colour == 0) ch = U' ';
        wchar_t text[2] = {utf8_ ? wchar_t(ch) : wchar_t(ascii_fallback(ch)), 0};
        cchar_t cc;
        setcchar(&cc, text, a, pair, nullptr);
        mvadd_wch(y, x, &cc);
    }

    void draw_page(const GraphicsPage& page) {
        if (too_small_ || full_redraw_) clearok(curscr, TRUE);
        erase();
        for (int r = 1; r <= page.rows(); ++r)
            for (int c = 1; c <= GraphicsPage::cols; ++c) put(r - 1, c - 1, terminal_cell(page, r, c));
        drawn_generation_ = page.generation();
        too_small_ = full_redraw_ = false;
    }

    // The terminal's cursor stands at the text position even while the
    // program blinks it off, as the text cursor does.
    void place_cursor(const GraphicsPage& page) {
        int r = page.cursor_row(), c = page.cursor_col();
        bool inside = r >= 1 && r <= page.rows() && c >= 1 && c <= GraphicsPage::cols;
        if (inside) move(r - 1, c - 1);
        bool visible = inside && page.cursor_visible();
        if (visible != cursor_shown_) {
            curs_set(visible ? 1 : 0);
            cursor_shown_ = visible;
        }
    }

    // Only the presentation waits for a bigger terminal; the program goes on.
    void show_too_small(int rows) {
        erase();
        std::string msg = "Terminal too small: KORVAN needs 80 x " + std::to_string(rows) + " - please enlarge";
        mvaddstr(0, 0, msg.c_str());
        curs_set(0);
        cursor_shown_ = false;
        refresh();
        too_small_ = true;
        full_redraw_ = false;  // growing again redraws anyway
    }

    void handle_signals() {
        if (suspend_asked) {
            suspend_asked = 0;
            suspend();
        }
        if (resumed) {
            resumed = 0;
            full_redraw_ = true;
            resized = 1;  // the size may have changed meanwhile
        }
        if (resized) {
            resized = 0;
            winsize ws{};
            if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 && ws.ws_col > 0)
                resizeterm(ws.ws_row, ws.ws_col);
            full_redraw_ = true;
        }
    }

    // Ctrl-Z: give the terminal back to the shell, stop, and on "fg" take it again.
    void suspend() {
        endwin();
        std::signal(SIGTSTP, SIG_DFL);
        raise(SIGTSTP);
        set_handler(SIGTSTP, on_tstp);
        resumed = 1;
    }

    SCREEN* screen_ = nullptr;
    bool utf8_ = true;
    bool sixteen_ = false;
    bool too_small_ = false;
    bool full_redraw_ = true;
    bool cursor_shown_ = true;
    bool hung_up_ = false;
    bool keys_delivered_ = false;
    uint64_t drawn_generation_ = 0;
    TerminalKeyDecoder decoder_;
};

}  // namespace

std::unique_ptr<DisplayBackend> make_terminal_backend() {
    if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) return nullptr;
    return std::make_unique<TerminalBackend>();
}

}  // namespace korvan::platform
