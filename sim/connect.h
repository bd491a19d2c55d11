// Wires a simulated station to a virtual serial port of the test platform:
// every burst the program sends goes to the station, and each answer is
// delivered back at the time and with the line settings the device uses.
#pragma once

#include "platform/virtual_platform.h"
#include "sim/station.h"

namespace korvan::sim {

// The station must outlive the port's use of it.
void connect(Station& station, platform::VirtualSerialPort& port);

}  // namespace korvan::sim
