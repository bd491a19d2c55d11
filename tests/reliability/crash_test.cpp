// Killed at any moment, the program loses nothing it had finished writing:
// a child process stores faults (or key definitions) as fast as it can, and
// is killed with SIGKILL at a random moment; the file it leaves must load and
// hold every record the child reported complete before the kill.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <random>
#include <string>

#include "app/state.h"
#include "platform/platform.h"
#include "screens/screens.h"
#include "tests/support/fixture.h"

namespace korvan::test {
namespace {

constexpr int kills = 200;

// Runs `work(report)` in a child that is killed after `after_us`; returns
// the last number the child reported through `report` (-1 for none).
template <class Work>
long run_and_kill(long after_us, Work work) {
    int fds[2];
    if (::pipe(fds) != 0) return -2;
    pid_t pid = ::fork();
    if (pid == 0) {
        ::close(fds[0]);
        work([&](long n) {
            char line[32];
            int len = std::snprintf(line, sizeof line, "%ld\n", n);
            if (::write(fds[1], line, size_t(len)) != len) ::_exit(3);
        });
        ::_exit(0);
    }
    ::close(fds[1]);
    ::usleep(useconds_t(after_us));
    ::kill(pid, SIGKILL);
    int status = 0;
    ::waitpid(pid, &status, 0);
    std::string got;
    char buf[4096];
    ssize_t n;
    while ((n = ::read(fds[0], buf, sizeof buf)) > 0) got.append(buf, size_t(n));
    ::close(fds[0]);
    long last = -1;
    for (size_t at = 0; at < got.size();) {
        size_t nl = got.find('\n', at);
        if (nl == std::string::npos) break;  // a report the kill cut short
        last = std::stol(got.substr(at, nl - at));
        at = nl + 1;
    }
    return last;
}

class CrashTest : public KorvanTest {
protected:
    CrashTest() { platform::set_video_mode(platform::mode_vga16); }
    std::mt19937 random{20261222};
    long random_moment_us() { return std::uniform_int_distribution<long>(200, 20000)(random); }
};

TEST_F(CrashTest, FaultLogKeepsEveryCompletedRecordWhateverTheMomentOfTheKill) {
    long expected_total = 0;  // records completed before all earlier kills
    for (int k = 0; k < kills; ++k) {
        long completed = run_and_kill(random_moment_us(), [&](auto report) {
            // A fault storm: the log as the last run left it, one fault after another.
            reset_state();
            load_fault_log();
            for (long i = 1;; ++i) {
                add_fault(i % 2 ? "Unit A" : "RSU", "HPA:  High Power Amplifier fault");
                report(i);
            }
        });
        ASSERT_GE(completed, -1);
        if (completed > 0) expected_total += completed;
        reset_state();
        load_fault_log();
        ASSERT_GE(long(S.fault_log.size()), expected_total) << "after kill " << k;
        // Records are whole: a crash never leaves a torn line behind.
        for (const FaultRecord& r : S.fault_log) {
            ASSERT_EQ(r.time.size(), 8u) << "after kill " << k;
            ASSERT_EQ(r.text.view(), "HPA:  High Power Amplifier fault") << "after kill " << k;
        }
        expected_total = long(S.fault_log.size());
    }
    EXPECT_GT(expected_total, 0);
}

TEST_F(CrashTest, KeyFileIsAlwaysTheOldOrTheNewDefinitions) {
    for (int k = 0; k < kills; ++k) {
        run_and_kill(random_moment_us(), [&](auto report) {
            reset_state();
            for (long i = 1;; ++i) {
                for (auto& m : S.key_macros) m = std::to_string(i);
                save_key_macros();
                report(i);
            }
        });
        std::string bytes = dir.read("korvan.key");
        if (bytes.empty() && !dir.exists("korvan.key")) continue;  // killed before the first save
        // Ten complete lines, all from the same save.
        int lines = 0;
        std::string first;
        for (size_t at = 0; at < bytes.size();) {
            size_t end = bytes.find("\r\n", at);
            ASSERT_NE(end, std::string::npos) << "torn key file after kill " << k << ": " << bytes;
            std::string line = bytes.substr(at, end - at);
            std::string value = line.substr(line.find('"'));
            if (lines == 0) first = value;
            EXPECT_EQ(value, first) << "mixed saves after kill " << k;
            ++lines;
            at = end + 2;
        }
        ASSERT_EQ(lines, 10) << "after kill " << k;
    }
}

}  // namespace
}  // namespace korvan::test
