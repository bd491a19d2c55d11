#include "tests/fuzz/fuzz_support.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "base/state.h"
#include "platform/platform.h"
#include "platform/virtual_platform.h"

namespace korvan::fuzz {

namespace {

platform::VirtualPlatform& virtual_platform() {
    static platform::VirtualPlatform* vp = [] {
        std::string dir = (std::filesystem::temp_directory_path() / "korvan-fuzz-XXXXXX").string();
        if (!::mkdtemp(dir.data()) || ::chdir(dir.c_str()) != 0) std::abort();
        auto* p = new platform::VirtualPlatform;
        platform::set_video_mode(platform::mode_vga16);
        return p;
    }();
    return *vp;
}

}  // namespace

platform::VirtualSerialPort& serial_line() { return virtual_platform().serial(0); }

void fresh_program_state() {
    virtual_platform();
    static platform::PortHandle port = [] {
        int status = 0;
        return platform::port_open(0, 175, 175, 0, 0, &status);
    }();
    reset_state();
    serial_line().clear_record();  // or the record of calls grows with every input
    S.port_handle = port;
    S.screen_width_px = 640;
    S.screen_height_px = 480;
}

}  // namespace korvan::fuzz
