// The fault log at scale: loading, saving and adding with 10,000 to
// 10,000,000 records stored, the first fault after start-up, the memory a
// record takes, the fault log screen opened and its newest record deleted,
// the save at exit with its memory peak, the next fault and the exit after a
// deletion, and a fault-status reply raising 13 new faults. The file holds what the program writes: every fault text of
// the table, the three equipment names, a clock moving on.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>

#include "app/app.h"
#include "base/state.h"
#include "platform/platform.h"
#include "platform/virtual_platform.h"
#include "replies/replies.h"
#include "screens/screens.h"
#include "tests/support/harness.h"

using namespace korvan;

namespace {

// The line of record i, as the program writes it.
std::string line_of(int64_t i) {
    static const char* const equipment[] = {"RSU", "Unit A", "Unit B"};
    const int device = int(i % 3);
    const char* text = nullptr;
    for (int row = int(i % 26); !text; row = (row + 1) % 26) text = fault_texts[device][row];
    char line[96];
    std::snprintf(line, sizeof line, "%02d/%02d/94\t%02d:%02d:%02d\t%s\t%s\r\n", int(1 + i / 2678400 % 12),
                  int(1 + i / 86400 % 28), int(i / 3600 % 24), int(i / 60 % 60), int(i % 60), equipment[device], text);
    return line;
}

void write_log_file(int64_t records) {
    std::ofstream out("korvan.flt", std::ios::binary | std::ios::trunc);
    std::string block;
    for (int64_t i = 0; i < records; ++i) {
        block += line_of(i);
        if (block.size() > (1 << 20)) out << block, block.clear();
    }
    out << block;
    out.close();
    // On the disk, as a file written in earlier runs is.
    ::sync();
}

// kB from /proc/self/status ("VmRSS", "VmHWM").
long status_kib(const char* key) {
    std::ifstream in("/proc/self/status");
    std::string name;
    long value = 0;
    while (in >> name) {
        if (name == std::string(key) + ":" && in >> value) return value;
        in.ignore(1 << 10, '\n');
    }
    return 0;
}

void reset_peak_rss() { std::ofstream("/proc/self/clear_refs") << "5"; }

struct Stage : test::Harness {
    // korvan.flt with `records` lines; loaded unless told otherwise.
    explicit Stage(int64_t records, bool load = true) {
        platform::set_video_mode(platform::mode_vga16);
        S.screen_width_px = 640;
        S.screen_height_px = 480;
        choose_colour_set();
        write_log_file(records);
        if (load) load_fault_log();
    }
};

// The whole file rewritten, as after a record was removed.
void BM_SaveFaultLog(benchmark::State& state) {
    Stage stage(state.range(0));
    for (auto _ : state) {
        S.fault_log_saved = -1;
        complete_fault_log_save();
    }
}

void BM_LoadFaultLog(benchmark::State& state) {
    Stage stage(state.range(0), false);
    for (auto _ : state) {
        S.fault_log.clear();
        load_fault_log();
    }
}

void BM_AddFault(benchmark::State& state) {
    Stage stage(state.range(0));
    for (auto _ : state) add_fault("Unit B", "HPA:  High Power Amplifier fault");
}

// The program just started with range(0) records in korvan.flt: the first
// new fault is saved.
void BM_FirstFaultAfterLoad(benchmark::State& state) {
    Stage stage(state.range(0), false);
    for (auto _ : state) {
        state.PauseTiming();
        reset_state();
        load_fault_log();
        state.ResumeTiming();
        add_fault("Unit B", "HPA:  High Power Amplifier fault");
    }
}

// What the loaded log takes in memory, per record (in the label, which the
// CSV output carries).
void BM_MemoryPerRecord(benchmark::State& state) {
    Stage stage(state.range(0), false);
    for (auto _ : state) {
        S.fault_log.clear();
        const std::size_t before = mallinfo2().uordblks;
        load_fault_log();
        const double bytes = double(mallinfo2().uordblks - before) / double(S.fault_log.size());
        state.SetLabel(std::to_string(bytes) + " B per record");
    }
}

// F5: the fault log screen with the newest record selected.
void BM_OpenFaultLog(benchmark::State& state) {
    Stage stage(state.range(0));
    for (auto _ : state) open_fault_log();
}

// F8 on the newest record (the screen opened anew before each).
void BM_DeleteNewestFault(benchmark::State& state) {
    Stage stage(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        open_fault_log();
        state.ResumeTiming();
        clear_selected_fault();
    }
}

// The exit after a record was removed: the whole file rewritten; the
// growth of the resident memory's peak over the save is reported.
void BM_SaveAtExit(benchmark::State& state) {
    Stage stage(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        S.fault_log_saved = -1;
        reset_peak_rss();
        const long rss = status_kib("VmRSS");
        state.ResumeTiming();
        save_fault_log_at_exit();
        state.SetLabel(std::to_string(double(status_kib("VmHWM") - rss) / 1024.0) + " MiB peak RSS growth");
    }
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

// What the operator deletes on the fault log screen: the newest record (F8
// as the screen opens), one a few lines down (F8 after Down), or all (F9).
enum class Deletion { newest, inside, all };

void delete_records(Deletion deletion) {
    open_fault_log();
    if (deletion == Deletion::all) {
        clear_all_faults();
        return;
    }
    if (deletion == Deletion::inside)
        for (int i = 0; i < 5; ++i) select_older_fault();
    clear_selected_fault();
}

double seconds_since(std::chrono::steady_clock::time_point t) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
}

// The next new fault after a deletion: the longest the main loop is held,
// by add_fault or by the half-second steps that bring the file written
// beside the loop into place and append the fault once it is there.
void BM_NextFaultAfterDeletion(benchmark::State& state) {
    Stage stage(state.range(0));
    const auto deletion = Deletion(state.range(1));
    for (auto _ : state) {
        delete_records(deletion);
        auto t = std::chrono::steady_clock::now();
        add_fault("Unit B", "HPA:  High Power Amplifier fault");
        double hold = seconds_since(t);
        for (int step = 0; step < 100 && S.fault_file_job; ++step) {
            while (fault_log_writing()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
            t = std::chrono::steady_clock::now();
            retry_fault_log_save();
            hold = std::max(hold, seconds_since(t));
        }
        if (S.fault_file_job || S.fault_log_unsaved) state.SkipWithError("the fault was not saved");
        state.SetIterationTime(hold);
    }
}

// F7 after a deletion, at once or range(2) ms later (an operator's pace):
// the save at exit, which waits for the file.
void BM_ExitAfterDeletion(benchmark::State& state) {
    Stage stage(state.range(0));
    const auto deletion = Deletion(state.range(1));
    for (auto _ : state) {
        delete_records(deletion);
        std::this_thread::sleep_for(std::chrono::milliseconds(state.range(2)));
        const auto t = std::chrono::steady_clock::now();
        save_fault_log_at_exit();
        state.SetIterationTime(seconds_since(t));
    }
}

}  // namespace

BENCHMARK(BM_NextFaultAfterDeletion)
    ->Args({100'000, int(Deletion::inside)})
    ->Args({1'000'000, int(Deletion::inside)})
    ->Args({10'000'000, int(Deletion::inside)})
    ->Args({10'000'000, int(Deletion::newest)})
    ->Args({10'000'000, int(Deletion::all)})
    ->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_ExitAfterDeletion)
    ->Args({10'000'000, int(Deletion::newest), 0})
    ->Args({10'000'000, int(Deletion::inside), 0})
    ->Args({10'000'000, int(Deletion::inside), 1000})
    ->Args({10'000'000, int(Deletion::all), 0})
    ->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_SaveFaultLog)->Arg(10'000)->Arg(100'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond)->Iterations(3);
// Start-up's load is timed by the median of five runs, so that one stretch
// of a busy machine does not stand for the program.
BENCHMARK(BM_LoadFaultLog)->Arg(10'000)->Arg(100'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond)->Iterations(3)
    ->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_AddFault)->Arg(10'000)->Arg(100'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_FirstFaultAfterLoad)->Arg(1'000'000)->Arg(10'000'000)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_MemoryPerRecord)->Arg(10'000'000)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_OpenFaultLog)->Arg(10'000'000)->Unit(benchmark::kMicrosecond)->Iterations(100);
BENCHMARK(BM_DeleteNewestFault)->Arg(10'000'000)->Unit(benchmark::kMicrosecond)->Iterations(100);
BENCHMARK(BM_SaveAtExit)->Arg(10'000'000)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_ThirteenNewFaults)->Arg(100'000)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_FaultScreenArrows)->Arg(1'000'000)->Unit(benchmark::kMicrosecond)->Iterations(1000);
BENCHMARK_MAIN();
