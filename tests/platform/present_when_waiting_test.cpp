// When the page is shown: as the program is about to wait, so that drawing
// never sits between an answer and the next command, and 2 ms after a
// command was written at the soonest, so that drawing does not hold it up;
// a program kept busy without waiting (a flooded line) still shows a page
// changed 100 ms ago.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "platform/platform_impl.h"
#include "platform/virtual_platform.h"
#include "tests/support/fixture.h"

namespace korvan::platform {
namespace {

using test::ms;

struct Recorder : DisplayBackend {
    explicit Recorder(const VirtualPlatform& v) : vp(v) {}
    bool open(int) override { return true; }
    void close() override {}
    void present(const GraphicsPage&) override { shown.push_back(vp.now_ns()); }
    void pump(KeyQueue&, bool&) override {}
    int adapter() const override { return 3; }
    const VirtualPlatform& vp;
    std::vector<int64_t> shown;
};

// A virtual platform whose display records when it was shown, from a page
// shown once.
struct PresentWhenWaiting : ::testing::Test {
    void SetUp() override {
        ASSERT_TRUE(set_video_mode(mode_vga16));
        auto owned = std::make_unique<Recorder>(vp);
        recorder = owned.get();
        installed_platform()->backend = std::move(owned);
        service();
        recorder->shown.clear();
    }
    VirtualPlatform vp;
    Recorder* recorder = nullptr;
};

TEST_F(PresentWhenWaiting, ChangedPageIsShownWhenTheProgramWaitsOrOnceOverdue) {
    Recorder& r = *recorder;

    out_text("A");
    const int64_t drawn = vp.now_ns();
    for (int i = 0; i < 99; ++i) {  // busy: samples keys and the clock, never waits
        key_waiting();
        time_of_day();
        vp.advance_ns(1 * ms);
    }
    EXPECT_TRUE(r.shown.empty()) << "shown while the program was busy";
    vp.advance_ns(1 * ms);
    EXPECT_EQ(r.shown, (std::vector<int64_t>{drawn + 100 * ms})) << "an overdue page was not shown";

    out_text("B");
    key_waiting();
    const int64_t waits_at = vp.now_ns();
    wait_for_event();
    ASSERT_EQ(r.shown.size(), 2u);
    EXPECT_EQ(r.shown[1], waits_at) << "not shown before the wait";
    wait_for_event();
    EXPECT_EQ(r.shown.size(), 2u) << "an unchanged page shown again";
}

TEST_F(PresentWhenWaiting, ChangedPageWaitsForACommandToLeaveButNeverPastOverdue) {
    Recorder& r = *recorder;
    const PortHandle port = test::open_com1();
    ASSERT_NE(port, 0);
    service();
    r.shown.clear();

    out_text("A");
    write_buffer(port, "<1/PACOS_\r", 10, 0);
    const int64_t written = vp.now_ns();
    while (r.shown.empty() && vp.now_ns() < written + 10 * ms) wait_for_event();
    EXPECT_EQ(r.shown, (std::vector<int64_t>{written + 2 * ms})) << "not shown 2 ms after the command";

    out_text("B");
    const int64_t drawn = vp.now_ns();
    for (int i = 0; i < 100; ++i) {  // busy, and writing every millisecond
        write_buffer(port, "x", 1, 0);
        key_waiting();
        vp.advance_ns(1 * ms);
    }
    EXPECT_EQ(r.shown, (std::vector<int64_t>{written + 2 * ms, drawn + 100 * ms})) << "an overdue page was not shown";
}

}  // namespace
}  // namespace korvan::platform
