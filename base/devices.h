// The devices on the bus, one constant record each: the RSU-743 switch unit
// and the two MVX-740 terminals, Unit A and Unit B. Where each device's
// values stand on the screens, how it is named, which words reach it and how
// its fault-status reply reads are facts of the device, kept here once; every
// table indexed by device takes them from its record.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

namespace korvan {

// Device index: the column of every field table and of `State::devices`.
enum : uint8_t { device_rsu = 0, device_unit_a = 1, device_unit_b = 2 };
constexpr int device_count = 3;

// One fault indicator of a fault-status reply: its status row, the text of
// its fault-log record, and the bits tested on the character codes of the
// reply's work text (0 past its end); na_bit 0 means no not-applicable bit.
struct FaultRow {
    uint8_t row;
    uint8_t na_char, na_bit;
    uint8_t fault_char, fault_bit;
    const char* text;
};

// The switch unit answers PACFS with four characters of fault bits.
inline constexpr FaultRow switch_unit_fault_rows[] = {
    {10, 0, 0, 0, 0x01, "XVA:  Input Power Unit A"},
    {11, 0, 0, 0, 0x02, "XVB:  Input Power Unit B"},
    {12, 0, 0, 0, 0x04, "P05:  Internal +5 volt power"},
    {13, 0, 0, 1, 0x01, "P32:  Internal +32 volt power"},
    {14, 1, 0x20, 1, 0x02, "ULA:  Uplink Fault on Unit A"},
    {15, 1, 0x40, 1, 0x04, "ULB:  Uplink Fault on Unit B"},
    {16, 2, 0x10, 2, 0x01, "ULS:  Uplink Switch Ambiguity"},
    {17, 2, 0x20, 2, 0x02, "DLA:  Downlink Fault on Unit A"},
    {18, 2, 0x40, 2, 0x04, "DLB:  Downlink Fault on Unit B"},
    {19, 3, 0x10, 3, 0x01, "DLS:  Downlink Switch Ambiguity"},
};

// A terminal answers PACFS with five.
inline constexpr FaultRow terminal_fault_rows[] = {
    {13, 0, 0, 0, 0x01, "RST:  Unit experienced a Restart"},
    {14, 0, 0x20, 0, 0x02, " UL:  Uplink Fault"},
    {15, 0, 0x40, 0, 0x04, " DL:  Downlink Fault"},
    {16, 0, 0, 1, 0x01, "PS5:  Internal +5 volt power"},
    {17, 0, 0, 1, 0x02, "P12:  Internal +12 volt power"},
    {18, 1, 0x40, 1, 0x04, "HPA:  High Power Amplifier fault"},
    {19, 2, 0x10, 2, 0x01, "LNA:  Low Noise Amplifier fault"},
    {20, 2, 0x20, 2, 0x02, "ULD:  Up Conv. LO Lock Detect"},
    {21, 2, 0x40, 2, 0x04, "UTM:  Up Conv. LO Tuning Monitor"},
    {22, 3, 0x10, 3, 0x01, "DLD:  Dn Conv. LO Lock Detect"},
    {23, 3, 0x20, 3, 0x02, "DTM:  Dn Conv. LO Tuning Monitor"},
    {24, 0, 0, 3, 0x04, "ILD:  IF LO Lock Detect"},
    {25, 0, 0, 4, 0x01, "ITM:  IF LO Tuning Monitor"},
};

struct DeviceRecord {
    // What the fault log, the system log and the SNMP view call it.
    std::string_view name;
    bool terminal;  // an MVX-740; otherwise the switch unit
    // Row 2 of every screen: the prefix at header_col, then the
    // identification's slot.
    int8_t header_col;
    std::string_view header_prefix;
    // Status screen: the values, and the fault indicators right of them;
    // the pre-select screen's values start at value_col as well.
    int8_t value_col;
    int8_t indicator_col;
    int8_t commutil_col;        // the base of its comm/util column
    int8_t poll_indicator_col;  // its "*Polling*" on the poll indicators' row
    int8_t progress_col;        // an Acquire Comm search's progress on that row
    // Its address is changed through the switch unit (a single terminal
    // takes the word itself): the Address field's command word and
    // placeholder, and the switch unit's status row that shows it (-1 none).
    const char* address_word;
    const char* address_placeholder;
    int8_t switch_address_row;
    // The word that asks the switch unit to find it; empty for the switch unit.
    std::string_view poll_word;
    int8_t status_rows;    // rows of its status column
    int8_t commutil_rows;  // rows of its comm/util column
    std::span<const FaultRow> fault_rows;
    // The MIB's fault code of its first fault row; the others follow in order.
    uint8_t first_fault_code;

    // Where its identification starts on row 2.
    constexpr int id_col() const { return header_col + static_cast<int>(header_prefix.size()); }
    constexpr bool is_fault_row(int row) const {
        return row >= fault_rows.front().row && row <= fault_rows.back().row;
    }
};

inline constexpr std::array<DeviceRecord, device_count> device_records = {{
    {.name = "RSU",
     .terminal = false,
     .header_col = 7,
     .header_prefix = "",
     .value_col = 10,
     .indicator_col = 23,
     .commutil_col = 17,
     .poll_indicator_col = 9,
     .progress_col = 3,
     .address_word = "ASR_",
     .address_placeholder = "X  ",
     .switch_address_row = -1,
     .poll_word = "",
     .status_rows = 20,
     .commutil_rows = 5,
     .fault_rows = switch_unit_fault_rows,
     .first_fault_code = 1},
    {.name = "Unit A",
     .terminal = true,
     .header_col = 29,
     .header_prefix = "UNIT A: ",
     .value_col = 35,
     .indicator_col = 49,
     .commutil_col = 43,
     .poll_indicator_col = 35,
     .progress_col = 29,
     .address_word = "ASA_",
     .address_placeholder = "XX ",
     .switch_address_row = 4,
     .poll_word = "POLL_A",
     .status_rows = 26,
     .commutil_rows = 11,
     .fault_rows = terminal_fault_rows,
     .first_fault_code = 11},
    {.name = "Unit B",
     .terminal = true,
     .header_col = 55,
     .header_prefix = "UNIT B: ",
     .value_col = 61,
     .indicator_col = 75,
     .commutil_col = 70,
     .poll_indicator_col = 61,
     .progress_col = 55,
     .address_word = "ASB_",
     .address_placeholder = "XXX",
     .switch_address_row = 5,
     .poll_word = "POLL_B",
     .status_rows = 26,
     .commutil_rows = 11,
     .fault_rows = terminal_fault_rows,
     .first_fault_code = 11},
}};

constexpr const DeviceRecord& device_record(int device) { return device_records[static_cast<std::size_t>(device)]; }
constexpr std::string_view equipment_name(int device) { return device_record(device).name; }

// The fault text of each status row that is a fault indicator, null
// elsewhere, by device and row.
using FaultTexts = std::array<std::array<const char*, 26>, device_count>;
constexpr FaultTexts fault_texts_of_records() {
    FaultTexts texts{};
    for (int d = 0; d < device_count; ++d)
        for (const FaultRow& f : device_record(d).fault_rows) texts[static_cast<std::size_t>(d)][f.row] = f.text;
    return texts;
}
inline constexpr FaultTexts fault_texts = fault_texts_of_records();

}  // namespace korvan
