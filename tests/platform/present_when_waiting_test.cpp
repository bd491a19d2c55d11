// When the page is shown: as the program is about to wait, so that drawing
// never sits between an answer and the next command; a program kept busy
// without waiting (a flooded line) still shows a page changed 100 ms ago.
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

TEST(PresentWhenWaiting, ChangedPageIsShownWhenTheProgramWaitsOrOnceOverdue) {
    VirtualPlatform vp;
    ASSERT_TRUE(set_video_mode(mode_vga16));
    auto owned = std::make_unique<Recorder>(vp);
    Recorder& r = *owned;
    installed_platform()->backend = std::move(owned);
    service();
    r.shown.clear();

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

}  // namespace
}  // namespace korvan::platform
