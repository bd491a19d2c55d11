// What the rest of the station hears of a running KORVAN: a new fault
// record, a fault indicator leaving "FLT", a device's communication lost or
// back, the program starting and stopping. The system log and the SNMP subagent listen; with no listener
// (the program as started without options) announcing costs nothing.
#pragma once

#include <cstdint>

namespace korvan {

struct FaultRecord;

class StationListener {
public:
    virtual ~StationListener() = default;
    virtual void program_started() {}
    virtual void program_stopping() {}
    virtual void fault_recorded(const FaultRecord&) {}
    // The indicator at status row `row` of `device` showed "FLT" and shows
    // no fault now ("OK*", "OK " or "N/A").
    virtual void fault_cleared(int /*device*/, int /*row*/) {}
    // device: device_rsu, device_unit_a or device_unit_b.
    virtual void communication_changed(int /*device*/, bool /*lost*/) {}
};

void add_station_listener(StationListener* listener);
void remove_station_listener(StationListener* listener);

void announce_program_started();
void announce_program_stopping();
void announce_fault_recorded(const FaultRecord& record);

// The indicator at status row `row` of `device` turned to "FLT" now and
// made the fault record of run-wide number `record` (0 none).
void note_fault_raised(int device, int row, uint32_t record);
void announce_fault_cleared(int device, int row);

// Sets the device's no-communication flag; a change is announced (the first
// identification after start-up counts as communication coming back). A
// device that answers has its identification kept as the last one seen.
void set_no_comm(int device, bool lost);

}  // namespace korvan
