// An hour of polling a redundant station on the virtual clock, with the
// in-process simulator: commands sent, and the program's peak resident
// memory at 10 and at 60 minutes (no growth expected).
#include <cstdio>
#include <fstream>
#include <string>

#include "sim/connect.h"
#include "sim/station.h"
#include "tests/support/harness.h"

using namespace korvan;

namespace {

long status_kib(const char* key) {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind(key, 0) == 0) return std::stol(line.substr(std::string(key).size()));
    return -1;
}

int count_frames(const std::string& bytes) {
    int n = 0;
    for (char c : bytes) n += c == '\r';
    return n;
}

}  // namespace

int main() {
    test::Harness h;
    sim::Station station = sim::Station::redundant();
    station.seed(7);
    sim::connect(station, h.vp.serial(0));
    if (!h.start_program(test::ini_text(1, 1, 0, 0, 0, 0))) return 1;

    int frames = 0;
    long hwm_10 = 0;
    for (int minute = 1; minute <= 60; ++minute) {
        h.run_for(60 * test::seconds);
        frames += count_frames(h.vp.serial(0).transmitted);
        h.vp.serial(0).clear_record();
        if (minute == 10) hwm_10 = status_kib("VmHWM:");
    }
    long hwm_60 = status_kib("VmHWM:");
    std::printf("virtual_hour_commands %d\n", frames);
    std::printf("peak_rss_kib_at_10_min %ld\n", hwm_10);
    std::printf("peak_rss_kib_at_60_min %ld\n", hwm_60);
    return 0;
}
