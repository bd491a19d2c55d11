// What the subagent's own thread is handed by the main loop: the view as it
// was when the station last changed, and the notifications still to be
// sent. Only the main loop reads the program's state; the agent thread reads
// only what is handed over here.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

#include "snmp/mib_view.h"

namespace korvan::snmp {

using View = std::vector<Instance>;

// A digest of everything the view is built from: the view is built again
// only when it changes. Cheap enough for every pass of the main loop.
uint64_t station_digest();

// The first instance after `name` in a sorted view, or the one equal to it.
const Instance* instance_at(const View& view, const Oid& name);
const Instance* instance_after(const View& view, const Oid& name);
// True when `name` lies below an object KORVAN-MIB defines for reading: an
// instance that may be absent now, not an object that does not exist.
bool below_a_mib_object(const Oid& name);

// A notification that could not be sent waits here, the newest
// `kept_notifications` of them, oldest first.
constexpr std::size_t kept_notifications = 100;

class Handover {
public:
    void publish(std::shared_ptr<const View> view) {
        std::lock_guard lock(mutex_);
        view_ = std::move(view);
    }
    std::shared_ptr<const View> view() const {
        std::lock_guard lock(mutex_);
        return view_;
    }

    // The oldest is dropped when the queue is full.
    void queue(Notification n) {
        std::lock_guard lock(mutex_);
        if (pending_.size() == kept_notifications) {
            pending_.pop_front();
            ++dropped_;
        }
        pending_.push_back(std::move(n));
    }
    // The notifications waiting, oldest first, left in the queue until
    // `delivered` says how many reached the master.
    std::vector<Notification> waiting() const {
        std::lock_guard lock(mutex_);
        return {pending_.begin(), pending_.end()};
    }
    // The first `count` of what `waiting` returned reached the master; the
    // ones dropped meanwhile for newer ones are not counted twice.
    void delivered(std::size_t count, uint64_t dropped_before) {
        std::lock_guard lock(mutex_);
        const uint64_t lost = dropped_ - dropped_before;
        count = count > lost ? std::size_t(count - lost) : 0;
        pending_.erase(pending_.begin(), pending_.begin() + std::ptrdiff_t(std::min(count, pending_.size())));
    }
    uint64_t dropped() const {
        std::lock_guard lock(mutex_);
        return dropped_;
    }
    std::size_t pending() const {
        std::lock_guard lock(mutex_);
        return pending_.size();
    }

private:
    mutable std::mutex mutex_;
    std::shared_ptr<const View> view_;
    std::deque<Notification> pending_;
    uint64_t dropped_ = 0;
};

}  // namespace korvan::snmp
