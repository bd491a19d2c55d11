// The terminal display: the graphics page shown on a text terminal with
// ncurses (KORVAN over SSH). Each text cell of the page is one terminal cell;
// graphics become box-drawing and block characters (terminal_render.h). Keys
// are read raw from standard input and decoded by our own table
// (terminal_keys.h), so ncurses never reads the keyboard.
//
// The two-colour mode has a page of 25 text rows, and the terminal shows
// exactly those: what the screens place on rows 26 and 27 (the function-key
// bar) falls off that page on the window as it did on the 200-line display,
// and the terminal shows the same page as the window, not more. One size
// rule holds at start and while running (terminal_large_enough): from 80 x 25
// the page shows, as many of its rows as fit; below that the terminal says
// what it needs and what it has, and waits.
//
// Characters follow the locale: Unicode where it is UTF-8, otherwise the
// locale's own characters, the terminal's line drawing (ncurses' alternate
// character set, plain ASCII where the terminal has none) and ASCII.
#include <curses.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "platform/display_backend.h"
#include "platform/terminal_keys.h"
#include "platform/terminal_painter.h"
#include "platform/terminal_render.h"

namespace korvan::platform {

namespace {

// Signals can only leave a mark; the backend acts on them in pump() and
// present(), outside the handlers. These and the live screen (for the exit
// handlers) are the terminal's, not the program's state.
volatile std::sig_atomic_t resized = 0;
volatile std::sig_atomic_t suspend_asked = 0;
volatile std::sig_atomic_t resumed = 0;
SCREEN* live_screen = nullptr;
// What gives the terminal its own cursor shape back once the program set
// one (empty: none set), for the exit handlers too.
char cursor_shape_reset[32] = "";

constexpr int fatal_signals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
struct sigaction previous_fatal[std::size(fatal_signals)];

// Straight to the terminal, behind what ncurses has flushed: its own putp
// goes through the C library's buffer, which no exit path need flush.
void write_out(const char* text) {
    for (size_t left = std::strlen(text); left > 0;) {
        const ssize_t n = ::write(STDOUT_FILENO, text, left);
        if (n <= 0 && errno != EINTR) return;
        if (n > 0) text += n, left -= size_t(n);
    }
}

void reset_cursor_shape() {
    if (!cursor_shape_reset[0]) return;
    write_out(cursor_shape_reset);
    cursor_shape_reset[0] = '\0';
}

void restore_terminal() {
    if (!live_screen || isendwin()) return;
    reset_cursor_shape();
    endwin();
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

int64_t now_ms() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

std::string terminal_named() {
    const char* term = std::getenv("TERM");
    return term && *term ? "TERM=" + std::string(term) : "an unset TERM";
}

class TerminalBackend : public DisplayBackend {
public:
    ~TerminalBackend() override { close(); }

    // A terminal too small for any mode waits here, as a running one does,
    // until it is enlarged (or the program is asked to end). The mode is
    // chosen once: mode 18 refused here is followed by mode 6.
    bool open(int mode) override {
        if (host_exit_requested()) return false;
        if (!screen_ && !start()) return false;
        if (!wait_until_large_enough() || mode != terminal_mode(COLS, LINES, has_colors())) {
            failure_ = "the terminal (" + std::to_string(COLS) + " x " + std::to_string(LINES) +
                       (has_colors() ? "" : ", no colours") + ") has no mode " + std::to_string(mode);
            close();
            return false;
        }
        full_redraw_ = true;
        return true;
    }

    void close() override {
        if (!screen_) return;
        reset_cursor_shape();
        endwin();
        delscreen(screen_);
        screen_ = live_screen = nullptr;
        close_signals();
    }

    void present(const GraphicsPage& page) override {
        if (!screen_) return;
        handle_signals();
        if (!terminal_large_enough(COLS, LINES)) {
            if (!too_small_ || full_redraw_) show_too_small();
            return;
        }
        bool whole = too_small_ || full_redraw_;
        if (whole) painter_.reset();
        if (whole || page.generation() != drawn_generation_) {
            painter_.paint(page);
            drawn_generation_ = page.generation();
            too_small_ = full_redraw_ = false;
        }
        place_cursor(page);
        refresh();
        set_cursor_shape();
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
        if (hung_up_) quit = true;
    }

    int look_again_ms() const override { return decoder_.ms_until_expiry(now_ms()); }

    int adapter() const override { return 2; }
    int monitor() const override { return screen_ && !has_colors() ? 2 : 1; }

    // A terminal that blinks the cursor itself needs no step of the
    // program's blink shown.
    bool shows_blink_steps() const override { return blink_shape_.empty(); }

    // A resize or a return from the shell is redrawn at once, and an Esc
    // alone becomes a key once no sequence can follow it. The cursor asks
    // for nothing here: the platform shows the page again whenever the
    // cursor moved or blinked, so a terminal with nothing to do never wakes
    // the program.
    int wake_after_ms() const override {
        if (resized || suspend_asked || resumed) return 0;
        return decoder_.ms_until_expiry(now_ms());
    }

private:
    std::string failure() const override { return failure_; }

    bool start() {
        if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) {
            failure_ = "standard input and output are not a terminal";
            return false;
        }
        // Our handlers before ncurses starts, so it does not install its own.
        set_handler(SIGWINCH, on_winch);
        set_handler(SIGTSTP, on_tstp);
        set_handler(SIGCONT, on_cont);
        screen_ = newterm(nullptr, stdout, stdin);
        if (!screen_) {
            close_signals();
            failure_ = terminal_named() + " is not a terminal type this system knows (terminfo)";
            return false;
        }
        live_screen = screen_;
        install_exit_handlers();
        const char* cup = tigetstr("cup");
        if (!cup || cup == reinterpret_cast<const char*>(-1)) {  // cannot place text: no use as a display
            close();
            failure_ = "the terminal " + terminal_named() + " cannot place the cursor";
            return false;
        }
        cbreak();  // Ctrl-C and Ctrl-Z keep their signals
        noecho();
        nonl();
        intrflush(stdscr, FALSE);
        typeahead(-1);  // the keys are ours to read: never cut a redraw short for them
        take_cursor_shape();
        painter_.start();
        hung_up_ = false;
        leave_initial_state();
        return true;
    }

    // Until its screen has once been ended and refreshed, ncurses takes itself
    // for a program that only uses terminfo and writes out everything after
    // each cursor movement: every changed run of a frame would leave in a
    // write of its own, each waking the terminal. Ended and taken up again
    // here, before anything is shown, it sends each frame in one write.
    void leave_initial_state() {
        endwin();
        refresh();
    }

    // A terminal that names its cursor styles (Ss) blinks the cursor itself,
    // as a blinking underline like the window's; Se, or else the terminal's
    // default style, gives it back.
    void take_cursor_shape() {
        blink_shape_.clear();
        shape_set_ = false;
        char* styles = tigetstr("Ss");
        if (!styles || styles == reinterpret_cast<char*>(-1)) return;
        const char* back = tigetstr("Se");
        reset_shape_ = back && back != reinterpret_cast<const char*>(-1) ? back : tiparm(styles, 0);
        if (reset_shape_.size() < sizeof cursor_shape_reset) blink_shape_ = tiparm(styles, 3);
    }

    // Says what it needs, asks a terminal of xterm's family (the ones with
    // xterm's mouse key) to grow, and waits for it to be enlarged; keys typed
    // meanwhile are dropped. False when the program is asked to end or the
    // terminal hangs up. The signals that end the wait stay blocked except
    // inside ppoll, so none slips in between the check and the wait.
    bool wait_until_large_enough() {
        handle_signals();
        if (terminal_large_enough(COLS, LINES)) return true;
        show_too_small();
        const char* mouse = tigetstr("kmous");
        if (mouse && mouse != reinterpret_cast<const char*>(-1)) {
            std::fputs(resize_request(COLS, LINES, has_colors()).c_str(), stdout);
            std::fflush(stdout);
        }
        sigset_t ending, open_mask;
        sigemptyset(&ending);
        for (int sig : {SIGWINCH, SIGTSTP, SIGCONT, SIGTERM, SIGHUP, SIGINT}) sigaddset(&ending, sig);
        sigprocmask(SIG_BLOCK, &ending, &open_mask);
        for (;;) {
            if (resized || suspend_asked || resumed) {
                sigprocmask(SIG_SETMASK, &open_mask, nullptr);  // Ctrl-Z must be able to stop us
                handle_signals();
                sigprocmask(SIG_BLOCK, &ending, nullptr);
                if (terminal_large_enough(COLS, LINES)) break;
                show_too_small();
            }
            if (host_exit_requested() || hung_up_) break;
            pollfd pfd{STDIN_FILENO, POLLIN, 0};
            if (::ppoll(&pfd, 1, nullptr, &open_mask) > 0) {
                KeyQueue dropped;
                bool gone = false;
                pump(dropped, gone);
                // a hang-up ends the program as the SIGHUP that comes with it does
                if (gone) raise(SIGHUP);
            }
        }
        sigprocmask(SIG_SETMASK, &open_mask, nullptr);
        return terminal_large_enough(COLS, LINES) && !host_exit_requested() && !hung_up_;
    }

    void close_signals() {
        std::signal(SIGWINCH, SIG_DFL);
        std::signal(SIGTSTP, SIG_DFL);
        std::signal(SIGCONT, SIG_DFL);
    }

    // The terminal's cursor stands at the text position even while the
    // program blinks it off, as the text cursor does. Showing the cursor
    // (cnorm) may stop its blinking (xterm's sends "\e[?12l"), so its
    // blinking shape follows each time.
    void place_cursor(const GraphicsPage& page) {
        int r = page.cursor_row(), c = page.cursor_col();
        bool inside = r >= 1 && r <= std::min(page.rows(), LINES) && c >= 1 && c <= GraphicsPage::cols;
        if (inside) move(r - 1, c - 1);
        bool visible = inside && page.cursor_shown(shows_blink_steps());
        if (visible != cursor_shown_) {
            curs_set(visible ? 1 : 0);
            cursor_shown_ = visible;
            shape_set_ = false;
        }
    }

    // After the refresh, which flushed what ncurses had for the terminal.
    void set_cursor_shape() {
        if (!cursor_shown_ || shape_set_ || blink_shape_.empty()) return;
        write_out(blink_shape_.c_str());
        std::memcpy(cursor_shape_reset, reset_shape_.c_str(), reset_shape_.size() + 1);
        shape_set_ = true;
    }

    // Only the presentation waits for a bigger terminal; the program goes on.
    void show_too_small() {
        erase();
        mvaddstr(0, 0, too_small_text(COLS, LINES).c_str());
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
        reset_cursor_shape();
        endwin();
        shape_set_ = false;
        std::signal(SIGTSTP, SIG_DFL);
        raise(SIGTSTP);
        set_handler(SIGTSTP, on_tstp);
        resumed = 1;
    }

    SCREEN* screen_ = nullptr;
    bool too_small_ = false;
    std::string failure_;
    bool full_redraw_ = true;
    bool cursor_shown_ = true;
    std::string blink_shape_;  // DECSCUSR's blinking underline; empty: the program blinks the cursor
    std::string reset_shape_;  // ... and what gives the terminal its own back
    bool shape_set_ = false;
    bool hung_up_ = false;
    uint64_t drawn_generation_ = 0;
    TerminalKeyDecoder decoder_;
    TerminalPainter painter_;
};

}  // namespace

std::unique_ptr<DisplayBackend> make_terminal_backend() {
    if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) return nullptr;
    return std::make_unique<TerminalBackend>();
}

}  // namespace korvan::platform
