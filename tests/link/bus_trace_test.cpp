/*
 * Checks the trace of what passes on the serial line: its wording, its time stamps, and that
 * writing it does not hold up the program. Some tests run the whole program against a simulated
 * station on a virtual COM1 and read the trace meanwhile; others call the trace functions
 * directly. The fixture reads the file afresh, checks the stamps and returns the bare events for
 * comparison. Later tests put a FIFO or a full pipe behind the trace, to see lost lines counted
 * and a departed reader noticed. The open trace is shared state, so a test closes it before
 * opening another.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <chrono>

#include <algorithm>
#include <cctype>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "app/app.h"
#include "base/state.h"
#include "link/bus_trace.h"
#include "screens/screens.h"
#include "sim/connect.h"
#include "tests/support/fixture.h"

namespace korvan::test {
namespace {

class BusTraceTest : public KorvanTest {
protected:
    // A write to a FIFO whose reader has left then fails with EPIPE; with the default action the
    // signal would end the test process.
    BusTraceTest() { std::signal(SIGPIPE, SIG_IGN); }  // as korvan has it
    ~BusTraceTest() override { close_bus_trace(); }
    // The trace's lines with their time stamps checked and cut off.
    std::vector<std::string> events() {
        std::vector<std::string> out;
        std::istringstream in(dir.read("bus.log"));
        for (std::string line; std::getline(in, line);) {
            EXPECT_TRUE(stamped(line)) << line;
            // A line too short for a stamp is kept whole, since substr() throws when it starts
            // past the end.
            out.push_back(line.size() > stamp.size() ? line.substr(stamp.size()) : line);
        }
        return out;
    }
    // "YYYY-MM-DD HH:MM:SS.mmm " (std::regex trips GCC 12's uninitialised
    // warning in the sanitizer build).
    static constexpr std::string_view stamp = "dddd-dd-dd dd:dd:dd.ddd ";
    // A d in the pattern stands for one digit and other characters for themselves. A line must be
    // longer than the 24 characters of the stamp, which keeps line[i] in range and also refuses a
    // stamp with no event behind it.
    static bool stamped(std::string_view line) {
        if (line.size() <= stamp.size()) return false;
        for (std::size_t i = 0; i < stamp.size(); ++i)
            if (stamp[i] == 'd' ? !std::isdigit(static_cast<unsigned char>(line[i])) : line[i] != stamp[i]) return false;
        return true;
    }
    bool has(const std::string& event) {
        const auto all = events();
        return std::find(all.begin(), all.end(), event) != all.end();
    }
    sim::Station station = sim::Station::redundant();
};

TEST_F(BusTraceTest, PortLineFramesAnswersAndTimeOutsEachOnALineAsTheyHappen) {
    std::string error;
    ASSERT_TRUE(open_bus_trace((dir.path() / "bus.log").string(), &error)) << error;
    station.steady_readings = true;
    // The silent unit gives the time-out its cause: the program asks address 3 and nothing
    // answers, after address 1 has been answered.
    station.unit_b().silent = true;
    sim::connect(station, vp.serial(0));
    start_program(ini_text(1, 1, 0, 0, 0, 0));
    // Read while the program runs: every line is flushed as it is written.
    EXPECT_TRUE(has("port COM1 opened"));
    EXPECT_TRUE(has("line COM1 9600 7E2"));
    ASSERT_TRUE(run_until([&] { return has(R"(sent "<1/ET_\r")"); }, 2 * seconds));
    ASSERT_TRUE(run_until([&] { return has(R"(answer "\n1/ET_RSU - RSU-743 SW_1.10\rUNIT A - MVX-740 SW_2.10\rUNIT B - NONE\r]")"); },
                          2 * seconds));
    ASSERT_TRUE(run_until([&] { return has(R"(time-out, no answer to "<3/ET_\r")"); }, 15 * seconds));
    EXPECT_EQ(S.reply_timeouts, 1u);
    shut_down();
    EXPECT_EQ(events().back(), "port COM1 closed");
}

TEST_F(BusTraceTest, WithoutATraceNothingIsWritten) {
    sim::connect(station, vp.serial(0));
    start_program(ini_text(1, 1, 0, 0, 0, 0));
    run_for(3 * seconds);
    close_bus_trace();
    EXPECT_FALSE(bus_trace_open());
    EXPECT_FALSE(dir.exists("bus.log"));
}

TEST_F(BusTraceTest, AppendsToAnExistingFileAndNamesTheReasonItCannotOpen) {
    dir.write("bus.log", "earlier run\n");
    std::string error;
    ASSERT_TRUE(open_bus_trace((dir.path() / "bus.log").string(), &error));
    trace_frame_sent("<1/ET_\r");
    // rfind() with position 0 asks whether the text stands at the very start, so the earlier run
    // is neither cut off nor overwritten.
    EXPECT_EQ(dir.read("bus.log").rfind("earlier run\n", 0), 0u);
    EXPECT_NE(dir.read("bus.log").find(R"(sent "<1/ET_\r")"), std::string::npos);
    close_bus_trace();

    const std::string missing = (dir.path() / "missing" / "bus.log").string();
    EXPECT_FALSE(open_bus_trace(missing, &error));
    EXPECT_EQ(error, missing + ": No such file or directory");
    EXPECT_FALSE(bus_trace_open());

    ::mkdir((dir.path() / "closed").c_str(), 0500);
    const std::string unwritable = (dir.path() / "closed" / "bus.log").string();
    // Permission bits do not stop root, so the open would succeed and the check would mean
    // nothing.
    if (::geteuid() == 0) GTEST_SKIP() << "root writes anywhere";
    EXPECT_FALSE(open_bus_trace(unwritable, &error));
    EXPECT_EQ(error, unwritable + ": Permission denied");
}

TEST_F(BusTraceTest, BytesAreShownSoThatEveryOneCanBeReadBack) {
    const char bytes[] = "\n2/PACFS_\x01\x7F\xFF\"\\]\r";
    // sizeof counts the closing zero, hence the - 1. Return and line feed are shown by their
    // letters, quote and backslash get a backslash in front, and the other bytes outside printable
    // ASCII become two capital hex digits.
    EXPECT_EQ(trace_text(std::string(bytes, sizeof bytes - 1)), R"(\n2/PACFS_\x01\x7F\xFF\"\\]\r)");
    EXPECT_EQ(trace_text(std::string("a\0b", 3)), R"(a\x00b)");
}

// While the line is away the trace says so once, shows no frame as sent,
// and says when it is back.
TEST_F(BusTraceTest, ALineThatHungUpIsTracedAsLostAndReopenedWithNoSendMeanwhile) {
    std::string error;
    ASSERT_TRUE(open_bus_trace((dir.path() / "bus.log").string(), &error)) << error;
    sim::connect(station, vp.serial(0));
    start_program(ini_text(1, 1, 0, 0, 0, 0));
    ASSERT_TRUE(run_until([&] { return has(R"(sent "<1/ET_\r")"); }, 2 * seconds));
    const std::string lost = "port COM1 lost (hung up or gone), reopened when it is back";
    vp.serial(0).hung_up = true;
    run_for(10 * seconds);  // several commands' time
    vp.serial(0).hung_up = false;
    ASSERT_TRUE(run_until([&] { return has("port COM1 reopened"); }, 2 * seconds));
    ASSERT_TRUE(run_until([&] { return events().back().rfind("sent ", 0) == 0; }, 15 * seconds));
    const auto all = events();
    const auto at_loss = std::find(all.begin(), all.end(), lost);
    const auto at_back = std::find(all.begin(), all.end(), "port COM1 reopened");
    ASSERT_NE(at_loss, all.end());
    EXPECT_EQ(std::count(all.begin(), all.end(), lost), 1);
    // The order has to hold before the two counts below, which walk from at_loss to at_back and
    // would otherwise run past the end.
    ASSERT_LT(at_loss, at_back);
    EXPECT_GT(std::count_if(at_loss, at_back, [](const std::string& e) { return e.rfind("time-out", 0) == 0; }), 0)
        << "no command was tried while the line was away";
    EXPECT_EQ(std::count_if(at_loss, at_back, [](const std::string& e) { return e.rfind("sent ", 0) == 0; }), 0);
}

// A FIFO in the scratch folder with a reader of the test's own that reads
// only when told to, or leaves.
class FifoReader {
public:
    explicit FifoReader(const std::filesystem::path& path) : path_(path.string()) {
        ::mkfifo(path_.c_str(), 0600);
        // A non-blocking open for reading returns at once; a blocking one would wait for a writer
        // that this same thread has yet to open.
        fd_ = ::open(path_.c_str(), O_RDONLY | O_NONBLOCK);
    }
    ~FifoReader() { leave(); }
    // Takes what the pipe holds now: read() gives -1 when it is empty and 0 when there is no
    // writer, and both end the loop, so this does not wait.
    std::string read_all() {
        std::string out;
        char buf[4096];
        for (ssize_t n; (n = ::read(fd_, buf, sizeof buf)) > 0;) out.append(buf, std::size_t(n));
        return out;
    }
    // May be called twice, as the destructor calls it after a test has: the descriptor set to -1
    // stops a second close.
    void leave() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }
    const std::string& path() const { return path_; }

private:
    std::string path_;
    int fd_ = -1;
};

TEST_F(BusTraceTest, AStalledReaderNeverHoldsTheProgramAndLearnsHowManyLinesItLost) {
    FifoReader reader(dir.path() / "bus.fifo");
    std::string error;
    ASSERT_TRUE(open_bus_trace(reader.path(), &error)) << error;
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < 20000; ++i) trace_frame_sent("<1/ET_\r");  // far beyond the pipe and the buffer
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    EXPECT_TRUE(bus_trace_open());

    // The reader catches up: what was kept comes whole, then the count of
    // what was not, then the next line.
    std::string got = reader.read_all();
    // Emptying the pipe makes room for what the trace still holds, so reading and flushing take
    // turns until flush_bus_trace() stops returning false. The limit of 100 keeps a trace that
    // makes no progress from hanging the test.
    for (int i = 0; i < 100 && flush_bus_trace() == false; ++i) got += reader.read_all();
    trace_answer("]");
    got += reader.read_all();
    std::istringstream in(got);
    int sent = 0;
    long lost = -1;
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) {
        ASSERT_TRUE(stamped(line)) << line;
        const std::string event = line.substr(stamp.size());
        if (event == R"(sent "<1/ET_\r")") ++sent;
        else if (event.find(" trace lines lost, the reader did not keep up") != std::string::npos) lost = std::stol(event);
        lines.push_back(event);
    }
    EXPECT_EQ(lines.front(), "trace opened");
    ASSERT_GT(lost, 0);
    // Each line either arrived or was counted as lost: none may vanish unreported or be written
    // twice.
    EXPECT_EQ(sent + lost, 20000);
    EXPECT_EQ(lines.back(), R"(answer "]")");
    EXPECT_NE(lines[lines.size() - 2].find("trace lines lost"), std::string::npos);
}

TEST_F(BusTraceTest, AReaderThatLeavesEndsTheTraceWithANoticeAndPollingGoesOn) {
    FifoReader reader(dir.path() / "bus.fifo");
    std::string error;
    ASSERT_TRUE(open_bus_trace(reader.path(), &error)) << error;
    sim::connect(station, vp.serial(0));
    start_program(ini_text(1, 1, 0, 0, 0, 0));
    std::string got;
    // got collects the pieces, so the word is found even if it comes split over two reads.
    ASSERT_TRUE(run_until([&] { return (got += reader.read_all()).find("sent") != std::string::npos; }, 2 * seconds)) << got;
    reader.leave();
    ASSERT_TRUE(run_until([&] { return !bus_trace_open(); }, 5 * seconds));
    ASSERT_TRUE(run_until([&] { return row(notice_row()).find("BUS TRACE ENDED: its reader has gone") != std::string::npos; },
                          2 * seconds))
        << row(notice_row());
    EXPECT_EQ(S.bus_trace_end_error, EPIPE);
    ASSERT_TRUE(run_until([&] { return S.devices[device_unit_a].id.view().find("MVX-740") != std::string_view::npos; },
                          20 * seconds));
}

// Standard error stays as the program found it (blocking, shared with
// whatever else writes there), and a full pipe behind it holds nothing.
TEST_F(BusTraceTest, StandardErrorIntoAFullPipeNeverHoldsTheProgram) {
    int pipe_fds[2];
    ASSERT_EQ(::pipe(pipe_fds), 0);
    ::fcntl(pipe_fds[1], F_SETFL, O_NONBLOCK);
    // Fills the pipe: the write end is non-blocking for this, so the loop ends at the first write
    // that finds too little room. Blocking is restored afterwards, because the test is about a
    // standard error that blocks.
    while (::write(pipe_fds[1], "xxxxxxxxxxxxxxxx", 16) > 0) {
    }
    ::fcntl(pipe_fds[1], F_SETFL, 0);
    // The real standard error is kept here and put back before the results are checked, because a
    // message to the full pipe would block. Time and state are therefore noted in took and live
    // first.
    const int saved = ::dup(STDERR_FILENO);
    ::dup2(pipe_fds[1], STDERR_FILENO);
    std::string error;
    ASSERT_TRUE(open_bus_trace("-", &error));
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < 5000; ++i) trace_frame_sent("<1/ET_\r");
    const auto took = std::chrono::steady_clock::now() - start;
    const bool live = bus_trace_open();
    S.bus_trace.reset();  // its last try at writing meets the full pipe too
    ::dup2(saved, STDERR_FILENO);
    ::close(saved);
    ::close(pipe_fds[0]);
    ::close(pipe_fds[1]);
    EXPECT_LT(took, std::chrono::seconds(5));
    EXPECT_TRUE(live);
}

// Every shape a trace may take opens; a link at its last component and a
// FIFO that no one reads are refused with the reason, and nothing is written
// through the link.
TEST_F(BusTraceTest, OpensFilesAndFifosWithAReaderButNoLinkAndNoFifoWithoutOne) {
    std::string error;
    ::mkdir((dir.path() / "real").c_str(), 0700);
    ::symlink((dir.path() / "real").c_str(), (dir.path() / "linked").c_str());
    dir.write("existing.log", "kept\n");
    FifoReader reader(dir.path() / "read.fifo");
    // The rule against links is for the last component: linked is a link to real and is followed,
    // so the file turns up in real.
    for (const std::string name : {"new.log", "existing.log", "linked/through_a_folder_link.log", "read.fifo"}) {
        EXPECT_TRUE(open_bus_trace((dir.path() / name).string(), &error)) << name << ": " << error;
        close_bus_trace();
    }
    EXPECT_EQ(dir.read("existing.log").rfind("kept\n", 0), 0u);
    EXPECT_TRUE(dir.exists("real/through_a_folder_link.log"));
    EXPECT_TRUE(open_bus_trace("-", &error));
    close_bus_trace();

    // The links lead to an existing file and to a name that does not exist. Afterwards the first
    // must hold its old text and the second must not have been created.
    dir.write("victim", "precious\n");
    ::symlink((dir.path() / "victim").c_str(), (dir.path() / "planted.log").c_str());
    ::symlink((dir.path() / "nowhere").c_str(), (dir.path() / "dangling.log").c_str());
    ::mkfifo((dir.path() / "unread.fifo").c_str(), 0600);
    const struct {
        const char* name;
        const char* reason;
    } refused[] = {
        {"planted.log", ": is a symbolic link; name the file itself"},
        {"dangling.log", ": is a symbolic link; name the file itself"},
        {"unread.fifo", ": a FIFO with no reader; start its reader first"},
    };
    for (const auto& r : refused) {
        const std::string path = (dir.path() / r.name).string();
        EXPECT_FALSE(open_bus_trace(path, &error)) << r.name;
        EXPECT_EQ(error, path + r.reason);
        EXPECT_FALSE(bus_trace_open());
    }
    EXPECT_EQ(dir.read("victim"), "precious\n");
    EXPECT_FALSE(dir.exists("nowhere"));
}

}  // namespace
}  // namespace korvan::test
