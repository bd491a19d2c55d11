// Serial lines over POSIX termios. The port is locked against every other
// opener (the serial tools' lock file, flock, then TIOCEXCL on top), refused
// while another process has it open (or, for a pseudo-terminal, while it is
// someone's controlling terminal), read whenever it is readable, and
// reopened every second after it vanished (a USB adapter unplugged, a
// simulator's pseudo-terminal gone), with its last settings restored.
#include "platform/serial_posix.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <dirent.h>
#include <sys/sysmacros.h>

#include <signal.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace korvan::platform {

namespace {

struct Speed {
    uint32_t baud;
    speed_t code;
};

constexpr Speed speeds[] = {
    {50, B50},         {75, B75},         {110, B110},       {134, B134},         {150, B150},
    {200, B200},       {300, B300},       {600, B600},       {1200, B1200},       {1800, B1800},
    {2400, B2400},     {4800, B4800},     {9600, B9600},     {19200, B19200},     {38400, B38400},
    {57600, B57600},   {115200, B115200}, {230400, B230400}, {460800, B460800},   {500000, B500000},
    {576000, B576000}, {921600, B921600}, {1000000, B1000000}, {1152000, B1152000}, {1500000, B1500000},
    {2000000, B2000000},
};

const Speed* find_speed(uint32_t baud) {
    for (const Speed& s : speeds)
        if (s.baud == baud) return &s;
    return nullptr;
}

int open_status_of(int err) {
    switch (err) {
    case ENOENT:
    case ENXIO:
    case ENODEV:
    case EIO:
        return port_missing;
    case EBUSY:
    case EWOULDBLOCK:
        return port_busy;
    default:
        return port_failed;
    }
}

bool same_time(const timespec& a, const timespec& b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; }

bool same_link(const LineIdentity& a, const LineIdentity& b) {
    return a.link == b.link &&
           (!a.link || (a.link_dev == b.link_dev && a.link_ino == b.link_ino && same_time(a.link_ctime, b.link_ctime) &&
                        a.link_target == b.link_target));
}

// ---- processes that have a line ----

std::string read_small_file(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) return {};
    char buf[512];
    const ssize_t n = ::read(fd, buf, sizeof buf);
    ::close(fd);
    return n > 0 ? std::string(buf, size_t(n)) : std::string();
}

// What /proc/PID/stat says of a process: its name, state, session and
// controlling terminal.
struct ProcessStat {
    bool known = false;
    std::string name;
    char state = '?';
    long session = 0;
    long tty_nr = 0;
};

ProcessStat process_stat(pid_t pid) {
    ProcessStat st;
    const std::string text = read_small_file("/proc/" + std::to_string(pid) + "/stat");
    const size_t open = text.find('('), close = text.rfind(')');
    if (open == std::string::npos || close == std::string::npos || close < open) return st;
    st.name = text.substr(open + 1, close - open - 1);
    long ppid = 0, pgrp = 0;
    st.known = std::sscanf(text.c_str() + close + 1, " %c %ld %ld %ld %ld", &st.state, &ppid, &pgrp, &st.session,
                           &st.tty_nr) == 5;
    return st;
}

bool process_alive(pid_t pid) {
    if (pid <= 0 || (::kill(pid, 0) != 0 && errno != EPERM)) return false;
    const ProcessStat st = process_stat(pid);
    return !st.known || (st.state != 'Z' && st.state != 'X');
}

// The numbered entries of /proc, this process's own left out when asked.
template <typename Each>
void each_process(bool with_self, Each each) {
    DIR* proc = ::opendir("/proc");
    if (!proc) return;
    const pid_t self = ::getpid();
    while (const dirent* p = ::readdir(proc)) {
        if (p->d_name[0] < '1' || p->d_name[0] > '9') continue;
        const pid_t pid = pid_t(std::strtol(p->d_name, nullptr, 10));
        if (pid != self || with_self) each(pid);
    }
    ::closedir(proc);
}

bool has_open(pid_t pid, dev_t rdev) {
    const std::string fds = "/proc/" + std::to_string(pid) + "/fd";
    DIR* dir = ::opendir(fds.c_str());
    if (!dir) return false;
    bool found = false;
    while (const dirent* f = ::readdir(dir)) {
        struct stat st {};
        if (f->d_name[0] == '.' || ::stat((fds + "/" + f->d_name).c_str(), &st) != 0) continue;
        if (S_ISCHR(st.st_mode) && st.st_rdev == rdev) {
            found = true;
            break;
        }
    }
    ::closedir(dir);
    return found;
}

// The device number as /proc/PID/stat gives a controlling terminal.
long tty_number(dev_t rdev) {
    const long maj = long(::major(rdev)), min = long(::minor(rdev));
    return (min & 0xFF) | (maj << 8) | ((min & ~0xFFL) << 12);
}

std::string holder_of_lock(pid_t pid, const std::string& lock) {
    const std::string name = process_stat(pid).name;
    if (name.empty()) return "held by PID " + std::to_string(pid) + " (lock file " + lock + ")";
    return "held by " + holder_text({{pid, name}});
}

// An unreadable lock this young may be one still being written.
constexpr time_t lock_write_grace_s = 5;

// Makes the lock file in `folder` whole before it has its name: written
// under a name of its own, then linked, so no one reads it half written.
// 0, or the errno (EEXIST: someone has the name).
int create_lock_file(const std::string& folder, const std::string& lock) {
    const pid_t self = ::getpid();
    const std::string temporary = folder + "/LTMP." + std::to_string(self);
    ::unlink(temporary.c_str());
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) return errno;
    char text[16];
    const int n = std::snprintf(text, sizeof text, "%10ld\n", long(self));
    const bool written = ::write(fd, text, size_t(n)) == n;
    ::fchmod(fd, 0644);  // readable by every serial tool, whatever the umask
    ::close(fd);
    const int result = !written ? EIO : ::link(temporary.c_str(), lock.c_str()) == 0 ? 0 : errno;
    ::unlink(temporary.c_str());
    return result;
}

// Whether the open descriptor is the device the identity names.
bool opened_as(int fd, const LineIdentity& id) {
    struct stat st {};
    return ::fstat(fd, &st) == 0 && st.st_rdev == id.rdev && st.st_ino == id.ino;
}

// Opens and locks the line, raw; -1, a status and the system's error number
// when it cannot be had.
int open_line(const std::string& path, int* status, int* error) {
    int fd = ::open(path.c_str(), O_RDWR | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        *error = errno;
        *status = open_status_of(errno);
        return -1;
    }
    termios t{};
    if (::flock(fd, LOCK_EX | LOCK_NB) < 0) {
        *error = errno;
        *status = open_status_of(errno);
    } else if (::tcgetattr(fd, &t) < 0) {
        *error = errno;
        *status = port_failed;
    } else {
        ::ioctl(fd, TIOCEXCL);
        ::cfmakeraw(&t);
        t.c_cflag |= CLOCAL | CREAD;
        t.c_iflag &= ~tcflag_t(INPCK);
        // With VMIN 1 a read of a silent line says EAGAIN, and only a line
        // that hung up reads as end of file.
        t.c_cc[VMIN] = 1;
        t.c_cc[VTIME] = 0;
        if (::tcsetattr(fd, TCSANOW, &t) == 0) return fd;
        *error = errno;
        *status = port_failed;
    }
    ::close(fd);
    return -1;
}

// Who else uses the device, "" when no one: a real line open in another
// process, or a pseudo-terminal that is someone's controlling terminal (a
// shell, a login). A pseudo-terminal merely held open (the slave side a
// simulator keeps, say) is a line waiting for its program.
std::string other_users(const LineIdentity& id) {
    if (pseudo_terminal(id.rdev)) {
        const std::vector<LineHolder> owners = terminal_owners(id.rdev);
        return owners.empty() ? "" : "the controlling terminal of " + holder_text({owners.front()});
    }
    const std::vector<LineHolder> others = line_holders(id.rdev);
    return others.empty() ? "" : "held by " + holder_text(others);
}

// Takes the line at `path`: its lock file, then a look at who else has it,
// then the open. -1, with a status, the errno and who holds it when known,
// when it cannot be had; the lock is then released.
int acquire_line(const std::string& path, LineLock& lock, int* status, int* error, std::string* holder) {
    holder->clear();
    const LineIdentity id = identify_line(path);
    if (id.device) {
        char real[PATH_MAX];
        const std::string device = ::realpath(path.c_str(), real) ? real : path;
        if (!lock.take(device, lock_folders(), holder) || !(*holder = other_users(id)).empty()) {
            lock.release();
            *status = port_busy;
            *error = EBUSY;
            return -1;
        }
    }
    const int fd = open_line(path, status, error);
    if (fd >= 0) return fd;
    lock.release();
    if (*status == port_busy && id.device) {
        const std::vector<LineHolder> others = line_holders(id.rdev);
        if (!others.empty()) *holder = "held by " + holder_text(others);
    }
    return -1;
}

class PosixSerial : public SerialDevice {
public:
    PosixSerial(std::string path, int fd, LineIdentity had, LineLock lock)
        : path_(std::move(path)), fd_(fd), had_(std::move(had)), lock_(std::move(lock)) {}
    ~PosixSerial() override { close(); }

    bool knows_baud(uint32_t baud) const override { return find_speed(baud) != nullptr; }

    void set_line(const LineSettings& line) override {
        line_ = line;
        apply_line();
    }

    void set_rts(bool on) override {
        rts_ = on;
        modem_line(TIOCM_RTS, on);
    }

    void set_dtr(bool on) override {
        dtr_ = on;
        modem_line(TIOCM_DTR, on);
    }

    bool send(std::string_view bytes) override {
        if (fd_ < 0) return false;  // a vanished line swallows what is sent
        pending_ += bytes;
        return write_pending();
    }

    bool line_up() const override { return fd_ >= 0; }

    bool sent(int64_t) override {
        write_pending();
        if (fd_ < 0) return true;
        if (!pending_.empty()) return false;
        // Returns once the last bit has left the UART.
        while (::tcdrain(fd_) < 0 && errno == EINTR) {
        }
        return true;
    }

    void receive(int64_t now, std::string& out, size_t most) override {
        if (fd_ < 0) {
            if (now >= reopen_at_) reopen(now);
            return;
        }
        write_pending();
        char buf[256];
        for (size_t taken = 0; taken < most;) {
            const size_t asked = std::min(sizeof buf, most - taken);
            ssize_t n = ::read(fd_, buf, asked);
            if (n > 0) {
                out.append(buf, size_t(n));
                taken += size_t(n);
                if (size_t(n) < asked) return;  // all the line had
                continue;
            }
            if (n < 0 && (errno == EAGAIN || errno == EINTR)) return;
            vanish(now);  // end of file or an error: the line is gone
            return;
        }
    }

    void flush_rx(int64_t) override {
        if (fd_ >= 0) ::tcflush(fd_, TCIFLUSH);
    }

    void flush_tx(int64_t) override {
        pending_.clear();
        if (fd_ >= 0) ::tcflush(fd_, TCOFLUSH);
    }

    void close() override {
        if (fd_ < 0) return;
        ::ioctl(fd_, TIOCNXCL);  // or a pseudo-terminal stays busy
        ::close(fd_);
        fd_ = -1;
        reopen_at_ = no_event;
        lock_.release();
    }

    void note(std::string_view, std::string) override {}
    int fd() const override { return fd_; }
    bool wants_write() const override { return !pending_.empty(); }
    int64_t next_event_ns(int64_t) const override { return fd_ < 0 ? reopen_at_ : no_event; }

private:
    void apply_line() {
        termios t{};
        if (fd_ < 0 || ::tcgetattr(fd_, &t) < 0) return;
        t.c_cflag &= ~tcflag_t(CSIZE | PARENB | PARODD | CSTOPB);
        t.c_cflag |= line_.data_bits == 7 ? CS7 : CS8;
        if (line_.parity_bits) t.c_cflag |= PARENB;
        if (line_.parity_bits == parity_odd) t.c_cflag |= PARODD;
        if (line_.stop_bits == 2) t.c_cflag |= CSTOPB;
        if (const Speed* s = find_speed(line_.baud)) {
            ::cfsetispeed(&t, s->code);
            ::cfsetospeed(&t, s->code);
        }
        ::tcsetattr(fd_, TCSANOW, &t);
    }

    // False when the line failed on the write: what waited is dropped.
    bool write_pending() {
        while (fd_ >= 0 && !pending_.empty()) {
            ssize_t n = ::write(fd_, pending_.data(), pending_.size());
            if (n > 0) {
                pending_.erase(0, size_t(n));
            } else if (n < 0 && errno == EINTR) {
                continue;
            } else {
                if (n == 0 || errno == EAGAIN) return true;
                pending_.clear();  // the line is gone
                return false;
            }
        }
        return fd_ >= 0;
    }

    void vanish(int64_t now) {
        close();
        pending_.clear();
        reopen_at_ = now + ns_per_s;
    }

    void reopen(int64_t now) {
        reopen_at_ = now + ns_per_s;
        const LineIdentity there = identify_line(path_);
        if (reopen_rule(had_, there) == Reopen::no) return;
        int status = 0, error = 0;
        std::string holder;
        fd_ = acquire_line(path_, lock_, &status, &error, &holder);
        if (fd_ < 0) return;
        if (!opened_as(fd_, there)) {  // changed between the look and the open
            close();
            reopen_at_ = now + ns_per_s;
            return;
        }
        had_ = there;
        reopen_at_ = no_event;
        apply_line();
        modem_lines_ = true;
        modem_line(TIOCM_DTR, dtr_);
        modem_line(TIOCM_RTS, rts_);
    }

    // A pseudo-terminal has no modem lines and many USB adapters turn the
    // line around themselves: they answer ENOTTY or EINVAL, which means "not
    // supported" and is no error. Such a line is not asked again (the
    // program turns the line around for every command) until it is reopened.
    void modem_line(int bit, bool on) {
        if (fd_ < 0 || !modem_lines_) return;
        int bits = bit;
        if (::ioctl(fd_, on ? TIOCMBIS : TIOCMBIC, &bits) < 0 && (errno == ENOTTY || errno == EINVAL))
            modem_lines_ = false;
    }

    std::string path_;
    int fd_ = -1;
    LineSettings line_{};
    bool rts_ = false, dtr_ = false;
    bool modem_lines_ = true;  // false once the line said it has none
    std::string pending_;  // written, not yet taken by the kernel
    int64_t reopen_at_ = no_event;
    LineIdentity had_;  // what the path named at the last open
    LineLock lock_;     // its lock file while open
};

}  // namespace

bool standard_baud(uint32_t baud) { return find_speed(baud) != nullptr; }

LineIdentity identify_line(const std::string& path) {
    LineIdentity id;
    struct stat st {};
    if (::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
        id.link = true;
        id.link_dev = st.st_dev;
        id.link_ino = st.st_ino;
        id.link_ctime = st.st_ctim;
        char target[PATH_MAX];
        const ssize_t n = ::readlink(path.c_str(), target, sizeof target);
        if (n > 0) id.link_target.assign(target, size_t(n));
    }
    if (::stat(path.c_str(), &st) == 0 && S_ISCHR(st.st_mode)) {
        id.device = true;
        id.rdev = st.st_rdev;
        id.ino = st.st_ino;
        id.ctime = st.st_ctim;
    }
    return id;
}

// The slave sides of Unix 98 pseudo-terminals have majors 136 to 143.
bool pseudo_terminal(dev_t rdev) { return ::major(rdev) >= 136 && ::major(rdev) <= 143; }

Reopen reopen_rule(const LineIdentity& had, const LineIdentity& now) {
    if (!now.device) return Reopen::no;
    if (!pseudo_terminal(had.rdev)) return Reopen::yes;
    return same_link(had, now) ? Reopen::no : Reopen::yes;
}

std::string holder_text(const std::vector<LineHolder>& holders) {
    std::string text;
    for (const LineHolder& h : holders) {
        if (!text.empty()) text += ", ";
        text += (h.name.empty() ? std::string("a process") : h.name) + " (PID " + std::to_string(h.pid) + ")";
    }
    return text;
}

std::vector<LineHolder> line_holders(dev_t rdev) {
    std::vector<LineHolder> found;
    each_process(false, [&](pid_t pid) {
        if (has_open(pid, rdev)) found.push_back({pid, process_stat(pid).name});
    });
    return found;
}

std::vector<LineHolder> terminal_owners(dev_t rdev) {
    const long tty = tty_number(rdev);
    std::vector<LineHolder> found;
    each_process(true, [&](pid_t pid) {
        const ProcessStat st = process_stat(pid);
        if (!st.known || st.tty_nr != tty || st.state == 'Z' || st.state == 'X') return;
        const LineHolder h{pid, st.name};
        if (st.session == pid) found.insert(found.begin(), h);
        else found.push_back(h);
    });
    return found;
}

std::string lock_file_name(const std::string& device) {
    std::string name;
    if (device.rfind("/dev/", 0) == 0) {
        name = device.substr(5);
        std::replace(name.begin(), name.end(), '/', '_');
    } else {
        const size_t slash = device.rfind('/');
        name = slash == std::string::npos ? device : device.substr(slash + 1);
    }
    return "LCK.." + name;
}

std::vector<std::string> lock_folders() { return {"/run/lock", "/var/lock"}; }

pid_t lock_file_owner(const std::string& path) {
    const std::string text = read_small_file(path);
    // The old binary form: the PID as the file's four bytes.
    if (text.size() == 4 && text.find_first_not_of(" 0123456789\n") != std::string::npos) {
        int32_t pid = 0;
        std::memcpy(&pid, text.data(), sizeof pid);
        return pid > 0 ? pid_t(pid) : 0;
    }
    char* end = nullptr;
    const long pid = std::strtol(text.c_str(), &end, 10);
    return pid > 0 && pid <= INT_MAX && end != text.c_str() ? pid_t(pid) : 0;
}

LineLock& LineLock::operator=(LineLock&& other) noexcept {
    if (this != &other) {
        release();
        path_ = std::move(other.path_);
        other.path_.clear();
    }
    return *this;
}

bool LineLock::take(const std::string& device, const std::vector<std::string>& folders, std::string* holder) {
    release();
    const pid_t self = ::getpid();
    const std::string name = lock_file_name(device);
    std::vector<std::pair<dev_t, ino_t>> seen;  // /var/lock is often /run/lock
    for (const std::string& folder : folders) {
        struct stat dir {};
        if (::stat(folder.c_str(), &dir) != 0 || !S_ISDIR(dir.st_mode)) continue;
        if (std::find(seen.begin(), seen.end(), std::pair{dir.st_dev, dir.st_ino}) != seen.end()) continue;
        seen.push_back({dir.st_dev, dir.st_ino});
        const std::string lock = folder + "/" + name;
        for (int attempt = 0; attempt < 3; ++attempt) {
            struct stat st {};
            if (::lstat(lock.c_str(), &st) == 0) {
                const pid_t owner = lock_file_owner(lock);
                if (owner == self) break;  // this program's own
                if (owner > 0 && process_alive(owner)) {
                    release();
                    *holder = holder_of_lock(owner, lock);
                    return false;
                }
                if (owner == 0 && st.st_mtime + lock_write_grace_s > ::time(nullptr)) {
                    release();
                    *holder = "held by another program (lock file " + lock + ")";
                    return false;
                }
                if (!path_.empty()) break;  // made already; a stale one elsewhere is not ours to clear
                ::unlink(lock.c_str());     // left by a process that has ended
            }
            if (!path_.empty()) break;
            const int error = create_lock_file(folder, lock);
            if (error == 0) path_ = lock;
            if (error != EEXIST) break;  // made, or this folder takes none
        }
    }
    return true;
}

void LineLock::release() {
    if (path_.empty()) return;
    if (lock_file_owner(path_) == ::getpid()) ::unlink(path_.c_str());
    path_.clear();
}

std::string serial_device_path(int index) {
    std::string name = "COM" + std::to_string(index + 1);
    struct stat st {};
    if (::lstat(name.c_str(), &st) == 0) return name;
    return "/dev/ttyS" + std::to_string(index);
}

std::shared_ptr<SerialDevice> open_posix_serial(int index, int* status, PortOpenFailure* failure) {
    if (index < 0 || index > 7) {
        *status = port_bad_index;
        return nullptr;
    }
    std::string path = serial_device_path(index);
    int error = 0;
    std::string holder;
    LineLock lock;
    int fd = acquire_line(path, lock, status, &error, &holder);
    if (fd < 0 && failure) *failure = {path, error, holder};
    if (fd < 0) return nullptr;
    return std::make_shared<PosixSerial>(path, fd, identify_line(path), std::move(lock));
}

}  // namespace korvan::platform
