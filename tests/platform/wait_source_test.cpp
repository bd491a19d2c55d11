// A wait source's descriptors and deadline join the platform's wait, and it is
// served after every wait.
#include <gtest/gtest.h>

#include "platform/platform.h"
#include "platform/virtual_platform.h"
#include "platform/wait_source.h"
#include "tests/support/fixture.h"

namespace korvan::platform {
namespace {

using test::ms;

struct RecordingSource : WaitSource {
    int64_t wake_after = INT64_MAX;  // relative to the wait's start
    int prepared = 0;
    int served = 0;
    int64_t prepare_wait(std::vector<pollfd>& fds, int64_t now_ns) override {
        ++prepared;
        fds.push_back({-1, POLLIN, 0});
        return wake_after == INT64_MAX ? INT64_MAX : now_ns + wake_after;
    }
    void serve() override { ++served; }
};

TEST(WaitSourceTest, ItsDeadlineEndsTheWaitAndItIsServedAfterEach) {
    VirtualPlatform vp;
    // Just after a half-second boundary, so that the boundary is 499 ms away.
    vp.advance_ns(1 * ms);
    RecordingSource source;
    source.wake_after = 30 * ms;
    add_wait_source(&source);
    const int64_t from = vp.now_ns();
    wait_for_event();
    EXPECT_EQ(vp.now_ns() - from, 30 * ms);
    EXPECT_EQ(source.prepared, 1);
    EXPECT_EQ(source.served, 1);

    remove_wait_source(&source);
    wait_for_event();
    EXPECT_EQ(source.prepared, 1);
    EXPECT_EQ(source.served, 1);
}

// A source that removes itself while being served (a subagent shutting down).
struct LeavingSource : RecordingSource {
    void serve() override {
        RecordingSource::serve();
        remove_wait_source(this);
    }
};

TEST(WaitSourceTest, ASourceMayLeaveWhileServed) {
    VirtualPlatform vp;
    LeavingSource first;
    RecordingSource second;
    add_wait_source(&first);
    add_wait_source(&second);
    wait_for_event();
    wait_for_event();
    EXPECT_EQ(first.served, 1);
    EXPECT_EQ(second.served, 2);
    remove_wait_source(&second);
}

}  // namespace
}  // namespace korvan::platform
