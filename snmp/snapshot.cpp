/*
 * Condenses the station's state into one number, so that the main loop can tell whether the view
 * must be built again, and looks up OIDs in a finished view. The digest reads S and belongs to the
 * program's own thread. The lookups read only the view passed in and rely on its OID order, since
 * they search by halving.
 */
#include "snmp/snapshot.h"

#include <algorithm>
#include <string_view>

#include "base/state.h"
#include "korvan_mib_objects.h"

namespace korvan::snmp {

namespace {

// FNV-1a over the bytes of each value the view reads.
class Digest {
public:
    void add(std::string_view bytes) {
        // Where char is signed, a byte from 0x80 up would extend its sign into the upper bits
        // without the cast.
        for (const char c : bytes) value_ = (value_ ^ uint8_t(c)) * 0x100000001b3;
        value_ = (value_ ^ 0xff) * 0x100000001b3;  // a separator: "ab","c" is not "a","bc"
    }
    void add(uint64_t number) { add(std::string_view(reinterpret_cast<const char*>(&number), sizeof number)); }
    template <typename Table>
    void add_fields(const Table& table) {
        for (const auto& column : table)
            for (const DisplayField& f : column) add(f.text());
    }
    uint64_t value() const { return value_; }

private:
    uint64_t value_ = 0xcbf29ce484222325;
};

bool oid_less(const Instance& i, const Oid& name) { return i.oid < name; }

}  // namespace

// A value that is served but not added here stays stale in the view until some other one changes.
uint64_t station_digest() {
    Digest d;
    d.add(uint64_t(S.redundant_flag) << 8 | S.current_screen);
    d.add(uint64_t(S.line_errors) << 32 | S.reply_timeouts);
    d.add(uint64_t(S.notifications_raised) << 16 | uint16_t(S.com_port));
    d.add_fields(S.status_fields);
    d.add_fields(S.preselect_fields);
    d.add_fields(S.commutil_fields);
    for (const DeviceState& device : S.devices) {
        d.add(device.id.view());
        d.add(device.last_id.view());
        d.add(uint64_t(device.answered_ns));
        for (const FaultRaise& r : device.raised) {
            // The date is packed in decimal, so 7 March 2024 gives 20240307, which fits the lower
            // 32 bits beside the record.
            d.add(uint64_t(r.record) << 32 | uint32_t(r.date.year * 10000 + r.date.month * 100 + r.date.day));
            d.add(uint64_t(r.time.hour * 1000000 + r.time.minute * 10000 + r.time.second * 100 + r.time.hundredths));
        }
        d.add(uint64_t(device.no_comm) | uint64_t(device.locked) << 8 | uint64_t(device.ku_band) << 16 |
              uint64_t(device.preset_programmed[0]) << 24 | uint64_t(device.preset_programmed[1]) << 32 |
              uint64_t(device.preset_programmed[2]) << 40);
    }
    // The log table serves the newest records; a record removed in the middle
    // changes the count.
    const std::size_t records = S.fault_log.size();
    d.add(records);
    // With 25 records and a limit of 20 this starts at 5. The comparison comes first because the
    // unsigned difference would wrap for a shorter log.
    for (std::size_t i = records > recent_fault_records ? records - recent_fault_records : 0; i < records; ++i) {
        const FaultRecord r = S.fault_log.at(i);
        d.add(S.fault_log.number_at(i));
        d.add(r.date.view());
        d.add(r.time.view());
        d.add(r.equipment.view());
        d.add(r.text.view());
    }
    return d.value();
}

// The pointer leads into `view`, so the caller must hold the view while using it.
const Instance* instance_at(const View& view, const Oid& name) {
    auto it = std::lower_bound(view.begin(), view.end(), name, oid_less);
    return it != view.end() && it->oid == name ? &*it : nullptr;
}

const Instance* instance_after(const View& view, const Oid& name) {
    // An instance equal to `name` is skipped, so a walk moves on; `name` itself need not exist.
    auto it = std::upper_bound(view.begin(), view.end(), name, [](const Oid& n, const Instance& i) { return n < i.oid; });
    return it != view.end() ? &*it : nullptr;
}

bool below_a_mib_object(const Oid& name) {
    // Each entry is a length followed by that many subidentifiers, and a length of 0 ends the
    // table.
    for (const uint32_t* o = mib_readable_objects; *o; o += *o + 1) {
        const std::size_t length = *o;
        // An OID equal to the object's own does not count, as it names no instance.
        if (name.size() > length && std::equal(o + 1, o + 1 + length, name.begin())) return true;
    }
    return false;
}

}  // namespace korvan::snmp
