// The platform's files: the virtual platform's write budget (the tests' full
// disk), shared by every thread that writes, and a replacement that keeps
// the files it was made with when it is finished beside the main loop.
#include "platform/file_access.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "base/file_io.h"
#include "platform/platform.h"
#include "platform/platform_impl.h"
#include "platform/virtual_platform.h"
#include "tests/support/harness.h"

namespace korvan::platform {
namespace {

class VirtualDisk : public ::testing::Test {
protected:
    int open_new(const char* name) {
        return file_access()->open(name, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    }

    test::ScratchDir dir;
    VirtualPlatform vp;
};

// A write that runs past the budget is cut short at its last byte; the next
// one finds the disk full; a lifted budget writes again.
TEST_F(VirtualDisk, BudgetCutsTheWriteShortThenTheDiskIsFull) {
    FileAccess& files = *file_access();
    const int fd = open_new("f");
    ASSERT_GE(fd, 0);
    vp.set_file_write_budget(4);
    EXPECT_EQ(files.write(fd, "abcdef", 6), 4);
    errno = 0;
    EXPECT_EQ(files.write(fd, "ef", 2), -1);
    EXPECT_EQ(errno, ENOSPC);
    vp.set_file_write_budget(-1);
    EXPECT_EQ(files.write(fd, "ef", 2), 2);
    files.close(fd);
    EXPECT_EQ(dir.read("f"), "abcdef");
}

// Two threads writing at once draw on one budget: together they write
// exactly its bytes.
TEST_F(VirtualDisk, ThreadsShareOneBudget) {
    constexpr int budget = 3000;
    vp.set_file_write_budget(budget);
    auto writer = [](std::shared_ptr<FileAccess> files, int fd) {
        while (files->write(fd, "x", 1) == 1) {
        }
    };
    const int a = open_new("a"), b = open_new("b");
    ASSERT_GE(a, 0);
    ASSERT_GE(b, 0);
    std::thread first(writer, file_access(), a);
    std::thread second(writer, file_access(), b);
    first.join();
    second.join();
    ::close(a);
    ::close(b);
    EXPECT_EQ(dir.read("a").size() + dir.read("b").size(), std::size_t(budget));
}

// A replacement made while a platform is installed writes through that
// platform's files to its end, on another thread and after the platform is
// gone: the fault log's writer does so beside the main loop.
TEST(FileReplacementFiles, FinishedOnAnotherThreadWithTheFilesItWasMadeWith) {
    test::ScratchDir dir;
    dir.write("korvan.flt", "old");
    std::optional<VirtualPlatform> vp(std::in_place);
    vp->set_file_write_budget(2);
    FileReplacement replacement("korvan.flt");
    ASSERT_TRUE(replacement.opened());
    vp.reset();
    ASSERT_EQ(installed_platform(), nullptr);
    std::thread([&] {
        replacement.write("new bytes");
        EXPECT_EQ(replacement.finish(), ReplaceResult::cannot_finish);
    }).join();
    EXPECT_EQ(replacement.error(), ENOSPC) << "the budget of the platform it was made with";
    EXPECT_EQ(dir.read("korvan.flt"), "old");
    EXPECT_FALSE(dir.exists("korvan.flt.tmp"));
}

}  // namespace
}  // namespace korvan::platform
