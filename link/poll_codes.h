// The poll codes: one a command of the catalogue, named after what it asks
// of which device. pending_command holds the code of the outstanding poll.
#pragma once

#include <cstdint>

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

}  // namespace korvan
