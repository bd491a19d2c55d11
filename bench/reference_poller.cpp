// The floor korvan's polling is measured against: a minimal poller that
// sends the frames korvan sent, in their order, each as soon as the answer
// to the one before has ended (its "]"), with the line turn-around korvan
// does for every command: the receive and transmit queues flushed, RTS
// raised, the frame written and drained, RTS dropped (asked for as long as
// the line has modem lines). Nothing of korvan's timing is replayed: no
// time slots, no half-second tick, no display. A frame nothing answers ends
// after its time-out (2 s, korvan's at 9600 baud).
// Prints the commands sent, the answers they had and the CPU time the
// polling used (its start-up left out).
//   reference_poller LINE FRAMES      (FRAMES as line_tap writes them)
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace {

int64_t now_ms() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return int64_t(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

std::vector<std::string> read_frames(const char* path) {
    std::vector<std::string> frames;
    std::ifstream in(path);
    long long at = 0;
    std::string hex;
    while (in >> at >> hex) {
        std::string frame;
        for (size_t i = 0; i + 1 < hex.size(); i += 2) frame += char(std::stoi(hex.substr(i, 2), nullptr, 16));
        frames.push_back(frame);
    }
    return frames;
}

// The CPU time this process used so far.
long long cpu_ns() {
    std::ifstream sched("/proc/self/schedstat");
    long long ns = 0;
    sched >> ns;
    return ns;
}

bool modem_lines = true;

void set_rts(int line, bool on) {
    int bit = TIOCM_RTS;
    if (modem_lines && ioctl(line, on ? TIOCMBIS : TIOCMBIC, &bit) < 0 && (errno == ENOTTY || errno == EINVAL))
        modem_lines = false;
}

// Reads until an answer's "]" or the time-out; true when answered.
bool await_answer(int line) {
    const int64_t until = now_ms() + 2000;
    char buf[512];
    for (int64_t left; (left = until - now_ms()) > 0;) {
        pollfd p{line, POLLIN, 0};
        if (poll(&p, 1, int(left)) <= 0) continue;
        ssize_t n = read(line, buf, sizeof buf);
        for (ssize_t i = 0; i < n; ++i)
            if (buf[i] == ']') return true;
    }
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: reference_poller LINE FRAMES\n");
        return 2;
    }
    const std::vector<std::string> frames = read_frames(argv[2]);
    int line = open(argv[1], O_RDWR | O_NOCTTY | O_NONBLOCK);
    termios t{};
    if (line < 0 || tcgetattr(line, &t) != 0) return 1;
    cfmakeraw(&t);
    t.c_cflag |= CLOCAL | CREAD;
    cfsetispeed(&t, B9600);
    cfsetospeed(&t, B9600);
    tcsetattr(line, TCSANOW, &t);
    int sent = 0, answered = 0;
    const long long cpu_before = cpu_ns();
    for (const std::string& frame : frames) {
        tcflush(line, TCIFLUSH);
        tcflush(line, TCOFLUSH);
        set_rts(line, true);
        if (write(line, frame.data(), frame.size()) == ssize_t(frame.size())) ++sent;
        while (tcdrain(line) < 0 && errno == EINTR) {
        }
        set_rts(line, false);
        answered += await_answer(line);
    }
    std::printf("commands %d answered %d cpu_ns %lld\n", sent, answered, cpu_ns() - cpu_before);
    return 0;
}
