// korvan.flt, korvan.key and korvan.ini are the operator's files too: a
// fault log with lines the program did not make keeps them byte for byte,
// a run that changed nothing writes nothing, links are written through, and
// a FIFO, a device or a socket under a name is reported and left alone.
// Deletions in a large log are written beside the main loop.
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "app/app.h"
#include "screens/screens.h"
#include "tests/support/fixture.h"

namespace korvan::test {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;

const std::string hpa = "03/14/94\t10:22:05\tUnit A\tHPA:  High Power Amplifier fault\r\n";
const std::string dls = "03/14/94\t10:23:00\tRSU\tDLS:  Downlink Switch Ambiguity\r\n";

std::string own_line(const FaultRecord& r) {
    return r.date.str() + "\t" + r.time.str() + "\t" + r.equipment.str() + "\t" + r.text.str() + "\r\n";
}

std::string full_rewrite() {
    std::string bytes;
    for (std::size_t i = 0; i < S.fault_log.size(); ++i) S.fault_log.append_line(i, bytes);
    return bytes;
}

struct stat status_of(const char* name) {
    struct stat st {};
    ::stat(name, &st);
    return st;
}

class KeptFiles : public KorvanTest {
protected:
    KeptFiles() { fresh(); }
    void fresh() {
        reset_state();
        use_vga_page();
    }
    std::string notice() { return vp.screen_row(korvan::notice_row()); }
};

// Hand-written files: the lines as they were, three of them, the middle
// one (index 1) the one removed below.
struct HandFile {
    const char* what;
    std::vector<std::string> lines;
};
const HandFile hand_files[] = {
    {"a fifth field", {hpa, "03/14/94\t10:22:05\tRSU\tHPA:  High Power Amplifier fault\tticket 4711\r\n", dls}},
    {"a long text", {hpa, "03/14/94\t10:22:05\tRSU\t" + std::string(300, 't') + "\r\n", dls}},
    {"NULs", {hpa, "03/14/94\t10:22\0:05\tRSU\tx\0y\r\n"s, "a\0b\r\n"s}},
    {"empty lines", {"\r\n", "\n", "\r\n"}},
    {"LF line ends", {"a\tb\tc\td\n", "03/14/94\t10:22:05\tUnit A\tHPA:  High Power Amplifier fault\n", "e\tf\n"}},
    {"a line of 3 MB", {hpa, std::string(3 << 20, 'x') + "\r\n", dls}},
    {"a last line without its end", {hpa, dls, "03/14/94\t10:23:00\tRSU\tcalled the site"}},
    {"blanks and CRs", {" \t \r\r\n", "\r\r\n", "03/14/94 10:22:05 RSU x\r\n"}},
};

std::string joined(const std::vector<std::string>& lines) {
    std::string bytes;
    for (const std::string& l : lines) bytes += l;
    return bytes;
}

TEST_F(KeptFiles, RunThatChangesNothingWritesNothing) {
    for (const HandFile& f : hand_files) {
        SCOPED_TRACE(f.what);
        fresh();
        const std::string bytes = joined(f.lines);
        dir.write("korvan.flt", bytes);
        const struct stat before = status_of("korvan.flt");
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        load_fault_log();
        EXPECT_EQ(S.fault_log.size(), f.lines.size());
        save_fault_log();
        save_fault_log_at_exit();
        const struct stat after = status_of("korvan.flt");
        EXPECT_EQ(dir.read("korvan.flt"), bytes);
        EXPECT_EQ(after.st_ino, before.st_ino);
        EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec) << "written again";
        EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec) << "written again";
    }
}

TEST_F(KeptFiles, NewRecordFollowsTheLinesAsTheyWere) {
    for (const HandFile& f : hand_files) {
        SCOPED_TRACE(f.what);
        fresh();
        const std::string bytes = joined(f.lines);
        dir.write("korvan.flt", bytes);
        load_fault_log();
        add_fault("Unit B", "HPA:  High Power Amplifier fault");
        // A last line without its end gets one before the new line.
        const std::string end = bytes.ends_with('\n') ? "" : "\r\n";
        EXPECT_EQ(dir.read("korvan.flt"), bytes + end + own_line(S.fault_log.back()));
    }
}

TEST_F(KeptFiles, RemovedRecordIsTheOnlyLineThatGoes) {
    for (const HandFile& f : hand_files) {
        for (std::size_t removed : {0, 1, 2}) {
            SCOPED_TRACE(std::string(f.what) + ", record " + std::to_string(removed + 1) + " removed");
            fresh();
            dir.write("korvan.flt", joined(f.lines));
            load_fault_log();
            remove_fault_record(S.fault_log.begin() + std::ptrdiff_t(removed));
            EXPECT_TRUE(complete_fault_log_save());
            std::vector<std::string> left = f.lines;
            left.erase(left.begin() + std::ptrdiff_t(removed));
            EXPECT_EQ(dir.read("korvan.flt"), joined(left));
            // And once more from the file written.
            remove_all_fault_records();
            EXPECT_TRUE(complete_fault_log_save());
            EXPECT_EQ(dir.read("korvan.flt"), "");
        }
    }
}

// The records a log of several chunks gives back after removals anywhere,
// and a snapshot that keeps what the log was whatever happens to it later.
TEST_F(KeptFiles, StoreAndSnapshotAfterRemovalsAnywhere) {
    FaultLog log;
    std::vector<std::string> model;
    FaultRecord r;
    r.date = "03/14/94", r.time = "10:22:05", r.equipment = "RSU";
    for (int i = 0; i < 10000; ++i) {
        if (i % 997 == 0) {
            const std::string line = "note " + std::to_string(i) + (i % 2 ? "\n" : "\r\n");
            log.push_back_line(line);
            model.push_back(line);
        } else {
            r.text = i % 2 ? "HPA:  High Power Amplifier fault" : "DLS:  Downlink Switch Ambiguity";
            log.push_back(r);
            model.push_back(own_line(r));
        }
    }
    const auto all_lines = [](const FaultLog& l) {
        std::string bytes;
        for (std::size_t i = 0; i < l.size(); ++i) l.append_line(i, bytes);
        return bytes;
    };
    const FaultLog::Snapshot before = log.snapshot();
    const std::string before_bytes = all_lines(log);
    for (std::size_t at : {9999u, 0u, 4096u, 4095u, 5000u, 1u, 8000u}) {
        log.erase(log.begin() + std::ptrdiff_t(at));
        model.erase(model.begin() + std::ptrdiff_t(at));
    }
    for (int i = 0; i < 5000; ++i) log.erase(log.begin() + 100), model.erase(model.begin() + 100);
    log.push_back_line("last");
    log.end_line(log.size() - 1);
    model.push_back("last\r\n");
    ASSERT_EQ(log.size(), model.size());
    std::string expected;
    for (std::size_t i = 0; i < model.size(); ++i) {
        expected += model[i];
        ASSERT_EQ(log.line_size(i), model[i].size()) << i;
    }
    EXPECT_EQ(all_lines(log), expected);
    std::string from_snapshot;
    log.clear();
    before.each_block([&](std::string_view b) { return from_snapshot.append(b), true; });
    EXPECT_EQ(from_snapshot, before_bytes);
    EXPECT_EQ(before.size(), 10000u);
}

// Every fault text under every equipment name, the stamps' digits and the
// kept lines between them come out of a snapshot as their lines would,
// across the blocks it writes in and beside a kept line longer than one.
TEST_F(KeptFiles, SnapshotGivesEveryLineByteForByteAcrossBlocks) {
    FaultLog log;
    std::string expected;
    FaultRecord r;
    int n = 0;
    bool long_line = false;
    const auto add_own = [&](std::string_view equipment, const char* text) {
        char stamp[32];
        std::snprintf(stamp, sizeof stamp, "%02d/%02d/%02d", n % 12 + 1, n % 31 + 1, n % 100);
        r.date = stamp;
        std::snprintf(stamp, sizeof stamp, "%02d:%02d:%02d", n % 24, n % 60, (n * 7) % 60);
        r.time = stamp;
        r.equipment = equipment;
        r.text = text;
        ++n;
        log.push_back(r);
        expected += own_line(r);
    };
    const auto add_kept = [&](const std::string& line) {
        log.push_back_line(line);
        expected += line;
    };
    while (expected.size() < (5u << 20)) {
        for (int device = 0; device < 3; ++device)
            for (const char* text : fault_texts[device])
                if (text)
                    for (int equipment = 0; equipment < 3; ++equipment) add_own(equipment_name(equipment), text);
        add_kept("a hand-made line " + std::to_string(n) + "\r\n");
        if (!long_line && expected.size() > (2u << 20)) add_kept(std::string(3 << 19, 'k') + "\n"), long_line = true;
    }
    std::string got;
    std::size_t blocks = 0;
    log.snapshot().each_block([&](std::string_view b) { return got.append(b), ++blocks, true; });
    EXPECT_GE(blocks, 6u);
    ASSERT_EQ(got.size(), expected.size());
    EXPECT_TRUE(got == expected);
    std::string by_record;
    for (std::size_t i = 0; i < log.size(); ++i) {
        const std::size_t before = by_record.size();
        log.append_line(i, by_record);
        ASSERT_EQ(by_record.size() - before, log.line_size(i)) << i;
    }
    EXPECT_TRUE(by_record == expected);
}

// ---- links ----

TEST_F(KeptFiles, LinkedFilesAreWrittenThroughTheirLinks) {
    struct Case {
        const char* name;
        std::function<void()> change;
        std::string starts_with;
    } cases[] = {
        {"korvan.flt",
         [] {
             load_fault_log();
             // Not the newest: written anew; a new log's first record.
             if (S.fault_log.empty())
                 add_fault("RSU", "DLS:  Downlink Switch Ambiguity");
             else
                 remove_fault_record(S.fault_log.begin());
             complete_fault_log_save();
         },
         "03/14/94\t10:"},
        {"korvan.key",
         [] {
             S.key_macros[0] = "ABC";
             save_key_macros();
         },
         "<Alt>0 -\t\"ABC\"\r\n"},
        {"korvan.ini",
         [] {
             S.user_addr = 7;
             write_configuration();
         },
         "redundant_flag = 0\r\nuser_addr = 7\r\n"},
    };
    for (const Case& c : cases) {
        for (const bool dangling : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (dangling ? ", link to no file yet" : ""));
            fresh();
            fs::remove_all(dir.path() / "store");
            fs::remove(dir.path() / c.name);
            fs::create_directories(dir.path() / "store" / "real");
            // A link to a link in another folder, relative both.
            fs::create_symlink("real/target", dir.path() / "store" / "hop");
            fs::create_symlink("store/hop", dir.path() / c.name);
            if (!dangling) dir.write("store/real/target", hpa + dls);
            c.change();
            EXPECT_TRUE(fs::is_symlink(dir.path() / c.name)) << "the link was replaced";
            EXPECT_TRUE(fs::is_symlink(dir.path() / "store" / "hop"));
            EXPECT_EQ(dir.read("store/real/target").substr(0, c.starts_with.size()), c.starts_with);
            EXPECT_FALSE(fs::exists(dir.path() / "store" / "real" / "target.tmp"));
            EXPECT_FALSE(fs::exists(fs::symlink_status(dir.path() / (std::string(c.name) + ".tmp"))));
        }
    }
}

// ---- names that are no regular file ----

struct Node {
    const char* what;
    std::function<void(const fs::path&)> make;
    fs::file_type type;
};
const Node nodes[] = {
    {"FIFO", [](const fs::path& p) { ::mkfifo(p.c_str(), 0644); }, fs::file_type::fifo},
    {"link to /dev/zero", [](const fs::path& p) { fs::create_symlink("/dev/zero", p); },
     fs::file_type::character},
    {"link to /dev/null", [](const fs::path& p) { fs::create_symlink("/dev/null", p); },
     fs::file_type::character},
    {"socket",
     [](const fs::path& p) {
         const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
         sockaddr_un a{};
         a.sun_family = AF_UNIX;
         std::snprintf(a.sun_path, sizeof a.sun_path, "%s", p.c_str());
         (void)::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
         ::close(fd);
     },
     fs::file_type::socket},
};

TEST_F(KeptFiles, FifoDeviceOrSocketIsReportedAndLeftAlone) {
    struct Case {
        const char* name;
        std::function<void()> load;
        std::function<void()> write;
        const char* read_notice;
        const char* write_notice;
    } cases[] = {
        {"korvan.flt", load_fault_log, [] { add_fault("RSU", "DLS:  Downlink Switch Ambiguity"); },
         "KORVAN.FLT CANNOT BE READ: not a regular file",
         "FAULT LOG NOT SAVED: korvan.flt cannot be read: not a regular file"},
        {"korvan.key", load_key_macros, save_key_macros, "KORVAN.KEY CANNOT BE READ: not a regular file",
         "KORVAN.KEY NOT SAVED: not a regular file"},
        {"korvan.ini", read_configuration, write_configuration,
         "KORVAN.INI CANNOT BE READ, SETTINGS NOT STORED: not a regular file",
         "KORVAN.INI CANNOT BE READ, SETTINGS NOT STORED: not a regular file"},
    };
    for (const Case& c : cases) {
        for (const Node& node : nodes) {
            SCOPED_TRACE(std::string(c.name) + " a " + node.what);
            fresh();
            const fs::path path = dir.path() / c.name;
            fs::remove(path);
            node.make(path);
            c.load();  // returns at once: a FIFO without a writer would hold a blocking open
            draw_status_screen();
            EXPECT_EQ(notice().substr(0, std::string(c.read_notice).size()), c.read_notice);
            c.write();
            draw_status_screen();
            EXPECT_EQ(notice().substr(0, std::string(c.write_notice).size()), c.write_notice);
            EXPECT_EQ(fs::status(path).type(), node.type);
            EXPECT_FALSE(fs::exists(fs::symlink_status(dir.path() / (std::string(c.name) + ".tmp"))));
            fs::remove(path);
        }
    }
}

// ---- deletions in a large log ----

// A log of `records` lines in the program's form, larger than what is
// written at once.
std::string large_log(int records) {
    std::string bytes;
    for (int i = 0; i < records; ++i) bytes += i % 2 ? hpa : dls;
    return bytes;
}

class LargeLog : public KeptFiles {
protected:
    static constexpr int records = 40000;  // about 2 MB
    LargeLog() : bytes(large_log(records)) {
        dir.write("korvan.flt", bytes);
        load_fault_log();
    }
    void wait_for_job() {
        while (fault_log_writing()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    std::string bytes;
};

// A removal inside the log: the new file is prepared beside the main loop
// at once, and korvan.flt stays as it was; the next fault renames the new
// one into place beside the loop, and follows it once it is there.
TEST_F(LargeLog, RemovalInsideIsPreparedBesideTheLoopAndTheNewFaultFollows) {
    remove_fault_record(S.fault_log.begin() + 10);
    ASSERT_TRUE(fault_log_writing()) << "written on the main loop";
    wait_for_job();
    for (int i = 0; i < 3; ++i) retry_fault_log_save();  // half seconds with nothing new
    EXPECT_FALSE(fault_log_job_waits()) << "the loop would wake for it";
    EXPECT_TRUE(dir.read("korvan.flt") == bytes) << "changed by the deletion";
    EXPECT_TRUE(dir.exists("korvan.flt.tmp"));
    add_fault("Unit B", "HPA:  High Power Amplifier fault");
    EXPECT_TRUE(fault_log_job_waits());
    const std::string new_line = own_line(S.fault_log.back());
    EXPECT_EQ(S.fault_log_unsaved, 1);
    // The half-second steps find the rename done and append what came meanwhile.
    for (int step = 0; step < 5 && S.fault_file_job; ++step) {
        wait_for_job();
        retry_fault_log_save();
    }
    EXPECT_FALSE(S.fault_file_job);
    std::string expected = bytes;
    expected.erase(5 * (hpa.size() + dls.size()), dls.size());
    EXPECT_TRUE(dir.read("korvan.flt") == expected + new_line);
    EXPECT_FALSE(dir.exists("korvan.flt.tmp"));
    EXPECT_EQ(S.fault_log_unsaved, 0);
    // The next fault is appended again.
    const ino_t inode = status_of("korvan.flt").st_ino;
    add_fault("RSU", "DLS:  Downlink Switch Ambiguity");
    EXPECT_FALSE(S.fault_file_job);
    EXPECT_EQ(status_of("korvan.flt").st_ino, inode);
    EXPECT_TRUE(dir.read("korvan.flt") == full_rewrite());
}

// A large file whose last line has no line end: the prepared file keeps it
// so, and the fault that comes later follows it with the line end added.
TEST_F(LargeLog, PreparedFileGetsTheLastLineEndBeforeTheNextFault) {
    const std::string note = "03/14/94\t10:23:00\tRSU\tcalled the site";
    fresh();
    dir.write("korvan.flt", bytes + note);
    load_fault_log();
    remove_fault_record(S.fault_log.begin());
    wait_for_job();
    EXPECT_TRUE(dir.read("korvan.flt") == bytes + note);
    add_fault("Unit B", "HPA:  High Power Amplifier fault");
    EXPECT_TRUE(complete_fault_log_save());
    EXPECT_TRUE(dir.read("korvan.flt") == bytes.substr(dls.size()) + note + "\r\n" + own_line(S.fault_log.back()));
    EXPECT_TRUE(dir.read("korvan.flt") == full_rewrite());
    add_fault("RSU", "DLS:  Downlink Switch Ambiguity");
    EXPECT_TRUE(dir.read("korvan.flt") == full_rewrite());
}

// Removals after the new file was prepared, or while it is: korvan.flt is
// left alone until the exit, which writes what the log holds then.
TEST_F(LargeLog, RemovalsAfterAPreparationPrepareItAnew) {
    struct Case {
        const char* what;
        std::function<void()> then;
        bool fault = false;  // a new fault came: the file is written before the exit
    } cases[] = {
        {"a second removal once it is prepared", [] { remove_fault_record(S.fault_log.begin() + 20); }},
        {"a second removal while it is prepared", [] {}},
        {"all removed once it is prepared", [] { remove_all_fault_records(); }},
        {"a removal of a new record once it is prepared",
         [] {
             add_fault("RSU", "DLS:  Downlink Switch Ambiguity");
             remove_fault_record(S.fault_log.end() - 1);
         },
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fresh();
        dir.write("korvan.flt", bytes);
        load_fault_log();
        remove_fault_record(S.fault_log.begin() + 10);
        if (std::string(c.what).find("while") != std::string::npos) remove_fault_record(S.fault_log.begin() + 20);
        wait_for_job();
        c.then();
        // The half-second steps until nothing is due.
        for (int step = 0; step < 10 && fault_log_job_waits(); ++step) {
            wait_for_job();
            retry_fault_log_save();
        }
        wait_for_job();
        if (!c.fault) {
            EXPECT_TRUE(dir.read("korvan.flt") == bytes) << "changed before the exit";
        }
        save_fault_log_at_exit();
        EXPECT_FALSE(S.fault_file_job);
        EXPECT_TRUE(dir.read("korvan.flt") == full_rewrite());
        EXPECT_FALSE(dir.exists("korvan.flt.tmp"));
    }
}

// A record removed while a whole new file is being written after a fault,
// then more faults than records removed: the file still ends up as the log.
TEST_F(LargeLog, RemovalDuringARewriteIsWrittenAfterWhateverCameSince) {
    dir.write("korvan.flt", bytes + hpa);  // changed behind the program's back: written anew
    add_fault("Unit B", "HPA:  High Power Amplifier fault");
    ASSERT_TRUE(fault_log_writing());
    remove_fault_record(S.fault_log.begin() + 7);
    add_fault("RSU", "DLS:  Downlink Switch Ambiguity");
    add_fault("RSU", " UL:  Uplink Fault");
    EXPECT_TRUE(complete_fault_log_save());
    EXPECT_TRUE(dir.read("korvan.flt") == full_rewrite());
}

// Records removed while the new file is being written: written again after.
TEST_F(LargeLog, RemovalWhileWritingIsWrittenAfter) {
    remove_fault_record(S.fault_log.begin());
    add_fault("Unit B", "HPA:  High Power Amplifier fault");
    ASSERT_TRUE(fault_log_writing());
    remove_fault_record(S.fault_log.begin() + 5);
    remove_fault_record(S.fault_log.end() - 1);  // the new one
    add_fault("RSU", " UL:  Uplink Fault");
    EXPECT_TRUE(complete_fault_log_save());
    EXPECT_EQ(dir.read("korvan.flt"), full_rewrite());
    EXPECT_EQ(S.fault_log.size(), std::size_t(records - 2 + 1));
    EXPECT_EQ(dir.read("korvan.flt").substr(0, hpa.size()), hpa);
}

// The newest records removed: the file is cut back in place; all of them
// removed: it is emptied; the new fault follows either.
TEST_F(LargeLog, NewestRemovedIsACutAndAllRemovedAnEmptiedFile) {
    const ino_t inode = status_of("korvan.flt").st_ino;
    for (int i = 0; i < 3; ++i) remove_fault_record(S.fault_log.end() - 1);
    save_fault_log_at_exit();
    EXPECT_EQ(dir.read("korvan.flt"), bytes.substr(0, bytes.size() - 2 * hpa.size() - dls.size()));
    EXPECT_EQ(status_of("korvan.flt").st_ino, inode);

    remove_all_fault_records();
    add_fault("Unit B", "HPA:  High Power Amplifier fault");
    EXPECT_TRUE(complete_fault_log_save());
    EXPECT_EQ(dir.read("korvan.flt"), own_line(S.fault_log.back()));
    EXPECT_EQ(status_of("korvan.flt").st_ino, inode);
}

// The exit waits for the new file and saves what came meanwhile.
TEST_F(LargeLog, ExitWaitsForTheFileBesideTheLoop) {
    remove_fault_record(S.fault_log.begin() + 3);
    add_fault("Unit B", "HPA:  High Power Amplifier fault");
    add_fault("RSU", "DLS:  Downlink Switch Ambiguity");
    save_fault_log_at_exit();
    EXPECT_FALSE(S.fault_file_job);
    EXPECT_EQ(dir.read("korvan.flt"), full_rewrite());
    reset_state();
    load_fault_log();
    EXPECT_EQ(S.fault_log.size(), std::size_t(records - 1 + 2));
}

// A full disk under the new file: the old one stays, the screen says so,
// the exit names the reason and the records lost.
TEST_F(LargeLog, NewFileThatCannotBeWrittenLeavesTheOldOne) {
    vp.set_file_write_budget(1000);
    remove_fault_record(S.fault_log.begin() + 3);
    add_fault("Unit B", "HPA:  High Power Amplifier fault");
    EXPECT_FALSE(complete_fault_log_save());
    EXPECT_EQ(dir.read("korvan.flt"), bytes);
    draw_status_screen();
    EXPECT_EQ(notice().substr(0, 46), "FAULT LOG NOT SAVED: No space left on device  ");
    EXPECT_EXIT(save_fault_log_at_exit(), ::testing::ExitedWithCode(1),
                "ERROR: Cannot close KORVAN.FLT\nkorvan.flt: No space left on device: 1 fault record lost\n");
}

// The disk filled after the new file was prepared: the fault it should
// take first cannot be written, nothing is renamed, the old file stays.
TEST_F(LargeLog, DiskFullAfterThePreparationLeavesTheOldFile) {
    remove_fault_record(S.fault_log.begin() + 3);
    wait_for_job();
    vp.set_file_write_budget(10);
    add_fault("Unit B", "HPA:  High Power Amplifier fault");
    EXPECT_FALSE(complete_fault_log_save());
    EXPECT_TRUE(dir.read("korvan.flt") == bytes);
    EXPECT_FALSE(dir.exists("korvan.flt.tmp"));
    vp.set_file_write_budget(-1);
    EXPECT_TRUE(complete_fault_log_save());
    EXPECT_TRUE(dir.read("korvan.flt") == full_rewrite());
}

}  // namespace
}  // namespace korvan::test
