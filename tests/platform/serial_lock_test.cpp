// Another program on the same line: the serial tools' lock files (made,
// honoured, taken over from a process that has ended, removed on close),
// a real line another process has open, and a pseudo-terminal that is a
// shell's controlling terminal, each refused naming who has it; a terminal
// whose slave side a simulator merely holds open is opened as before.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "platform/serial_posix.h"
#include "tests/support/fixture.h"

namespace korvan::platform {
namespace {

namespace fs = std::filesystem;

std::string read_file(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

void write_file(const fs::path& p, const std::string& bytes) { std::ofstream(p, std::ios::binary) << bytes; }

// The number is right-aligned in ten columns and followed by a newline, so PID 4321 becomes six
// spaces, "4321" and "\n", eleven bytes in all. Tests compare whole files with this text, so the
// padding counts.
std::string pid_text(pid_t pid) {
    char text[16];
    std::snprintf(text, sizeof text, "%10ld\n", long(pid));
    return text;
}

// A `sleep` of our own that holds `terminal` open, as its controlling
// terminal when asked (a shell in a terminal), else as a line it merely
// keeps (a simulator's slave side). No terminal: it holds nothing.
struct Holder {
    // The constructor returns only once the child holds the terminal and has become sleep, so a
    // test may look at the process at once. If the pipe cannot be made, pid stays -1 and nothing
    // is started.
    explicit Holder(const std::string& terminal = "", bool controlling = false) {
        int ready[2];
        if (::pipe(ready) != 0) return;
        pid = ::fork();
        if (pid == 0) {
            ::close(ready[0]);
            // A new session starts without a controlling terminal, and its leader gains one by
            // opening a terminal without O_NOCTTY. That makes the open below enough to turn the
            // child into the terminal's owner.
            if (controlling) ::setsid();
            if (!terminal.empty() && ::open(terminal.c_str(), O_RDWR | (controlling ? 0 : O_NOCTTY)) < 0) ::_exit(1);
            ::close(ready[1]);  // the terminal is held: the parent may look
            ::execlp("sleep", "sleep", "60", static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(ready[1]);
        // Nothing is ever written to the pipe: read returns 0 when the last write end closes,
        // either after the child's open or because the child exited. The parent must have closed
        // its own write end first, or this would block for good.
        char c;
        while (::read(ready[0], &c, 1) > 0) {
        }
        ::close(ready[0]);
        // The name is sleep's once exec is done.
        for (int i = 0; i < 200 && read_file("/proc/" + std::to_string(pid) + "/comm") != "sleep\n"; ++i) ::usleep(5000);
    }
    ~Holder() { end(); }
    // May be called more than once, as the destructor calls it again after a test did. Waiting for
    // the killed child reaps it, so its PID no longer names a process when this returns.
    void end() {
        // Also covers a failed pipe or fork: kill with -1 would signal every process the user is
        // allowed to signal.
        if (pid <= 0) return;
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
        pid = -1;
    }
    pid_t pid = -1;
};

// Gives a PID that did belong to a process but no longer does. It is copied before end(), which
// resets the field to -1.
pid_t ended_pid() {
    Holder gone;
    const pid_t pid = gone.pid;
    gone.end();
    return pid;
}

TEST(LockFileName, NamedAsTheSerialToolsNameIt) {
    EXPECT_EQ(lock_file_name("/dev/ttyUSB0"), "LCK..ttyUSB0");
    EXPECT_EQ(lock_file_name("/dev/ttyS1"), "LCK..ttyS1");
    // The slash below /dev becomes an underscore, since a file name cannot contain one; a path
    // outside /dev, as in the next case, keeps only its last part.
    EXPECT_EQ(lock_file_name("/dev/pts/13"), "LCK..pts_13");
    EXPECT_EQ(lock_file_name("/srv/lines/COM1"), "LCK..COM1");
}

// Runs LineLock on scratch folders instead of the system's. The device is only a name here, so no
// serial hardware is touched.
class LineLockTest : public ::testing::Test {
protected:
    LineLockTest() {
        for (const char* f : {"run", "second"}) fs::create_directory(dir.path() / f);
        // "var" is a second name for "run", so one lock file can be reached through two listed
        // folders.
        fs::create_directory_symlink(dir.path() / "run", dir.path() / "var");
    }
    fs::path lock_in(const char* folder) const { return dir.path() / folder / "LCK..ttyUSB9"; }
    std::vector<std::string> folders(std::initializer_list<const char*> names) const {
        std::vector<std::string> out;
        for (const char* n : names) out.push_back((dir.path() / n).string());
        return out;
    }
    // The refusal text lands in the holder member, which the tests read after a failed take.
    bool take(std::initializer_list<const char*> names) { return lock.take("/dev/ttyUSB9", folders(names), &holder); }
    // Sets access and modification time back by 60 seconds, so a lock looks left over without the
    // test having to wait.
    void age(const fs::path& p) const {
        const timeval old[2] = {{::time(nullptr) - 60, 0}, {::time(nullptr) - 60, 0}};
        ::utimes(p.c_str(), old);
    }

    test::ScratchDir dir;
    LineLock lock;
    std::string holder;
};

TEST_F(LineLockTest, MadeWithThisProgramsPidAndRemovedOnRelease) {
    // Through "var" the lock just made in "run" is met again; it must count as this program's own
    // and not as a reason to refuse.
    ASSERT_TRUE(take({"run", "var"}));
    EXPECT_EQ(lock.path(), lock_in("run").string());
    EXPECT_EQ(read_file(lock_in("run")), pid_text(::getpid()));
    EXPECT_EQ(fs::status(lock_in("run")).permissions() & fs::perms::all, fs::perms(0644));
    EXPECT_EQ(fs::directory_iterator(dir.path() / "run")->path(), lock_in("run"));  // no temporary left beside it
    lock.release();
    EXPECT_FALSE(fs::exists(lock_in("run")));
}

TEST_F(LineLockTest, ALiveOwnersLockIsHonouredInAnyFolderInEitherForm) {
    Holder minicom;
    const std::string ascii = pid_text(minicom.pid);
    // The second form is the PID as the four raw bytes of an int in the machine's own byte order,
    // with no digits and no newline.
    const int32_t binary = minicom.pid;
    const std::string binary_text(reinterpret_cast<const char*>(&binary), sizeof binary);
    // With the lock in "second", the first folder is free, so finding an owner there means looking
    // past a folder that would have taken our lock.
    for (const auto& [folder, text] : {std::pair{"run", ascii}, {"second", ascii}, {"run", binary_text}}) {
        write_file(lock_in(folder), text);
        EXPECT_FALSE(take({"run", "second"})) << folder;
        EXPECT_EQ(holder, "held by sleep (PID " + std::to_string(minicom.pid) + ")");
        EXPECT_EQ(read_file(lock_in(folder)), text);
        EXPECT_EQ(lock.path(), "");
        fs::remove(lock_in("run"));
        fs::remove(lock_in("second"));
        EXPECT_TRUE(fs::is_empty(dir.path() / "run")) << "a lock of ours left behind";
    }
}

TEST_F(LineLockTest, ALockLeftByAnEndedProcessIsTakenOver) {
    write_file(lock_in("run"), pid_text(ended_pid()));
    ASSERT_TRUE(take({"run"}));
    EXPECT_EQ(read_file(lock_in("run")), pid_text(::getpid()));

    // A lock naming no one: being written when young, left over when old.
    lock.release();
    // An empty file may belong to a program that has created its lock but not yet written its PID.
    // It therefore refuses the port at first, and the message names the lock file as there is no
    // process to name.
    write_file(lock_in("run"), "");
    EXPECT_FALSE(take({"run"}));
    EXPECT_EQ(holder, "held by another program (lock file " + lock_in("run").string() + ")");
    age(lock_in("run"));
    ASSERT_TRUE(take({"run"}));
    EXPECT_EQ(read_file(lock_in("run")), pid_text(::getpid()));
}

TEST_F(LineLockTest, TheNextFolderWhenOneTakesNoneAndNoneWhenNoFolderDoes) {
    write_file(dir.path() / "not_a_folder", "");
    ASSERT_TRUE(take({"missing", "not_a_folder", "second"}));
    EXPECT_EQ(lock.path(), lock_in("second").string());
    lock.release();
    // Locking is best effort: when no folder takes a lock file, take still succeeds, and the empty
    // path tells that there is nothing to remove.
    ASSERT_TRUE(take({"missing", "not_a_folder"})) << "a lock folder the user cannot write refused the port";
    EXPECT_EQ(lock.path(), "");
}

// Only the LineLock that made the file owns it. A second one in the same process succeeds with an
// empty path, so its release leaves the first one's file in place.
TEST_F(LineLockTest, ThisProgramsOwnLockIsNeitherRefusedNorRemovedByAnotherOpen) {
    ASSERT_TRUE(take({"run"}));
    LineLock second;
    ASSERT_TRUE(second.take("/dev/ttyUSB9", folders({"run"}), &holder));
    EXPECT_EQ(second.path(), "");
    second.release();
    EXPECT_TRUE(fs::exists(lock_in("run")));
}

TEST(LineHolders, NamedByTheirProcesses) {
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(::grantpt(master), 0);
    ASSERT_EQ(::unlockpt(master), 0);
    const std::string slave = ::ptsname(master);
    struct stat st {};
    // Holders are looked up by the slave's device number, st_rdev, not by its path.
    ASSERT_EQ(::stat(slave.c_str(), &st), 0);
    {
        // The keeper opens the slave with O_NOCTTY, so it must show up as a holder but not as an
        // owner. Its scope ends the process before the next holder starts, which keeps the
        // expected count at one.
        Holder keeper(slave, false);
        const auto held = line_holders(st.st_rdev);
        ASSERT_EQ(held.size(), 1u);
        EXPECT_EQ(held[0].pid, keeper.pid);
        EXPECT_EQ(holder_text(held), "sleep (PID " + std::to_string(keeper.pid) + ")");
        EXPECT_TRUE(terminal_owners(st.st_rdev).empty()) << "a terminal held open is nobody's controlling terminal";
    }
    {
        Holder shell(slave, true);
        const auto owners = terminal_owners(st.st_rdev);
        ASSERT_EQ(owners.size(), 1u);
        EXPECT_EQ(owners[0].pid, shell.pid);
        EXPECT_EQ(owners[0].name, "sleep");
    }
    // Both children have been killed and reaped, and the test itself has only the master open,
    // which does not count as holding the slave.
    EXPECT_TRUE(line_holders(st.st_rdev).empty());
    ::close(master);
}

// COM1 linked to a pseudo-terminal, opened through the host's serial code
// with the system's lock folder.
class SharedLineTest : public ::testing::Test {
protected:
    SharedLineTest() {
        master = ::posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
        ::grantpt(master);
        ::unlockpt(master);
        slave = ::ptsname(master);
        fs::create_symlink(slave, "COM1");
    }
    ~SharedLineTest() override {
        // Only set by the test that plants a lock file in the system's folder; removing it here
        // cleans up even when an assertion ends that test early.
        if (!system_lock.empty()) fs::remove(system_lock);
        ::close(master);
    }
    // The lock file of the terminal in the first lock folder that exists,
    // "" when the user may write none.
    std::string system_lock_file() {
        for (const std::string& f : lock_folders())
            if (::access(f.c_str(), W_OK) == 0) return f + "/" + lock_file_name(slave);
        // Tests then leave out their lock file checks, so they can also run where no lock folder
        // is writable.
        return "";
    }
    std::shared_ptr<SerialDevice> open(int* status) {
        // Cleared before each open, so a holder seen afterwards comes from this attempt.
        failure = {};
        return open_posix_serial(0, status, &failure);
    }

    test::ScratchDir dir;
    int master = -1;
    std::string slave, system_lock;
    PortOpenFailure failure;
};

TEST_F(SharedLineTest, ATerminalOnlyASimulatorHoldsOpensAndIsLockedWhileOpen) {
    Holder simulator(slave, false);
    int status = 0;
    auto dev = open(&status);
    ASSERT_TRUE(dev) << status << " " << failure.holder;
    const std::string lock = system_lock_file();
    if (!lock.empty()) {
        EXPECT_EQ(read_file(lock), pid_text(::getpid()));
        // Closed by hand so that the removal is checked while the device object still exists.
        dev->close();
        EXPECT_FALSE(fs::exists(lock)) << "the lock file outlived the close";
    }
}

TEST_F(SharedLineTest, AShellsTerminalIsRefusedNamingTheShell) {
    Holder shell(slave, true);
    int status = 0;
    EXPECT_FALSE(open(&status));
    EXPECT_EQ(status, port_busy);
    EXPECT_EQ(failure.holder, "the controlling terminal of sleep (PID " + std::to_string(shell.pid) + ")");
    const std::string lock = system_lock_file();
    if (!lock.empty()) {
        EXPECT_FALSE(fs::exists(lock)) << "a refused port left its lock file";
    }
}

TEST_F(SharedLineTest, ALockFileOfALiveProgramRefusesTheLineAndOneOfAnEndedProgramDoesNot) {
    system_lock = system_lock_file();
    if (system_lock.empty()) GTEST_SKIP() << "no lock folder is writable here";
    // This holder opens no terminal: the lock file alone must be enough to refuse the line.
    Holder minicom;
    write_file(system_lock, pid_text(minicom.pid));
    int status = 0;
    EXPECT_FALSE(open(&status));
    EXPECT_EQ(status, port_busy);
    EXPECT_EQ(failure.holder, "held by sleep (PID " + std::to_string(minicom.pid) + ")");
    EXPECT_EQ(read_file(system_lock), pid_text(minicom.pid));

    // Ending the process leaves its lock file behind, so the next open meets a stale lock and must
    // replace it with this program's PID.
    minicom.end();
    auto dev = open(&status);
    ASSERT_TRUE(dev) << failure.holder;
    EXPECT_EQ(read_file(system_lock), pid_text(::getpid()));
}

}  // namespace
}  // namespace korvan::platform
