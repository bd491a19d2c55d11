// Serial lines of the host: a tty opened raw, non-blocking and exclusively.
#pragma once

#include <sys/types.h>

#include <ctime>
#include <memory>
#include <string>
#include <vector>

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
    std::string link_target;
    bool device = false;  // something is there to open
    dev_t rdev = 0;
    ino_t ino = 0;
    timespec ctime{};
};
LineIdentity identify_line(const std::string& path);
bool pseudo_terminal(dev_t rdev);

// Whether a vanished line, last opened as `had`, may be opened now as `now`.
// A real serial device comes back under its name (a replugged USB adapter).
// A pseudo-terminal is opened again only through a link made anew: under the
// unchanged name is a later terminal that got its number, someone else's
// line even when only its master side is held (a simulator, socat).
enum class Reopen { no, yes };
Reopen reopen_rule(const LineIdentity& had, const LineIdentity& now);

// A process that has a line: "minicom (PID 1234)".
struct LineHolder {
    pid_t pid = 0;
    std::string name;  // its command name, "" when it cannot be read
};
std::string holder_text(const std::vector<LineHolder>& holders);
// The other processes that have the device open, as far as /proc shows
// them (those of other users may be hidden).
std::vector<LineHolder> line_holders(dev_t rdev);
// The live processes whose controlling terminal the device is, the session
// leader (the shell, the login) first; this one too.
std::vector<LineHolder> terminal_owners(dev_t rdev);

// The serial tools' lock file of a device beside flock: "LCK..ttyUSB0" for
// /dev/ttyUSB0, "LCK..pts_3" for /dev/pts/3, in the first lock folder that
// takes one, holding the owner's PID as ten characters and a newline.
std::string lock_file_name(const std::string& device);
// /run/lock, then /var/lock.
std::vector<std::string> lock_folders();
// The PID a lock file names, 0 when there is none or it names none.
pid_t lock_file_owner(const std::string& path);

class LineLock {
public:
    LineLock() = default;
    LineLock(LineLock&& other) noexcept : path_(std::move(other.path_)) { other.path_.clear(); }
    LineLock& operator=(LineLock&& other) noexcept;
    ~LineLock() { release(); }
    // Looks in every folder for a live owner's lock (false, with *holder
    // "held by minicom (PID 1234)"), takes over one left by a process that
    // has ended, and makes this process's in the first folder that lets it.
    // True also when no folder lets it: flock and TIOCEXCL still guard.
    bool take(const std::string& device, const std::vector<std::string>& folders, std::string* holder);
    // Removes the lock file made, if it is still this process's.
    void release();
    const std::string& path() const { return path_; }  // "" when none was made

private:
    std::string path_;
};

}  // namespace korvan::platform
