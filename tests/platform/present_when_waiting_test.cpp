// When the page is shown: as the program is about to wait, so that drawing
// never sits between an answer and the next command, and 2 ms after a
// command was written at the soonest, so that drawing does not hold it up;
// while a command's answer is awaited, at the answer's wake-up, unless a key
// came; a program kept busy without waiting (a flooded line), or a command
// nothing answers, still shows a page changed 100 ms ago.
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

TEST_F(PresentWhenWaiting, ChangedPageWaitsForTheAnswerButNeverPastOverdue) {
    Recorder& r = *recorder;
    const PortHandle port = test::open_com1();
    ASSERT_NE(port, 0);
    const LineSettings line{9600, parity_even, 7, 2};
    set_line(port, line.baud, parity_even, line.data_bits, line.stop_bits);
    service();
    r.shown.clear();
    // Waits as the program does until the page is shown or `limit` passes.
    auto shown_by = [&](int64_t limit) {
        const size_t before = r.shown.size();
        while (r.shown.size() == before && vp.now_ns() < limit) wait_for_event();
        return r.shown.size() > before ? r.shown.back() : -1;
    };

    out_text("A");
    write_buffer(port, "<1/PACOS_\r", 10, 0);
    int64_t written = vp.now_ns();
    vp.serial().deliver("\n1/PACOS_0F02030000\r]", written + 25 * ms, line);
    EXPECT_EQ(shown_by(written + 200 * ms), written + 25 * ms + line.char_time_ns()) << "not shown once answered";
    vp.advance_ns(written + 50 * ms - vp.now_ns());  // the whole answer in
    while (read_char(port) != rx_buffer_empty) {
    }

    out_text("B");
    const int64_t drawn = vp.now_ns();
    write_buffer(port, "<1/PACOS_\r", 10, 0);
    EXPECT_EQ(shown_by(drawn + 200 * ms), drawn + 100 * ms) << "a command nothing answers held the page past overdue";

    out_text("C");
    write_buffer(port, "<1/PACOS_\r", 10, 0);
    written = vp.now_ns();
    vp.type("x");
    EXPECT_EQ(shown_by(written + 200 * ms), written + 2 * ms) << "a key's echo waited for the answer";
    while (key_waiting()) read_key();

    out_text("D");
    const int64_t busy_from = vp.now_ns();
    for (int i = 0; i < 100; ++i) {  // busy, and writing every millisecond
        write_buffer(port, "x", 1, 0);
        key_waiting();
        vp.advance_ns(1 * ms);
    }
    EXPECT_EQ(r.shown.back(), busy_from + 100 * ms) << "an overdue page was not shown";
}

}  // namespace
}  // namespace korvan::platform
