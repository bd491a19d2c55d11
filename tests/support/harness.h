// The program on the virtual platform, without a test framework: program
// state at its start values, the virtual platform installed, and a fresh
// scratch folder as the current directory (the program keeps its three files
// there). The GoogleTest fixture (fixture.h) builds on it; the tools and the
// benchmarks use it alone.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>

#include "base/state.h"
#include "platform/platform.h"
#include "platform/virtual_platform.h"

namespace korvan::test {

// A scratch folder that becomes the current directory for its lifetime.
class ScratchDir {
public:
    ScratchDir();
    ~ScratchDir();
    const std::filesystem::path& path() const { return path_; }
    std::string read(const std::string& name) const;            // whole file, "" when missing
    void write(const std::string& name, const std::string& bytes) const;
    bool exists(const std::string& name) const;

private:
    std::filesystem::path path_;
    std::filesystem::path previous_;
};

// The six-line korvan.ini as the set-up dialogue writes it.
std::string ini_text(int redundant, int addr, int com_port, int user_br, int user_ps, int display_type);

constexpr int64_t ms = 1000000;
constexpr int64_t seconds = 1000 * ms;
// COM1 opened as the program opens its port at start (buffers of 175 bytes
// each way); 0 when it would not open, the reason in `*status` if given.
platform::PortHandle open_com1(int* status = nullptr);
// The port's line as the link layer runs it: 9600 baud, 7E2, the bytes that
// arrive handed to the link layer's receiver.
void set_polled_line(platform::PortHandle port);

// Waits for the child process `pid` to end by itself within `limit`: its exit
// status, `pid` then -1 (reaped); -1 when it did not end or ended by a signal.
int wait_exit(pid_t& pid, std::chrono::milliseconds limit);

// Virtual time of n clock ticks of 1193182 / 65536 per second (rounded down).
constexpr int64_t ticks(int64_t n) { return n * 65536 * seconds / 1193182; }

// The 480-line page as start-up sets it on a colour display: the video mode,
// the screen's size in pixels and the colour set.
void use_vga_page();

class Harness {
public:
    Harness();
    ~Harness();
    Harness(const Harness&) = delete;
    Harness& operator=(const Harness&) = delete;

    // Starts the program as an operator would: writes `ini` as korvan.ini
    // (unless empty), answers the start-up question with Enter and lets the
    // splash screen time out; false when start-up ended the program.
    bool start_program(const std::string& ini);
    // Runs main loop passes until virtual time has moved on by `ns` or the
    // program asked to exit.
    void run_for(int64_t ns);
    // Runs until `done()` or until `limit_ns` has passed; true if done.
    template <class Pred>
    bool run_until(Pred done, int64_t limit_ns) {
        int64_t end = vp.now_ns() + limit_ns;
        while (!done() && vp.now_ns() < end && !S.exit_requested) run_one_pass();
        return done();
    }
    void run_one_pass();

    std::string row(int r) const { return vp.screen_row(r); }

    ScratchDir dir;
    platform::VirtualPlatform vp;
};

}  // namespace korvan::test
