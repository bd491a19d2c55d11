// The floor korvan's cost per polled command is measured against: a minimal
// poll()-based poller that sends the same frames at the same moments (as
// line_tap recorded them, timed from the first) to the simulator's line and
// reads the answers.
// Prints the commands sent and the CPU time it used.
//   reference_poller SIM_LINE FRAMES
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>

namespace {

int64_t now_us() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return int64_t(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) return 2;
    int line = open(argv[1], O_RDWR | O_NOCTTY | O_NONBLOCK);
    termios t{};
    if (line < 0 || tcgetattr(line, &t) != 0) return 1;
    cfmakeraw(&t);
    cfsetispeed(&t, B9600);
    cfsetospeed(&t, B9600);
    tcsetattr(line, TCSANOW, &t);
    std::ifstream frames(argv[2]);
    long long at = 0, first = -1;
    std::string hex;
    int sent = 0;
    const int64_t start = now_us();
    char buf[512];
    while (frames >> at >> hex) {
        if (first < 0) first = at;
        std::string frame;
        for (size_t i = 0; i + 1 < hex.size(); i += 2) frame += char(std::stoi(hex.substr(i, 2), nullptr, 16));
        // Answers are read as they come until the frame is due.
        for (int64_t left; (left = start + at - first - now_us()) > 0;) {
            pollfd p{line, POLLIN, 0};
            if (poll(&p, 1, int((left + 999) / 1000)) > 0) (void)!read(line, buf, sizeof buf);
        }
        if (write(line, frame.data(), frame.size()) == ssize_t(frame.size())) ++sent;
        tcdrain(line);
    }
    std::ifstream sched("/proc/self/schedstat");
    long long cpu_ns = 0;
    sched >> cpu_ns;
    std::printf("commands %d cpu_ns %lld\n", sent, cpu_ns);
    return 0;
}
