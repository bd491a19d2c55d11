// korvan-sim itself: it serves its pseudo-terminal under the link name,
// answers at the rate the line is set to, traces both directions, takes
// control commands on standard input and cleans up when it ends.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "tests/support/harness.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

class SimProgram : public ::testing::Test {
protected:
    void SetUp() override {
        const char* bin = std::getenv("KORVAN_BIN_DIR");
        ASSERT_NE(bin, nullptr);
        program = fs::path(bin) / "korvan-sim";
        ASSERT_TRUE(fs::exists(program)) << program << " (build the korvan-sim target)";
        char tmpl[] = "/tmp/korvan-sim-test-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
    }

    void TearDown() override {
        if (pid > 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        if (line >= 0) close(line);
        if (input >= 0) close(input);
        fs::remove_all(dir);
    }

    // Starts the simulator in the scratch folder; with `piped` its standard
    // input is a pipe we hold, otherwise /dev/null.
    void start(bool piped) {
        int fds[2] = {-1, -1};
        if (piped) {
            ASSERT_EQ(pipe(fds), 0);
        }
        pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            if (chdir(dir.c_str()) != 0) _exit(90);
            int in = piped ? fds[0] : open("/dev/null", O_RDONLY);
            int out = open("trace.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
            dup2(in, 0);
            dup2(out, 1);
            dup2(out, 2);
            if (piped) close(fds[1]);
            execl(program.c_str(), program.c_str(), "--link", "COM1", "--redundant", static_cast<char*>(nullptr));
            _exit(91);
        }
        if (piped) {
            close(fds[0]);
            input = fds[1];
        }
        ASSERT_TRUE(wait_until([&] { return fs::is_symlink(dir / "COM1"); }, 10s));
        line = open((dir / "COM1").c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        ASSERT_GE(line, 0);
        set_speed(B9600);
    }

    void set_speed(speed_t speed) {
        termios t;
        ASSERT_EQ(tcgetattr(line, &t), 0);
        cfmakeraw(&t);
        cfsetispeed(&t, speed);
        cfsetospeed(&t, speed);
        ASSERT_EQ(tcsetattr(line, TCSANOW, &t), 0);
    }

    // Writes a frame and reads until "]" or the time is up.
    std::string exchange(const std::string& frame, std::chrono::milliseconds limit) {
        EXPECT_EQ(write(line, frame.data(), frame.size()), ssize_t(frame.size()));
        std::string got;
        auto end = std::chrono::steady_clock::now() + limit;
        while (got.find(']') == std::string::npos && std::chrono::steady_clock::now() < end) {
            char buf[256];
            ssize_t n = read(line, buf, sizeof buf);
            if (n > 0) got.append(buf, size_t(n));
            else std::this_thread::sleep_for(5ms);
        }
        return got;
    }

    // Waits for the simulator to end by itself; its exit status, or -1.
    int wait_exit(std::chrono::milliseconds limit) { return korvan::test::wait_exit(pid, limit); }

    // Polls until done() or the time is up; true if done.
    template <class Done>
    static bool wait_until(Done done, std::chrono::milliseconds limit) {
        auto end = std::chrono::steady_clock::now() + limit;
        while (!done()) {
            if (std::chrono::steady_clock::now() > end) return false;
            std::this_thread::sleep_for(10ms);
        }
        return true;
    }
    // Writes control commands and waits until the simulator has traced `seen`.
    void control(const std::string& commands, const std::string& seen) {
        ASSERT_EQ(write(input, commands.data(), commands.size()), ssize_t(commands.size()));
        ASSERT_TRUE(wait_until([&] { return trace().find(seen) != std::string::npos; }, 10s)) << trace();
    }

    std::string trace() const {
        std::ifstream in(dir / "trace.txt");
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

    fs::path program, dir;
    pid_t pid = -1;
    int line = -1;
    int input = -1;
};

TEST_F(SimProgram, AnswersOnItsLinkTracesAndEndsOnSigterm) {
    start(false);
    EXPECT_EQ(exchange("<1/ET_\r", 10s),
              "\n1/ET_RSU - RSU-743 SW_1.10\rUNIT A - MVX-740 SW_2.10\rUNIT B - MVX-740 SW_2.10\r]");
    // Standard input was /dev/null from the start: its end does not stop the simulator.
    EXPECT_EQ(wait_exit(100ms), -1);
    // At another speed the frame is not understood.
    set_speed(B4800);
    EXPECT_EQ(exchange("<2/ET_\r", 500ms), "");
    set_speed(B9600);
    EXPECT_EQ(exchange("<2/ET_\r", 10s), "\n2/ET_MVX-740 SW_2.10\r]");

    ASSERT_EQ(kill(pid, SIGTERM), 0);
    EXPECT_EQ(wait_exit(10s), 0);
    EXPECT_FALSE(fs::is_symlink(dir / "COM1"));
    std::string t = trace();
    EXPECT_NE(t.find(" <- <1/ET_\\r\n"), std::string::npos) << t;
    EXPECT_NE(t.find(" -> \\n1/ET_RSU - RSU-743 SW_1.10\\rUNIT A - "), std::string::npos) << t;
    EXPECT_NE(t.find(" <- <2/ET_\\r\n"), std::string::npos) << t;
}

TEST_F(SimProgram, ControlCommandsOnStandardInputAndEndOfInput) {
    start(true);
    control("fault unit_a HPA on\nsilence unit_b\n", "## silence unit_b");
    // HPA is character 1, bit 0x04 of Unit A's fault status.
    std::string r = exchange("<2/PACFS_\r", 10s);
    ASSERT_GT(r.size(), 10u);
    EXPECT_TRUE(r[10] & 0x04) << r;
    EXPECT_EQ(exchange("<3/ET_\r", 500ms), "");
    // The input delivered lines, so its end ends the simulator.
    close(input);
    input = -1;
    EXPECT_EQ(wait_exit(10s), 0);
    EXPECT_FALSE(fs::is_symlink(dir / "COM1"));
    EXPECT_NE(trace().find("## fault unit_a HPA on: unit_a HPA fault on"), std::string::npos) << trace();
}

TEST_F(SimProgram, LineOfOnlyWhiteSpaceIsNoCommand) {
    start(true);
    // Vertical tab and form feed are white space too: the line is empty.
    control("\v\f\nfault unit_a HPA on\n", "## fault unit_a HPA on");
    std::string r = exchange("<2/PACFS_\r", 10s);
    ASSERT_GT(r.size(), 10u);
    EXPECT_TRUE(r[10] & 0x04) << r;
    const std::string t = trace();
    EXPECT_NE(t.find("## fault unit_a HPA on: unit_a HPA fault on"), std::string::npos) << t;
    EXPECT_EQ(t.find(" ## :"), std::string::npos) << t;
}

}  // namespace
