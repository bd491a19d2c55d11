// The terminal backend on a real pseudo-terminal: when it asks the event loop
// to wake it by itself.
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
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

TEST(TerminalBackend, AsksForNoWakeUpOfItsOwnOnceNothingIsPending) {
    VirtualPlatform vp;  // nothing asks the program to end
    int master = ::posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(::grantpt(master), 0);
    ASSERT_EQ(::unlockpt(master), 0);
    const std::string slave_name = ::ptsname(master);
    winsize ws{};
    ws.ws_row = 30;
    ws.ws_col = 80;
    ASSERT_EQ(::ioctl(master, TIOCSWINSZ, &ws), 0);
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(master);
        ::setsid();
        int slave = ::open(slave_name.c_str(), O_RDWR);
        if (slave < 0) ::_exit(no_backend);
        ::dup2(slave, STDIN_FILENO);
        ::dup2(slave, STDOUT_FILENO);
        if (slave > STDOUT_FILENO) ::close(slave);
        ::setenv("TERM", "xterm-256color", 1);
        ::unsetenv("TERMINFO");
        ::_exit(wake_ups_of_the_terminal());
    }
    // Reads what the child shows (it must never block on a full terminal)
    // and types the Esc once the page is there.
    std::string shown;
    bool typed = false;
    int status = 0;
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (::waitpid(child, &status, WNOHANG) == 0) {
        ASSERT_LT(std::chrono::steady_clock::now(), limit) << "the child did not end";
        pollfd out{master, POLLIN, 0};
        if (::poll(&out, 1, 50) == 1) {
            char buf[4096];
            ssize_t n = ::read(master, buf, sizeof buf);
            if (n > 0) shown.append(buf, size_t(n));
        }
        if (!typed && shown.find("READY") != std::string::npos) {
            ASSERT_EQ(::write(master, "\x1b", 1), 1);
            typed = true;
        }
    }
    ::close(master);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), fine);
}

}  // namespace
}  // namespace korvan::platform
