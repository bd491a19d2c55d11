// The real programs end to end: korvan on the terminal backend inside tmux,
// talking over a pseudo-terminal to korvan-sim's simulated redundant station.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>

#include "tests/support/fixture.h"

namespace korvan::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

std::string run(const std::string& command) {
    std::string out;
    if (FILE* p = ::popen(command.c_str(), "r")) {
        char buf[4096];
        size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
        ::pclose(p);
    }
    return out;
}

std::string quoted(const std::string& s) {
    std::string q = "'";
    for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

// Polls until done() or the time is up; true if done.
bool wait_until(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    auto end = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(50ms);
    }
    return true;
}

// One tmux server of our own (its own socket), one 80 x 30 pane.
class Tmux {
public:
    explicit Tmux(const std::string& tag = "") : socket_("korvan-e2e-" + std::to_string(::getpid()) + tag) {}
    ~Tmux() { tmux("kill-server"); }
    Tmux(const Tmux&) = delete;
    Tmux& operator=(const Tmux&) = delete;

    std::string tmux(const std::string& args) const {
        return run("tmux -L " + socket_ + " -f /dev/null " + args + " 2>/dev/null");
    }
    void start(const fs::path& dir, const std::string& command, int cols, int rows) const {
        tmux("new-session -d -x " + std::to_string(cols) + " -y " + std::to_string(rows) + " -c " +
             quoted(dir.string()) + " " + quoted(command));
    }
    void keys(const std::string& names) const { tmux("send-keys " + names); }
    std::string screen() const { return tmux("capture-pane -p"); }
    std::string format(const std::string& f) const { return tmux("display-message -p " + quoted(f)); }
    bool shows(const std::string& text, std::chrono::milliseconds limit = 10s) const {
        return wait_until([&] { return screen().find(text) != std::string::npos; }, limit);
    }
    void resize(int cols, int rows) const {
        tmux("resize-window -x " + std::to_string(cols) + " -y " + std::to_string(rows));
    }

private:
    std::string socket_;
};

// korvan-sim in the scratch folder, linked there as COM1; ended on destruction.
class Simulator {
public:
    Simulator(const fs::path& bin, const fs::path& dir, const std::string& scenario = "") {
        pid_ = ::fork();
        if (pid_ == 0) {
            int null_fd = ::open("/dev/null", O_RDONLY);
            int log_fd = ::open((dir / "sim.log").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            ::dup2(null_fd, 0);
            ::dup2(log_fd, 1);
            ::dup2(log_fd, 2);
            if (::chdir(dir.c_str()) != 0) ::_exit(126);
            std::string path = (bin / "korvan-sim").string();
            if (scenario.empty())
                ::execl(path.c_str(), path.c_str(), "--link", "COM1", "--redundant", "--stay", static_cast<char*>(nullptr));
            else
                ::execl(path.c_str(), path.c_str(), "--link", "COM1", "--redundant", "--stay", "--scenario",
                        scenario.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
        up_ = wait_until([&] { return fs::exists(dir / "COM1"); }, 10s);
    }
    ~Simulator() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGTERM);
        ::waitpid(pid_, nullptr, 0);
    }
    Simulator(const Simulator&) = delete;
    Simulator& operator=(const Simulator&) = delete;
    bool up() const { return up_; }

private:
    pid_t pid_ = -1;
    bool up_ = false;
};

// The process id of korvan in a pane (the pane's shell runs it).
std::string korvan_pid(const Tmux& pane) {
    std::string shell = pane.format("#{pane_pid}");
    std::string pid = run("pgrep -P " + shell.substr(0, shell.find('\n')));
    return pid.substr(0, pid.find('\n'));
}

std::string row_of(const std::string& screen, int row) {  // 1-based
    size_t at = 0;
    for (int r = 1; r < row && at != std::string::npos; ++r) {
        at = screen.find('\n', at);
        if (at != std::string::npos) ++at;
    }
    if (at == std::string::npos) return "";
    return screen.substr(at, screen.find('\n', at) - at);
}

class TerminalEndToEnd : public ::testing::Test {
protected:
    void SetUp() override {
        if (std::system("command -v tmux >/dev/null 2>&1") != 0) GTEST_SKIP() << "tmux is not installed";
        const char* bin_dir = std::getenv("KORVAN_BIN_DIR");
        if (!bin_dir) GTEST_SKIP() << "KORVAN_BIN_DIR is not set (run through ctest)";
        bin = bin_dir;
        if (!fs::exists(bin / "korvan") || !fs::exists(bin / "korvan-sim")) GTEST_SKIP() << "binaries not built";
        dir.write("korvan.ini", ini_text(1, 1, 0, 0, 0, 0));  // redundant, address 1, COM1, 9600, even, colour
    }

    // korvan in the pane, without a graphical display, then its exit status.
    std::string korvan_command(const std::string& term = "xterm-256color", const std::string& lang = "C.UTF-8") const {
        return "env -u DISPLAY -u WAYLAND_DISPLAY -u LC_ALL -u LC_CTYPE TERM=" + term + " LANG=" + lang + " " +
               quoted((bin / "korvan").string()) + "; echo KORVAN-EXIT=$?; sleep 60";
    }

    // Answers the start-up question and the splash screen; true once the
    // status screen is up.
    bool start_to_status_screen() {
        if (!tmux.shows("Yes or No")) return false;
        tmux.keys("Enter");
        if (!tmux.shows("Strike any key")) return false;
        tmux.keys("Space");
        return tmux.shows("STATUS SCREEN");
    }

    fs::path bin;
    ScratchDir dir;
    Tmux tmux;
};

TEST_F(TerminalEndToEnd, OperatorSessionAgainstTheSimulator) {
    Simulator sim(bin, dir.path());
    ASSERT_TRUE(sim.up()) << dir.read("sim.log");
    tmux.start(dir.path(), korvan_command(), 80, 30);
    ASSERT_TRUE(start_to_status_screen()) << tmux.screen();

    // The simulated devices identify themselves and their values fill in.
    EXPECT_TRUE(wait_until([&] { return row_of(tmux.screen(), 2).find("SW_") != std::string::npos; }, 15s))
        << tmux.screen();
    EXPECT_NE(tmux.screen().find("╔═══"), std::string::npos) << "boxes as box-drawing characters\n" << tmux.screen();

    struct {
        const char* key;
        const char* title;
    } screens[] = {
        {"F2", "PRE-SELECT SCREEN"}, {"F3", "COMM/UTIL SCREEN"}, {"F5", "CURRENT FAULT LOG"},
        {"F4", "TERMINAL MODE"},     {"F1", "STATUS SCREEN"},
    };
    for (const auto& s : screens) {
        tmux.keys(s.key);
        EXPECT_TRUE(tmux.shows(s.title)) << s.key << "\n" << tmux.screen();
    }

    // An operator change: step the switch unit's first field (ULS, "A" or
    // "B") with the space bar and send it; the simulator takes it, and the
    // screen keeps the new value after the answer and the next polls.
    auto uls = [&] {
        std::string r = row_of(tmux.screen(), 7);
        size_t at = r.find("ULS = ");
        return at == std::string::npos ? std::string() : r.substr(at + 6, 1);
    };
    ASSERT_TRUE(wait_until([&] { return uls() == "A" || uls() == "B"; }, 10s)) << tmux.screen();
    std::string wanted = uls() == "A" ? "B" : "A";
    tmux.keys("Space");
    EXPECT_TRUE(wait_until([&] { return uls() == wanted; }, 3s)) << tmux.screen();
    // While the change is open the notice line says so, below the
    // function-key bar: the frame's bottom line and the bar stay whole.
    EXPECT_TRUE(wait_until(
        [&] { return row_of(tmux.screen(), 28).rfind("CHANGE PENDING - Enter sends, Esc abandons", 0) == 0; }, 3s))
        << tmux.screen();
    EXPECT_EQ(row_of(tmux.screen(), 25).rfind("╚═", 0), 0u) << tmux.screen();
    EXPECT_EQ(row_of(tmux.screen(), 26).rfind("<F1> - Status scrn", 0), 0u) << tmux.screen();
    tmux.keys("Enter");
    EXPECT_TRUE(wait_until([&] { return dir.read("sim.log").find("<1/ULS_" + wanted) != std::string::npos; }, 5s))
        << dir.read("sim.log");
    // The next read of the switch unit's operating status has been answered
    // and taken (korvan has sent the command after it): it still shows it.
    EXPECT_TRUE(wait_until(
        [&] {
            const std::string log = dir.read("sim.log");
            const size_t change = log.find("<1/ULS_" + wanted);
            const size_t read = change == std::string::npos ? change : log.find("<1/PACOS_", change);
            return read != std::string::npos && log.find(" <- ", read) != std::string::npos;
        },
        30s))
        << dir.read("sim.log");
    EXPECT_TRUE(wait_until([&] { return uls() == wanted; }, 3s)) << "the change was confirmed\n" << tmux.screen();

    // Esc alone abandons a change at once: nothing else need wake the
    // program (polling is held while the change is open) for the Esc that
    // could have started a key's sequence to become the Esc key.
    tmux.keys("Space");
    ASSERT_TRUE(wait_until([&] { return uls() != wanted; }, 3s)) << tmux.screen();
    tmux.keys("Escape");
    const auto abandoned = [&] {
        return uls() == wanted && row_of(tmux.screen(), 28).find("CHANGE") == std::string::npos;
    };
    EXPECT_TRUE(wait_until(abandoned, 3s))
        << "Esc did not abandon the change\n"
        << tmux.screen();

    // A terminal too small says so, and the screen comes back when it grows.
    tmux.resize(60, 20);
    EXPECT_TRUE(tmux.shows("Terminal too small")) << tmux.screen();
    tmux.resize(80, 30);
    EXPECT_TRUE(tmux.shows("STATUS SCREEN")) << tmux.screen();

    // Alt-B in terminal mode opens the baud list at the mark of 9600.
    tmux.keys("F4");
    ASSERT_TRUE(tmux.shows("TERMINAL MODE"));
    tmux.keys("M-b");
    EXPECT_TRUE(wait_until([&] { return tmux.format("#{cursor_x},#{cursor_y}") == "68,6\n"; }, 3s))
        << tmux.format("#{cursor_x},#{cursor_y}");

    // F7 ends the program with status 0 and leaves the terminal as it was.
    tmux.keys("F7");
    EXPECT_TRUE(tmux.shows("KORVAN-EXIT=0")) << tmux.screen();
    EXPECT_EQ(tmux.format("#{alternate_on},#{cursor_flag}"), "0,1\n") << "alternate screen left, cursor shown";
    EXPECT_EQ(tmux.screen().find("TERMINAL MODE"), std::string::npos) << tmux.screen();
}

// Started in 80 x 24 (xterm's, PuTTY's and GNOME Terminal's default), korvan
// says what it needs and has and waits; enlarged, it starts in mode 18. The
// same rule holds while running: 80 x 25 still shows the page, 80 x 24 the notice.
TEST_F(TerminalEndToEnd, SmallTerminalWaitsAtStartAndOneSizeRuleHoldsWhileRunning) {
    Simulator sim(bin, dir.path());
    ASSERT_TRUE(sim.up()) << dir.read("sim.log");
    tmux.start(dir.path(), korvan_command(), 80, 24);
    EXPECT_TRUE(tmux.shows("KORVAN needs 80 x 25, this one is 80 x 24")) << tmux.screen();
    tmux.resize(80, 30);
    ASSERT_TRUE(start_to_status_screen()) << tmux.screen();
    EXPECT_TRUE(tmux.shows("<F1> - Status scrn")) << "mode 18, with its function-key bar\n" << tmux.screen();

    tmux.resize(80, 24);
    EXPECT_TRUE(tmux.shows("this one is 80 x 24")) << tmux.screen();
    tmux.resize(80, 25);
    EXPECT_TRUE(wait_until([&] {
        std::string s = tmux.screen();
        return s.find("STATUS SCREEN") != std::string::npos && s.find("too small") == std::string::npos;
    }, 10s)) << "80 x 25 shows the mode-18 page's first 25 rows\n" << tmux.screen();
    EXPECT_NE(row_of(tmux.screen(), 25).find("╚═══"), std::string::npos) << tmux.screen();
    tmux.keys("F7");
    EXPECT_TRUE(tmux.shows("KORVAN-EXIT=0")) << tmux.screen();
}

// Waiting for a larger terminal, korvan still ends at once on SIGTERM and
// SIGHUP, with status 0 and the terminal given back.
TEST_F(TerminalEndToEnd, WaitingForALargerTerminalEndsOnSignals) {
    for (const char* signal : {"TERM", "HUP"}) {
        Tmux pane(std::string("-") + signal);  // a server of its own for each round
        pane.start(dir.path(), korvan_command(), 80, 20);
        ASSERT_TRUE(pane.shows("this one is 80 x 20")) << signal << "\n" << pane.screen();
        std::string pid = korvan_pid(pane);
        ASSERT_FALSE(pid.empty());
        run("kill -" + std::string(signal) + " " + pid);
        EXPECT_TRUE(pane.shows("KORVAN-EXIT=0")) << signal << "\n" << pane.screen();
        EXPECT_EQ(pane.format("#{alternate_on},#{cursor_flag}"), "0,1\n") << signal;
        EXPECT_EQ(pane.screen().find("failed setvideomode"), std::string::npos) << signal;
    }
}

// Outside a UTF-8 locale korvan writes no UTF-8: the boxes come from the
// terminal's own line drawing.
TEST_F(TerminalEndToEnd, NonUtf8LocaleGetsTheTerminalsLineDrawing) {
    Simulator sim(bin, dir.path());
    ASSERT_TRUE(sim.up()) << dir.read("sim.log");
    tmux.start(dir.path(), korvan_command("xterm-256color", "C"), 80, 30);
    ASSERT_TRUE(tmux.shows("Yes or No")) << tmux.screen();
    tmux.tmux("pipe-pane -O " + quoted("cat > " + quoted((dir.path() / "out.bytes").string())));
    tmux.keys("Enter");
    ASSERT_TRUE(tmux.shows("Strike any key")) << tmux.screen();
    tmux.keys("Space");
    ASSERT_TRUE(tmux.shows("STATUS SCREEN")) << tmux.screen();
    // tmux keeps the pane's line-drawing cells as the letters of that set (SO marks them)
    EXPECT_TRUE(wait_until([&] { return tmux.tmux("capture-pane -p -e").find("\x0elqqqq") != std::string::npos; }, 5s))
        << "the frame's corner and line in line drawing\n" << tmux.tmux("capture-pane -p -e");
    tmux.keys("F7");
    ASSERT_TRUE(tmux.shows("KORVAN-EXIT=0")) << tmux.screen();
    std::string bytes = dir.read("out.bytes");
    EXPECT_NE(bytes.find("\x1b(0"), std::string::npos) << "the line-drawing set is selected";
    EXPECT_EQ(std::count_if(bytes.begin(), bytes.end(), [](char c) { return (unsigned char)c >= 0x80; }), 0)
        << "no UTF-8 byte reaches a terminal of a non-UTF-8 locale";
}

// A terminal without colours gets mode 6 at 80 x 25: its text alone, legible,
// and a fault's FLT in reverse video, told from OK.
TEST_F(TerminalEndToEnd, MonochromeTerminalShowsAlertsReversedAndNoLinesThroughTheText) {
    dir.write("faults.txt", "+0 fault rsu XVB on\n");
    Simulator sim(bin, dir.path(), "faults.txt");
    ASSERT_TRUE(sim.up()) << dir.read("sim.log");
    tmux.start(dir.path(), korvan_command("vt100"), 80, 25);
    ASSERT_TRUE(tmux.shows("Yes or No")) << tmux.screen();
    tmux.keys("Enter");
    ASSERT_TRUE(tmux.shows("KORVAN  Version")) << tmux.screen();  // the splash (its "Strike any key" is on row 27)
    tmux.keys("Space");
    ASSERT_TRUE(tmux.shows("STATUS SCREEN")) << tmux.screen();
    EXPECT_TRUE(tmux.shows("XVB = FLT", 20s)) << tmux.screen();
    std::string coloured = tmux.tmux("capture-pane -p -e");
    EXPECT_NE(coloured.find("\x1b[7mFLT"), std::string::npos) << coloured;
    EXPECT_NE(coloured.find("XVA = OK"), std::string::npos) << "OK stays plain\n" << coloured;
    for (const char* line : {"─", "═", "│", "║", "┘", "╟"})
        EXPECT_EQ(tmux.screen().find(line), std::string::npos) << line << "\n" << tmux.screen();
    tmux.keys("F7");
    EXPECT_TRUE(tmux.shows("KORVAN-EXIT=0")) << tmux.screen();
}

}  // namespace
}  // namespace korvan::test
