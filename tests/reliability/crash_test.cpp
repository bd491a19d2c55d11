// Killed at any moment, the program loses nothing it had finished writing:
// a child process stores faults (or key definitions) as fast as it can, and
// is killed with SIGKILL at a random moment; the file it leaves must load and
// hold every record the child reported complete before the kill.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <random>
#include <string>

#include "base/state.h"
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

FaultRecord record(const char* text) {
    FaultRecord r;
    r.date = "03/14/94";
    r.time = "10:22:05";
    r.equipment = "RSU";
    r.text = text;
    return r;
}

class CrashTest : public KorvanTest {
protected:
    CrashTest() { platform::set_video_mode(platform::mode_vga16); }
    std::mt19937 random{20261222};
    long random_moment_us() { return std::uniform_int_distribution<long>(200, 20000)(random); }
};

// The file left by a kill: it loads, holds at least `at_least` records, and
// every record is whole. Returns how many it holds.
long check_fault_file(long at_least, int kill) {
    reset_state();
    load_fault_log();
    EXPECT_GE(long(S.fault_log.size()), at_least) << "after kill " << kill;
    for (const FaultRecord& r : S.fault_log) {
        EXPECT_EQ(r.time.size(), 8u) << "after kill " << kill;
        EXPECT_EQ(r.text.view(), "HPA:  High Power Amplifier fault") << "after kill " << kill;
    }
    return long(S.fault_log.size());
}

// A fault storm against the log the last run left. With `rewrite_every`,
// each such fault follows the removal of the oldest record, so that the
// whole file is rewritten (as a stream, over several blocks, and beside the
// main loop for a large log, which the storm then waits for as the exit
// does); the count of records never falls. Reports the count after every
// save that left every record in the file.
void fault_storm(long rewrite_every, const std::function<void(long)>& report) {
    reset_state();
    load_fault_log();
    for (long i = 1;; ++i) {
        if (rewrite_every && i % rewrite_every == 0 && !S.fault_log.empty()) remove_fault_record(S.fault_log.begin());
        add_fault(i % 2 ? "Unit A" : "RSU", "HPA:  High Power Amplifier fault");
        if (fault_log_writing()) complete_fault_log_save();
        if (!S.fault_log_save_error && !S.fault_log_unsaved) report(long(S.fault_log.size()));
    }
}

TEST_F(CrashTest, FaultLogKeepsEveryCompletedRecordWhateverTheMomentOfTheKill) {
    struct Case {
        const char* what;
        long rewrite_every;
        long start_records;
    } cases[] = {
        {"appends", 0, 0},
        {"streamed rewrites of a log of several blocks", 3, 3000},
        {"rewrites beside the main loop", 3, 40000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        reset_state();
        std::filesystem::remove("korvan.flt");
        for (long i = 0; i < c.start_records; ++i) S.fault_log.push_back(record("HPA:  High Power Amplifier fault"));
        ASSERT_TRUE(complete_fault_log_save());
        long expected_total = c.start_records;  // records in the file before this kill
        for (int k = 0; k < kills / 2; ++k) {
            long completed = run_and_kill(random_moment_us(), [&](auto report) { fault_storm(c.rewrite_every, report); });
            ASSERT_GE(completed, -1);
            expected_total = check_fault_file(std::max(expected_total, completed), k);
            if (HasFailure()) return;
        }
        EXPECT_GT(expected_total, c.start_records);
    }
}

// On a small disk that fills, the storm goes on with the records waiting in
// memory; whatever the moment of the kill, the file holds whole records.
TEST_F(CrashTest, FullDiskNeverLeavesATornRecordWhateverTheMomentOfTheKill) {
    if (!can_mount()) GTEST_SKIP() << "needs to mount a small disk";
    ASSERT_EQ(::mount("tmpfs", dir.path().c_str(), "tmpfs", 0, "size=32k"), 0);
    std::filesystem::current_path(dir.path());
    long expected_total = 0;
    for (int k = 0; k < kills / 2; ++k) {
        long completed = run_and_kill(random_moment_us(), [&](auto report) { fault_storm(0, report); });
        expected_total = check_fault_file(std::max(expected_total, completed), k);
        EXPECT_TRUE(dir.read("korvan.flt").empty() || dir.read("korvan.flt").ends_with("\r\n"));
        if (HasFailure()) break;
        // A full disk half emptied now and then, so that kills meet both
        // appends that fit and appends refused.
        if (k % 10 == 9) {
            reset_state();
            std::filesystem::remove("korvan.flt");
            for (long i = 0; i < expected_total / 2; ++i) S.fault_log.push_back(record("HPA:  High Power Amplifier fault"));
            ASSERT_TRUE(complete_fault_log_save());
            expected_total /= 2;
        }
    }
    std::filesystem::current_path("/");
    ::umount2(dir.path().c_str(), MNT_DETACH);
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
