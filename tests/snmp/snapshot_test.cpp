// What the main loop hands the agent thread: the view is built again exactly
// when what it shows changed, and the notifications that wait are the
// newest ones, oldest first, leaving only once delivered.
#include <gtest/gtest.h>

#include <functional>

#include "base/state.h"
#include "snmp/snapshot.h"

namespace korvan::snmp {
namespace {

// Compares by position, so the same instances in another order count as a change. The sizes are
// compared first because the loop indexes b with a's length.
bool same(const View& a, const View& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (a[i].oid != b[i].oid || a[i].kind != b[i].kind || a[i].number != b[i].number || a[i].text != b[i].text)
            return false;
    return true;
}

// Records built here differ in their time alone, so a test that swaps one for another changes no
// other field.
FaultRecord record(const char* time) {
    FaultRecord r;
    r.date = "12/24/26";
    r.time = time;
    r.equipment = "Unit B";
    r.text = "HPA:  High Power Amplifier fault";
    return r;
}

// Each case makes one change to a freshly set station and holds the view and the digest to the
// same expectation. A digest that misses a visible change fails, and so does one that moves when
// the view stays the same.
TEST(StationDigestTest, ChangesWheneverTheViewDoesAndOnlyThen) {
    struct Case {
        const char* what;
        std::function<void()> change;
        bool view_changes;
    } cases[] = {
        {"a status value", [] { S.status_fields[device_unit_a][0].set("6250.5"); }, true},
        {"a fault indicator", [] { S.status_fields[device_unit_b][18].set("FLT"); }, true},
        {"an address", [] { S.commutil_fields[device_unit_b][0].set("7"); }, true},
        {"an identification", [] { S.devices[device_unit_b].id = "MVX-740R SW_2.10"; }, true},
        {"communication lost", [] { S.devices[device_rsu].no_comm = 1; }, true},
        {"the configuration", [] { S.redundant_flag = 0; }, true},
        {"the screen", [] { S.current_screen = screen_fault_log; }, true},
        {"a line error", [] { ++S.line_errors; }, true},
        {"a reply time-out", [] { ++S.reply_timeouts; }, true},
        {"a new fault record", [] { S.fault_log.push_back(record("10:00:09")); }, true},
        {"a record removed and one added",
         [] {
             // Takes out 10:00:03 and appends 10:00:10, so the log holds four records before and
             // after. A digest that looked only at the number of records would miss this.
             S.fault_log.erase(S.fault_log.begin() + 2);
             S.fault_log.push_back(record("10:00:10"));
         },
         true},
        {"a device's newest answer", [] { S.devices[device_unit_a].answered_ns = 5'000'000'000; }, true},
        {"a notification numbered", [] { ++S.notifications_raised; }, true},
        {"the poll step", [] { S.devices[device_unit_a].poll_step = 3; }, false},
        {"the reply buffer", [] { S.reply_write_pointer = 5; }, false},
    };
    for (const Case& c : cases) {
        // The cases write to the global S, so without a reset each would start from what the one
        // before it left behind.
        reset_state();
        // Start values that the cases can move away from: the configuration case sets this flag to
        // 0 and the screen case leaves screen_status, which would change nothing if they began
        // there.
        S.redundant_flag = 1;
        S.current_screen = screen_status;
        for (DeviceState& d : S.devices) d.id = "MVX-740 SW_2.10";
        for (const char* t : {"10:00:01", "10:00:02", "10:00:03", "10:00:04"}) S.fault_log.push_back(record(t));
        // Digest and view are both taken before the change, from the same state, so the two
        // comparisons below judge the same step.
        const uint64_t digest = station_digest();
        const View view = mib_instances();
        c.change();
        EXPECT_EQ(!same(mib_instances(), view), c.view_changes) << c.what;
        EXPECT_EQ(station_digest() != digest, c.view_changes) << c.what;
    }
}

TEST(ViewLookupTest, FindsAnInstanceAndTheOneAfterAName) {
    reset_state();
    S.redundant_flag = 1;
    const View view = mib_instances();
    // Stops the test here if the view is too short, since view[5] and view[6] are indexed below.
    ASSERT_GT(view.size(), 10u);
    EXPECT_EQ(instance_at(view, view[5].oid), &view[5]);
    Oid inside = view[5].oid;
    inside.push_back(1);  // below an instance: not one
    EXPECT_EQ(instance_at(view, inside), nullptr);
    EXPECT_EQ(instance_after(view, view[5].oid), &view[6]);
    // A longer name sorts right after its own prefix, so the name below view[5] still comes before
    // view[6]. The search has to work for names that are not in the view.
    EXPECT_EQ(instance_after(view, inside), &view[6]);
    // The bare prefix comes before every name under it, so a walk can start there and get the
    // first instance; after the last one the answer is null.
    EXPECT_EQ(instance_after(view, korvan_oid({})), &view[0]);
    EXPECT_EQ(instance_after(view, view.back().oid), nullptr);
}

// Only names are asked about here, with no view built: a name counts when something follows an
// accessible object's own name, whether or not such an instance exists.
TEST(ViewLookupTest, TellsAnAbsentInstanceFromAnObjectTheMibLacks) {
    EXPECT_TRUE(below_a_mib_object(korvan_oid({1, 4, 1, 3, 9})));  // korvanTermRfText of no such device
    EXPECT_TRUE(below_a_mib_object(korvan_oid({1, 1, 1, 2, 1})));  // korvanStationName.1
    EXPECT_TRUE(below_a_mib_object(korvan_oid({1, 1, 1, 2, 7, 7})));
    EXPECT_FALSE(below_a_mib_object(korvan_oid({1, 4, 1, 3})));    // the column itself
    EXPECT_FALSE(below_a_mib_object(korvan_oid({1, 4, 1, 99, 2})));
    EXPECT_FALSE(below_a_mib_object(korvan_oid({1, 99, 0})));
    EXPECT_FALSE(below_a_mib_object(korvan_oid({1, 2, 1, 1, 2})));  // korvanDeviceIndex: not accessible
    EXPECT_FALSE(below_a_mib_object(korvan_oid({0, 1, 0})));        // a notification
}

// Puts n in the object's value as well as its name, so a test can tell which notification it holds
// from objects[0].number.
Notification numbered(int n) { return {korvan_oid({0, 1}), {{korvan_oid({9, uint32_t(n)}), Instance::integer, n, {}}}}; }

TEST(HandoverTest, KeepsTheNewestNotificationsUntilDelivered) {
    Handover h;
    // Queues five more than are kept: numbers 1 to 5 fall out and 6 becomes the oldest.
    for (int n = 1; n <= int(kept_notifications) + 5; ++n) h.queue(numbered(n));
    std::vector<Notification> waiting = h.waiting();
    ASSERT_EQ(waiting.size(), kept_notifications);
    EXPECT_EQ(waiting.front().objects[0].number, 6);  // the five oldest gave way
    EXPECT_EQ(waiting.back().objects[0].number, int64_t(kept_notifications) + 5);

    // Three sent; meanwhile two more arrive and push the two oldest out.
    const uint64_t dropped = h.dropped();
    // The queue is full, so these two push out 6 and 7, and h.dropped() moves on past the count
    // saved above.
    h.queue(numbered(200));
    h.queue(numbered(201));
    // The three sent were 6, 7 and 8. The saved count shows that two of them have already been
    // dropped, so only 8 is left to remove and 9 comes to the front. Removing three from the front
    // regardless would lose 9 and 10 undelivered.
    h.delivered(3, dropped);
    waiting = h.waiting();
    ASSERT_EQ(waiting.size(), kept_notifications - 1);
    EXPECT_EQ(waiting.front().objects[0].number, 9);
    EXPECT_EQ(waiting.back().objects[0].number, 201);

    // Nothing was queued since the list was read, so the current count fits and the whole list
    // goes.
    h.delivered(waiting.size(), h.dropped());
    EXPECT_EQ(h.pending(), 0u);
}

}  // namespace
}  // namespace korvan::snmp
