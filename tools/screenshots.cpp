// Makes the README's pictures: a scripted session with the in-process
// simulator on the virtual platform, each screen written as a PNG of the
// memory backend's page.   korvan-screenshots OUTPUT_DIR
#include <cstdio>
#include <filesystem>
#include <string>

#include "app/app.h"
#include "base/state.h"
#include "platform/platform.h"
#include "platform/virtual_platform.h"
#include "sim/connect.h"
#include "sim/control.h"
#include "sim/station.h"
#include "tests/support/fixture.h"

using namespace korvan;
namespace scan = platform::scan;

namespace {

platform::VirtualPlatform* vp = nullptr;

void run_for(int64_t ns) {
    int64_t end = vp->now_ns() + ns;
    while (vp->now_ns() < end && !S.exit_requested) main_loop_pass();
}

bool snap(const std::filesystem::path& out, const char* name) {
    std::string path = (out / name).string();
    if (!vp->page().write_png(path, 1)) {
        std::fprintf(stderr, "cannot write %s\n", path.c_str());
        return false;
    }
    std::printf("%s\n", path.c_str());
    return true;
}

void key(int scan_code) {
    vp->press_extended(scan_code);
    run_for(3 * test::seconds);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: korvan-screenshots OUTPUT_DIR\n");
        return 2;
    }
    std::filesystem::path out = std::filesystem::absolute(argv[1]);
    std::filesystem::create_directories(out);
    test::ScratchDir dir;
    platform::VirtualPlatform platform;
    vp = &platform;
    sim::Station station = sim::Station::redundant();
    station.steady_readings = true;
    control(station, "fault unit_b HPA on");
    sim::connect(station, vp->serial(0));
    dir.write("korvan.ini", test::ini_text(1, 1, 0, 0, 0, 0));
    vp->type("\r");
    if (!start_up()) return 1;

    bool ok = true;
    run_for(30 * test::seconds);
    ok &= snap(out, "status.png");
    key(scan::f2);
    run_for(15 * test::seconds);
    ok &= snap(out, "preselect.png");
    key(scan::f3);
    run_for(30 * test::seconds);
    ok &= snap(out, "commutil.png");
    key(scan::f4);
    vp->type("<1/ET_\r");
    run_for(3 * test::seconds);
    ok &= snap(out, "terminal.png");
    key(scan::alt_k);
    ok &= snap(out, "keys.png");
    key(scan::alt_x);
    key(scan::f5);
    ok &= snap(out, "faultlog.png");
    return ok ? 0 : 1;
}
