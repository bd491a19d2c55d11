// The fault log at scale: loading, saving and adding with 10,000 to
// 1,000,000 records stored, a fault-status reply raising 13 new faults, and
// the fault log screen's arrow keys.
#include <benchmark/benchmark.h>

#include "app/app.h"
#include "app/state.h"
#include "platform/platform.h"
#include "platform/virtual_platform.h"
#include "replies/replies.h"
#include "screens/screens.h"
#include "tests/support/fixture.h"

using namespace korvan;

namespace {

struct Stage {
    test::ScratchDir dir;
    platform::VirtualPlatform vp;
    explicit Stage(int64_t records) {
        reset_state();
        platform::set_video_mode(platform::mode_vga16);
        S.screen_width_px = 640;
        S.screen_height_px = 480;
        choose_colour_set();
        for (int64_t i = 0; i < records; ++i) {
            FaultRecord r;
            r.date = "03/14/94";
            r.time = "10:22:05";
            r.equipment = "Unit A";
            r.text = "HPA:  High Power Amplifier fault";
            S.fault_log.push_back(r);
        }
        save_fault_log();
    }
    ~Stage() { reset_state(); }
};

// The whole file rewritten, as after a record was removed.
void BM_SaveFaultLog(benchmark::State& state) {
    Stage stage(state.range(0));
    for (auto _ : state) {
        S.fault_log_saved = -1;
        save_fault_log();
    }
}

void BM_LoadFaultLog(benchmark::State& state) {
    Stage stage(state.range(0));
    for (auto _ : state) {
        S.fault_log.clear();
        load_fault_log();
    }
}

void BM_AddFault(benchmark::State& state) {
    Stage stage(state.range(0));
    for (auto _ : state) add_fault("Unit B", "HPA:  High Power Amplifier fault");
}

// Unit A's fault-status reply with all thirteen fault bits set, each a new
// fault to log, against a log already holding range(0) records.
void BM_ThirteenNewFaults(benchmark::State& state) {
    Stage stage(state.range(0));
    static const char reply[] = "\n2/PACFS_\x07\x07\x07\x07\x01\r]";
    for (auto _ : state) {
        state.PauseTiming();
        for (int row = 13; row <= 25; ++row) {
            S.status_fields[1][row].set("OK ");
            S.status_fields[1][row].latched = 0;
        }
        S.current_screen = screen_status;
        S.reply_screen = screen_status;
        S.pending_command = 8;
        S.polled_device = 1;
        std::copy(std::begin(reply), std::end(reply), S.reply_buffer);
        S.reply_write_pointer = int16_t(sizeof reply - 1);
        state.ResumeTiming();
        dispatch_reply();
    }
}

// Up and Down on the fault log screen, across the edge of the list window.
void BM_FaultScreenArrows(benchmark::State& state) {
    Stage stage(state.range(0));
    open_fault_log();
    for (int i = 0; i < 14; ++i) select_older_fault();
    bool down = true;
    for (auto _ : state) {
        if (down) select_older_fault(); else select_newer_fault();
        down = !down;
    }
}

}  // namespace

BENCHMARK(BM_SaveFaultLog)->Arg(10'000)->Arg(100'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_LoadFaultLog)->Arg(10'000)->Arg(100'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_AddFault)->Arg(10'000)->Arg(100'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_ThirteenNewFaults)->Arg(100'000)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_FaultScreenArrows)->Arg(1'000'000)->Unit(benchmark::kMicrosecond)->Iterations(1000);
BENCHMARK_MAIN();
