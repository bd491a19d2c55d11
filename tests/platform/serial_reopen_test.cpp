// Reopening a vanished line. A real serial device comes back under its name;
// a pseudo-terminal's number is soon given to another program's terminal (a
// login, another test's line, a simulator's or socat's terminal), which must
// never be seized: it is opened again only through a link made anew.
#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/serial_posix.h"
#include "tests/support/fixture.h"

namespace korvan::platform {
namespace {

TEST(ReopenRule, RealDevicesByNameTerminalsOnlyWhenTheyAreOursAgain) {
    const dev_t usb = makedev(188, 0), pts = makedev(136, 5);
    LineIdentity real;
    real.link = true, real.link_ino = 10, real.link_ctime = {100, 0};
    real.device = true, real.rdev = usb, real.ino = 50, real.ctime = {90, 0};
    LineIdentity pty = real;
    pty.rdev = pts;
    auto with = [](LineIdentity id, auto change) {
        change(id);
        return id;
    };
    auto gone = [](LineIdentity& id) { id.device = false; };
    auto replugged = [](LineIdentity& id) { id.ino = 51, id.ctime = {200, 0}; };
    auto later_terminal = [](LineIdentity& id) { id.ctime = {200, 4000000}; };
    auto link_made_anew = [](LineIdentity& id) { id.link_ctime = {300, 0}; };
    auto link_inode_anew = [](LineIdentity& id) { id.link_ino = 11; };
    auto link_retargeted = [](LineIdentity& id) { id.link_target = "/dev/pts/6"; };
    auto no_link = [](LineIdentity& id) { id.link = false; };
    struct Case {
        const char* what;
        LineIdentity had, now;
        Reopen want;
    } cases[] = {
        {"adapter back under its name", real, with(real, replugged), Reopen::yes},
        {"adapter still away", real, with(real, gone), Reopen::no},
        {"terminal gone, link left", pty, with(pty, gone), Reopen::no},
        {"the same name, nothing new seen", pty, pty, Reopen::no},
        {"a later terminal under the old link", pty, with(pty, later_terminal), Reopen::no},
        {"link made anew", pty, with(with(pty, later_terminal), link_made_anew), Reopen::yes},
        {"link made anew on a reused inode", pty, with(with(pty, later_terminal), link_inode_anew), Reopen::yes},
        {"link to another terminal", pty, with(pty, link_retargeted), Reopen::yes},
        {"a later terminal, no link", with(pty, no_link), with(with(pty, no_link), later_terminal), Reopen::no},
    };
    for (const Case& c : cases) EXPECT_EQ(reopen_rule(c.had, c.now), c.want) << c.what;
}

// A pseudo-terminal master held by the test.
struct Terminal {
    Terminal() {
        master = ::posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
        if (master >= 0 && ::grantpt(master) == 0 && ::unlockpt(master) == 0) name = ::ptsname(master);
    }
    ~Terminal() { end(); }
    void end() {
        if (master >= 0) ::close(master);
        master = -1;
    }
    std::string read() const {
        pollfd p{master, POLLIN, 0};
        ::poll(&p, 1, 200);
        char buf[64];
        ssize_t n = ::read(master, buf, sizeof buf);
        return n > 0 ? std::string(buf, size_t(n)) : "";
    }
    int master = -1;
    std::string name;
};

class VanishedTerminal : public ::testing::Test {
protected:
    // COM1 links to a terminal that the port opened and then lost; its
    // number has gone to a later terminal. False when another program got
    // the number first.
    bool lose_line_and_reissue_its_number() {
        Terminal first;
        std::filesystem::create_symlink(first.name, "COM1");
        int status = 0;
        dev = open_posix_serial(0, &status);
        if (!dev) return false;
        first.end();
        std::string none;
        dev->receive(now, none, 4096);  // reads the hang-up
        EXPECT_LT(dev->fd(), 0);
        // The lowest free number is given next: take terminals until one has it.
        while (taken.size() < 64 && (taken.empty() || taken.back()->name != first.name))
            taken.push_back(std::make_unique<Terminal>());
        return taken.back()->name == first.name;
    }
    Terminal& later() { return *taken.back(); }
    // A second and a half on: the port has tried to reopen.
    void later_tries() {
        now += 1500 * ns_per_ms;
        std::string got;
        dev->receive(now, got, 4096);
    }

    test::ScratchDir dir;
    std::shared_ptr<SerialDevice> dev;
    std::vector<std::unique_ptr<Terminal>> taken;
    int64_t now = 0;
};

TEST_F(VanishedTerminal, AHeldLaterTerminalIsLeftAloneUntilTheLinkIsMadeAnew) {
    if (!lose_line_and_reissue_its_number()) GTEST_SKIP() << "another program took the number";
    // Someone's login now has the number.
    int login = ::open(later().name.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    ASSERT_GE(login, 0);
    for (int i = 0; i < 3; ++i) later_tries();
    EXPECT_LT(dev->fd(), 0) << "the port seized another program's terminal";
    dev->send("<1/ET_\r");
    EXPECT_EQ(later().read(), "");
    ::close(login);

    // A simulator started again makes its link anew: that is our line.
    std::filesystem::remove("COM1");
    std::filesystem::create_symlink(later().name, "COM1");
    later_tries();
    ASSERT_GE(dev->fd(), 0) << "the link made anew was not opened";
    dev->send("<1/ET_\r");
    EXPECT_EQ(later().read(), "<1/ET_\r");
}

// The later terminal's owner holds only its master side (a simulator, socat,
// a test peer): no one has the slave open, and still it is not our line.
TEST_F(VanishedTerminal, ALaterTerminalOnlyItsMasterHoldsIsNeverOpenedUnderTheOldLink) {
    if (!lose_line_and_reissue_its_number()) GTEST_SKIP() << "another program took the number";
    for (int i = 0; i < 3; ++i) later_tries();
    EXPECT_LT(dev->fd(), 0) << "the port opened another program's terminal";
    EXPECT_FALSE(dev->send("<1/ET_\r"));
    EXPECT_EQ(later().read(), "");
}

}  // namespace
}  // namespace korvan::platform
