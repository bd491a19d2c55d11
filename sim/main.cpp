// korvan-sim: a simulated RSU-743 / MVX-740 station served on a
// pseudo-terminal, with a time-stamped trace of the bus on standard output
// and control commands from standard input and a scenario file.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "sim/control.h"
#include "sim/station.h"

namespace {

using korvan::sim::Answer;
using korvan::sim::LineSettings;
using korvan::sim::ScenarioStep;
using korvan::sim::Station;

// Goes to standard output for --help, followed by the control commands, and to standard error
// after a wrong option. The rule for the end of standard input stated here is carried out by
// read_stdin.
const char usage[] =
    "Usage: korvan-sim [options]\n"
    "Simulates an RSU-743 redundancy switch unit with two MVX-740 RF terminals (or one\n"
    "MVX-740 alone) on a pseudo-terminal, for korvan to talk to as to real equipment.\n"
    "\n"
    "Options:\n"
    "  --link NAME       name of the link to the pseudo-terminal in the current folder\n"
    "                    (default COM1); removed again when the simulator ends. An\n"
    "                    existing name is replaced only when it is a link left by a\n"
    "                    pseudo-terminal that has gone\n"
    "  --redundant       RSU at address 1, Unit A at 2, Unit B at 3 (the default)\n"
    "  --single          one terminal at address 1\n"
    "  --address N       address of the RSU (redundant) or of the terminal (single)\n"
    "  --scenario FILE   timed control commands, one a line: \"+20 fault unit_b HPA on\"\n"
    "                    runs 20 seconds after the start; \"#\" starts a comment\n"
    "  --stay            keep running when standard input ends\n"
    "  --seed N          seed of the drift of the monitored values (default 1)\n"
    "  --echo MS         a two-wire bus behind an adapter with MS ms of latency: what\n"
    "                    the program sends comes back to it MS ms later, before the\n"
    "                    answer, which comes MS ms later too\n"
    "  --noise N         random bytes on the line besides the answers, N a second\n"
    "                    (a large N floods the line as fast as it takes them)\n"
    "  -h, --help        this text and the control commands\n"
    "  -V, --version     the version\n"
    "\n"
    "All devices start at 9600 baud, even parity, 7 data bits, 2 stop bits. A pseudo-\n"
    "terminal shows the simulator the speed the program set but not its parity, so a\n"
    "frame at the right speed always counts as matching; a frame at another speed is\n"
    "not understood, and an answer given at a speed the line no longer has arrives as\n"
    "garbage.\n"
    "\n"
    "Trace: one line per frame, \"12:00:01.234 <- <1/ET_\\r\" for what the program sent\n"
    "and \"12:00:01.440 -> \\n1/ET_...]\" for the answer; \"##\" lines report control\n"
    "commands.\n"
    "\n"
    "Ends on Ctrl-C, SIGTERM or \"quit\", and when standard input ends if it is a\n"
    "terminal or has delivered at least one line (so \"< /dev/null\" keeps it running).\n"
    "\n";

// The handler only sets this flag, of the type that a signal handler may write; run() tests it on
// each turn and leaves the cleaning up to main.
volatile sig_atomic_t stop_signal = 0;
void on_signal(int) { stop_signal = 1; }

struct Options {
    std::string link = "COM1";
    bool redundant = true;
    int address = 0;  // 0: the default
    std::string scenario;
    bool stay = false;
    uint64_t seed = 1;
    int echo_ms = -1;        // no echo
    int64_t noise_per_s = 0;  // no noise
};

// All due times use this clock, so setting the system's time neither delays nor hurries an answer
// or a scenario step.
int64_t monotonic_ns() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return int64_t(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

// Wall-clock time, for the trace only. Milliseconds are cut, not rounded: 234'999'999 ns shows as
// .234, so the field never reaches 1000.
std::string timestamp() {
    timespec ts;
    clock_gettime(CLOCK_REALTIME, &ts);
    tm local;
    localtime_r(&ts.tv_sec, &local);
    char buf[32];
    std::snprintf(buf, sizeof buf, "%02d:%02d:%02d.%03ld", local.tm_hour, local.tm_min, local.tm_sec,
                  ts.tv_nsec / 1'000'000);
    return buf;
}

// Bytes as one trace line: CR and LF as \r and \n, other unprintables in hex.
std::string visible(std::string_view bytes) {
    std::string out;
    // Taken as unsigned, so that byte 0xFF is 255 and prints as \xFF; as a negative char it would
    // be widened to more hex digits. The backslash is doubled to tell a real one from an escape.
    for (unsigned char c : bytes) {
        if (c == '\r') out += "\\r";
        else if (c == '\n') out += "\\n";
        else if (c == '\\') out += "\\\\";
        else if (c >= 0x20 && c < 0x7F) out += char(c);
        else {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", c);
            out += hex;
        }
    }
    return out;
}

void print_line(const std::string& prefix, std::string_view text) {
    std::printf("%s %s %s\n", timestamp().c_str(), prefix.c_str(), std::string(text).c_str());
    // Flushed line by line, so that a reader behind a pipe sees the trace as it happens.
    std::fflush(stdout);
}

// Control output may run over several lines; each gets the "##" mark.
void report(std::string_view text) {
    // A newline at the very end adds no empty line, and an empty text prints nothing.
    while (!text.empty()) {
        auto end = text.find('\n');
        print_line("##", text.substr(0, end));
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    }
}

// termios names speeds by codes that need not equal the baud number, so they are translated
// through a table.
struct Speed {
    speed_t code;
    uint32_t baud;
};
const Speed speeds[] = {{B300, 300},   {B600, 600},   {B1200, 1200},  {B2400, 2400},
                        {B4800, 4800}, {B9600, 9600}, {B19200, 19200}};

// The speed the program last set on the pseudo-terminal (the master shares
// the slave's settings on Linux); 0 if it is none of the equipment's rates.
uint32_t line_baud(int master) {
    termios t;
    if (tcgetattr(master, &t) != 0) return 0;
    speed_t s = cfgetospeed(&t);
    for (const Speed& sp : speeds)
        if (sp.code == s) return sp.baud;
    return 0;
}

// False with *error saying which option is wrong.
bool parse_options(int argc, char** argv, Options& o, std::string* error) {
    // *error is filled before each option is examined, so a plain false already has its message;
    // only an unknown option replaces it. On success the text left there means nothing. A repeated
    // option overrides the earlier one.
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        // Moves i on to the argument it takes, so the loop does not read the value as an option.
        // The next argument is taken whatever it looks like, even with a leading "--".
        auto value = [&](std::string& out) {
            if (i + 1 >= argc) return false;
            out = argv[++i];
            return true;
        };
        *error = "option '" + a + "' needs a valid value";
        std::string v;
        if (a == "--help" || a == "-h") {
            std::fputs(usage, stdout);
            std::fputs(korvan::sim::control_help(), stdout);
            std::fputs("  quit                    end the simulator\n", stdout);
            std::exit(0);
        } else if (a == "--version" || a == "-V") {
            std::fputs("korvan-sim " KORVAN_VERSION "\n", stdout);
            std::exit(0);
        } else if (a == "--redundant") o.redundant = true;
        else if (a == "--single") o.redundant = false;
        else if (a == "--stay") o.stay = true;
        else if (a == "--link") {
            if (!value(o.link) || o.link.empty()) return false;
        } else if (a == "--scenario") {
            if (!value(o.scenario)) return false;
        } else if (a == "--address") {
            if (!value(v)) return false;
            o.address = std::atoi(v.c_str());
            // atoi gives 0 for a word that is no number, and the lower bound refuses it.
            if (o.address < 1 || o.address > 255) return false;
        } else if (a == "--seed") {
            if (!value(v)) return false;
            o.seed = std::strtoull(v.c_str(), nullptr, 10);
        } else if (a == "--echo") {
            if (!value(v)) return false;
            o.echo_ms = std::atoi(v.c_str());
            // Here 0 is a valid latency, so the range alone could not tell "0" from a word that
            // atoi reads as 0; the digit test does.
            if (o.echo_ms < 0 || o.echo_ms > 10000 || v.find_first_not_of("0123456789") != std::string::npos) return false;
        } else if (a == "--noise") {
            if (!value(v) || v.empty() || v.find_first_not_of("0123456789") != std::string::npos) return false;
            o.noise_per_s = std::strtoll(v.c_str(), nullptr, 10);
            // Zero is refused because noise_per_s 0 stands for no noise at all.
            if (o.noise_per_s < 1) return false;
        } else {
            *error = "unknown option '" + a + "'";
            return false;
        }
    }
    return true;
}

// The pseudo-terminal: the master for us, the slave held open raw so that
// nothing echoes before the program opens it and the master never sees a
// hang-up while the program is away.
struct Pty {
    int master = -1;
    int slave = -1;
    std::string slave_name;
};

bool open_pty(Pty& p) {
    // O_NOCTTY here and on the slave keeps the new terminal from becoming our controlling
    // terminal.
    p.master = posix_openpt(O_RDWR | O_NOCTTY);
    // The slave can be opened only after grantpt and unlockpt, so this order is fixed.
    if (p.master < 0 || grantpt(p.master) != 0 || unlockpt(p.master) != 0) return false;
    const char* name = ptsname(p.master);
    if (!name) return false;
    // Copied at once, as ptsname returns a buffer that a later call may overwrite.
    p.slave_name = name;
    p.slave = open(name, O_RDWR | O_NOCTTY);
    if (p.slave < 0) return false;
    termios t;
    if (tcgetattr(p.slave, &t) != 0) return false;
    // Raw mode turns off echo, line editing and CR/LF translation. With echo on, answers written
    // to the master would come back to it as if the program had sent them.
    cfmakeraw(&t);
    cfsetispeed(&t, B9600);
    cfsetospeed(&t, B9600);
    if (tcsetattr(p.slave, TCSANOW, &t) != 0) return false;
    // read_bus reads until nothing is left, and would hang on its last read if the master could
    // block. Writes return at once too when the terminal's buffer is full.
    fcntl(p.master, F_SETFL, fcntl(p.master, F_GETFL) | O_NONBLOCK);
    return true;
}

// readlink adds no terminating zero, so the length comes from its result. A target that fills the
// buffer may have been cut and counts as unreadable, as does a failed call: both give "".
std::string link_target(const std::string& link) {
    char buf[4096];
    ssize_t n = readlink(link.c_str(), buf, sizeof buf);
    return n > 0 && size_t(n) < sizeof buf ? std::string(buf, size_t(n)) : std::string();
}

// Strict, so equal times are not earlier; link_refusal then treats the terminal as still in use.
bool earlier(const timespec& a, const timespec& b) {
    return a.tv_sec != b.tv_sec ? a.tv_sec < b.tv_sec : a.tv_nsec < b.tv_nsec;
}

// Why the name may not be replaced by our link, or "" when it is free or is
// what a pseudo-terminal program left behind: a link into /dev/pts/ whose
// terminal is gone, or whose terminal is younger than the link (the number
// was given to a later terminal after the link's maker ended). Anything else
// is someone's: a file, a link to a real adapter, the link of a simulator,
// socat or ser2net still serving its terminal.
std::string link_refusal(const std::string& link) {
    struct stat st;
    // lstat looks at the name itself. stat would follow a link and report on its target, and a
    // dangling link would pass for a free name.
    if (lstat(link.c_str(), &st) != 0)
        return errno == ENOENT ? "" : std::string("it cannot be examined: ") + std::strerror(errno);
    if (!S_ISLNK(st.st_mode)) return "it exists and is not a link";
    const std::string target = link_target(link);
    const std::string_view pts = "/dev/pts/";
    // Something must follow the prefix, and digits only: "/dev/pts/3" qualifies, "/dev/pts/ptmx"
    // does not.
    const bool pseudo_terminal = target.size() > pts.size() && target.rfind(pts, 0) == 0 &&
                                 std::all_of(target.begin() + pts.size(), target.end(),
                                             [](unsigned char c) { return std::isdigit(c) != 0; });
    if (!pseudo_terminal) return "it links to " + target + ", which is not a pseudo-terminal";
    struct stat dev;
    if (stat(target.c_str(), &dev) != 0)
        return errno == ENOENT ? "" : "it links to " + target + ": " + std::strerror(errno);
    // A maker opens its terminal before it links to it, so its link is the younger. If the link
    // dates from 10:00 and /dev/pts/3 from 10:05, the number has been given out again and the link
    // is a leftover.
    if (earlier(st.st_ctim, dev.st_ctim)) return "";
    return "it links to " + target + ", a pseudo-terminal still in use";
}

// The name and target are set by main; dev and ino stay 0 until make_link records which file the
// link is, for remove_link to compare.
struct Link {
    std::string name, target;
    dev_t dev = 0;
    ino_t ino = 0;
};

// Makes the link, replacing only a left-over one; false and *why otherwise.
bool make_link(Link& link, std::string* why) {
    *why = link_refusal(link.name);
    if (!why->empty()) return false;
    // ENOENT is the usual case of a free name.
    if (unlink(link.name.c_str()) != 0 && errno != ENOENT) {
        *why = std::strerror(errno);
        return false;
    }
    struct stat st;
    // symlink fails on an existing name, so a file that appears after the unlink is reported, not
    // overwritten. lstat then reads the identity of the link itself, not of the terminal.
    if (symlink(link.target.c_str(), link.name.c_str()) != 0 || lstat(link.name.c_str(), &st) != 0) {
        *why = std::strerror(errno);
        return false;
    }
    link.dev = st.st_dev;
    link.ino = st.st_ino;
    return true;
}

// Removes the link only while it is still the one we made.
void remove_link(const Link& link) {
    struct stat st;
    // An inode number can be given to a new file once the old one is gone, so the target is
    // compared as well.
    if (lstat(link.name.c_str(), &st) == 0 && st.st_dev == link.dev && st.st_ino == link.ino &&
        link_target(link.name) == link.target)
        unlink(link.name.c_str());
}

// An answer or an echo waiting for its time, which is counted on the clock of monotonic_ns.
struct Scheduled {
    int64_t due_ns;
    Answer answer;
};

// Runs the station in a single thread: each turn waits for bus bytes, standard input or the next
// due time, and then does whatever has come due. Bus input only queues answers; send_due_answers
// writes them later, so a slow device never holds up the loop.
class Simulator {
public:
    Simulator(Station& st, Pty& pty, std::vector<ScenarioStep> steps, const Options& o)
        : st_(st), pty_(pty), steps_(std::move(steps)), stay_(o.stay), echo_ms_(o.echo_ms),
          noise_per_s_(o.noise_per_s), start_ns_(monotonic_ns()), next_noise_ns_(start_ns_) {}

    void run() {
        stdin_open_ = true;
        while (!stop_signal && !quit_) {
            // Once standard input has ended, only the first entry is polled; its hang-up would
            // otherwise wake the loop without pause.
            pollfd fds[2] = {{pty_.master, POLLIN, 0}, {0, POLLIN, 0}};
            int n = poll(fds, stdin_open_ ? 2 : 1, timeout_ms());
            // A signal interrupts poll with EINTR; the turn goes on without reading, and the loop
            // condition then sees stop_signal.
            if (n < 0 && errno != EINTR) break;
            if (n > 0 && (fds[0].revents & POLLIN)) read_bus();
            // A closed pipe may report POLLHUP without POLLIN, and read_stdin must still run to
            // notice the end.
            if (n > 0 && stdin_open_ && (fds[1].revents & (POLLIN | POLLHUP))) read_stdin();
            send_due_answers();
            send_noise();
            run_due_steps();
        }
    }

private:
    int timeout_ms() const {
        int64_t next = INT64_MAX;
        for (const Scheduled& s : queue_) next = std::min(next, s.due_ns);
        // Only the next step counts, because the steps are sorted by time.
        if (next_step_ < steps_.size()) next = std::min(next, start_ns_ + int64_t(steps_[next_step_].at_s * 1e9));
        if (noise_per_s_) next = std::min(next, next_noise_ns_);
        if (next == INT64_MAX) return 1000;
        // Rounds up: with 0.4 ms left, poll waits 1 ms, where rounding down would give 0 and spin
        // until the time came. Overdue work gives 0. The limit of 1000 ms also bounds how long a
        // signal that arrives just before poll can go unnoticed.
        return int(std::clamp<int64_t>((next - monotonic_ns() + 999'999) / 1'000'000, 0, 1000));
    }

    void read_bus() {
        char buf[512];
        ssize_t n;
        while ((n = read(pty_.master, buf, sizeof buf)) > 0) {
            // The adapter's latency holds back the echo and the answers alike.
            const int64_t latency = echo_ms_ > 0 ? int64_t(echo_ms_) * 1'000'000 : 0;
            // Queued before the frames are answered, so the echo goes out ahead of an answer due
            // in the same turn. An echo_ms_ of 0 still echoes, only without latency.
            if (echo_ms_ >= 0) {
                Answer echo;
                echo.bytes.assign(buf, size_t(n));
                // At a speed missing from the table this is 0, and it still matches in
                // send_due_answers as long as line_baud returns 0 then.
                echo.line.baud = line_baud(pty_.master);
                queue_.push_back({monotonic_ns() + latency, std::move(echo)});
            }
            for (const std::string& frame : st_.take_frames(std::string_view(buf, size_t(n)))) {
                print_line("<-", visible(frame));
                LineSettings heard;
                // Only the speed can be read from the pseudo-terminal; the other settings keep
                // their defaults, and main turns parity_visible off to suit.
                heard.baud = line_baud(pty_.master);
                auto answer = st_.receive(frame, heard);
                if (!answer) continue;
                // The whole answer has arrived when its last character's line time is over.
                int64_t line_time = int64_t(answer->bytes.size()) * answer->line.char_time_ns();
                // With 5 ms of latency, a delay of 200 ms and 20 characters of 1 ms each, the
                // answer is due 225 ms after this moment. The members are evaluated from left to
                // right, so delay_ns is read before the answer is moved away.
                queue_.push_back({monotonic_ns() + latency + answer->delay_ns + line_time, std::move(*answer)});
            }
        }
    }

    // The queue is in order of arrival, not of time, so it is searched whole; entries due in the
    // same turn leave in the order they were queued.
    void send_due_answers() {
        int64_t now = monotonic_ns();
        for (auto it = queue_.begin(); it != queue_.end();) {
            if (it->due_ns > now) {
                ++it;
                continue;
            }
            std::string bytes = it->answer.bytes;
            // The program's port moved to another speed: it hears noise.
            if (line_baud(pty_.master) != it->answer.line.baud) bytes.assign(bytes.size(), '\xFF');
            // EAGAIN means the terminal's buffer is full, as when no program reads it; that is not
            // reported as a failure.
            if (write(pty_.master, bytes.data(), bytes.size()) < 0 && errno != EAGAIN) report("write failed");
            print_line("->", visible(bytes));
            // erase returns the following entry, which is why the loop header does not advance the
            // iterator.
            it = queue_.erase(it);
        }
    }

    // Noise in slices of 10 ms; what the line does not take is lost.
    void send_noise() {
        if (!noise_per_s_) return;
        const int64_t now = monotonic_ns();
        if (now < next_noise_ns_) return;
        // A hundred slices a second: noise of 5000 bytes a second makes 50 bytes a slice. The
        // upper bound of 1 MiB keeps a huge rate from asking for a huge string.
        constexpr int64_t slice_ns = 10'000'000;
        std::string bytes(size_t(std::clamp<int64_t>(noise_per_s_ / 100, 1, 1 << 20)), '\0');
        // A draw from 0 up to but not including 1 gives a byte from 128 to 255, outside ASCII and
        // so unlike the text of a frame.
        for (char& c : bytes) c = char(st_.random_unit() * 128 + 128);
        if (write(pty_.master, bytes.data(), bytes.size()) < 0 && errno != EAGAIN) report("write failed");
        // Normally one slice after the last due time, which keeps the average rate. After a stall
        // the lag is cut to one slice: due at 0 and served at 50 ms, the next is due at 40 ms, not
        // 10, so the missed slices do not all follow in a burst.
        next_noise_ns_ = std::max(next_noise_ns_ + slice_ns, now - slice_ns);
    }

    // Several steps may be due in one turn and run in order. They pass through command(), so a
    // scenario can also hold "quit"; steps due in the same turn still run after it.
    void run_due_steps() {
        int64_t now = monotonic_ns();
        while (next_step_ < steps_.size() && start_ns_ + int64_t(steps_[next_step_].at_s * 1e9) <= now)
            command(steps_[next_step_++].command);
    }

    void read_stdin() {
        char buf[512];
        // One read for each wake-up: standard input is a blocking descriptor, and a second read
        // could stop the whole simulation.
        ssize_t n = read(0, buf, sizeof buf);
        if (n > 0) {
            input_.append(buf, size_t(n));
            // A read may end in the middle of a line; that part stays in input_ until its newline
            // arrives.
            for (auto end = input_.find('\n'); end != std::string::npos; end = input_.find('\n')) {
                // Blank lines count too; the rule for the end of input asks only whether a line
                // came.
                ++lines_;
                command(input_.substr(0, end));
                input_.erase(0, end + 1);
            }
            return;
        }
        if (n < 0 && errno == EINTR) return;
        // End of input: see the usage text for when that ends the simulator.
        stdin_open_ = false;
        // /dev/null ends at once without a line and is no terminal, so the simulator runs on; a
        // pipe that delivered commands ends it.
        if (!stay_ && (isatty(0) || lines_ > 0)) quit_ = true;
    }

    // A line of nothing but white space is no command.
    void command(const std::string& line) {
        const auto blank = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
        const auto first = std::find_if_not(line.begin(), line.end(), blank);
        if (first == line.end()) return;
        // The reverse search finds the last character that is not white space, and base() points
        // just past it: "  status \r" becomes "status". A line without such a character has
        // returned above, so the range is never reversed.
        std::string text(first, std::find_if_not(line.rbegin(), line.rend(), blank).base());
        // Caught before control(), which does not know this word; only lower case counts.
        if (text == "quit") {
            report("quit");
            quit_ = true;
            return;
        }
        report(text + ": " + control(st_, text));
    }

    // The station and the terminal belong to main and must outlive this object.
    Station& st_;
    Pty& pty_;
    std::vector<ScenarioStep> steps_;
    std::size_t next_step_ = 0;
    bool stay_;
    int echo_ms_;
    int64_t noise_per_s_;
    // Must stay declared before next_noise_ns_, which the constructor initialises from it.
    int64_t start_ns_;
    int64_t next_noise_ns_;
    std::vector<Scheduled> queue_;
    std::string input_;
    int lines_ = 0;
    bool stdin_open_ = false;
    bool quit_ = false;
};

}  // namespace

// Returns 2 for wrong options or a bad scenario, 1 when the terminal or the link cannot be made,
// and 0 after a normal end. The scenario is read before anything is created, so a mistake in it
// leaves nothing behind.
int main(int argc, char** argv) {
    korvan::platform::open_standard_streams();  // the pseudo-terminal must not become standard input
    Options o;
    std::string problem;
    if (!parse_options(argc, argv, o, &problem)) {
        std::fprintf(stderr, "korvan-sim: %s\n\n%s", problem.c_str(), usage);
        return 2;
    }
    std::vector<ScenarioStep> steps;
    if (!o.scenario.empty()) {
        std::ifstream in(o.scenario, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        std::string error;
        // A file that cannot be opened leaves `in` false, which also selects the message below. An
        // empty file is valid and gives no steps.
        if (!in || !korvan::sim::parse_scenario(text.str(), steps, error)) {
            std::fprintf(stderr, "korvan-sim: scenario %s: %s\n", o.scenario.c_str(), in ? error.c_str() : "cannot read");
            return 2;
        }
    }

    Station st = o.redundant ? Station::redundant() : Station::single();
    korvan::sim::Device& first = st.devices().front();
    // The front device is the RSU in the redundant station and the terminal in the single one; the
    // others keep their addresses.
    if (o.address) first.address = o.address;
    st.parity_visible = false;
    st.seed(o.seed);

    Pty pty;
    if (!open_pty(pty)) {
        std::perror("korvan-sim: pseudo-terminal");
        return 1;
    }
    // Before the link appears: whoever sees it may end us at once, and the
    // link must go with us.
    struct sigaction sa {};
    sa.sa_handler = on_signal;
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
    // When the reader of the trace goes away, writing would otherwise kill the process before
    // remove_link runs.
    signal(SIGPIPE, SIG_IGN);
    Link link{o.link, pty.slave_name};
    std::string why;
    if (!make_link(link, &why)) {
        std::fprintf(stderr, "korvan-sim: cannot link %s to %s: %s\n", o.link.c_str(), pty.slave_name.c_str(),
                     why.c_str());
        return 1;
    }

    std::string layout = o.redundant ? "redundant station" : "single terminal";
    for (const auto& d : st.devices()) layout += ", " + d.name + " at " + std::to_string(d.address);
    report("korvan-sim: " + layout + "; " + o.link + " -> " + pty.slave_name + "; type help for commands");

    // The start time is taken in the constructor, so scenario times count from here, after the
    // link is in place.
    Simulator(st, pty, std::move(steps), o).run();

    // Removed while the terminal is still open, so the link does not outlast it and point to a
    // number that another program may be given.
    remove_link(link);
    report("korvan-sim ends");
    close(pty.slave);
    close(pty.master);
    return 0;
}
