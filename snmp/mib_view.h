// KORVAN-MIB as values: every object instance of this station, read from the
// program's state, in OID order, and the notifications as they are raised.
// Nothing here knows net-snmp, so the view is tested on its own. Everything
// here is called on the program's own thread, where the state lives.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/state.h"

#ifndef KORVAN_ENTERPRISE
#error "KORVAN_ENTERPRISE is taken from mib/KORVAN-MIB.txt by the build"
#endif

namespace korvan::snmp {

using Oid = std::vector<uint32_t>;

// iso.org.dod.internet.private.enterprises.<KORVAN_ENTERPRISE>: korvanMIB.
Oid korvan_oid(std::initializer_list<uint32_t> below);

struct Instance {
    // seconds_since: a Gauge32 of the whole seconds from `number` (a
    // std::chrono::steady_clock time in nanoseconds) to the request; see
    // served_number.
    enum Kind { integer, unsigned32, counter32, gauge32, octets, seconds_since };
    Oid oid;
    Kind kind = integer;
    int64_t number = 0;
    std::string text;
};

// The number to send for an instance at the steady-clock time `now_ns` of
// the request: `number` itself, except for seconds_since.
int64_t served_number(const Instance& instance, int64_t now_ns);

// Every instance of this station (S.options.station), sorted by OID.
std::vector<Instance> mib_instances();

// A subtree to register for this station: `oid`, or with `range_subid` (the
// 1-based position of one subidentifier of `oid`, 0 for none) every OID
// that has there a value from the one in `oid` up to `range_upper`, as
// AgentX and netsnmp_handler_registration's range_subid / range_ubound
// give it. The subtrees of two station numbers never overlap, so the
// korvans of several stations register beside one another on one master.
struct Subtree {
    Oid oid;
    uint32_t range_subid = 0;
    uint32_t range_upper = 0;
};
std::vector<Subtree> station_subtrees();

// korvanTerminalProduct (the sysObjectID for the master's snmpd.conf) and
// korvanAgentCapabilities of KORVAN-CAPABILITY-MIB (a sysORTable entry the
// subagent may add).
Oid product_oid();
Oid agent_capabilities_oid();

// The KorvanFaultCode of a fault record: by its equipment and text in the
// fault text table; 100 (other) for a text that is in none.
int fault_code(const FaultRecord& record);
// The KorvanSeverity of a KorvanFaultCode: 1 critical ... 4 warning.
int severity_of(int code);

// Fault records the log table keeps, the newest ones.
constexpr int recent_fault_records = 20;

// One notification: its OID (snmpTrapOID.0) and its objects, in order.
// Each is built when its event happens, which gives it the station's next
// sequence number and fixes its values and its time.
struct Notification {
    Oid oid;
    std::vector<Instance> objects;
};
// korvanFaultRaised for a record just added (the newest of the log).
Notification fault_raised_notification(const FaultRecord& record);
// korvanFaultCleared for the indicator at status row `row` of `device`.
Notification fault_cleared_notification(int device, int row);
// korvanCommunicationLost or korvanCommunicationRestored.
Notification communication_notification(int device, bool lost);

}  // namespace korvan::snmp
