// When the platform shows the page, looks at its lines and its display
// again, and counts the half seconds of the time of day: the moments those
// decisions rest on, and the decisions as functions of them and `now`. The
// platform tells it what happened (the page seen changed, presented, a port
// written, a look, a wait) and asks it what is due; it knows no backend, no
// port and no clock of its own.
#pragma once

#include <cstdint>

#include "platform/platform.h"

namespace korvan::platform {

constexpr int64_t ns_per_ms = 1000000;
constexpr int64_t ns_per_s = 1000 * ns_per_ms;
constexpr int64_t no_event = INT64_MAX;
constexpr int64_t never = INT64_MIN / 2;  // when what has not happened yet happened: long past
// How long a changed page may wait for the program to pause before it is
// shown anyway.
constexpr int64_t overdue_present_ns = 100 * ns_per_ms;
// A look at a line or a keyboard that has a descriptor is a system call, and
// the program asks for keys, bytes and the clock many times between two
// waits: between waits it looks again only after this long. A wait is a look.
constexpr int64_t look_again_ns = ns_per_ms;

class WaitPolicy {
public:
    static constexpr int64_t half_second_ns = 500 * ns_per_ms;

    // What the display asks of the presentations: the least time between
    // two, and the least time from bytes handed to a port to the next.
    struct Spacing {
        int64_t interval_ns = 0;
        int64_t after_write_ns = 0;
    };

    // ---- the page ----
    // The page was looked at and differs (or not) from the one shown: the
    // first moment it differs is when it starts to be overdue.
    void page_seen(int64_t now, bool changed);
    // The page was shown; the display wants to be shown it again after
    // wake_after_ms whether it changed or not (negative: never).
    void presented(int64_t now, int wake_after_ms);
    // A command written: its answer is awaited until the line gives
    // anything but the command's own echo.
    void port_written(int64_t now) {
        last_port_write_ns_ = now;
        answer_awaited_ = true;
    }
    void port_heard() { answer_awaited_ = false; }
    // A key came: its echo is not kept waiting for an answer.
    void key_taken() { key_since_present_ = true; }
    // When the page is to be shown: about to wait, as soon as the spacing
    // allows; in a loop kept busy, once it has waited overdue_present_ns
    // (however often the program writes). A wait for an answer is no pause:
    // the answer comes within milliseconds, and at its wake-up the poll
    // either sends the next command or falls quiet, so a poll's run of
    // answers is shown once, not once a command. An overdue page is shown
    // 2 ms after a command, as any page; and the wait is over when a key
    // came since the page was last shown, or overdue_present_ns after a
    // command nothing answered. An unchanged page is due only when the
    // display asked to be woken. no_event: not at all.
    int64_t present_due_ns(int64_t now, bool changed, bool about_to_wait, Spacing spacing) const;
    bool present_due(int64_t now, bool changed, bool about_to_wait, Spacing spacing) const {
        return now >= present_due_ns(now, changed, about_to_wait, spacing);
    }

    // ---- the looks at the lines and the display ----
    bool lines_look_due(int64_t now) const { return now - lines_looked_ns_ >= look_again_ns; }
    void lines_looked(int64_t now) { lines_looked_ns_ = now; }
    bool display_look_due(int64_t now) const { return now - display_pumped_ns_ >= look_again_ns; }
    // A look at the display, which holds input that becomes a key by itself
    // after again_ms (negative: none): it is looked at again then, however
    // long nothing else happens.
    void display_looked(int64_t now, int again_ms = -1) {
        display_pumped_ns_ = now;
        display_again_ns_ = again_ms < 0 ? no_event : now + again_ms * ns_per_ms;
    }
    int64_t display_again_ns() const { return display_again_ns_; }
    // A wait ended at `now`: it looked at the lines, and the display, whose
    // own wake-up may have ended it, is to be looked at next.
    void waited(int64_t now);

    // ---- the half seconds ----
    // Whether the boundaries are counted yet (a first look has found the
    // next one).
    bool counting() const { return next_half_second_at_ != no_event; }
    // The first look: by_clock is the next boundary by the time of day
    // (no_event when it cannot tell), second_half whether the time of day
    // is in the second half of its second.
    void start_half_seconds(int64_t by_clock, bool second_half);
    // Every boundary passed by `now`, however late the look. The time of day
    // read a hair apart from the steady clock names the boundary just
    // counted or the one ahead; any other one means the clock was set, and
    // the boundaries follow it.
    void count_half_seconds(int64_t now, int64_t by_clock);
    int64_t half_seconds() const { return half_seconds_; }
    // When the boundary that brings the count to `count` passes (now when it
    // has; no_event for no_half_second). Where the display shows the steps
    // of the cursor's blink, every boundary is one. Before the first look,
    // the next boundary by the clock, by_clock.
    int64_t half_second_due_ns(int64_t now, int64_t count, bool blink_steps, int64_t by_clock) const;

private:
    bool awaiting_answer(int64_t now) const {
        return answer_awaited_ && !key_since_present_ && now < last_port_write_ns_ + overdue_present_ns;
    }

    int64_t last_present_ns_ = never;
    int64_t changed_since_ns_ = no_event;  // when the page first differed from the one shown
    int64_t backend_wake_ns_ = no_event;   // when the display asked to be shown the page again
    int64_t last_port_write_ns_ = never;
    bool answer_awaited_ = false;     // a command written, nothing heard since
    bool key_since_present_ = false;  // a key taken since the page was last shown
    int64_t lines_looked_ns_ = never;  // the lines read or waited on
    int64_t display_pumped_ns_ = never;
    int64_t display_again_ns_ = no_event;  // when the display's held input becomes a key
    int64_t half_seconds_ = 0;                // the boundaries counted so far
    int64_t next_half_second_at_ = no_event;  // ... and the next one (none before the first look)
};

}  // namespace korvan::platform
