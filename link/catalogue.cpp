// The catalogue of poll commands: each code names one command text sent to
// one device; the code tells the reply dispatcher how to read the reply and
// the time-out handling which device went silent.
#include <iterator>

#include "base/state.h"
#include "link/link.h"

namespace korvan {

namespace {

constexpr CatalogueEntry catalogue[] = {
    {poll_rsu_identification, device_rsu, "ET_\r", true},
    {poll_rsu_operating_status, device_rsu, "PACOS_\r", false},
    {poll_rsu_monitor_values, device_rsu, "PACMS_\r", false},
    {poll_rsu_fault_status, device_rsu, "PACFS_\r", false},
    {poll_unit_a_identification, device_unit_a, "ET_\r", false},
    {poll_unit_a_operating_status, device_unit_a, "PACOS_\r", false},
    {poll_unit_a_monitor_values, device_unit_a, "PACMS_\r", false},
    {poll_unit_a_fault_status, device_unit_a, "PACFS_\r", false},
    {poll_unit_b_identification, device_unit_b, "ET_\r", false},
    {poll_unit_b_operating_status, device_unit_b, "PACOS_\r", false},
    {poll_unit_b_monitor_values, device_unit_b, "PACMS_\r", false},
    {poll_unit_b_fault_status, device_unit_b, "PACFS_\r", false},
    {poll_unit_a_preselect_settings, device_unit_a, "SEL_\r", true},
    {poll_unit_b_preselect_settings, device_unit_b, "SEL_\r", true},
    {poll_rsu_address, device_rsu, "ASR_\r", false},
    {poll_rsu_baud_rate, device_rsu, "BR_\r", false},
    {poll_rsu_parity, device_rsu, "PS_\r", false},
    {poll_rsu_lock_state, device_rsu, "LM_\r", false},
    {poll_unit_a_address, device_unit_a, "AS_\r", false},
    {poll_unit_a_baud_rate, device_unit_a, "BR_\r", false},
    {poll_unit_a_parity, device_unit_a, "PS_\r", false},
    {poll_unit_a_lock_state, device_unit_a, "LM_\r", false},
    {poll_unit_a_rfj, device_unit_a, "RFJ_\r", false},
    {poll_unit_a_lfe, device_unit_a, "LFE_\r", false},
    {poll_unit_b_address, device_unit_b, "AS_\r", false},
    {poll_unit_b_baud_rate, device_unit_b, "BR_\r", false},
    {poll_unit_b_parity, device_unit_b, "PS_\r", false},
    {poll_unit_b_lock_state, device_unit_b, "LM_\r", false},
    {poll_unit_b_rfj, device_unit_b, "RFJ_\r", false},
    {poll_unit_b_lfe, device_unit_b, "LFE_\r", false},
    {poll_unit_a_programmed_channels, device_unit_a, "PGM_\r", false},
    {poll_unit_b_programmed_channels, device_unit_b, "PGM_\r", false},
    {poll_unit_a_xfe, device_unit_a, "XFE_\r", false},
    {poll_unit_b_xfe, device_unit_b, "XFE_\r", false},
    {poll_unit_a_lpe, device_unit_a, "LPE_\r", false},
    {poll_unit_b_lpe, device_unit_b, "LPE_\r", false},
    {poll_unit_a_rsw, device_unit_a, "RSW_\r", false},
    {poll_unit_b_rsw, device_unit_b, "RSW_\r", false},
};
static_assert(std::size(catalogue) == 38);

}  // namespace

const CatalogueEntry* catalogue_entry(int code) {
    for (const CatalogueEntry& e : catalogue)
        if (e.code == code) return &e;
    return nullptr;
}

// Every code belongs to the device its command is addressed to.
DeviceGroup device_group(int code) {
    const CatalogueEntry* e = catalogue_entry(code);
    if (!e) return DeviceGroup::none;
    switch (e->device) {
    case device_rsu: return DeviceGroup::rsu;
    case device_unit_a: return DeviceGroup::unit_a;
    default: return DeviceGroup::unit_b;
    }
}

void send_catalogue_entry(int code) {
    const CatalogueEntry* e = catalogue_entry(code);
    if (!e) return;
    build_command_header(e->device);
    S.command_buffer.append(e->command);
    S.long_timeout = e->long_timeout ? 1 : 0;
    transmit_command();
}

}  // namespace korvan
