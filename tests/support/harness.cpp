/*
 * Runs the whole program inside a test process, on virtual time and in a scratch folder. A Harness
 * resets the global state, start_program queues the operator's input and runs start-up, and
 * run_for then drives the main loop pass by pass. The state is global and so is the current
 * directory, so harnesses must not overlap in one process.
 */
#include "tests/support/harness.h"

#include <stdlib.h>
#include <sys/wait.h>

#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "app/app.h"
#include "link/link.h"

namespace korvan::test {

namespace fs = std::filesystem;

ScratchDir::ScratchDir() {
    previous_ = fs::current_path();
    std::string tmpl = (fs::temp_directory_path() / "korvan-test-XXXXXX").string();
    // mkdtemp writes the chosen name over the X's, so it needs the string's own writable buffer.
    char* made = ::mkdtemp(tmpl.data());
    if (!made) throw std::runtime_error("cannot make a scratch folder");
    path_ = made;
    fs::current_path(path_);
}

ScratchDir::~ScratchDir() {
    // With an error code these calls report failure without throwing, which a destructor must not
    // do. The old directory is restored before the folder is removed.
    std::error_code ec;
    fs::current_path(previous_, ec);
    fs::remove_all(path_, ec);
}

std::string ScratchDir::read(const std::string& name) const {
    std::ifstream in(path_ / name, std::ios::binary);
    if (!in) return "";
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

void ScratchDir::write(const std::string& name, const std::string& bytes) const {
    std::ofstream out(path_ / name, std::ios::binary | std::ios::trunc);
    out << bytes;
}

bool ScratchDir::exists(const std::string& name) const { return fs::exists(path_ / name); }

std::string ini_text(int redundant, int addr, int com_port, int user_br, int user_ps, int display_type) {
    std::ostringstream o;
    o << "redundant_flag = " << redundant << "\r\n"
      << "user_addr = " << addr << "\r\n"
      << "com_port = " << com_port << "\r\n"
      << "user_br = " << user_br << "\r\n"
      << "user_ps = " << user_ps << "\r\n"
      << "display_type = " << display_type << "\r\n";
    return o.str();
}

platform::PortHandle open_com1(int* status) {
    int ignored = 0;
    return platform::port_open(0, 175, 175, 0, 0, status ? status : &ignored);
}

void set_polled_line(platform::PortHandle port) {
    platform::set_line(port, 9600, platform::parity_even, 7, 2);
    platform::set_rx_callback(port, receive_callback);
}

int wait_exit(pid_t& pid, std::chrono::milliseconds limit) {
    for (auto end = std::chrono::steady_clock::now() + limit; std::chrono::steady_clock::now() < end;) {
        int status = 0;
        // WNOHANG returns 0 while the child still runs, so the loop looks again every 10 ms until
        // the limit. On a time-out pid keeps its value and the caller still has a child to end and
        // reap.
        if (::waitpid(pid, &status, WNOHANG) == pid) {
            pid = -1;
            return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return -1;
}

// The members are built before this body runs, so the scratch folder and the virtual platform are
// already in place at the reset.
Harness::Harness() { reset_state(); }

Harness::~Harness() { reset_state(); }

bool Harness::start_program(const std::string& ini) {
    if (!ini.empty()) dir.write("korvan.ini", ini);
    // The Enter is typed ahead because start_up runs on this same thread, leaving no chance to
    // type once it has begun.
    vp.type("\r");
    return start_up();
}

void use_vga_page() {
    platform::set_video_mode(platform::mode_vga16);
    S.screen_width_px = 640;
    S.screen_height_px = 480;
    choose_colour_set();
}

void Harness::run_one_pass() { main_loop_pass(); }

void Harness::run_for(int64_t ns) {
    // Time is checked between passes, so the last pass may run past the end.
    int64_t end = vp.now_ns() + ns;
    while (vp.now_ns() < end && !S.exit_requested) run_one_pass();
}

}  // namespace korvan::test
