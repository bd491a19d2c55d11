/*
 * Decides from remembered moments when the page is due to be shown and when the next half second
 * falls. Event calls such as page_seen, presented and waited only store times, and the due
 * functions are const and work from those times and the caller's `now`. Half seconds are counted
 * against the steady clock and checked against the time of day at each look.
 */
#include "platform/wait_policy.h"

#include <algorithm>
#include <cstdlib>

namespace korvan::platform {

void WaitPolicy::page_seen(int64_t now, bool changed) {
    // A page that changes back before it is shown is no longer waiting, so a later change starts
    // its delay afresh.
    if (!changed) changed_since_ns_ = no_event;
    else if (changed_since_ns_ == no_event) changed_since_ns_ = now;
}

void WaitPolicy::presented(int64_t now, int wake_after_ms) {
    changed_since_ns_ = no_event;
    key_since_present_ = false;
    last_present_ns_ = now;
    backend_wake_ns_ = wake_after_ms < 0 ? no_event : now + wake_after_ms * ns_per_ms;
}

int64_t WaitPolicy::present_due_ns(int64_t now, bool changed, bool about_to_wait, Spacing spacing) const {
    const int64_t late = about_to_wait ? 0 : overdue_present_ns;
    if (!changed) return backend_wake_ns_ == no_event ? no_event : backend_wake_ns_ + late;
    const int64_t since = changed_since_ns_ == no_event ? now : changed_since_ns_;
    const int64_t after_write = last_port_write_ns_ + spacing.after_write_ns;
    if (about_to_wait && awaiting_answer(now)) {
        // Held for the answer's wake-up. A page overdue by the time the
        // command has left is shown then, well before its answer; one whose
        // answer never comes, once the wait for it is over; none later than
        // twice overdue, however often the program writes.
        const bool overdue = std::max(now, after_write) >= since + overdue_present_ns;
        // With a change at 0 ms and after_write_ns of 2 ms, a command at 95 ms holds the page
        // until 195 ms, but one at 99 ms lets it out at 101 ms.
        const int64_t held = overdue ? after_write : last_port_write_ns_ + overdue_present_ns;
        return std::min(std::max(last_present_ns_ + spacing.interval_ns, held), since + 2 * overdue_present_ns);
    }
    const int64_t due = std::max({last_present_ns_ + spacing.interval_ns, after_write, since + late});
    return std::min(due, since + overdue_present_ns);  // however often the program writes
}

void WaitPolicy::waited(int64_t now) {
    lines_looked_ns_ = now;
    // The value `never` makes display_look_due true at the next question, however recent the last
    // look.
    display_pumped_ns_ = never;
}

void WaitPolicy::start_half_seconds(int64_t by_clock, bool second_half) {
    half_seconds_ = second_half ? 1 : 0;
    next_half_second_at_ = by_clock;
}

void WaitPolicy::count_half_seconds(int64_t now, int64_t by_clock) {
    if (now >= next_half_second_at_) {
        // With the next boundary at 500 ms and a look at 1600 ms, 1 + 1100 / 500 gives 3 passed,
        // and the next becomes 2000 ms.
        const int64_t passed = 1 + (now - next_half_second_at_) / half_second_ns;
        half_seconds_ += passed;
        next_half_second_at_ += passed * half_second_ns;
    }
    const int64_t apart = std::abs(by_clock - next_half_second_at_);
    if (apart > ns_per_ms && std::abs(apart - half_second_ns) > ns_per_ms) next_half_second_at_ = by_clock;
}

int64_t WaitPolicy::half_second_due_ns(int64_t now, int64_t count, bool blink_steps, int64_t by_clock) const {
    if (blink_steps) count = std::min(count, half_seconds_ + 1);
    if (!counting()) return count == no_half_second ? no_event : by_clock;
    if (count == no_half_second) return no_event;
    return count <= half_seconds_ ? now : next_half_second_at_ + (count - half_seconds_ - 1) * half_second_ns;
}

}  // namespace korvan::platform
