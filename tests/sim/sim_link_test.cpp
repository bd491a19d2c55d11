// korvan-sim and the name it links its pseudo-terminal under: it replaces
// only a link that a gone pseudo-terminal left behind, refuses anything else
// (a file, a link to a real adapter, a terminal still served) with a reason
// and a non-zero exit, and at its end removes only the link it made.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/harness.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// A pseudo-terminal held open by the test: the stand-in for another
// program's line (a login, socat, another simulator).
struct HeldTerminal {
    int master = -1;
    std::string name;
    HeldTerminal() {
        master = posix_openpt(O_RDWR | O_NOCTTY);
        if (master >= 0 && grantpt(master) == 0 && unlockpt(master) == 0) name = ptsname(master);
    }
    ~HeldTerminal() { release(); }
    void release() {
        if (master >= 0) ::close(master);
        master = -1;
    }
};

class SimLink : public ::testing::Test {
protected:
    void SetUp() override {
        const char* bin = std::getenv("KORVAN_BIN_DIR");
        ASSERT_NE(bin, nullptr);
        program = fs::path(bin) / "korvan-sim";
        char tmpl[] = "/tmp/korvan-sim-link-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
        link = dir / "COM1";
    }
    void TearDown() override {
        end();
        fs::remove_all(dir);
    }

    // Ends a simulator still running (a case that failed), so none is left.
    void end() {
        if (pid <= 0) return;
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        pid = -1;
    }

    void start() {
        end();
        pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            if (chdir(dir.c_str()) != 0) _exit(90);
            int in = open("/dev/null", O_RDONLY);
            int out = open("out.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
            dup2(in, 0);
            dup2(out, 1);
            dup2(out, 2);
            execl(program.c_str(), program.c_str(), "--link", "COM1", "--single", static_cast<char*>(nullptr));
            _exit(91);
        }
    }

    // The exit status once it ended by itself within the limit, else -1.
    int wait_exit(std::chrono::milliseconds limit) { return korvan::test::wait_exit(pid, limit); }

    std::string target() const {
        std::error_code e;
        return fs::read_symlink(link, e).string();
    }

    // Runs until its link names a terminal other than `old`; the new target.
    std::string started_link(const std::string& old) {
        start();
        for (int i = 0; i < 200; ++i) {
            std::string t = target();
            if (!t.empty() && t != old) return t;
            std::this_thread::sleep_for(10ms);
        }
        return "";
    }

    std::string output() const {
        std::ifstream in(dir / "out.txt");
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

    void stop() {
        ASSERT_EQ(kill(pid, SIGTERM), 0);
        EXPECT_EQ(wait_exit(3000ms), 0);
    }

    fs::path program, dir, link;
    pid_t pid = -1;
};

TEST_F(SimLink, RefusesANameThatIsNotALeftOverLinkAndLeavesItAlone) {
    HeldTerminal served;
    ASSERT_FALSE(served.name.empty());
    struct Case {
        const char* what;
        std::string planted_link;  // empty: a plain file
        const char* reason;
    } cases[] = {
        {"a plain file", "", "is not a link"},
        {"a link to a real adapter", "/dev/null", "/dev/null, which is not a pseudo-terminal"},
        {"a link to a terminal still served", served.name, "still in use"},
        {"a link that only starts like a terminal", "/dev/pts/../null", "not a pseudo-terminal"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove(link);
        if (c.planted_link.empty())
            std::ofstream(link) << "keep me";
        else
            fs::create_symlink(c.planted_link, link);
        start();
        EXPECT_EQ(wait_exit(3000ms), 1);
        EXPECT_NE(output().find("korvan-sim: cannot link COM1"), std::string::npos) << output();
        EXPECT_NE(output().find(c.reason), std::string::npos) << output();
        if (c.planted_link.empty()) {
            std::ifstream in(link);
            std::string kept;
            std::getline(in, kept);
            EXPECT_EQ(kept, "keep me");
        } else {
            EXPECT_EQ(target(), c.planted_link);
        }
    }
}

TEST_F(SimLink, ReplacesTheLinkOfAGoneTerminalAndRemovesOnlyItsOwnAtTheEnd) {
    fs::create_symlink("/dev/pts/999999", link);  // a terminal long gone
    std::string ours = started_link("/dev/pts/999999");
    ASSERT_NE(ours.rfind("/dev/pts/", 0), std::string::npos) << output();
    stop();
    EXPECT_FALSE(fs::is_symlink(link));

    // Someone put their own link in its place meanwhile: theirs stays.
    ASSERT_FALSE(started_link("").empty()) << output();
    fs::remove(link);
    fs::create_symlink("/dev/null", link);
    stop();
    EXPECT_EQ(target(), "/dev/null");
}

// A simulator killed outright leaves its link; its number is soon given to
// another terminal. The link is older than that terminal, so it is stale.
TEST_F(SimLink, ReplacesALinkWhoseNumberWentToALaterTerminal) {
    auto killed = std::make_unique<HeldTerminal>();
    ASSERT_FALSE(killed->name.empty());
    const std::string name = killed->name;
    fs::create_symlink(name, link);
    // The wait is the point: past the coarse clock of the file times, the
    // terminal made next is younger than the link.
    std::this_thread::sleep_for(20ms);
    killed->release();
    // The lowest free number is given next: take terminals until one has it.
    std::vector<std::unique_ptr<HeldTerminal>> taken;
    while (taken.size() < 64 && (taken.empty() || taken.back()->name != name))
        taken.push_back(std::make_unique<HeldTerminal>());
    if (taken.back()->name != name) GTEST_SKIP() << name << " was taken by another program";
    std::string ours = started_link(name);
    EXPECT_FALSE(ours.empty()) << output();
    EXPECT_EQ(output().find("cannot link"), std::string::npos) << output();
    stop();
}

}  // namespace
