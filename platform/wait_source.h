// A module outside the program's own loop (the SNMP subagent) that waits on
// descriptors of its own: before the platform blocks, it adds them and its
// next deadline to the wait; after every wait it is served once. It must never
// block, or the bus and the keyboard would wait with it.
#pragma once

#include <poll.h>

#include <cstdint>
#include <vector>

namespace korvan::platform {

class WaitSource {
public:
    virtual ~WaitSource() = default;
    // Appends the descriptors to watch; returns the monotonic time (as
    // `now_ns`) by which it wants serving, or INT64_MAX for none.
    virtual int64_t prepare_wait(std::vector<pollfd>& fds, int64_t now_ns) = 0;
    // Called after each wait, whatever ended it.
    virtual void serve() = 0;
};

void add_wait_source(WaitSource* source);
void remove_wait_source(WaitSource* source);

}  // namespace korvan::platform
