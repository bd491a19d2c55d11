#include "app/state.h"
#include "link/link.h"

namespace korvan {

const CatalogueEntry* catalogue_entry(int) { return nullptr; }
DeviceGroup device_group(int) { return DeviceGroup::none; }
void send_catalogue_entry(int) {}

}  // namespace korvan
