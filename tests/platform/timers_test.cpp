// Clock ticks, countdown timers, wait_ticks and the virtual clock's wake-ups.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "platform/platform.h"
#include "platform/virtual_platform.h"
#include "tests/support/fixture.h"

namespace korvan::platform {
namespace {

using test::ms;
using test::seconds;

// The moment tick n falls after a start, straight from 1193182 / 65536 Hz.
int64_t tick_ns(int64_t n) { return int64_t(std::ceil(n * 65536.0L * 1e9L / 1193182.0L)); }

int fired = 0;
void count_fire() { ++fired; }

class TimerTest : public ::testing::Test {
protected:
    TimerTest() { fired = 0; }
    VirtualPlatform vp;
};

TEST_F(TimerTest, CountdownFiresOnItsLastTickCountedFromCreation) {
    struct Case {
        int64_t created_at;
        int32_t count;
    } cases[] = {{0, 1}, {0, 36}, {123456789, 36}, {tick_ns(1), 72}, {7 * seconds + 1, 126}};
    for (const Case& c : cases) {
        VirtualPlatform local;
        fired = 0;
        local.advance_ns(c.created_at);
        volatile int32_t counter = c.count;
        TimerHandle t = timer_create(&counter, count_fire);
        ASSERT_NE(t, 0);
        int64_t due = c.created_at + tick_ns(c.count);
        local.advance_ns(due - 1 - local.now_ns());
        EXPECT_EQ(fired, 0) << c.count << " ticks from " << c.created_at;
        EXPECT_EQ(counter, 1);
        local.advance_ns(1);
        EXPECT_EQ(fired, 1) << c.count << " ticks from " << c.created_at;
        EXPECT_EQ(counter, 0);
        local.advance_ns(10 * seconds);  // stopped: no more decrements, no second call
        EXPECT_EQ(fired, 1);
        EXPECT_EQ(counter, 0);
        timer_delete(t);
    }
}

TEST_F(TimerTest, ReplyCountdownOf36TicksTakesAbout1977Milliseconds) {
    volatile int32_t counter = 36;
    timer_create(&counter, count_fire);
    vp.advance_ns(1977 * ms);
    EXPECT_EQ(fired, 0);
    vp.advance_ns(1 * ms);
    EXPECT_EQ(fired, 1);
}

TEST_F(TimerTest, WaitingLoopWakesExactlyOnTheFiringTick) {
    volatile int32_t counter = 36;
    timer_create(&counter, count_fire);
    while (!fired) wait_for_event();
    EXPECT_EQ(vp.now_ns(), tick_ns(36));
}

TEST_F(TimerTest, DeletedAndRestoredTimersStopCounting) {
    volatile int32_t a = 10, b = 10;
    TimerHandle ta = timer_create(&a, count_fire);
    timer_create(&b, count_fire);
    vp.advance_ns(tick_ns(3));
    EXPECT_EQ(a, 7);
    timer_delete(ta);
    vp.advance_ns(tick_ns(2));
    EXPECT_EQ(a, 7);
    EXPECT_EQ(b, 5);
    restore_vectors();
    vp.advance_ns(2 * seconds);
    EXPECT_EQ(b, 5);
    EXPECT_EQ(fired, 0);
    EXPECT_EQ(timer_create(nullptr, count_fire), 0);
}

// A callback that removes one timer and starts another, as a handler might.
TimerHandle doomed = 0;
volatile int32_t fresh_counter = 0;
void replace_timer() {
    timer_delete(doomed);
    fresh_counter = 1;
    timer_create(&fresh_counter, count_fire);
}

TEST_F(TimerTest, CallbackMayDeleteAndCreateTimersWithoutDisturbingTheOthers) {
    volatile int32_t first = 2, victim = 5, other = 3;
    doomed = timer_create(&victim, count_fire);
    timer_create(&first, replace_timer);
    timer_create(&other, count_fire);
    vp.advance_ns(tick_ns(2));
    EXPECT_EQ(first, 0);
    EXPECT_EQ(victim, 3);  // removed on tick 2 after its own turn
    EXPECT_EQ(other, 1);
    EXPECT_EQ(fresh_counter, 1);  // started at tick 2, its first tick is still to come
    vp.advance_ns(tick_ns(3) - tick_ns(2));
    EXPECT_EQ(other, 0);
    EXPECT_EQ(fired, 1);
    vp.advance_ns(tick_ns(1));
    EXPECT_EQ(fresh_counter, 0);
    EXPECT_EQ(fired, 2);
    EXPECT_EQ(victim, 3);
}

TEST_F(TimerTest, WaitTicksReturnsOnTheNthTickFromItsStart) {
    for (int n : {0, 1, 30, 27}) {
        vp.advance_ns(17 * ms);  // start between two ticks of any earlier timer
        int64_t start = vp.now_ns();
        wait_ticks(n);
        EXPECT_EQ(vp.now_ns() - start, tick_ns(n)) << n;
    }
}

TEST_F(TimerTest, IdleWaitWakesAtHalfSecondBoundariesOfTheTimeOfDay) {
    struct Case {
        int hundredths_now;
        int64_t wait_ns;
        int hundredths_after;
    } cases[] = {{0, 500 * ms, 50}, {50, 500 * ms, 0}, {37, 130 * ms, 50}, {99, 10 * ms, 0}};
    for (const Case& c : cases) {
        vp.set_time_of_day(11, 22, 33, c.hundredths_now);
        int64_t start = vp.now_ns();
        wait_for_event();
        EXPECT_EQ(vp.now_ns() - start, c.wait_ns) << c.hundredths_now;
        EXPECT_EQ(time_of_day().hundredths, c.hundredths_after) << c.hundredths_now;
    }
}

// A countdown wakes the wait only on its last tick (the ticks between are
// counted when the program looks), even when the program changes its count
// meanwhile; half-second boundaries and scripted keys wake it as before.
TEST_F(TimerTest, IdleWaitWakesOnACountdownsLastTickAndForScriptedKeys) {
    volatile int32_t counter = 100;
    timer_create(&counter, count_fire);
    const int64_t key_at = tick_ns(40) + 5 * ms;
    vp.type_at(key_at, "k");
    std::vector<int64_t> wakes;
    while (!fired) {
        wait_for_event();
        wakes.push_back(vp.now_ns());
        if (vp.now_ns() == key_at) {
            EXPECT_EQ(counter, 60);
            EXPECT_TRUE(key_waiting());
            read_key();
            counter = counter + 10;  // the program gives it longer
        }
    }
    EXPECT_EQ(wakes.back(), tick_ns(110));
    EXPECT_EQ(counter, 0);
    wakes.pop_back();
    for (int64_t w : wakes) EXPECT_TRUE(w % (500 * ms) == 0 || w == key_at) << "woken at " << w << " ns";
    EXPECT_EQ(wakes.size(), 13u);  // 12 half seconds up to 6 s and the key
}

TEST_F(TimerTest, VirtualClockStartsAt10OnMarch14th1994AndRollsOverMidnight) {
    TimeOfDay t = time_of_day();
    CalendarDate d = calendar_date();
    EXPECT_EQ(t.hour * 10000 + t.minute * 100 + t.second, 100000);
    EXPECT_EQ(t.hundredths, 0);
    EXPECT_EQ(d.year * 10000 + d.month * 100 + d.day, 19940314);

    vp.advance_ns(3723 * seconds + 450 * ms);
    t = time_of_day();
    EXPECT_EQ(t.hour * 10000 + t.minute * 100 + t.second, 110203);
    EXPECT_EQ(t.hundredths, 45);

    struct Case {
        int y, m, day;
        int next;  // the date after midnight
    } cases[] = {{1994, 3, 14, 19940315}, {1999, 12, 31, 20000101}, {1996, 2, 28, 19960229}};
    for (const Case& c : cases) {
        vp.set_date(c.y, c.m, c.day);
        vp.set_time_of_day(23, 59, 59, 90);
        vp.advance_ns(150 * ms);
        t = time_of_day();
        d = calendar_date();
        EXPECT_EQ(t.hour + t.minute + t.second, 0);
        EXPECT_EQ(t.hundredths, 5);
        EXPECT_EQ(d.year * 10000 + d.month * 100 + d.day, c.next);
    }
}

}  // namespace
}  // namespace korvan::platform
