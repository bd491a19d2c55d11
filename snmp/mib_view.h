// KORVAN-MIB as values: every object instance the subagent serves, read from
// the program's state at the moment of the request, in OID order. Nothing
// here knows net-snmp, so the view is tested on its own.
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
    enum Kind { integer, unsigned32, counter32, gauge32, octets };
    Oid oid;
    Kind kind = integer;
    int64_t number = 0;
    std::string text;
};

// Every instance, sorted by OID.
std::vector<Instance> mib_instances();

// The KorvanFaultCode of a fault record: by its equipment and text in the
// fault text table; 100 (other) for a text that is in none.
int fault_code(const FaultRecord& record);

// Fault records the log table keeps, the newest ones.
constexpr int recent_fault_records = 20;

// The notifications and the columns they carry.
Oid fault_raised_oid();
Oid communication_lost_oid();
Oid communication_restored_oid();
// The instances of korvanFaultRaised for record `number` (1 = oldest) and of
// the communication notifications for a device index (device_rsu ...).
std::vector<Instance> fault_raised_objects(const FaultRecord& record, uint32_t number);
std::vector<Instance> communication_objects(int device);

}  // namespace korvan::snmp
