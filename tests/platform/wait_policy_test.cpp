// The wait-and-present decisions alone, fed event by event with the time:
// when the page is due, when the lines and the display are looked at again,
// and which moment ends a wait for a half-second boundary.
#include <gtest/gtest.h>

#include <vector>

#include "platform/wait_policy.h"

namespace korvan::platform {
namespace {

constexpr int64_t ms = ns_per_ms;
constexpr WaitPolicy::Spacing spacing{20 * ms, 2 * ms};  // the host's

// Each row: at `at`, this happens to the policy, then the page's due time is
// asked (about to wait or not) and compared.
enum class Page { same, changed, presented, written, heard, key };
struct PresentRow {
    const char* name;
    int64_t at;
    Page event;
    int wake_ms;  // of a presentation: when the display wants the page again (-1 never)
    bool about_to_wait;
    int64_t want_due;
};

void run_present_rows(const std::vector<PresentRow>& rows) {
    WaitPolicy w;
    bool changed = false;
    for (const PresentRow& r : rows) {
        switch (r.event) {
        case Page::same: changed = false; break;
        case Page::changed: changed = true; break;
        case Page::presented:
            w.presented(r.at, r.wake_ms);
            changed = false;
            break;
        case Page::written: w.port_written(r.at); break;
        case Page::heard: w.port_heard(); break;
        case Page::key: w.key_taken(); break;
        }
        if (r.event != Page::presented) w.page_seen(r.at, changed);
        EXPECT_EQ(w.present_due_ns(r.at, changed, r.about_to_wait, spacing), r.want_due) << r.name;
        EXPECT_EQ(w.present_due(r.at, changed, r.about_to_wait, spacing), r.at >= r.want_due) << r.name;
    }
}

TEST(WaitPolicy, ChangedPageIsDueWhenWaitingAndOverdueWhenBusy) {
    run_present_rows({
        {"nothing shown, nothing changed", 0, Page::same, 0, true, no_event},
        {"changed, about to wait: at once", 5 * ms, Page::changed, 0, true, 5 * ms},
        {"changed, busy: overdue after 100 ms", 5 * ms, Page::changed, 0, false, 105 * ms},
        {"still changed later: counted from the first change", 50 * ms, Page::changed, 0, false, 105 * ms},
        {"shown", 60 * ms, Page::presented, -1, true, no_event},
        {"changed again soon: the interval holds it back", 70 * ms, Page::changed, 0, true, 80 * ms},
        {"a command written: held for its answer", 79 * ms, Page::written, 0, true, 179 * ms},
        {"its answer heard: 2 ms after the command", 80 * ms, Page::heard, 0, true, 81 * ms},
        {"busy: the overdue time still wins over the spacing", 80 * ms, Page::changed, 0, false, 170 * ms},
        {"unchanged again before shown: nothing due", 90 * ms, Page::same, 0, true, no_event},
        {"changed anew: its own first moment", 95 * ms, Page::changed, 0, true, 95 * ms},
    });
}

TEST(WaitPolicy, OverdueCapHoldsHoweverOftenTheProgramWrites) {
    run_present_rows({
        {"shown", 0, Page::presented, -1, true, no_event},
        {"changed", 1 * ms, Page::changed, 0, false, 101 * ms},
        {"written", 99 * ms, Page::written, 0, true, 101 * ms},
        {"written again: 2 ms after it, held for its answer", 100 * ms, Page::written, 0, true, 102 * ms},
        {"written on and on, nothing heard", 200 * ms, Page::written, 0, true, 201 * ms},
        {"still busy", 201 * ms, Page::changed, 0, false, 101 * ms},
    });
}

// An answer comes within milliseconds of its command: the page waits for the
// answer's wake-up (where the poll either sends the next command or falls
// quiet), so that a poll's run of answers is shown once, not once a command;
// an overdue page is shown 2 ms after a command, never at a moment of its
// own while an answer may be arriving.
TEST(WaitPolicy, WaitForAnAnswerIsNoPauseUnlessAKeyCameOrItIsOver) {
    run_present_rows({
        {"shown", 0, Page::presented, -1, true, no_event},
        {"a command written, the page unchanged", 10 * ms, Page::written, 0, true, no_event},
        {"changed while its answer is awaited: held till the wait is over", 11 * ms, Page::changed, 0, true, 110 * ms},
        {"the answer heard: due (the interval has passed)", 30 * ms, Page::heard, 0, true, 20 * ms},
        {"the next command: held for its answer", 31 * ms, Page::written, 0, true, 131 * ms},
        {"busy meanwhile: overdue as ever", 40 * ms, Page::changed, 0, false, 111 * ms},
        {"overdue once the next command has left: 2 ms after it", 110 * ms, Page::written, 0, true, 112 * ms},
        {"shown", 112 * ms, Page::presented, -1, true, no_event},
        {"changed again, the answer awaited", 113 * ms, Page::changed, 0, true, 210 * ms},
        {"a key: its echo not held", 114 * ms, Page::key, 0, true, 132 * ms},
        {"shown", 132 * ms, Page::presented, -1, true, no_event},
        {"changed 100 ms after a command nothing answered", 215 * ms, Page::changed, 0, true, 215 * ms},
    });
}

TEST(WaitPolicy, DisplayThatAsksToBeWokenIsDueUnchanged) {
    run_present_rows({
        {"shown, wake in 300 ms", 0, Page::presented, 300, true, 300 * ms},
        {"unchanged, busy: 100 ms late", 10 * ms, Page::same, 0, false, 400 * ms},
        {"shown again, no wake", 300 * ms, Page::presented, -1, true, no_event},
    });
}

// Between waits a look is due a millisecond after the last; a wait is a look
// at the lines and makes the display's look due at once.
TEST(WaitPolicy, LinesAndDisplayLookAgainAfterAMillisecondOrAWait) {
    WaitPolicy w;
    enum class Look { none, lines, display, wait };
    struct Row {
        const char* name;
        Look event;
        int64_t at;
        bool want_lines_due, want_display_due;  // asked just before the event
    } rows[] = {
        {"never looked", Look::lines, 10 * ms, true, true},
        {"lines looked: not again within the millisecond", Look::display, 10 * ms + 1, false, true},
        {"display looked", Look::none, 11 * ms - 1, false, false},
        {"a millisecond after the lines' look", Look::lines, 11 * ms, true, false},
        {"a wait ended", Look::wait, 11 * ms + 10, false, true},
        {"after the wait: the display at once, the lines not", Look::display, 11 * ms + 20, false, true},
        {"a millisecond after the wait", Look::lines, 12 * ms + 10, true, false},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(w.lines_look_due(r.at), r.want_lines_due) << r.name;
        EXPECT_EQ(w.display_look_due(r.at), r.want_display_due) << r.name;
        switch (r.event) {
        case Look::none: break;
        case Look::lines: w.lines_looked(r.at); break;
        case Look::display: w.display_looked(r.at); break;
        case Look::wait: w.waited(r.at); break;
        }
    }
}

// The count of half-second boundaries, looked at at `at` with the clock's
// next boundary `by_clock`, then the moment that ends a wait for `count`.
TEST(WaitPolicy, HalfSecondsAreCountedHoweverLateAndFollowASetClock) {
    constexpr int64_t half = WaitPolicy::half_second_ns;
    WaitPolicy w;
    EXPECT_FALSE(w.counting());
    EXPECT_EQ(w.half_second_due_ns(0, no_half_second, false, 200 * ms), no_event) << "never looked, no count";
    EXPECT_EQ(w.half_second_due_ns(0, 7, false, 200 * ms), 200 * ms) << "never looked: the clock's next";
    w.start_half_seconds(200 * ms, true);
    struct Row {
        const char* name;
        int64_t at, by_clock;
        int64_t want_count;
        int64_t count;  // waited for
        bool blink_steps;
        int64_t want_due;
    } rows[] = {
        {"first look, second half", 0, 200 * ms, 1, 2, false, 200 * ms},
        {"before the boundary", 199 * ms, 200 * ms, 1, 3, false, 200 * ms + half},
        {"on the boundary", 200 * ms, 200 * ms + half, 2, 2, false, 200 * ms},
        {"count reached: due now", 300 * ms, 200 * ms + half, 2, 2, false, 300 * ms},
        {"slept 2.1 s: four boundaries at once", 2300 * ms, 2700 * ms, 6, no_half_second, false, no_event},
        {"the blink's steps wake each boundary", 2300 * ms, 2700 * ms, 6, no_half_second, true, 2700 * ms},
        {"blink steps never later than asked", 2300 * ms, 2700 * ms, 6, 7, true, 2700 * ms},
        {"the clock a hair apart: kept", 2400 * ms, 2700 * ms + ms / 2, 6, 8, false, 3200 * ms},
        {"the clock names the boundary ahead: kept", 2400 * ms, 3200 * ms, 6, 8, false, 3200 * ms},
        {"the clock set: its boundary followed", 2400 * ms, 2550 * ms, 6, 8, false, 3050 * ms},
        {"counted on the new boundaries", 2560 * ms, 3050 * ms, 7, 8, false, 3050 * ms},
    };
    for (const Row& r : rows) {
        if (r.at > 0) w.count_half_seconds(r.at, r.by_clock);
        EXPECT_TRUE(w.counting()) << r.name;
        EXPECT_EQ(w.half_seconds(), r.want_count) << r.name;
        EXPECT_EQ(w.half_second_due_ns(r.at, r.count, r.blink_steps, r.by_clock), r.want_due) << r.name;
    }
}

TEST(WaitPolicy, ClockThatCannotTellLeavesTheCountUnstarted) {
    WaitPolicy w;
    w.start_half_seconds(no_event, false);
    EXPECT_FALSE(w.counting());
    EXPECT_EQ(w.half_seconds(), 0);
    EXPECT_EQ(w.half_second_due_ns(0, 3, false, no_event), no_event);
}

}  // namespace
}  // namespace korvan::platform
