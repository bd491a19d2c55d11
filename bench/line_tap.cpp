// A timestamping relay for the bench: makes a pseudo-terminal linked under
// a name for korvan and passes every byte between it and the simulator's
// line, at the speed korvan set. It writes what it saw:
//   GAPS   as they come: the time from the last byte of each answer to the
//          first byte of the next command to the same device, in
//          microseconds, one a line
//   FRAMES as they end (with its "\r"; one left unfinished on SIGTERM):
//          each command korvan sent, microseconds since the first, then
//          the bytes in hex (the reference poller sends them)
//   line_tap LINK SIM_LINE GAPS FRAMES
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>

namespace {

volatile sig_atomic_t stop = 0;
void on_signal(int) { stop = 1; }

int64_t now_us() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return int64_t(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000;
}

bool make_raw(int fd, speed_t speed) {
    termios t{};
    if (tcgetattr(fd, &t) != 0) return false;
    cfmakeraw(&t);
    cfsetispeed(&t, speed);
    cfsetospeed(&t, speed);
    return tcsetattr(fd, TCSANOW, &t) == 0;
}

// The address a command or an answer is for: "<2/..." or "\n2/...".
std::string address_of(const std::string& text, char lead) {
    size_t at = text.find(lead);
    if (at == std::string::npos) return "";
    size_t slash = text.find('/', at);
    return slash == std::string::npos ? "" : text.substr(at + 1, slash - at - 1);
}

// One line of FRAMES, flushed: the bench reads the file while korvan polls.
void write_frame(FILE* f, int64_t at_us, const std::string& bytes) {
    std::fprintf(f, "%lld ", static_cast<long long>(at_us));
    for (unsigned char c : bytes) std::fprintf(f, "%02x", c);
    std::fprintf(f, "\n");
    std::fflush(f);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 5) {
        std::fprintf(stderr, "usage: line_tap LINK SIM_LINE GAPS FRAMES\n");
        return 2;
    }
    int sim = open(argv[2], O_RDWR | O_NOCTTY | O_NONBLOCK);
    int master = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (sim < 0 || master < 0 || grantpt(master) != 0 || unlockpt(master) != 0 || !make_raw(sim, B9600)) {
        std::perror("line_tap");
        return 1;
    }
    // Held open, so that korvan closing its side is no hang-up for us.
    int slave = open(ptsname(master), O_RDWR | O_NOCTTY);
    if (slave < 0 || !make_raw(slave, B9600) || symlink(ptsname(master), argv[1]) != 0) {
        std::perror("line_tap");
        return 1;
    }
    FILE* g = std::fopen(argv[3], "w");
    FILE* f = std::fopen(argv[4], "w");
    if (!g || !f) {
        std::perror(!g ? argv[3] : argv[4]);
        return 1;
    }
    signal(SIGTERM, on_signal);
    signal(SIGINT, on_signal);
    speed_t speed = B9600;
    int64_t first_frame = -1;
    std::pair<int64_t, std::string> frame;  // the command under way
    std::string answer;
    int64_t answer_end = -1;  // when the answer's last byte came
    bool in_frame = false;
    while (!stop) {
        pollfd fds[2] = {{master, POLLIN, 0}, {sim, POLLIN, 0}};
        if (poll(fds, 2, 200) <= 0) continue;
        char buf[4096];
        if (fds[0].revents & POLLIN) {
            ssize_t n = read(master, buf, sizeof buf);
            int64_t t = now_us();
            if (n > 0) {
                termios k{};
                if (tcgetattr(master, &k) == 0 && cfgetospeed(&k) != speed) {
                    speed = cfgetospeed(&k);
                    make_raw(sim, speed);
                }
                if (write(sim, buf, size_t(n)) < 0) break;
                for (ssize_t i = 0; i < n; ++i) {
                    if (!in_frame) frame = {t, ""};
                    if (first_frame < 0) first_frame = t;
                    in_frame = buf[i] != '\r';
                    frame.second += buf[i];
                    if (in_frame) continue;
                    // A command complete: after an answer from the same device?
                    if (answer_end >= 0 && address_of(frame.second, '<') == address_of(answer, '\n')) {
                        std::fprintf(g, "%lld\n", static_cast<long long>(frame.first - answer_end));
                        std::fflush(g);
                    }
                    write_frame(f, frame.first - first_frame, frame.second);
                    answer.clear();
                    answer_end = -1;
                }
            }
        }
        if (fds[1].revents & POLLIN) {
            ssize_t n = read(sim, buf, sizeof buf);
            if (n > 0) {
                if (write(master, buf, size_t(n)) < 0) break;
                answer.append(buf, size_t(n));
                if (answer.find(']') != std::string::npos) answer_end = now_us();
            }
        }
    }
    unlink(argv[1]);
    std::fclose(g);
    if (in_frame) write_frame(f, frame.first - first_frame, frame.second);
    std::fclose(f);
    return 0;
}
