// The terminal backend on a real pseudo-terminal: when it asks the event loop
// to wake it by itself.
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "platform/display_backend.h"
#include "platform/platform.h"
#include "platform/terminal_keys.h"
#include "platform/virtual_platform.h"

namespace korvan::platform {
namespace {

// What the backend in the child found wrong, as its exit status.
enum Outcome { fine = 0, no_backend = 10, not_opened, woke_idle, esc_not_waited_for, esc_lost, woke_after_esc };

// Runs in a child whose standard input and output are the pseudo-terminal;
// the parent types an Esc once it sees the page.
int wake_ups_of_the_terminal() {
    auto b = make_terminal_backend();
    if (!b) return no_backend;
    if (!b->open(mode_vga16)) return not_opened;
    GraphicsPage page;
    page.set_mode(mode_vga16);
    page.set_text_position(5, 10);
    page.out_text("READY");
    page.set_cursor_visible(true);
    b->present(page);
    KeyQueue keys;
    bool quit = false;
    b->pump(keys, quit);
    // The page shown, no key, no signal: nothing for the backend to do, the
    // cursor's blink included, so the program may sleep until something
    // happens.
    if (b->wake_after_ms() != -1) return woke_idle;
    pollfd in{STDIN_FILENO, POLLIN, 0};
    if (::poll(&in, 1, 10000) != 1) return esc_lost;
    b->pump(keys, quit);
    // An Esc alone may still start a sequence: the backend wants to be
    // asked again when it has become the Esc key.
    if (keys.empty() && b->wake_after_ms() < 0) return esc_not_waited_for;
    std::this_thread::sleep_for(std::chrono::milliseconds(2 * esc_delay_ms));
    b->pump(keys, quit);
    if (keys.empty() || keys.pop() != 0x1B) return esc_lost;
    if (b->wake_after_ms() != -1) return woke_after_esc;
    b->close();
    return fine;
}

struct PtyRun {
    int status = -1;     // the child's exit status (-1: it did not exit)
    std::string shown;  // everything it wrote to the terminal
};

// Runs `body` in a child whose standard input and output are an 80 x 30
// pseudo-terminal of type `term`, reading all it shows (it must never block
// on a full terminal); writes `typed` once the output holds `when`.
PtyRun run_on_pty(const char* term, int (*body)(), const std::string& when = "", const std::string& typed = "") {
    PtyRun run;
    int master = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) return run;
    const std::string slave_name = ::ptsname(master);
    winsize ws{};
    ws.ws_row = 30;
    ws.ws_col = 80;
    ::ioctl(master, TIOCSWINSZ, &ws);
    pid_t child = ::fork();
    if (child < 0) return run;
    if (child == 0) {
        ::close(master);
        ::setsid();
        int slave = ::open(slave_name.c_str(), O_RDWR);
        if (slave < 0) ::_exit(no_backend);
        ::dup2(slave, STDIN_FILENO);
        ::dup2(slave, STDOUT_FILENO);
        if (slave > STDOUT_FILENO) ::close(slave);
        ::setenv("TERM", term, 1);
        ::unsetenv("TERMINFO");
        ::_exit(body());
    }
    bool sent = typed.empty();
    int status = 0;
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (::waitpid(child, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > limit) {
            ::kill(child, SIGKILL);
            ::waitpid(child, &status, 0);
            ::close(master);
            return run;
        }
        pollfd out{master, POLLIN, 0};
        if (::poll(&out, 1, 50) == 1) {
            char buf[4096];
            ssize_t n = ::read(master, buf, sizeof buf);
            if (n > 0) run.shown.append(buf, size_t(n));
        }
        if (!sent && run.shown.find(when) != std::string::npos) sent = ::write(master, typed.data(), typed.size()) == 1;
    }
    for (char buf[4096]; ;) {  // what is left after the child ended
        pollfd out{master, POLLIN, 0};
        if (::poll(&out, 1, 0) != 1) break;
        ssize_t n = ::read(master, buf, sizeof buf);
        if (n <= 0) break;
        run.shown.append(buf, size_t(n));
    }
    ::close(master);
    if (WIFEXITED(status)) run.status = WEXITSTATUS(status);
    return run;
}

TEST(TerminalBackend, AsksForNoWakeUpOfItsOwnOnceNothingIsPending) {
    VirtualPlatform vp;  // nothing asks the program to end
    EXPECT_EQ(run_on_pty("xterm-256color", wake_ups_of_the_terminal, "READY", "\x1b").status, fine);
}

// Shows a page with the cursor at a blink step that has it off, and ends;
// the exit status says whether the backend wants the blink's steps shown.
int blink_of_the_terminal() {
    auto b = make_terminal_backend();
    if (!b) return no_backend;
    GraphicsPage page;
    const int mode = b->open(mode_vga16) ? mode_vga16 : b->open(mode_cga2) ? mode_cga2 : -1;
    if (mode < 0) return not_opened;
    page.set_mode(mode);
    page.set_text_position(5, 10);
    page.out_text("READY");
    page.blink_cursor(false);
    b->present(page);
    const bool steps = b->shows_blink_steps();
    b->close();
    return steps ? 1 : 0;
}

// A terminal whose terminfo names its cursor styles blinks the cursor
// itself, as a blinking underline, set after the cursor is shown (xterm's
// cnorm stops the blink) and given back at the end; the program's blink
// steps are left unshown, the cursor on. A terminal without them shows each
// step, a step off as a hidden cursor, and hears no cursor style.
TEST(TerminalBackend, BlinksTheCursorItselfWhereTerminfoNamesCursorStyles) {
    VirtualPlatform vp;
    struct Case {
        const char* term;
        bool blinks_itself;
        const char* shown, *hidden, *reset;
    } cases[] = {
        {"xterm-256color", true, "\x1b[?12l\x1b[?25h", "\x1b[?25l", "\x1b[2 q"},
        {"vt220", false, "\x1b[?25h", "\x1b[?25l", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.term);
        const PtyRun run = run_on_pty(c.term, blink_of_the_terminal);
        ASSERT_EQ(run.status, c.blinks_itself ? 0 : 1) << "1: the blink's steps are to be shown";
        const std::string& out = run.shown;
        const size_t ready = out.find("READY");
        ASSERT_NE(ready, std::string::npos);
        const size_t shape = out.find("\x1b[3 q");
        if (!c.blinks_itself) {
            EXPECT_EQ(out.find(" q"), std::string::npos) << "a cursor style sent";
            EXPECT_NE(out.find(c.hidden), std::string::npos) << "the step off not shown";
            continue;
        }
        ASSERT_NE(shape, std::string::npos) << "no blinking underline";
        EXPECT_EQ(out.find(c.hidden), std::string::npos) << "the cursor hidden for a blink step";
        const size_t cnorm = out.rfind(c.shown, shape);
        EXPECT_TRUE(cnorm == std::string::npos || cnorm < shape);
        EXPECT_EQ(out.find(c.shown, shape), std::string::npos) << "the cursor shown again after its style: no blink";
        const size_t reset = out.find(c.reset, shape);
        ASSERT_NE(reset, std::string::npos) << "the terminal's cursor style not given back";
        EXPECT_LT(reset, out.find("\x1b[?1049l", shape)) << "given back after leaving the screen";
    }
}

}  // namespace
}  // namespace korvan::platform
