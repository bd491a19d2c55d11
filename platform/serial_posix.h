// Serial lines of the host: a tty opened raw, non-blocking and exclusively.
#pragma once

#include <memory>
#include <string>

#include "platform/platform_impl.h"

namespace korvan::platform {

// "COM<n+1>" in the current directory when that name exists, else /dev/ttyS<n>.
std::string serial_device_path(int index);
// The line for port index; null and a negative *status when it cannot be
// had, with the path tried and the system's reason in *failure.
std::shared_ptr<SerialDevice> open_posix_serial(int index, int* status, PortOpenFailure* failure = nullptr);

}  // namespace korvan::platform
