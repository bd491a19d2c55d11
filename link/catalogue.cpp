// The catalogue of poll commands: each code names one command text sent to
// one device; the code tells the reply dispatcher how to read the reply and
// the time-out handling which device went silent.
#include <iterator>

#include "base/state.h"
#include "link/link.h"

namespace korvan {

namespace {

constexpr CatalogueEntry catalogue[] = {
    {1, device_rsu, "ET_\r", true},        {2, device_rsu, "PACOS_\r", false},
    {3, device_rsu, "PACMS_\r", false},    {4, device_rsu, "PACFS_\r", false},
    {5, device_unit_a, "ET_\r", false},    {6, device_unit_a, "PACOS_\r", false},
    {7, device_unit_a, "PACMS_\r", false}, {8, device_unit_a, "PACFS_\r", false},
    {9, device_unit_b, "ET_\r", false},    {10, device_unit_b, "PACOS_\r", false},
    {11, device_unit_b, "PACMS_\r", false}, {12, device_unit_b, "PACFS_\r", false},
    {21, device_unit_a, "SEL_\r", true},   {22, device_unit_b, "SEL_\r", true},
    {31, device_rsu, "ASR_\r", false},     {32, device_rsu, "BR_\r", false},
    {33, device_rsu, "PS_\r", false},      {34, device_rsu, "LM_\r", false},
    {35, device_unit_a, "AS_\r", false},   {36, device_unit_a, "BR_\r", false},
    {37, device_unit_a, "PS_\r", false},   {38, device_unit_a, "LM_\r", false},
    {39, device_unit_a, "RFJ_\r", false},  {40, device_unit_a, "LFE_\r", false},
    {41, device_unit_b, "AS_\r", false},   {42, device_unit_b, "BR_\r", false},
    {43, device_unit_b, "PS_\r", false},   {44, device_unit_b, "LM_\r", false},
    {45, device_unit_b, "RFJ_\r", false},  {46, device_unit_b, "LFE_\r", false},
    {50, device_unit_a, "PGM_\r", false},  {51, device_unit_b, "PGM_\r", false},
    {60, device_unit_a, "XFE_\r", false},  {61, device_unit_b, "XFE_\r", false},
    {70, device_unit_a, "LPE_\r", false},  {71, device_unit_b, "LPE_\r", false},
    {80, device_unit_a, "RSW_\r", false},  {81, device_unit_b, "RSW_\r", false},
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
