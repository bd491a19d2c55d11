// The fault log store and "korvan.flt", byte for byte.
#include <filesystem>
#include <string>
#include <vector>

#include "screens/screens.h"
#include "tests/support/fixture.h"

namespace korvan::test {
namespace {

using FaultLogFile = KorvanTest;

std::string record_text(const FaultRecord& r) {
    return r.date.str() + "|" + r.time.str() + "|" + r.equipment.str() + "|" + r.text.str();
}

std::vector<std::string> loaded() {
    std::vector<std::string> out;
    for (const FaultRecord& r : S.fault_log) out.push_back(record_text(r));
    return out;
}

// The file a save of every record in memory writes.
std::string full_rewrite() {
    std::string bytes;
    for (std::size_t i = 0; i < S.fault_log.size(); ++i) S.fault_log.append_line(i, bytes);
    return bytes;
}

// The line the program writes for a record.
std::string own_line(const FaultRecord& r) {
    return r.date.str() + "\t" + r.time.str() + "\t" + r.equipment.str() + "\t" + r.text.str() + "\r\n";
}

TEST_F(FaultLogFile, LoadSplitsLinesAtRunsOfTabs) {
    const std::string hpa = "HPA:  High Power Amplifier fault";
    struct Case {
        const char* name;
        std::string file;
        std::vector<std::string> records;
    } cases[] = {
        {"crlf", "03/14/94\t10:22:05\tUnit A\tHPA:  High Power Amplifier fault\r\n",
         {"03/14/94|10:22:05|Unit A|HPA:  High Power Amplifier fault"}},
        {"lf and last line without end", "a\tb\tRSU\tt1\nc\td\tUnit B\tt2",
         {"a|b|RSU|t1", "c|d|Unit B|t2"}},
        {"empty line", "a\tb\tc\td\r\n\r\ne\tf\tg\th\r\n", {"a|b|c|d", "|||", "e|f|g|h"}},
        {"two fields", "03/14/94\t10:22:05\r\n", {"03/14/94|10:22:05||"}},
        {"runs and leading tabs", "\t\ta\t\t\tb\tc\t\td\r\n", {"a|b|c|d"}},
        {"fifth piece ignored", "a\tb\tc\td\te\r\n", {"a|b|c|d"}},
        {"fields cut to capacity", "03/14/1994\t10:22:05.99\tUnit ABC\t" + std::string(40, 't') + "\r\n",
         {"03/14/19|10:22:05|Unit AB|" + std::string(33, 't')}},
        // A line longer than 128 characters: its first 128 count, the rest
        // of it is passed over.
        {"long line", std::string(125, 'x') + "\tabcdef\tg\r\nn\tm\r\n", {"xxxxxxxx|ab||", "n|m||"}},
        {"empty file", "", {}},
        // Stamps a byte away from two-digit numbers stay as they were.
        {"near stamps",
         "0:/14/94\t10:22:05\tRSU\t" + hpa + "\r\n03/14/9/\t10:22:05\tRSU\t" + hpa + "\r\n03:14:94\t10/22/05\tRSU\t" + hpa + "\r\n"
         "03/14/94\t1?:22:05\tRSU\t" + hpa + "\r\n03/14/94\t10:22:05\tRSU \t" + hpa + "\r\n",
         {"0:/14/94|10:22:05|RSU|" + hpa, "03/14/9/|10:22:05|RSU|" + hpa, "03:14:94|10/22/05|RSU|" + hpa, "03/14/94|1?:22:05|RSU|" + hpa,
          "03/14/94|10:22:05|RSU |" + hpa}},
        {"highest and lowest stamps", "99/99/99\t99:99:99\tUnit B\t" + hpa + "\r\n00/00/00\t00:00:00\tRSU\t" + hpa + "\r\n",
         {"99/99/99|99:99:99|Unit B|" + hpa, "00/00/00|00:00:00|RSU|" + hpa}},
    };
    for (const Case& c : cases) {
        S.fault_log.clear();
        dir.write("korvan.flt", c.file);
        load_fault_log();
        EXPECT_EQ(loaded(), c.records) << c.name;
    }
}

// The file is read in blocks of 64 KiB: a line across two blocks, a long
// line cut short across them, or a last line without its end across them,
// loads as it would inside one block.
TEST_F(FaultLogFile, LinesAcrossReadBlocksLoadWhole) {
    constexpr std::size_t block = 1 << 16;
    const std::string own = "03/14/94\t10:22:05\tUnit A\tHPA:  High Power Amplifier fault\r\n";
    const std::string own_record = "03/14/94|10:22:05|Unit A|HPA:  High Power Amplifier fault";
    const struct {
        std::string line;
        std::vector<std::string> records;
    } lines[] = {
        {own + own, {own_record, own_record}},
        {std::string(300, 'x') + "\tb\tc\td\r\n" + own, {"xxxxxxxx|||", own_record}},
        {"a\tb\tRSU\ttail", {"a|b|RSU|tail"}},
    };
    for (std::size_t at : {block - 1, block - 10, block - 200, block - 21, block - own.size() + 1}) {
        for (const auto& l : lines) {
            // Records up to `at`, the rest of the way in empty lines.
            std::string file;
            std::vector<std::string> records;
            while (file.size() + own.size() <= at) file += own, records.push_back(own_record);
            records.insert(records.end(), at - file.size(), "|||");
            file += std::string(at - file.size(), '\n') + l.line;
            records.insert(records.end(), l.records.begin(), l.records.end());
            S.fault_log.clear();
            dir.write("korvan.flt", file);
            load_fault_log();
            EXPECT_EQ(loaded(), records) << "line at " << at << ": " << l.records[0];
        }
    }
}

TEST_F(FaultLogFile, MissingFileLeavesTheLogEmpty) {
    load_fault_log();
    EXPECT_TRUE(S.fault_log.empty());
    EXPECT_FALSE(dir.exists("korvan.flt"));
}

TEST_F(FaultLogFile, SaveWritesOneCrLfLinePerRecordOldestFirst) {
    const std::string file =
        "03/14/94\t10:22:05\tUnit A\tHPA:  High Power Amplifier fault\r\n"
        "03/14/94\t10:23:00\tRSU\tDLS:  Downlink Switch Ambiguity\r\n";
    dir.write("korvan.flt", file);
    load_fault_log();
    save_fault_log();
    EXPECT_EQ(dir.read("korvan.flt"), file);
    EXPECT_FALSE(dir.exists("korvan.flt.tmp"));

    remove_all_fault_records();
    save_fault_log();
    EXPECT_TRUE(dir.exists("korvan.flt"));
    EXPECT_EQ(dir.read("korvan.flt"), "");
}

TEST_F(FaultLogFile, AddFaultStampsAndAppendsAfterTheNewest) {
    dir.write("korvan.flt", "01/02/94\t03:04:05\tRSU\told\r\n");
    load_fault_log();
    S.fault_selected = S.fault_log.begin();
    vp.set_date(2003, 7, 9);
    vp.set_time_of_day(8, 5, 3, 99);
    add_fault("Unit B", "HPA:  High Power Amplifier fault");
    EXPECT_EQ(record_text(S.fault_log.back()), "07/09/03|08:05:03|Unit B|HPA:  High Power Amplifier fault");
    EXPECT_EQ(S.fault_selected, S.fault_log.begin());
    EXPECT_EQ(dir.read("korvan.flt"),
              "01/02/94\t03:04:05\tRSU\told\r\n07/09/03\t08:05:03\tUnit B\tHPA:  High Power Amplifier fault\r\n");
}

// New faults are appended to the file rather than rewriting it; whatever
// happened to the list in between, the file ends up as a full save writes it.
TEST_F(FaultLogFile, EverySaveLeavesTheBytesOfAFullRewrite) {
    struct Step {
        const char* what;
        void (*act)(const ScratchDir&);
    } steps[] = {
        {"first fault after loading a hand-edited LF file",
         [](const ScratchDir& d) {
             d.write("korvan.flt", "01/02/94\t03:04:05\tRSU\told\n");
             load_fault_log();
             add_fault("RSU", "a");
         }},
        {"appended faults", [](const ScratchDir&) { add_fault("Unit A", "b"), add_fault("Unit B", "c"); }},
        {"a fault after the oldest was removed",
         [](const ScratchDir&) {
             remove_fault_record(S.fault_log.begin());
             add_fault("RSU", "d");
         }},
        {"a fault after the file was removed behind the program's back",
         [](const ScratchDir& d) {
             std::filesystem::remove(d.path() / "korvan.flt");
             add_fault("RSU", "e");
         }},
        {"a save with nothing new after everything was removed",
         [](const ScratchDir&) {
             remove_all_fault_records();
             save_fault_log();
         }},
    };
    for (const Step& step : steps) {
        step.act(dir);
        EXPECT_EQ(dir.read("korvan.flt"), full_rewrite()) << step.what;
    }
    EXPECT_TRUE(dir.exists("korvan.flt"));
}

// A kill or a power cut can stop an append between two pages, leaving the
// start of a record without its line end. Those remains are no record: they
// are not loaded, and are cut off before the next fault's line is appended,
// so that line never follows them. Any other last line without an end (a
// whole record that lost only its line end, the operator's own last line)
// keeps its place and gets its line end before the next line. Loading alone
// changes nothing in the file.
TEST_F(FaultLogFile, RemainsOfAnInterruptedAppendAreNoRecord) {
    const std::string hpa = "03/14/94\t10:22:05\tUnit A\tHPA:  High Power Amplifier fault\r\n";
    const std::string hpa_record = "03/14/94|10:22:05|Unit A|HPA:  High Power Amplifier fault";
    const std::string dls = "03/14/94\t10:23:00\tRSU\tDLS:  Downlink Switch Ambiguity";
    const std::string dls_record = "03/14/94|10:23:00|RSU|DLS:  Downlink Switch Ambiguity";
    const std::string lf_hpa = "03/14/94\t10:22:05\tUnit A\tHPA:  High Power Amplifier fault\n";
    struct Case {
        const char* what;
        std::string file;
        std::vector<std::string> records;
        std::string before_next_line;  // the file in front of the next fault's line
    } cases[] = {
        {"torn in the date", hpa + "03/1", {hpa_record}, hpa},
        {"torn in the time", hpa + "03/14/94\t10:2", {hpa_record}, hpa},
        {"torn after the time", hpa + "03/14/94\t10:23:00\t", {hpa_record}, hpa},
        {"torn in the equipment", hpa + "03/14/94\t10:23:00\tUni", {hpa_record}, hpa},
        {"torn after the equipment", hpa + "03/14/94\t10:23:00\tUnit B", {hpa_record}, hpa},
        {"torn in the text", hpa + "03/14/94\t10:23:00\tRSU\tDLS:  Down", {hpa_record}, hpa},
        {"whole but for its CR and LF", hpa + dls, {hpa_record, dls_record}, hpa + dls + "\r\n"},
        {"torn in the only record", "03/14/94\t10:2", {}, ""},
        {"torn between CR and LF", hpa + dls + "\r", {hpa_record, dls_record}, hpa + dls + "\r\n"},
        {"hand-edited last record", hpa + "03/14/94\t10:23:00\tRSU\tcalled the site",
         {hpa_record, "03/14/94|10:23:00|RSU|called the site"}, hpa + "03/14/94\t10:23:00\tRSU\tcalled the site\r\n"},
        {"hand-edited note", hpa + "note", {hpa_record, "note|||"}, hpa + "note\r\n"},
        // Only a file in the program's own form is taken to have remains.
        {"start of a record after LF lines", lf_hpa + "03/1", {hpa_record, "03/1|||"}, lf_hpa + "03/1\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        reset_state();
        dir.write("korvan.flt", c.file);
        load_fault_log();
        EXPECT_EQ(loaded(), c.records);
        EXPECT_EQ(dir.read("korvan.flt"), c.file) << "changed by loading";
        save_fault_log_at_exit();
        EXPECT_EQ(dir.read("korvan.flt"), c.file) << "changed with nothing new";

        add_fault("Unit B", " UL:  Uplink Fault");
        EXPECT_EQ(dir.read("korvan.flt"), c.before_next_line + own_line(S.fault_log.back()));
        EXPECT_EQ(dir.read("korvan.flt"), full_rewrite());
    }
}

TEST_F(FaultLogFile, RecordNumbersCountFromTheOldest) {
    for (const char* text : {"one", "two", "three"}) add_fault("RSU", text);
    EXPECT_EQ(fault_record_number(1)->text.view(), "one");
    EXPECT_EQ(fault_record_number(3)->text.view(), "three");
    for (int absent : {0, -1, 4}) EXPECT_EQ(fault_record_number(absent), S.fault_log.end()) << absent;
}

// The one fatal case left: records that cannot be saved at exit.
TEST_F(FaultLogFile, UnwritableLogGoesOnAndEndsTheProgramOnlyAtExit) {
    std::filesystem::create_directory(dir.path() / "korvan.flt.tmp");
    add_fault("RSU", "DLS:  Downlink Switch Ambiguity");
    EXPECT_FALSE(save_fault_log());
    EXPECT_EQ(S.fault_log.size(), 1u);
    EXPECT_EXIT(save_fault_log_at_exit(), ::testing::ExitedWithCode(1), "ERROR: Cannot open KORVAN.FLT for writing");
}

}  // namespace
}  // namespace korvan::test
