// The bus trace file and its lines.
#include "link/bus_trace.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "base/state.h"
#include "platform/platform.h"

namespace korvan {

namespace {

constexpr platform::PortEvents port_events{trace_port_opened, trace_port_closed, trace_line_settings,
                                           trace_echo_discarded};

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

void write_line(std::string_view event) {
    std::FILE* f = S.bus_trace.get();
    if (!f) return;
    std::string line = time_stamp();
    line += event;
    line += '\n';
    std::fwrite(line.data(), 1, line.size(), f);
    std::fflush(f);
}

std::string quoted(std::string_view bytes) { return "\"" + trace_text(bytes) + "\""; }

std::string port_name(int index) { return "COM" + std::to_string(index + 1); }

char parity_letter(int parity_bits) {
    return parity_bits == platform::parity_even ? 'E' : parity_bits == platform::parity_odd ? 'O' : 'N';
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
    std::shared_ptr<std::FILE> file;
    if (path == "-") {
        file.reset(stderr, [](std::FILE*) {});
    } else {
        const std::string name(path);
        const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NOCTTY, 0644);
        std::FILE* f = fd < 0 ? nullptr : ::fdopen(fd, "a");
        if (!f) {
            if (error) *error = name + ": " + std::strerror(errno);
            if (fd >= 0) ::close(fd);
            return false;
        }
        file.reset(f, [](std::FILE* g) { std::fclose(g); });
    }
    S.bus_trace = std::move(file);
    platform::set_port_events(&port_events);
    write_line("trace opened");
    return true;
}

void close_bus_trace() {
    if (!S.bus_trace) return;
    write_line("trace closed");
    S.bus_trace.reset();
}

bool bus_trace_open() { return S.bus_trace != nullptr; }

void trace_frame_sent(std::string_view frame) {
    if (S.bus_trace) write_line("sent " + quoted(frame));
}

void trace_answer(std::string_view text) {
    if (S.bus_trace) write_line("answer " + quoted(text));
}

void trace_line_error(std::string_view text, std::string_view reason) {
    if (S.bus_trace) write_line("line error, " + std::string(reason) + ", discarded " + quoted(text));
}

void trace_reply_timeout(std::string_view frame) {
    if (S.bus_trace) write_line("time-out, no answer to " + quoted(frame));
}

void trace_port_opened(int index, int status) {
    if (!S.bus_trace) return;
    if (status == 0)
        write_line("port " + port_name(index) + " opened");
    else
        write_line("port " + port_name(index) + " not opened, status " + std::to_string(status));
}

void trace_port_closed(int index) {
    if (S.bus_trace) write_line("port " + port_name(index) + " closed");
}

void trace_line_settings(int index, const platform::LineSettings& line) {
    if (!S.bus_trace) return;
    write_line("line " + port_name(index) + " " + std::to_string(line.baud) + " " + std::to_string(line.data_bits) +
               parity_letter(line.parity_bits) + std::to_string(line.stop_bits));
}

void trace_echo_discarded(int index, std::string_view bytes) {
    if (S.bus_trace) write_line("echo on " + port_name(index) + " discarded " + quoted(bytes));
}

}  // namespace korvan
