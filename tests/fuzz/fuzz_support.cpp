#include "tests/fuzz/fuzz_support.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

#include "base/state.h"
#include "platform/platform.h"
#include "platform/virtual_platform.h"

namespace korvan::fuzz {

namespace {

constexpr std::string_view folder_prefix = "korvan-fuzz-";

std::string& scratch_folder() {
    static std::string dir;
    return dir;
}

// The process's scratch folder goes when it ends: libFuzzer ends a run with
// exit(), and runs many processes (-fork, -jobs, merges).
void remove_scratch_folder() {
    std::error_code ec;
    std::filesystem::remove_all(scratch_folder(), ec);
}

// Folders left by processes that did not end by exit() (a crash, a kill):
// each is named after its process, and removed once that process is gone.
void remove_abandoned_folders(const std::filesystem::path& temp) {
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(temp, ec)) {
        const std::string name = entry.path().filename().string();
        if (!name.starts_with(folder_prefix)) continue;
        const std::string pid = name.substr(folder_prefix.size(), name.find('-', folder_prefix.size()) - folder_prefix.size());
        if (pid.empty() || pid.find_first_not_of("0123456789") != std::string::npos) continue;
        if (std::filesystem::exists("/proc/" + pid, ec)) continue;
        std::filesystem::remove_all(entry.path(), ec);
    }
}

platform::VirtualPlatform& virtual_platform() {
    static platform::VirtualPlatform* vp = [] {
        const std::filesystem::path temp = std::filesystem::temp_directory_path();
        remove_abandoned_folders(temp);
        std::string dir = (temp / (std::string(folder_prefix) + std::to_string(::getpid()) + "-XXXXXX")).string();
        if (!::mkdtemp(dir.data()) || ::chdir(dir.c_str()) != 0) std::abort();
        scratch_folder() = dir;
        std::atexit(remove_scratch_folder);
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
