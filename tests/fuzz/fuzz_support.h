// Shared set-up of the fuzz targets: the virtual platform with a graphics
// page and an open virtual port, in a scratch folder, installed once.
#pragma once

#include <cstddef>
#include <cstdint>

namespace korvan::platform {
class VirtualSerialPort;
}

namespace korvan::fuzz {

// Installs the virtual platform once and puts the program state back to its
// start values with the port open, as after start-up.
void fresh_program_state();

// The virtual line behind the open port.
platform::VirtualSerialPort& serial_line();

}  // namespace korvan::fuzz
