// The notice line: every current notice in turn until its cause has gone,
// on a row that covers neither the frame nor the function-key bar.
#include <gtest/gtest.h>

#include <cerrno>
#include <set>
#include <string>

#include "base/file_io.h"
#include "base/state.h"
#include "platform/platform.h"
#include "screens/screens.h"
#include "tests/support/fixture.h"

namespace korvan::test {
namespace {

std::string trimmed(std::string line) { return line.erase(line.find_last_not_of(' ') + 1); }

class NoticeTest : public KorvanTest {
protected:
    void start() { start_program(ini_text(1, 1, 0, 0, 0, 0)); }
    std::string notice() const { return trimmed(row(notice_row())); }
    // The notices the line shows over `half_seconds`, read each half second.
    std::set<std::string> notices_seen(int half_seconds) {
        std::set<std::string> seen;
        for (int i = 0; i < half_seconds; ++i) {
            run_for(500 * ms);
            seen.insert(notice());
        }
        return seen;
    }
    const std::string key_notice = "KORVAN.KEY CANNOT BE READ: " + file_error_text(EACCES);
    const std::string ini_notice = "KORVAN.INI CANNOT BE READ, SETTINGS NOT STORED: " + file_error_text(EACCES);
};

TEST_F(NoticeTest, EveryCurrentNoticeTakesItsTurnUntilItsCauseHasGone) {
    start();
    S.key_file_read_error = EACCES;
    S.ini_file_read_error = EACCES;
    EXPECT_EQ(notices_seen(16), (std::set<std::string>{key_notice, ini_notice}));
    S.key_file_read_error = 0;
    run_for(1 * seconds);
    EXPECT_EQ(notices_seen(16), std::set<std::string>{ini_notice});
    S.ini_file_read_error = 0;
    run_for(1 * seconds);
    EXPECT_EQ(notice(), "");
}

// On the fault log screen nothing polls and the loop sleeps: it still wakes
// for each notice's turn, and only for those.
TEST_F(NoticeTest, NoticesTakeTheirTurnsWhereNothingPolls) {
    vp.display_blinks_cursor = true;  // as a terminal that blinks it itself: no wake-up for the blink
    start();
    run_until([] { return S.poll_busy == 0; }, 10 * seconds);  // keys are read between polls
    vp.press_extended(platform::scan::f5);
    ASSERT_TRUE(run_until([] { return S.current_screen == screen_fault_log; }, 10 * seconds));
    S.key_file_read_error = EACCES;
    S.ini_file_read_error = EACCES;
    show_file_notice();  // as the program does where it notes a problem
    const uint64_t waits = vp.waits;
    EXPECT_EQ(notices_seen(16), (std::set<std::string>{key_notice, ini_notice}));
    EXPECT_LE(vp.waits - waits, 16 + 8) << "a wake for each look and each turn";
}

TEST_F(NoticeTest, TheNoticeCoversNeitherTheFrameNorTheFunctionKeyBar) {
    start();
    std::string below_fields[3];
    for (int r = 25; r <= 27; ++r) below_fields[r - 25] = row(r);
    ASSERT_NE(below_fields[1].find("<F1> - Status scrn"), std::string::npos);
    S.key_file_read_error = EACCES;
    run_for(1 * seconds);
    EXPECT_EQ(notice_row(), 28);
    EXPECT_EQ(notice(), key_notice);
    for (int r = 25; r <= 27; ++r) EXPECT_EQ(row(r), below_fields[r - 25]) << "row " << r;
    // The 25-row page has no row below its bar: the notice stays below every field.
    platform::set_video_mode(platform::mode_cga2);
    draw_file_notice();
    EXPECT_EQ(notice_row(), 25);
    EXPECT_EQ(trimmed(row(25)), key_notice);
}

}  // namespace
}  // namespace korvan::test
