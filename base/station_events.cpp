/*
 * Tells registered listeners about events by calling each in turn on the caller's thread. The list
 * lives in the shared state S as plain pointers, so a listener must stay alive until it is
 * removed.
 */
#include "base/station_events.h"

#include <algorithm>

#include "base/state.h"

namespace korvan {

namespace {

template <typename Call>
void announce(Call call) {
    // A callback must not add or remove listeners, since changing the list would invalidate this
    // loop.
    for (StationListener* listener : S.station_listeners) call(*listener);
}

}  // namespace

void add_station_listener(StationListener* listener) { S.station_listeners.push_back(listener); }

void remove_station_listener(StationListener* listener) {
    auto& all = S.station_listeners;
    // Drops every entry equal to the pointer; an unregistered one changes nothing.
    all.erase(std::remove(all.begin(), all.end(), listener), all.end());
}

void announce_program_started() {
    announce([](StationListener& l) { l.program_started(); });
}

void announce_program_stopping() {
    announce([](StationListener& l) { l.program_stopping(); });
}

void announce_fault_recorded(const FaultRecord& record) {
    announce([&](StationListener& l) { l.fault_recorded(record); });
}

void note_fault_raised(int device, int row, uint32_t record) {
    FaultRaise& raise = S.devices[device].raised[row];
    raise.date = platform::calendar_date();
    raise.time = platform::time_of_day();
    raise.record = record;
}

void announce_fault_cleared(int device, int row) {
    announce([&](StationListener& l) { l.fault_cleared(device, row); });
}

void set_no_comm(int device, bool lost) {
    if (!lost) S.devices[device].last_id = S.devices[device].id;
    uint8_t& flag = S.devices[device].no_comm;
    const bool changed = flag != (lost ? 1 : 0);
    // Set before announcing, so a listener reading the state already sees the new value.
    flag = lost ? 1 : 0;
    if (changed) announce([&](StationListener& l) { l.communication_changed(device, lost); });
}

}  // namespace korvan
