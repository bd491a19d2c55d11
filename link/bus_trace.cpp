// The bus trace file and its lines.
#include "link/bus_trace.h"

#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>
#include <string>

#include "base/line_rates.h"
#include "base/state.h"
#include "platform/platform.h"

namespace korvan {

namespace {

void trace_port_sent(int, std::string_view bytes) { trace_frame_sent(bytes); }

constexpr platform::PortEvents port_events{trace_port_opened,    trace_port_closed, trace_line_settings,
                                           trace_echo_discarded, trace_port_sent,   trace_line_lost,
                                           trace_line_back};

// "2026-12-23 13:45:12.345 " in local time.
std::string time_stamp() {
    using namespace std::chrono;
    const auto now = system_clock::now();
    const std::time_t seconds = system_clock::to_time_t(now);
    const long millis = long(duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000);
    std::tm local{};
    ::localtime_r(&seconds, &local);
    char text[40];
    const size_t n = std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
    std::snprintf(text + n, sizeof text - n, ".%03ld ", millis);
    return text;
}

}  // namespace

// The trace's descriptor and the lines not yet written to it. Writing never
// waits: a reader that stalls (a FIFO, a pipe, a paused tail) fills
// `pending` up to its bound, and lines beyond are counted instead of kept,
// then reported once writing goes on. A reader that leaves, or a write that
// fails, ends the trace; the program goes on without it.
struct BusTraceWriter {
    static constexpr std::size_t capacity = 64 * 1024;
    int fd = -1;
    bool own = false;      // opened here (closed here); standard error is not
    int end_error = 0;     // errno that ended the trace; 0 while it runs
    std::string pending;
    uint64_t lost = 0;     // lines not kept since writing last went on

    ~BusTraceWriter() {
        drain();
        if (own && fd >= 0) ::close(fd);
    }

    // Writes what the descriptor takes now, at most PIPE_BUF bytes a time
    // after poll() says there is room: a pipe then takes them whole, even
    // on a descriptor shared with others and left blocking (standard error).
    void drain() {
        while (!pending.empty() && end_error == 0) {
            pollfd p{fd, POLLOUT, 0};
            if (::poll(&p, 1, 0) <= 0) return;
            if (p.revents & POLLNVAL) return end(EBADF);
            const ssize_t n = ::write(fd, pending.data(), std::min<std::size_t>(pending.size(), PIPE_BUF));
            if (n < 0) {
                if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) return;
                return end(errno);
            }
            pending.erase(0, std::size_t(n));
        }
    }

    void end(int error) {
        end_error = error;
        pending.clear();
        if (own) ::close(fd);
        fd = -1;
    }

    void add(std::string line) {
        drain();
        if (end_error) return;
        if (lost > 0) {
            std::string note = time_stamp() + std::to_string(lost) + " trace lines lost, the reader did not keep up\n";
            if (pending.size() + note.size() + line.size() > capacity) {
                ++lost;
                return;
            }
            pending += note;
            lost = 0;
        }
        if (pending.size() + line.size() > capacity) {
            ++lost;
            return;
        }
        pending += line;
        drain();
    }
};

namespace {

BusTraceWriter* live_trace() {
    BusTraceWriter* t = S.bus_trace.get();
    return t && t->end_error == 0 ? t : nullptr;
}

void write_line(std::string_view event) {
    BusTraceWriter* t = live_trace();
    if (!t) return;
    std::string line = time_stamp();
    line += event;
    line += '\n';
    t->add(std::move(line));
}

// Why FILE cannot be the trace, in words an operator acts on.
std::string open_error_text(const std::string& name, int error) {
    struct stat st {};
    if (error == ELOOP && ::lstat(name.c_str(), &st) == 0 && S_ISLNK(st.st_mode))
        return name + ": is a symbolic link; name the file itself";
    if (error == ENXIO && ::stat(name.c_str(), &st) == 0 && S_ISFIFO(st.st_mode))
        return name + ": a FIFO with no reader; start its reader first";
    return name + ": " + std::strerror(error);
}

std::string quoted(std::string_view bytes) { return "\"" + trace_text(bytes) + "\""; }

std::string port_name(int index) { return "COM" + std::to_string(index + 1); }

char parity_letter(int parity_bits) {
    const LineParity* parity = line_parity_of_bits(parity_bits);
    return parity ? parity->letter : 'N';
}

}  // namespace

std::string trace_text(std::string_view bytes) {
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    for (char ch : bytes) {
        const auto c = static_cast<unsigned char>(ch);
        if (c == '\r') out += "\\r";
        else if (c == '\n') out += "\\n";
        else if (c == '\\') out += "\\\\";
        else if (c == '"') out += "\\\"";
        else if (c >= 0x20 && c < 0x7F) out += char(c);
        else out += {'\\', 'x', hex[c >> 4], hex[c & 0xF]};
    }
    return out;
}

bool open_bus_trace(std::string_view path, std::string* error) {
    auto trace = std::make_shared<BusTraceWriter>();
    if (path == "-") {
        trace->fd = STDERR_FILENO;
    } else {
        // Never through a link at the last component (a link planted where
        // the trace is expected would append to its target), and never
        // waiting for a FIFO's reader.
        const std::string name(path);
        trace->fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW | O_NONBLOCK,
                           0644);
        if (trace->fd < 0) {
            if (error) *error = open_error_text(name, errno);
            return false;
        }
        trace->own = true;
    }
    S.bus_trace = std::move(trace);
    platform::set_port_events(&port_events);
    write_line("trace opened");
    return true;
}

void close_bus_trace() {
    if (!S.bus_trace) return;
    write_line("trace closed");
    S.bus_trace.reset();
}

bool bus_trace_open() { return live_trace() != nullptr; }

bool flush_bus_trace() {
    BusTraceWriter* t = S.bus_trace.get();
    if (!t) return false;
    t->drain();
    if (t->end_error == 0) return false;
    S.bus_trace_end_error = t->end_error;
    S.bus_trace.reset();
    return true;
}

bool bus_trace_waiting() {
    const BusTraceWriter* t = S.bus_trace.get();
    return t && (!t->pending.empty() || t->lost != 0);
}

void trace_frame_sent(std::string_view frame) {
    if (live_trace()) write_line("sent " + quoted(frame));
}

void trace_answer(std::string_view text) {
    if (live_trace()) write_line("answer " + quoted(text));
}

void trace_line_error(std::string_view text, std::string_view reason) {
    if (live_trace()) write_line("line error, " + std::string(reason) + ", discarded " + quoted(text));
}

void trace_reply_timeout(std::string_view frame) {
    if (live_trace()) write_line("time-out, no answer to " + quoted(frame));
}

void trace_port_opened(int index, int status) {
    if (!live_trace()) return;
    if (status == 0)
        write_line("port " + port_name(index) + " opened");
    else if (const std::string holder = platform::last_port_open_failure().holder; !holder.empty())
        write_line("port " + port_name(index) + " not opened, status " + std::to_string(status) + ", " + holder);
    else
        write_line("port " + port_name(index) + " not opened, status " + std::to_string(status));
}

void trace_port_closed(int index) {
    if (live_trace()) write_line("port " + port_name(index) + " closed");
}

void trace_line_settings(int index, const platform::LineSettings& line) {
    if (!live_trace()) return;
    write_line("line " + port_name(index) + " " + std::to_string(line.baud) + " " + std::to_string(line.data_bits) +
               parity_letter(line.parity_bits) + std::to_string(line.stop_bits));
}

void trace_line_lost(int index) {
    if (live_trace()) write_line("port " + port_name(index) + " lost (hung up or gone), reopened when it is back");
}

void trace_line_back(int index) {
    if (live_trace()) write_line("port " + port_name(index) + " reopened");
}

void trace_echo_discarded(int index, std::string_view bytes) {
    if (live_trace()) write_line("echo on " + port_name(index) + " discarded " + quoted(bytes));
}

}  // namespace korvan
