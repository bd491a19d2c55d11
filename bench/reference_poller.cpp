// The floor korvan's polling is measured against: a minimal poller that
// sends the frames korvan sent, in their order, each as soon as the answer
// to the one before has ended (its "]"), with the line turn-around korvan
// does for every command: the receive and transmit queues flushed, RTS
// raised, the frame written and drained, RTS dropped (asked for as long as
// the line has modem lines). Nothing of korvan's timing is replayed: no
// time slots, no half-second tick, no display. A frame nothing answers ends
// after its time-out (2 s, korvan's at 9600 baud).
// With "follow" it runs beside korvan, until SIGTERM: it sends the frames
// FRAMES has so far (after its first SKIP lines), back to back, then sleeps
// while half a minute's more are written there (long enough for most of
// them to be sent back to back), so that its CPU comes from the same stretch
// of the machine's load as korvan's, one process with one start-up.
// Prints the commands sent, the answers they had and the CPU time the
// sending used (its start-up, the reading of FRAMES and the sleeps left out).
//   reference_poller LINE FRAMES [follow [SKIP]]      (FRAMES as line_tap writes them)
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace {

int64_t now_ms() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return int64_t(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

volatile sig_atomic_t stop = 0;
void on_signal(int) { stop = 1; }

// The frames of the whole lines FRAMES has gained since the last call; a
// line still being written waits in `partial`.
std::vector<std::string> read_frames(std::ifstream& in, std::string& partial) {
    std::vector<std::string> frames;
    std::string line;
    while (std::getline(in, line)) {
        if (in.eof()) {  // no newline yet
            partial += line;
            break;
        }
        line = partial + line;
        partial.clear();
        long long at = 0;
        char hex[4096];
        if (std::sscanf(line.c_str(), "%lld %4095s", &at, hex) != 2) continue;
        std::string frame;
        for (size_t i = 0; hex[i] && hex[i + 1]; i += 2) frame += char(std::stoi(std::string(hex + i, 2), nullptr, 16));
        frames.push_back(frame);
    }
    in.clear();  // at the end for now; FRAMES may grow
    return frames;
}

// The CPU time this thread used so far.
long long cpu_ns() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<long long>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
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
    const bool follow = argc >= 4 && std::string(argv[3]) == "follow";
    if (argc != 3 && !(follow && argc <= 5)) {
        std::fprintf(stderr, "usage: reference_poller LINE FRAMES [follow [SKIP]]\n");
        return 2;
    }
    std::ifstream in(argv[2]);
    std::string skipped;
    for (long skip = argc == 5 ? std::atol(argv[4]) : 0; skip > 0 && std::getline(in, skipped); --skip) {
    }
    int line = open(argv[1], O_RDWR | O_NOCTTY | O_NONBLOCK);
    termios t{};
    if (!in || line < 0 || tcgetattr(line, &t) != 0) return 1;
    cfmakeraw(&t);
    t.c_cflag |= CLOCAL | CREAD;
    cfsetispeed(&t, B9600);
    cfsetospeed(&t, B9600);
    tcsetattr(line, TCSANOW, &t);
    signal(SIGTERM, on_signal);
    int sent = 0, answered = 0;
    long long cpu = 0;
    std::string partial;
    while (!stop) {
        const std::vector<std::string> frames = read_frames(in, partial);
        if (frames.empty() && !follow) break;
        const long long cpu_before = cpu_ns();
        for (const std::string& frame : frames) {
            if (stop) break;
            tcflush(line, TCIFLUSH);
            tcflush(line, TCOFLUSH);
            set_rts(line, true);
            if (write(line, frame.data(), frame.size()) == ssize_t(frame.size())) ++sent;
            while (tcdrain(line) < 0 && errno == EINTR) {
            }
            set_rts(line, false);
            answered += await_answer(line);
        }
        cpu += cpu_ns() - cpu_before;
        if (!follow) break;
        if (!stop) sleep(30);  // a signal ends it
    }
    std::printf("commands %d answered %d cpu_ns %lld\n", sent, answered, cpu);
    return 0;
}
