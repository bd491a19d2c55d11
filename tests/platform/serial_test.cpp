// The host's serial ports over a real pseudo-terminal linked as COM1 in a
// scratch folder: settings seen from the far end, bytes both ways, exclusive
// opening, a vanishing line, and the signals that ask the program to quit.
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "platform/platform.h"
#include "platform/platform_impl.h"
#include "platform/serial_posix.h"
#include "tests/support/fixture.h"

namespace korvan::platform {
namespace {

// The far end: a pseudo-terminal master, its slave linked under a name.
struct Pty {
    Pty() {
        // O_NONBLOCK lets read() below return at once when no byte has come, so its time limit
        // holds; O_NOCTTY keeps this terminal from becoming the test's controlling one.
        master = ::posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
        ::grantpt(master);
        ::unlockpt(master);
        // ptsname() returns storage that the next call may overwrite, so the name is copied; the
        // vanishing-line test has two Pty objects alive at once.
        slave = ::ptsname(master);
    }
    ~Pty() {
        // A test that closes the master itself sets it to -1, so that a descriptor number reused
        // since then isn't closed here.
        if (master >= 0) ::close(master);
    }
    void link_as(const std::string& name) const {
        // create_symlink() throws when the name exists. remove() takes away the link itself, not
        // the device behind it, so COM1 can be linked again to a second terminal.
        std::filesystem::remove(name);
        std::filesystem::create_symlink(slave, name);
    }
    speed_t speed() const {
        termios t{};
        ::tcgetattr(master, &t);
        return ::cfgetospeed(&t);
    }
    // Reads what the port sent, waiting up to `limit` for `n` bytes.
    std::string read(size_t n, std::chrono::milliseconds limit = std::chrono::seconds(1)) const {
        std::string got;
        auto end = std::chrono::steady_clock::now() + limit;
        while (got.size() < n && std::chrono::steady_clock::now() < end) {
            // Waits in steps of at most 50 ms, so a silent line overruns the limit by little. One
            // read takes up to 64 bytes, so the result can be longer than n and a comparison also
            // catches surplus bytes.
            pollfd p{master, POLLIN, 0};
            ::poll(&p, 1, 50);
            char buf[64];
            ssize_t k = ::read(master, buf, sizeof buf);
            if (k > 0) got.append(buf, size_t(k));
        }
        return got;
    }
    void write(std::string_view bytes) const { ASSERT_EQ(::write(master, bytes.data(), bytes.size()), ssize_t(bytes.size())); }

    int master = -1;
    std::string slave;
};

std::vector<int> called_with;
int note_byte(PortHandle, int byte) {
    called_with.push_back(byte);
    return 0;
}

class HostSerialTest : public ::testing::Test {
protected:
    HostSerialTest() {
        install_host_platform();
        called_with.clear();
        pty.link_as("COM1");
    }
    ~HostSerialTest() override {
        // Runs before the members are destroyed, so the port is closed while the terminal still
        // exists.
        if (port) port_close(port, 0);
    }
    PortHandle open_com1() {
        int status = 1;
        port = test::open_com1(&status);
        EXPECT_EQ(status, 0);
        return port;
    }
    // Waits (in the event loop) until `n` bytes are buffered or a second passed.
    std::string receive(size_t n) {
        std::string got;
        auto end = std::chrono::steady_clock::now() + std::chrono::seconds(1);
        while (got.size() < n && std::chrono::steady_clock::now() < end) {
            wait_for_event();
            for (int c = read_char(port); c != rx_buffer_empty; c = read_char(port)) got += char(c);
        }
        return got;
    }

    test::ScratchDir dir;
    Pty pty;
    PortHandle port = 0;
};

TEST_F(HostSerialTest, ComNameInTheWorkingFolderIsPreferredOverTheSystemPort) {
    EXPECT_EQ(serial_device_path(0), "COM1");
    EXPECT_EQ(serial_device_path(1), "/dev/ttyS1");
    pty.link_as("COM4");
    EXPECT_EQ(serial_device_path(3), "COM4");
    std::filesystem::remove("COM1");
    EXPECT_EQ(serial_device_path(0), "/dev/ttyS0");
}

TEST_F(HostSerialTest, FailedOpensGiveDistinctNegativeStatuses) {
    // Index n stands for COM(n+1). Index 5 finds the link COM6, whose target does not exist, and
    // must give port_missing; index 6 finds COM7, an ordinary file instead of a terminal, and must
    // give port_failed.
    std::filesystem::create_symlink("/nonexistent/ttyUSB9", "COM6");
    dir.write("COM7", "not a line");
    struct Case {
        int index;
        int want;
    } cases[] = {{8, port_bad_index}, {-1, port_bad_index}, {5, port_missing}, {6, port_failed}};
    for (const Case& c : cases) {
        int status = 0;
        EXPECT_EQ(port_open(c.index, 175, 175, 0, 0, &status), 0) << c.index;
        EXPECT_EQ(status, c.want) << c.index;
    }
}

TEST_F(HostSerialTest, SecondOpenIsRefusedAlsoFromAnotherProcess) {
    ASSERT_NE(open_com1(), 0);
    int status = 0;
    EXPECT_EQ(port_open(0, 175, 175, 0, 0, &status), 0);
    EXPECT_EQ(status, port_busy);

    pid_t child = ::fork();
    if (child == 0) {
        int st = 0;
        // The child calls the device opener directly, without port_open, and answers through its
        // exit status. _exit() skips the fixture's destructor, which would otherwise tidy up the
        // parent's port and folder from the child.
        auto dev = open_posix_serial(0, &st);
        ::_exit(!dev && st == port_busy ? 0 : 1);
    }
    int wstatus = 0;
    ::waitpid(child, &wstatus, 0);
    EXPECT_TRUE(WIFEXITED(wstatus) && WEXITSTATUS(wstatus) == 0) << "a second process opened the port";

    port_close(port, 0);
    port = 0;
    EXPECT_NE(open_com1(), 0) << "closing released the port";
}

TEST_F(HostSerialTest, LineSpeedIsVisibleFromTheFarEnd) {
    ASSERT_NE(open_com1(), 0);
    struct Case {
        uint32_t baud;
        speed_t want;
        // The order matters: 12345 is no standard speed, so set_line must fail and the far end
        // must still show the 2400 of the case before it.
        bool ok;
    } cases[] = {{2400, B2400, true}, {12345, B2400, false}, {19200, B19200, true}, {300, B300, true}};
    for (const Case& c : cases) {
        EXPECT_EQ(set_line(port, c.baud, parity_even, 7, 2) == 0, c.ok) << c.baud;
        EXPECT_EQ(pty.speed(), c.want) << c.baud;
    }
    EXPECT_EQ(set_baud(port, 4800), 0);
    EXPECT_EQ(pty.speed(), B4800);
    EXPECT_EQ(set_rts(port, 1), 0);  // a pseudo-terminal has no RTS: not an error
    EXPECT_EQ(set_rts(port, 0), 0);
}

TEST_F(HostSerialTest, BytesFlowBothWaysWithTheCallbackCalledPerByte) {
    ASSERT_NE(open_com1(), 0);
    set_line(port, 9600, parity_even, 7, 2);
    set_rx_callback(port, note_byte);

    // Holds the sender: the ten bytes stay queued, so tx_empty is false and the far end sees
    // nothing for the full 100 ms. After the release the event loop runs until the queue is empty.
    tx_release(port, 0);
    write_buffer(port, "<1/PACOS_\r", 10, 0);
    EXPECT_EQ(pty.read(10, std::chrono::milliseconds(100)), "") << "held bytes must wait";
    EXPECT_FALSE(tx_empty(port));
    tx_release(port, 1);
    while (!tx_empty(port)) wait_for_event();
    EXPECT_EQ(pty.read(10), "<1/PACOS_\r");

    pty.write("_1,2\r]");
    EXPECT_EQ(receive(6), "_1,2\r]");
    EXPECT_EQ(called_with, (std::vector<int>{'_', '1', ',', '2', '\r', ']'}));

    // With reception off the callback is still called, but the bytes do not enter the buffer. The
    // six from before plus x and y make the 8 awaited below.
    rx_enable(port, 0);
    pty.write("xy");
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(1);
    while (called_with.size() < 8 && std::chrono::steady_clock::now() < end) wait_for_event();
    EXPECT_EQ(called_with.size(), 8u) << "the callback still hears dropped bytes";
    EXPECT_EQ(read_char(port), rx_buffer_empty);
}

// Between two waits the program only asks (keys, the clock, the buffer):
// bytes that came meanwhile are still taken, without a wait.
TEST_F(HostSerialTest, BytesThatComeBetweenWaitsAreTakenWithoutAWait) {
    ASSERT_NE(open_com1(), 0);
    set_line(port, 9600, parity_none, 8, 1);
    wait_for_event();  // the wait was the last look at the line
    pty.write("ab]");
    std::this_thread::sleep_for(std::chrono::milliseconds(20));  // on the line
    std::string got;
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(1);
    // receive() would not do here, because it calls wait_for_event. This loop uses key_waiting and
    // read_char alone, so these calls must pick up the bytes.
    while (got.size() < 3 && std::chrono::steady_clock::now() < end) {
        (void)key_waiting();
        for (int c = read_char(port); c != rx_buffer_empty; c = read_char(port)) got += char(c);
    }
    EXPECT_EQ(got, "ab]");
}

TEST_F(HostSerialTest, VanishedLineReadsSilentAndIsReopenedWithItsSettings) {
    ASSERT_NE(open_com1(), 0);
    set_line(port, 2400, parity_none, 8, 1);
    ::close(pty.master);  // the simulator went away
    pty.master = -1;
    for (int i = 0; i < 3; ++i) service();
    EXPECT_EQ(read_char(port), rx_buffer_empty);
    write_buffer(port, "lost", 4, 0);
    EXPECT_TRUE(tx_empty(port)) << "a vanished line must not hold the sender";

    Pty again;
    // COM1 now leads to a new terminal. Nothing in the test sets a speed on it, so 2400 at its far
    // end shows that the port opened the name again and applied its last settings.
    again.link_as("COM1");
    // A bound with room for a busy machine: the loop ends once it is reopened.
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(10000);
    while (again.speed() != B2400 && std::chrono::steady_clock::now() < end) wait_for_event();
    EXPECT_EQ(again.speed(), B2400) << "not reopened with the last settings";
    again.write("ok]");
    EXPECT_EQ(receive(3), "ok]");
}

int host_timer_fired = 0;
void note_host_timer() { ++host_timer_fired; }

TEST_F(HostSerialTest, IdleWaitBlocksUntilTheNextTickOrHalfSecond) {
    ASSERT_NE(open_com1(), 0);
    // At the PC's roughly 18.2 ticks a second, 18 ticks last about 989 ms, hence the lower bound
    // of 980 ms below. The 3 seconds keep a timer that does not fire from hanging the test.
    volatile int32_t counter = 18;  // about a second
    host_timer_fired = 0;
    timer_create(&counter, note_host_timer);
    int waits = 0;
    auto start = std::chrono::steady_clock::now();
    while (!host_timer_fired && std::chrono::steady_clock::now() - start < std::chrono::seconds(3)) {
        wait_for_event();
        ++waits;
    }
    EXPECT_EQ(host_timer_fired, 1);
    // The limit comes to 23 waits for 18 ticks. A wait that returned at once would count far more
    // in a second.
    EXPECT_LE(waits, 18 + 3 + 2) << "the wait does not block: the idle program would spin";
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(980));
}

TEST(HostSignals, TerminationSignalsAskTheProgramToQuit) {
    for (int sig : {SIGTERM, SIGHUP, SIGINT}) {
        // Installing again clears the request left by the previous round's signal; otherwise the
        // next check would fail from the second signal on.
        install_host_platform();
        EXPECT_FALSE(host_exit_requested());
        std::raise(sig);
        wait_for_event();
        EXPECT_TRUE(host_exit_requested()) << sig;
    }
    // Leaves no quit request behind for tests that run later in the same process.
    install_host_platform();
}

}  // namespace
}  // namespace korvan::platform
