// Serial lines of the host: a tty opened raw, non-blocking and exclusively.
#pragma once

#include <sys/types.h>

#include <ctime>
#include <memory>
#include <string>

#include "platform/platform_impl.h"

namespace korvan::platform {

// "COM<n+1>" in the current directory when that name exists, else /dev/ttyS<n>.
std::string serial_device_path(int index);
// The line for port index; null and a negative *status when it cannot be
// had, with the path tried and the system's reason in *failure.
std::shared_ptr<SerialDevice> open_posix_serial(int index, int* status, PortOpenFailure* failure = nullptr);

// What a port's path names: the link itself when the path is one, and the
// device behind it. A pseudo-terminal's number goes to the next program that
// asks for one as soon as its owner ends, so for a pseudo-terminal the name
// alone says nothing about whose line it is.
struct LineIdentity {
    bool link = false;  // the path is a symbolic link
    dev_t link_dev = 0;
    ino_t link_ino = 0;
    timespec link_ctime{};
    bool device = false;  // something is there to open
    dev_t rdev = 0;
    ino_t ino = 0;
    timespec ctime{};
};
LineIdentity identify_line(const std::string& path);
bool pseudo_terminal(dev_t rdev);

// Whether a vanished line, last opened as `had`, may be opened now as `now`.
// A real serial device comes back under its name (a replugged USB adapter).
// A pseudo-terminal is opened again through a link made anew; under the old
// name (a later terminal that got its number, most likely) only when no one
// holds it: the caller looks.
enum class Reopen { no, yes, if_unheld };
Reopen reopen_rule(const LineIdentity& had, const LineIdentity& now);
// Whether a process we can see holds the device open. Processes of other
// users are not visible, but their terminals are not ours to open either.
bool held_open(dev_t rdev);

}  // namespace korvan::platform
