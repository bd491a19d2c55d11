// Serial lines over POSIX termios. The port is locked against every other
// opener (flock, then TIOCEXCL on top), read whenever it is readable, and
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

#include <algorithm>
#include <cerrno>
#include <cstdlib>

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
           (!a.link || (a.link_dev == b.link_dev && a.link_ino == b.link_ino && same_time(a.link_ctime, b.link_ctime)));
}

bool same_device(const LineIdentity& a, const LineIdentity& b) {
    return a.device && b.device && a.rdev == b.rdev && a.ino == b.ino && same_time(a.ctime, b.ctime);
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

class PosixSerial : public SerialDevice {
public:
    PosixSerial(std::string path, int fd, LineIdentity had) : path_(std::move(path)), fd_(fd), had_(had) {}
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

    void send(std::string_view bytes) override {
        if (fd_ < 0) return;  // a vanished line swallows what is sent
        pending_ += bytes;
        write_pending();
    }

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

    void write_pending() {
        while (fd_ >= 0 && !pending_.empty()) {
            ssize_t n = ::write(fd_, pending_.data(), pending_.size());
            if (n > 0) {
                pending_.erase(0, size_t(n));
            } else if (n < 0 && errno == EINTR) {
                continue;
            } else {
                if (n < 0 && errno != EAGAIN) pending_.clear();  // the line is gone
                return;
            }
        }
    }

    void vanish(int64_t now) {
        close();
        pending_.clear();
        reopen_at_ = now + ns_per_s;
    }

    void reopen(int64_t now) {
        reopen_at_ = now + ns_per_s;
        const LineIdentity there = identify_line(path_);
        if (!there.device) return;
        switch (reopen_rule(had_, there)) {
        case Reopen::no: return;
        case Reopen::yes: break;
        case Reopen::if_unheld:
            // Looked at once per terminal: one held now is someone's line.
            if (same_device(there, found_held_)) return;
            if (held_open(there.rdev)) {
                found_held_ = there;
                return;
            }
            break;
        }
        int status = 0, error = 0;
        fd_ = open_line(path_, &status, &error);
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
    LineIdentity had_;         // what the path named at the last open
    LineIdentity found_held_;  // a later terminal under the name, held by another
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
    return same_link(had, now) ? Reopen::if_unheld : Reopen::yes;
}

bool held_open(dev_t rdev) {
    DIR* proc = ::opendir("/proc");
    if (!proc) return false;
    bool held = false;
    while (!held) {
        const dirent* p = ::readdir(proc);
        if (!p) break;
        if (p->d_name[0] < '1' || p->d_name[0] > '9') continue;
        const std::string fds = std::string("/proc/") + p->d_name + "/fd";
        DIR* dir = ::opendir(fds.c_str());
        if (!dir) continue;
        while (const dirent* f = ::readdir(dir)) {
            struct stat st {};
            if (f->d_name[0] == '.' || ::stat((fds + "/" + f->d_name).c_str(), &st) != 0) continue;
            if (S_ISCHR(st.st_mode) && st.st_rdev == rdev) {
                held = true;
                break;
            }
        }
        ::closedir(dir);
    }
    ::closedir(proc);
    return held;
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
    int fd = open_line(path, status, &error);
    if (fd < 0 && failure) *failure = {path, error};
    if (fd < 0) return nullptr;
    return std::make_shared<PosixSerial>(path, fd, identify_line(path));
}

}  // namespace korvan::platform
