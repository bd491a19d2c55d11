// Makes the README's pictures: a scripted session with the in-process
// simulator on the virtual platform, each screen written as a PNG of the
// memory backend's page.   korvan-screenshots OUTPUT_DIR
#include <cstdio>
#include <filesystem>
#include <string>

#include "platform/platform.h"
#include "sim/connect.h"
#include "sim/control.h"
#include "sim/station.h"
#include "tests/support/harness.h"

using namespace korvan;
namespace scan = platform::scan;

namespace {

// Reports a failed write and returns false, leaving the caller to go on with the next picture.
bool snap(test::Harness& h, const std::filesystem::path& out, const char* name) {
    std::string path = (out / name).string();
    if (!h.vp.page().write_png(path, 1)) {
        std::fprintf(stderr, "cannot write %s\n", path.c_str());
        return false;
    }
    std::printf("%s\n", path.c_str());
    return true;
}

// The key is only queued by the press; the three virtual seconds of passes let the program take it
// and redraw.
void key(test::Harness& h, int scan_code) {
    h.vp.press_extended(scan_code);
    h.run_for(3 * test::seconds);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: korvan-screenshots OUTPUT_DIR\n");
        return 2;
    }
    // Made absolute before the Harness exists, because its scratch folder becomes the current
    // directory. A relative path would then lead into that folder, which is deleted at the end.
    std::filesystem::path out = std::filesystem::absolute(argv[1]);
    std::filesystem::create_directories(out);
    test::Harness h;
    sim::Station station = sim::Station::redundant();
    station.steady_readings = true;
    // The fault is set before the program starts, so it is there from the first poll.
    control(station, "fault unit_b HPA on");
    sim::connect(station, h.vp.serial(0));
    // The first argument sets redundant_flag to 1, to match the redundant station above.
    if (!h.start_program(test::ini_text(1, 1, 0, 0, 0, 0))) return 1;

    bool ok = true;
    h.run_for(30 * test::seconds);
    // The &= still calls snap after an earlier failure, so one bad file does not cost the other
    // pictures, yet the exit status is 1.
    ok &= snap(h, out, "status.png");
    key(h, scan::f2);
    h.run_for(15 * test::seconds);
    ok &= snap(h, out, "preselect.png");
    key(h, scan::f3);
    h.run_for(30 * test::seconds);
    ok &= snap(h, out, "commutil.png");
    key(h, scan::f4);
    h.vp.type("<1/ET_\r");
    h.run_for(3 * test::seconds);
    ok &= snap(h, out, "terminal.png");
    key(h, scan::alt_k);
    ok &= snap(h, out, "keys.png");
    key(h, scan::alt_x);
    key(h, scan::f5);
    ok &= snap(h, out, "faultlog.png");
    return ok ? 0 : 1;
}
