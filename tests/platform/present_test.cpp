// When the common platform code presents the page to the backend: the text
// cursor blinks and moves without changing the page, and must still be shown.
#include <gtest/gtest.h>

#include "platform/platform_impl.h"

namespace korvan::platform {
namespace {

// Remembers the cursor of every page it was given.
struct CountingBackend final : DisplayBackend {
    std::vector<std::tuple<bool, int, int>>* shown = nullptr;
    bool open(int) override { return true; }
    void close() override {}
    void present(const GraphicsPage& page) override {
        shown->emplace_back(page.cursor_visible(), page.cursor_row(), page.cursor_col());
    }
    void pump(KeyQueue&, bool&) override {}
    int adapter() const override { return 3; }
};

// A platform whose clock stands still and whose wait returns at once.
struct StillPlatform final : Platform {
    std::vector<std::tuple<bool, int, int>> shown;
    int64_t now_ns() const override { return 0; }
    TimeOfDay local_time() const override { return {}; }
    CalendarDate local_date() const override { return {}; }
    int64_t next_half_second_ns() const override { return no_event; }
    std::unique_ptr<DisplayBackend> choose_backend(int) override {
        auto b = std::make_unique<CountingBackend>();
        b->shown = &shown;
        return b;
    }
    std::shared_ptr<SerialDevice> open_device(int, int*) override { return nullptr; }
    void block(std::vector<pollfd>&, int64_t) override {}
    bool exit_signalled() const override { return false; }
    int64_t present_interval_ns() const override { return 0; }
};

TEST(Present, CursorSwitchedOrMovedIsPresentedOnceEach) {
    StillPlatform p;
    Platform* before = installed_platform();
    install_platform(&p);
    ASSERT_TRUE(set_video_mode(mode_vga16));
    set_text_position(7, 10);
    wait_for_event();
    p.shown.clear();
    using Shown = std::tuple<bool, int, int>;
    struct Step {
        const char* name;
        void (*act)();
        std::vector<Shown> want;
    } steps[] = {
        {"nothing changed", [] {}, {}},
        {"cursor on", [] { display_cursor(true); }, {{true, 7, 10}}},
        {"cursor moved", [] { set_text_position(8, 10); }, {{true, 8, 10}}},
        {"cursor off", [] { display_cursor(false); }, {{false, 8, 10}}},
        {"still off", [] {}, {}},
        {"cursor on again", [] { display_cursor(true); }, {{true, 8, 10}}},
    };
    for (const Step& s : steps) {
        s.act();
        wait_for_event();  // the page is shown as the program waits
        wait_for_event();
        EXPECT_EQ(p.shown, s.want) << s.name;
        p.shown.clear();
    }
    set_video_mode(mode_default);
    install_platform(before);
}

}  // namespace
}  // namespace korvan::platform
