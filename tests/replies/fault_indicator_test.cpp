// Fault indicators: every transition, and one fault record per new fault.
#include <string>
#include <vector>

#include "tests/replies/reply_fixture.h"

namespace korvan::test {
namespace {

using FaultIndicator = ReplyTest;

// Reports on Unit A's LNA indicator (row 19): F fault, C clear, N not
// applicable, L the operator clears the latches.
struct Sequence {
    const char* reports;
    std::vector<std::string> shown;  // value and drawn flag after each report, e.g. "FLT0"
    std::size_t records;
};

TEST_F(FaultIndicator, Transitions) {
    const Sequence sequences[] = {
        {"FFFFFFFFFF", {"FLT0", "FLT1", "FLT1", "FLT1", "FLT1", "FLT1", "FLT1", "FLT1", "FLT1", "FLT1"}, 1},
        {"FCF", {"FLT0", "OK*0", "FLT0"}, 2},
        {"FCC", {"FLT0", "OK*0", "OK*1"}, 1},
        {"FLC", {"FLT0", "FLT0", "OK 0"}, 1},
        {"FCLC", {"FLT0", "OK*0", "OK*0", "OK 0"}, 1},
        {"CC", {"OK 0", "OK 1"}, 0},
        {"NNF", {"N/A0", "N/A1", "FLT0"}, 1},
        // Clear after "N/A": the indicator returns to "OK " (or "OK*" while a
        // fault seen earlier is still latched) instead of keeping "N/A".
        {"NC", {"N/A0", "OK 0"}, 0},
        {"FNC", {"FLT0", "N/A0", "OK*0"}, 1},
        {"FNLC", {"FLT0", "N/A0", "N/A0", "OK 0"}, 1},
    };
    for (const Sequence& seq : sequences) {
        reset_state();
        S.polled_device = device_unit_a;
        S.pending_command = poll_unit_a_fault_status;
        DisplayField& field = S.status_fields[1][19];
        std::string steps = seq.reports;
        for (std::size_t i = 0; i < steps.size(); ++i) {
            S.fault_row = 19;
            switch (steps[i]) {
                case 'F': set_fault_indicator(); break;
                case 'C': clear_fault_indicator(); break;
                case 'N':
                    S.not_applicable_pending = 1;
                    set_fault_indicator();
                    break;
                default: field.latched = 0; break;
            }
            std::string shown = std::string(field.text()) + char('0' + field.drawn);
            EXPECT_EQ(shown, seq.shown[i]) << seq.reports << " step " << i;
            EXPECT_EQ(S.not_applicable_pending, 0);
        }
        EXPECT_EQ(S.fault_log.size(), seq.records) << seq.reports;
    }
}

TEST_F(FaultIndicator, NotApplicableNeverLatchesNorLogs) {
    S.polled_device = device_unit_b;
    S.pending_command = poll_unit_b_fault_status;
    S.fault_row = 14;
    S.not_applicable_pending = 1;
    set_fault_indicator();
    EXPECT_EQ(S.status_fields[2][14].latched, 0);
    EXPECT_TRUE(S.fault_log.empty());
    EXPECT_FALSE(dir.exists("korvan.flt"));
}

TEST_F(FaultIndicator, RecordNamesTheEquipmentOfTheFaultPoll) {
    struct Case {
        int code;
        int device;
        int row;
        const char* equipment;
        const char* text;
    } cases[] = {
        {poll_rsu_fault_status, device_rsu, 12, "RSU", "P05:  Internal +5 volt power"},
        {poll_unit_a_fault_status, device_unit_a, 14, "Unit A", " UL:  Uplink Fault"},
        {poll_unit_b_fault_status, device_unit_b, 18, "Unit B", "HPA:  High Power Amplifier fault"},
    };
    for (const Case& c : cases) {
        S.pending_command = static_cast<uint8_t>(c.code);
        S.polled_device = static_cast<uint8_t>(c.device);
        S.fault_row = static_cast<uint8_t>(c.row);
        set_fault_indicator();
        EXPECT_EQ(S.status_fields[c.device][c.row].latched, 1);
        EXPECT_EQ(S.fault_log.back().equipment.view(), c.equipment);
        EXPECT_EQ(S.fault_log.back().text.view(), c.text);
    }
    // Each new fault is in the file at once.
    EXPECT_EQ(dir.read("korvan.flt"),
              "03/14/94\t10:00:00\tRSU\tP05:  Internal +5 volt power\r\n"
              "03/14/94\t10:00:00\tUnit A\t UL:  Uplink Fault\r\n"
              "03/14/94\t10:00:00\tUnit B\tHPA:  High Power Amplifier fault\r\n");
}

}  // namespace
}  // namespace korvan::test
