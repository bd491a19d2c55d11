// The host platform: the monotonic and local clocks, the window or the
// terminal, the real serial ports, and a wait in poll() that a signal ends.
// Its files are the disk itself (the plain FileAccess).
#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>

#include "platform/platform_impl.h"
#include "platform/serial_posix.h"

namespace korvan::platform {

namespace {

// Signals are the process's, and a handler can reach nothing else: it sets
// the flag and wakes poll(). So these are the process's, not a platform's.
volatile std::sig_atomic_t g_exit_signal = 0;
int g_signal_pipe[2] = {-1, -1};

void on_exit_signal(int) {
    int saved = errno;
    g_exit_signal = 1;
    if (g_signal_pipe[1] >= 0) (void)!::write(g_signal_pipe[1], "x", 1);
    errno = saved;
}

int64_t clock_ns(clockid_t id) {
    timespec ts{};
    ::clock_gettime(id, &ts);
    return int64_t(ts.tv_sec) * ns_per_s + ts.tv_nsec;
}

std::tm local_now(long* nsec) {
    timespec ts{};
    ::clock_gettime(CLOCK_REALTIME, &ts);
    std::tm tm{};
    ::localtime_r(&ts.tv_sec, &tm);
    if (nsec) *nsec = ts.tv_nsec;
    return tm;
}

// Where the window module lies: beside the program in a build tree
// (lib/korvan/modules/ under the program's folder), or in an installed tree
// (../lib/korvan/modules/ from bin/).
std::vector<std::filesystem::path> window_module_paths() {
    std::error_code ec;
    std::filesystem::path dir = std::filesystem::read_symlink("/proc/self/exe", ec).parent_path();
    if (ec) return {};
    return {dir / "lib/korvan/modules/korvan-window.so", dir / "../lib/korvan/modules/korvan-window.so"};
}

class HostPlatform : public Platform {
public:
    HostPlatform() {
        if (g_signal_pipe[0] < 0 && ::pipe2(g_signal_pipe, O_NONBLOCK | O_CLOEXEC) < 0) g_signal_pipe[0] = -1;
        struct sigaction sa {};
        sa.sa_handler = on_exit_signal;
        ::sigemptyset(&sa.sa_mask);
        for (int sig : {SIGTERM, SIGHUP, SIGINT, SIGQUIT}) ::sigaction(sig, &sa, nullptr);
    }

    int64_t now_ns() const override { return clock_ns(CLOCK_MONOTONIC); }

    TimeOfDay local_time() const override {
        long ns = 0;
        std::tm tm = local_now(&ns);
        return {tm.tm_hour, tm.tm_min, tm.tm_sec, int(ns / 10000000)};
    }

    CalendarDate local_date() const override {
        std::tm tm = local_now(nullptr);
        return {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday};
    }

    // Local time differs from the real-time clock by whole minutes, so the
    // half-second boundaries of both fall together.
    int64_t next_half_second_ns() const override {
        int64_t half = 500 * ns_per_ms;
        return now_ns() + half - clock_ns(CLOCK_REALTIME) % half;
    }

    // Notes in display_failure why neither backend could show this mode.
    std::unique_ptr<DisplayBackend> choose_backend(int m) override {
        std::string window_why, terminal_why;
        if (display_choice != DisplayChoice::terminal) {
            auto b = load_window_backend(window_why);
            if (b && b->open(m)) return b;
            if (b) window_why = b->failure().empty() ? "no window could open" : b->failure();
        }
        if (display_choice != DisplayChoice::window) {
            if (::isatty(STDIN_FILENO) && ::isatty(STDOUT_FILENO)) {
                auto b = make_terminal_backend();
                if (b && b->open(m)) return b;
                terminal_why = b ? b->failure() : "";
            } else {
                terminal_why = "standard input and output are not a terminal";
            }
        }
        display_failure = window_why;
        if (!window_why.empty() && !terminal_why.empty()) display_failure += ", and ";
        display_failure += terminal_why;
        return nullptr;
    }

    std::shared_ptr<SerialDevice> open_device(int index, int* status) override {
        return open_posix_serial(index, status, &port_failure);
    }

    void block(std::vector<pollfd>& fds, int64_t deadline_ns) override {
        const bool signals = g_signal_pipe[0] >= 0;
        if (signals) fds.push_back({g_signal_pipe[0], POLLIN, 0});
        int timeout = -1;
        if (deadline_ns != no_event) {
            int64_t left = deadline_ns - now_ns();
            timeout = left <= 0 ? 0 : int((left + ns_per_ms - 1) / ns_per_ms);
        }
        ::poll(fds.data(), fds.size(), timeout);
        char drain[64];
        while (signals && fds.back().revents && ::read(g_signal_pipe[0], drain, sizeof drain) > 0) {
        }
    }

    bool exit_signalled() const override { return g_exit_signal != 0; }

private:
    // The window backend from its module, loaded the first time a window is
    // to be tried (a display is named) and kept: SDL stays initialised for
    // the program's life. Without a display SDL is never mapped at all.
    std::unique_ptr<DisplayBackend> load_window_backend(std::string& why_not) {
        if (window_drivers().empty()) {
            why_not = "no DISPLAY or WAYLAND_DISPLAY is set";
            return nullptr;
        }
        if (!window_module_) {
            std::string why;
            for (const auto& path : window_module_paths()) {
                window_module_ = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
                if (window_module_) break;
                if (const char* e = ::dlerror(); e && (why.empty() || std::filesystem::exists(path))) why = e;
            }
            if (!window_module_) {
                std::fprintf(stderr, "No window: %s\n", why.c_str());
                why_not = "no window module: " + why;
                return nullptr;
            }
        }
        using Make = DisplayBackend* (*)();
        auto make = reinterpret_cast<Make>(::dlsym(window_module_, "korvan_make_window_backend"));
        std::unique_ptr<DisplayBackend> window(make ? make() : nullptr);
        if (!window) why_not = "no window could open on the display";
        return window;
    }

    void* window_module_ = nullptr;
};

}  // namespace

// Kept by the installed platform, the host's or a test's.
std::string no_display_reason() { return current_platform().display_failure; }

void install_host_platform() {
    open_standard_streams();
    // Never destroyed: no exit path, exit() from a library included, may run
    // the display's teardown from a static destructor.
    static HostPlatform* host = new HostPlatform;
    g_exit_signal = 0;
    install_platform(host);
}

}  // namespace korvan::platform
