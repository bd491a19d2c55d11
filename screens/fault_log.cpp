// The fault log: one record per fault seen, oldest first, kept in memory and
// in "korvan.flt" (one tab-separated line per record, CR LF line ends; LF
// alone is accepted when reading).
#include <cstdio>
#include <iterator>
#include <new>
#include <string>

#include "app/app.h"
#include "app/file_io.h"
#include "app/station_events.h"
#include "platform/platform.h"
#include "screens/screens.h"

namespace korvan {

namespace {

constexpr const char* fault_file = "korvan.flt";
constexpr std::size_t longest_line = 128;

// One line of at most 128 characters, its line end removed; the rest of a
// longer line is passed over. False at the end of the file.
bool read_line(std::FILE* in, std::string& line) {
    line.clear();
    int c = std::fgetc(in);
    if (c == EOF) return false;
    for (; c != EOF && c != '\n'; c = std::fgetc(in))
        if (line.size() < longest_line) line.push_back(static_cast<char>(c));
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return true;
}

// The pieces of a line between runs of tabs; leading tabs are skipped, a
// missing piece stays empty and pieces past the fourth are ignored.
FaultRecord record_from_line(std::string_view line) {
    FaultRecord record;
    std::size_t piece = 0;
    std::size_t i = 0;
    while (piece < 4) {
        while (i < line.size() && line[i] == '\t') ++i;
        if (i >= line.size()) break;
        std::size_t end = line.find('\t', i);
        if (end == std::string_view::npos) end = line.size();
        std::string_view text = line.substr(i, end - i);
        switch (piece++) {
            case 0: record.date = text; break;
            case 1: record.time = text; break;
            case 2: record.equipment = text; break;
            default: record.text = text; break;
        }
        i = end;
    }
    return record;
}

// "MM/DD/YY" and "HH:MM:SS".
Text<9> two_digit_fields(int a, int b, int c, char separator) {
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%02d%c%02d%c%02d", a % 100, separator, b % 100, separator, c % 100);
    Text<9> text;
    text = buffer;
    return text;
}

}  // namespace

void load_fault_log() {
    std::FILE* in = std::fopen(fault_file, "rb");
    if (!in) return;
    std::string line;
    while (read_line(in, line)) {
        try {
            S.fault_log.push_back(record_from_line(line));
        } catch (const std::bad_alloc&) {
            fatal_error("out of memory");
        }
    }
    // The first save writes the whole file in the program's own form.
    S.fault_log_saved = -1;
    bool failed = std::ferror(in) != 0;
    if (std::fclose(in) != 0 || failed) fatal_error("Cannot close KORVAN.FLT");
}

namespace {

// The file's lines of the records from `first` to the newest.
std::string lines_from(FaultLog::const_iterator first) {
    std::string bytes;
    for (; first != S.fault_log.cend(); ++first) {
        bytes.append(first->date.view()).append("\t");
        bytes.append(first->time.view()).append("\t");
        bytes.append(first->equipment.view()).append("\t");
        bytes.append(first->text.view()).append("\r\n");
    }
    return bytes;
}

}  // namespace

// When the file already holds the older records exactly, only the new ones
// are appended (one write, flushed), which keeps a fault cheap however long
// the log grows; otherwise the whole file is replaced atomically. Either way
// the file ends up with the same bytes.
void save_fault_log() {
    const int64_t total = int64_t(S.fault_log.size());
    if (S.fault_log_saved >= 0 && S.fault_log_saved <= total) {
        // Walks back over the new records only; with none, the append just
        // confirms that the file is still there.
        auto first_new = std::prev(S.fault_log.cend(), total - S.fault_log_saved);
        if (append_to_file(fault_file, lines_from(first_new))) {
            S.fault_log_saved = total;
            return;
        }
    }
    // Whatever step fails, the log could not be written.
    if (!replace_file(fault_file, lines_from(S.fault_log.cbegin()))) fatal_error("Cannot open KORVAN.FLT for writing");
    S.fault_log_saved = total;
}

void remove_fault_record(FaultLog::iterator record) {
    S.fault_log.erase(record);
    S.fault_log_saved = -1;
}

void remove_all_fault_records() {
    S.fault_log.clear();
    S.fault_log_saved = -1;
}

void add_fault(std::string_view equipment, std::string_view text) {
    FaultRecord record;
    platform::CalendarDate date = platform::calendar_date();
    platform::TimeOfDay now = platform::time_of_day();
    record.date = two_digit_fields(date.month, date.day, date.year, '/');
    record.time = two_digit_fields(now.hour, now.minute, now.second, ':');
    record.equipment = equipment;
    record.text = text;
    try {
        S.fault_log.push_back(record);
    } catch (const std::bad_alloc&) {
        return;  // no memory: the fault goes unrecorded
    }
    save_fault_log();
    announce_fault_recorded(S.fault_log.back());
}

FaultLog::iterator fault_record_number(int number) {
    if (number < 1 || static_cast<std::size_t>(number) > S.fault_log.size()) return S.fault_log.end();
    return std::next(S.fault_log.begin(), number - 1);
}

}  // namespace korvan
