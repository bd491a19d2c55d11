// The three files on a full disk, in a folder that takes no new file, when
// they exist but cannot be read, and with links planted under the names of
// their temporary files. Where the test may mount (root), the disk is a
// small tmpfs that really fills and the folder a read-only mount; every case
// also runs with the failure injected through the virtual platform's files.
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "app/app.h"
#include "screens/screens.h"
#include "tests/support/fixture.h"

namespace korvan::test {
namespace {

namespace fs = std::filesystem;

const std::string hpa = "03/14/94\t10:22:05\tUnit A\tHPA:  High Power Amplifier fault\r\n";

// A canonical korvan.flt of exactly `size` bytes (lines of 28 to 60 bytes).
std::string log_of_size(std::size_t size) {
    std::string bytes;
    while (size - bytes.size() > 0) {
        const std::size_t left = size - bytes.size();
        std::size_t line = left >= 60 + 28 || left <= 60 ? std::min<std::size_t>(left, 60) : left - 28;
        bytes += "03/14/94\t10:22:05\tUnit A\t" + std::string(line - 27, 't') + "\r\n";
    }
    return bytes;
}

std::string full_rewrite() {
    std::string bytes;
    for (std::size_t i = 0; i < S.fault_log.size(); ++i) S.fault_log.append_line(i, bytes);
    return bytes;
}

class FileProblems : public KorvanTest {
protected:
    FileProblems() { fresh(); }
    // The program's state at its start, on the 480-line screen.
    void fresh() {
        reset_state();
        use_vga_page();
    }
    ~FileProblems() override {
        if (!mounts.empty()) fs::current_path("/");
        for (auto m = mounts.rbegin(); m != mounts.rend(); ++m) ::umount2(m->c_str(), MNT_DETACH);
    }

    // The scratch folder becomes a tmpfs of `pages` pages.
    bool mount_small_disk(int pages) {
        if (!can_mount()) return false;
        const std::string options = "size=" + std::to_string(pages * 4096);
        if (::mount("tmpfs", dir.path().c_str(), "tmpfs", 0, options.c_str()) != 0) return false;
        mounts.push_back(dir.path());
        fs::current_path(dir.path());
        return true;
    }
    // Fills the disk to the last byte.
    void fill_disk() {
        int fd = ::open("filler", O_WRONLY | O_CREAT, 0644);
        ASSERT_GE(fd, 0);
        const std::string block(4096, 'f');
        while (::write(fd, block.data(), block.size()) > 0) {
        }
        while (::write(fd, "f", 1) > 0) {
        }
        ::close(fd);
    }
    // The folder read-only, korvan.flt in it still writable (a mount of its own).
    bool make_folder_read_only() {
        const std::string flt = (dir.path() / "korvan.flt").string();
        if (::mount(flt.c_str(), flt.c_str(), nullptr, MS_BIND, nullptr) != 0) return false;
        mounts.push_back(flt);
        return ::mount(nullptr, dir.path().c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) == 0;
    }

    std::string notice() { return vp.screen_row(notice_row()); }
    bool notice_in_alert_colour() { return vp.colour_at(notice_row(), 1) == alert_colour; }

    std::vector<std::string> mounts;
};

// A full disk cuts a short append back: the file holds whole records only,
// the new ones wait in memory, the screen says so, and a retry saves them
// once there is room again.
TEST_F(FileProblems, FullDiskKeepsRecordsWholeAndSavesThemWhenThereIsRoom) {
    for (const bool real_disk : {false, true}) {
        SCOPED_TRACE(real_disk ? "tmpfs" : "injected");
        fresh();
        // The file ends 10 bytes short of a page: a record does not fit.
        const std::string before = log_of_size(2 * 4096 - 10);
        if (real_disk) {
            if (!mount_small_disk(8)) continue;
            dir.write("korvan.flt", before);
            load_fault_log();
            fill_disk();
        } else {
            dir.write("korvan.flt", before);
            load_fault_log();
            vp.set_file_write_budget(10);
        }
        add_fault("Unit A", "HPA:  High Power Amplifier fault");
        add_fault("RSU", "DLS:  Downlink Switch Ambiguity");
        EXPECT_EQ(dir.read("korvan.flt"), before) << "a torn record was left behind";
        EXPECT_EQ(S.fault_log.back().text.view(), "DLS:  Downlink Switch Ambiguity");
        draw_status_screen();
        EXPECT_EQ(notice().substr(0, 46), "FAULT LOG NOT SAVED: No space left on device  ");
        EXPECT_TRUE(notice_in_alert_colour());

        if (real_disk)
            fs::remove("filler");
        else
            vp.set_file_write_budget(-1);
        for (int tick = 0; tick < 9; ++tick) retry_fault_log_save();
        EXPECT_EQ(dir.read("korvan.flt"), before) << "retried before five seconds";
        retry_fault_log_save();
        EXPECT_EQ(dir.read("korvan.flt"), full_rewrite());
        EXPECT_EQ(notice(), std::string(80, ' '));
        if (real_disk) {
            fs::current_path("/");
            ::umount2(dir.path().c_str(), MNT_DETACH);
            mounts.clear();
            fs::current_path(dir.path());
        }
    }
}

TEST_F(FileProblems, FullDiskAtExitEndsWithTheError) {
    dir.write("korvan.flt", hpa);
    load_fault_log();
    vp.set_file_write_budget(10);
    add_fault("RSU", "DLS:  Downlink Switch Ambiguity");
    // The exit's own line, then why and what is lost.
    EXPECT_EXIT(save_fault_log_at_exit(), ::testing::ExitedWithCode(1),
                "ERROR: Cannot close KORVAN.FLT\nkorvan.flt: No space left on device: 1 fault record lost\n");
    EXPECT_EQ(dir.read("korvan.flt"), hpa);
}

// A folder that takes no new file: said at start; new faults are still
// appended to korvan.flt; a rewrite (after a removal) waits in memory; the
// exit reports what could not be saved.
TEST_F(FileProblems, UnwritableFolderIsReportedAtStartAndAppendsGoOn) {
    for (const bool real_mount : {false, true}) {
        SCOPED_TRACE(real_mount ? "read-only mount" : "stale temporary name that cannot be removed");
        fresh();
        fs::remove_all(dir.path() / "korvan.flt.tmp");
        dir.write("korvan.flt", hpa + hpa);
        if (real_mount) {
            if (!mount_small_disk(16) || (dir.write("korvan.flt", hpa + hpa), !make_folder_read_only())) continue;
        } else {
            fs::create_directory(dir.path() / "korvan.flt.tmp");
        }
        load_fault_log();
        draw_status_screen();
        EXPECT_EQ(notice().substr(0, 21), "FOLDER NOT WRITABLE: ");
        add_fault("Unit B", "HPA:  High Power Amplifier fault");
        EXPECT_TRUE(save_fault_log());
        const std::string saved = dir.read("korvan.flt");
        EXPECT_EQ(saved, full_rewrite());

        remove_fault_record(S.fault_log.begin());
        add_fault("RSU", "DLS:  Downlink Switch Ambiguity");
        EXPECT_FALSE(save_fault_log());
        EXPECT_EQ(S.fault_log.size(), 3u);
        EXPECT_EQ(notice().substr(0, 21), "FAULT LOG NOT SAVED: ");
        EXPECT_EXIT(save_fault_log_at_exit(), ::testing::ExitedWithCode(1),
                    "ERROR: Cannot open KORVAN.FLT for writing\nkorvan.flt: .+: 1 fault record lost\n");
        EXPECT_EQ(dir.read("korvan.flt"), saved);
    }
}

// Nothing to save at exit: an unwritable folder is no error then.
TEST_F(FileProblems, NothingNewAtExitWritesNothing) {
    struct Case {
        const char* what;
        const char* file;  // nullptr: none
    } cases[] = {{"a log loaded, nothing new", "03/14/94\t10:22:05\tRSU\tx\r\n"}, {"no log and no file", nullptr}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fresh();
        fs::remove_all(dir.path() / "korvan.flt.tmp");
        fs::remove(dir.path() / "korvan.flt");
        if (c.file) dir.write("korvan.flt", c.file);
        load_fault_log();
        fs::create_directory(dir.path() / "korvan.flt.tmp");
        save_fault_log_at_exit();
        EXPECT_EQ(dir.exists("korvan.flt"), c.file != nullptr);
        EXPECT_EQ(dir.read("korvan.flt"), c.file ? c.file : "");
    }
}

// Runs `check` in a child process without the right to read a mode-000
// file (root drops to "nobody"); true when it returned true.
bool without_read_permission(const std::function<bool()>& check) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(2);
        ::_exit(check() ? 0 : 1);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// A file that exists but cannot be read is never taken for a missing one:
// it is left as it is, the screen says so, the program goes on with the
// defaults.
TEST_F(FileProblems, UnreadableFileIsNeverReplaced) {
    struct Case {
        const char* name;
        std::function<void()> load;
        std::function<bool()> defaults_in_memory;
        const char* notice;
    } cases[] = {
        {"korvan.flt", load_fault_log, [] { return S.fault_log.empty(); }, "KORVAN.FLT CANNOT BE READ: "},
        {"korvan.key", load_key_macros, [] { return S.key_macros[3] == "none"; }, "KORVAN.KEY CANNOT BE READ: "},
        {"korvan.ini", read_configuration, [] { return S.ini_loaded == 0; },
         "KORVAN.INI CANNOT BE READ, SETTINGS NOT STORED: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A folder under the name: opens, but reading fails.
        fresh();
        fs::create_directory(dir.path() / c.name);
        fs::create_directory(dir.path() / c.name / "kept");
        c.load();
        EXPECT_TRUE(c.defaults_in_memory());
        if (std::string(c.name) == "korvan.ini") {
            EXPECT_NE(vp.screen_row(6).find("korvan.ini, cannot be read: "), std::string::npos) << vp.screen_row(6);
            write_configuration();
        }
        draw_status_screen();
        EXPECT_EQ(notice().substr(0, std::string(c.notice).size()), c.notice);
        if (std::string(c.name) == "korvan.flt") {
            add_fault("RSU", "DLS:  Downlink Switch Ambiguity");
            const std::string said = "FAULT LOG NOT SAVED: korvan.flt cannot be read: ";
            EXPECT_EQ(notice().substr(0, said.size()), said);
        }
        EXPECT_TRUE(fs::is_directory(dir.path() / c.name / "kept"));
        fs::remove_all(dir.path() / c.name);

        // A file without read permission.
        fresh();
        dir.write(c.name, "precious\r\n");
        fs::permissions(dir.path() / c.name, fs::perms::none);
        fs::permissions(dir.path(), fs::perms::all);
        EXPECT_TRUE(without_read_permission([&] {
            c.load();
            return c.defaults_in_memory() && (S.fault_file_read_error == EACCES || S.key_file_read_error == EACCES ||
                                              S.ini_file_read_error == EACCES);
        }));
        EXPECT_EQ(dir.read(c.name), "precious\r\n");
        fs::remove(dir.path() / c.name);
    }
}

// A korvan.flt unreadable at start and readable later keeps its history:
// the records seen meanwhile follow it.
TEST_F(FileProblems, FaultFileReadableAgainKeepsItsRecords) {
    fs::create_directory(dir.path() / "korvan.flt");
    load_fault_log();
    add_fault("RSU", "DLS:  Downlink Switch Ambiguity");
    fs::remove(dir.path() / "korvan.flt");
    dir.write("korvan.flt", hpa);
    EXPECT_TRUE(save_fault_log());
    EXPECT_EQ(dir.read("korvan.flt").substr(0, hpa.size()), hpa);
    EXPECT_EQ(S.fault_log.size(), 2u);
    EXPECT_EQ(dir.read("korvan.flt"), full_rewrite());
}

// A key save that fails leaves the old file, says why and goes on.
TEST_F(FileProblems, FailedKeySaveKeepsTheOldFileAndGoesOn) {
    dir.write("korvan.key", "<Alt>0 -\t\"old\"\r\n");
    load_key_macros();
    vp.set_file_write_budget(5);
    S.key_macros[0] = "new";
    save_key_macros();
    EXPECT_EQ(dir.read("korvan.key"), "<Alt>0 -\t\"old\"\r\n");
    EXPECT_EQ(notice().substr(0, 22), "KORVAN.KEY NOT SAVED: ");
    vp.set_file_write_budget(-1);
    save_key_macros();
    EXPECT_EQ(notice(), std::string(80, ' '));
}

// A link planted under a temporary file's name is removed, never followed.
TEST_F(FileProblems, PlantedLinkAtTheTemporaryNameIsNotFollowed) {
    struct Case {
        const char* name;
        std::function<void()> save;
    } cases[] = {
        {"korvan.flt", [] { add_fault("RSU", "DLS:  Downlink Switch Ambiguity"); }},
        {"korvan.key", save_key_macros},
        {"korvan.ini", write_configuration},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fresh();
        dir.write("target", "precious");
        fs::create_symlink(dir.path() / "target", dir.path() / (std::string(c.name) + ".tmp"));
        c.save();
        EXPECT_EQ(dir.read("target"), "precious");
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(dir.path() / c.name)));
        EXPECT_FALSE(fs::exists(fs::symlink_status(dir.path() / (std::string(c.name) + ".tmp"))));
        EXPECT_FALSE(dir.read(c.name).empty());
    }
}

// The first fault after loading is appended to that same file, whatever
// form the lines before it have: they stay as they were.
TEST_F(FileProblems, FirstFaultAfterLoadingAppendsToTheSameFile) {
    struct Case {
        const char* what;
        std::string file;
        std::string kept;  // the file in front of the new line
    } cases[] = {
        {"own form", hpa + hpa, hpa + hpa},
        {"empty", "", ""},
        {"LF line ends", "03/14/94\t10:22:05\tUnit A\tHPA:  High Power Amplifier fault\n",
         "03/14/94\t10:22:05\tUnit A\tHPA:  High Power Amplifier fault\n"},
        {"last line without its end", hpa + "03/14/94\t10:22:05\tRSU\tx", hpa + "03/14/94\t10:22:05\tRSU\tx\r\n"},
        {"run of tabs", "03/14/94\t\t10:22:05\tRSU\tx\r\n", "03/14/94\t\t10:22:05\tRSU\tx\r\n"},
        {"field past its capacity", "03/14/94\t10:22:05\tRSU\t" + std::string(40, 'x') + "\r\n",
         "03/14/94\t10:22:05\tRSU\t" + std::string(40, 'x') + "\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fresh();
        dir.write("korvan.flt", c.file);
        struct stat before {};
        ::stat("korvan.flt", &before);
        load_fault_log();
        add_fault("RSU", "DLS:  Downlink Switch Ambiguity");
        struct stat after {};
        ::stat("korvan.flt", &after);
        EXPECT_EQ(before.st_ino, after.st_ino);
        EXPECT_EQ(dir.read("korvan.flt"), c.kept + "03/14/94\t10:00:00\tRSU\tDLS:  Downlink Switch Ambiguity\r\n");
        EXPECT_EQ(dir.read("korvan.flt"), full_rewrite());
    }
}

// Records the program makes and hand-edited ones read back as they went in.
TEST_F(FileProblems, StoreGivesBackEveryRecordAsItWasAdded) {
    const std::vector<std::vector<std::string>> records = {
        {"03/14/94", "10:22:05", "Unit A", "HPA:  High Power Amplifier fault"},
        {"12/31/99", "23:59:59", "RSU", "DLS:  Downlink Switch Ambiguity"},
        {"00/00/00", "00:00:00", "Unit B", " UL:  Uplink Fault"},
        {"3/14/94", "10:22:05", "Unit A", "HPA:  High Power Amplifier fault"},
        {"03/14/94", "10:22:5x", "Unit A", "HPA:  High Power Amplifier fault"},
        {"03/14/94", "10:22:05", "UNIT A", "HPA:  High Power Amplifier fault"},
        {"03/14/94", "10:22:05", "Unit A", "HPA:  High Power Amplifier faul"},
        {"", "", "", ""},
        {"03-14-94", "10.22.05", "Unit C", "operator's note"},
    };
    for (int round = 0; round < 2; ++round) {
        for (const auto& r : records) {
            FaultRecord record;
            record.date = r[0], record.time = r[1], record.equipment = r[2], record.text = r[3];
            S.fault_log.push_back(record);
        }
        // A whole record from the middle of this round, and the last one.
        remove_fault_record(S.fault_log.end() - std::ptrdiff_t(records.size() - 3));
        S.fault_log.erase(S.fault_log.end() - 1);
    }
    ASSERT_EQ(S.fault_log.size(), 2 * (records.size() - 2));
    for (std::size_t i = 0; i < S.fault_log.size(); ++i) {
        std::size_t k = i % (records.size() - 2);
        k = k < 3 ? k : k + 1;
        const FaultRecord r = S.fault_log.at(i);
        EXPECT_EQ((std::vector<std::string>{r.date.str(), r.time.str(), r.equipment.str(), r.text.str()}),
                  records[k])
            << i;
    }
}

}  // namespace
}  // namespace korvan::test
