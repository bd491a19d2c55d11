// The poll codes and their catalogue: each code names one command word sent
// to one device, after what it asks of which device. pending_command holds
// the code of the outstanding poll. The code tells the time-out handling which
// device went silent; the command word and the device's kind tell the reply
// dispatcher how to read the answer.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "base/devices.h"

namespace korvan {

enum PollCode : uint8_t {
    poll_rsu_identification = 1,      // "ET_"
    poll_rsu_operating_status = 2,    // "PACOS_"
    poll_rsu_monitor_values = 3,      // "PACMS_"
    poll_rsu_fault_status = 4,        // "PACFS_"
    poll_unit_a_identification = 5,
    poll_unit_a_operating_status = 6,
    poll_unit_a_monitor_values = 7,
    poll_unit_a_fault_status = 8,
    poll_unit_b_identification = 9,
    poll_unit_b_operating_status = 10,
    poll_unit_b_monitor_values = 11,
    poll_unit_b_fault_status = 12,
    poll_unit_a_preselect_settings = 21,  // "SEL_"
    poll_unit_b_preselect_settings = 22,
    poll_rsu_address = 31,            // "ASR_"
    poll_rsu_baud_rate = 32,          // "BR_"
    poll_rsu_parity = 33,             // "PS_"
    poll_rsu_lock_state = 34,         // "LM_"
    poll_unit_a_address = 35,         // "AS_"
    poll_unit_a_baud_rate = 36,
    poll_unit_a_parity = 37,
    poll_unit_a_lock_state = 38,
    poll_unit_a_rfj = 39,             // "RFJ_"
    poll_unit_a_lfe = 40,             // "LFE_"
    poll_unit_b_address = 41,
    poll_unit_b_baud_rate = 42,
    poll_unit_b_parity = 43,
    poll_unit_b_lock_state = 44,
    poll_unit_b_rfj = 45,
    poll_unit_b_lfe = 46,
    poll_unit_a_programmed_channels = 50,  // "PGM_"
    poll_unit_b_programmed_channels = 51,
    poll_unit_a_xfe = 60,             // "XFE_"
    poll_unit_b_xfe = 61,
    poll_unit_a_lpe = 70,             // "LPE_"
    poll_unit_b_lpe = 71,
    poll_unit_a_rsw = 80,             // "RSW_"
    poll_unit_b_rsw = 81,
};

struct CatalogueEntry {
    uint8_t code;
    uint8_t device;        // device_rsu, device_unit_a, device_unit_b
    const char* command;   // the command word, ending in "_"; a carriage return follows it on the line
    bool long_timeout;
};

inline constexpr CatalogueEntry poll_catalogue[] = {
    {poll_rsu_identification, device_rsu, "ET_", true},
    {poll_rsu_operating_status, device_rsu, "PACOS_", false},
    {poll_rsu_monitor_values, device_rsu, "PACMS_", false},
    {poll_rsu_fault_status, device_rsu, "PACFS_", false},
    {poll_unit_a_identification, device_unit_a, "ET_", false},
    {poll_unit_a_operating_status, device_unit_a, "PACOS_", false},
    {poll_unit_a_monitor_values, device_unit_a, "PACMS_", false},
    {poll_unit_a_fault_status, device_unit_a, "PACFS_", false},
    {poll_unit_b_identification, device_unit_b, "ET_", false},
    {poll_unit_b_operating_status, device_unit_b, "PACOS_", false},
    {poll_unit_b_monitor_values, device_unit_b, "PACMS_", false},
    {poll_unit_b_fault_status, device_unit_b, "PACFS_", false},
    {poll_unit_a_preselect_settings, device_unit_a, "SEL_", true},
    {poll_unit_b_preselect_settings, device_unit_b, "SEL_", true},
    {poll_rsu_address, device_rsu, "ASR_", false},
    {poll_rsu_baud_rate, device_rsu, "BR_", false},
    {poll_rsu_parity, device_rsu, "PS_", false},
    {poll_rsu_lock_state, device_rsu, "LM_", false},
    {poll_unit_a_address, device_unit_a, "AS_", false},
    {poll_unit_a_baud_rate, device_unit_a, "BR_", false},
    {poll_unit_a_parity, device_unit_a, "PS_", false},
    {poll_unit_a_lock_state, device_unit_a, "LM_", false},
    {poll_unit_a_rfj, device_unit_a, "RFJ_", false},
    {poll_unit_a_lfe, device_unit_a, "LFE_", false},
    {poll_unit_b_address, device_unit_b, "AS_", false},
    {poll_unit_b_baud_rate, device_unit_b, "BR_", false},
    {poll_unit_b_parity, device_unit_b, "PS_", false},
    {poll_unit_b_lock_state, device_unit_b, "LM_", false},
    {poll_unit_b_rfj, device_unit_b, "RFJ_", false},
    {poll_unit_b_lfe, device_unit_b, "LFE_", false},
    {poll_unit_a_programmed_channels, device_unit_a, "PGM_", false},
    {poll_unit_b_programmed_channels, device_unit_b, "PGM_", false},
    {poll_unit_a_xfe, device_unit_a, "XFE_", false},
    {poll_unit_b_xfe, device_unit_b, "XFE_", false},
    {poll_unit_a_lpe, device_unit_a, "LPE_", false},
    {poll_unit_b_lpe, device_unit_b, "LPE_", false},
    {poll_unit_a_rsw, device_unit_a, "RSW_", false},
    {poll_unit_b_rsw, device_unit_b, "RSW_", false},
};

// The code of the catalogue's command `word` to `device`. Used where a
// constant is made, so a pair the catalogue lacks fails the build.
consteval PollCode poll_code(int device, std::string_view word) {
    for (const CatalogueEntry& e : poll_catalogue)
        if (e.device == device && word == e.command) return static_cast<PollCode>(e.code);
    throw "no such command in the poll catalogue";
}

}  // namespace korvan
