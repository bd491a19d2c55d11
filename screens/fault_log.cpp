// The fault log: one record per fault seen, oldest first, kept in memory and
// in "korvan.flt" (one tab-separated line per record, CR LF line ends; LF
// alone is accepted when reading).
//
// Saving never stops the program: a record that cannot be written stays in
// memory, the screen says so, and the next fault, a retry every five seconds
// or the exit tries again. Only at the exit, with records that still cannot
// be saved, does the program end with the error.
#include <array>
#include <bit>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "base/base.h"
#include "base/file_io.h"
#include "base/station_events.h"
#include "platform/platform.h"
#include "screens/screens.h"

namespace korvan {

// ---- the compact store ----

namespace {

constexpr uint64_t whole_flag = uint64_t(1) << 63;

// The distinct texts of the fault-text table, numbered from 0, with an
// open-addressed table from a text to its number (loading looks up every
// line's text).
class TextTable {
public:
    TextTable() {
        slots_.fill(empty);
        for (const auto& column : fault_texts)
            for (const char* text : column)
                if (text && !number(text, nullptr)) {
                    std::size_t slot = first_slot(text);
                    while (slots_[slot] != empty) slot = (slot + 1) % slots_.size();
                    slots_[slot] = uint8_t(texts_.size());
                    texts_.push_back(text);
                }
    }
    std::string_view text(std::size_t n) const { return texts_[n]; }
    std::size_t size() const { return texts_.size(); }
    // True, with the text's number, when `text` is one of the table's.
    bool number(std::string_view text, uint8_t* n) const {
        for (std::size_t slot = first_slot(text); slots_[slot] != empty; slot = (slot + 1) % slots_.size()) {
            if (texts_[slots_[slot]] != text) continue;
            if (n) *n = slots_[slot];
            return true;
        }
        return false;
    }

private:
    static constexpr uint8_t empty = 0xff;
    // Many texts begin alike (the module's name): their length, middle and
    // last letters tell them apart.
    std::size_t first_slot(std::string_view t) const {
        if (t.empty()) return 0;
        const std::size_t h = (t.size() * 131 + uint8_t(t[t.size() / 2])) * 131 + uint8_t(t.back());
        return h % slots_.size();
    }
    std::vector<std::string_view> texts_;
    std::array<uint8_t, 128> slots_{};
};

const TextTable& text_table() {
    static const TextTable table;
    return table;
}

// Three two-digit numbers "NN?NN?NN" with the separator; false for anything
// else. Loading packs two of these a line, so the eight bytes are looked at
// as one word (s[0] its lowest byte).
bool pack_pairs(std::string_view s, char separator, uint64_t& out) {
    if (s.size() != 8) return false;
    uint64_t bytes = 0;
    std::memcpy(&bytes, s.data(), 8);
    if constexpr (std::endian::native == std::endian::big) bytes = __builtin_bswap64(bytes);
    constexpr uint64_t separators_at = 0x0000ff0000ff0000ull;  // s[2] and s[5]
    constexpr uint64_t high_nibbles = 0xf0f000f0f000f0f0ull & ~separators_at;
    constexpr uint64_t zeros = 0x3030003030003030ull;
    if ((bytes & separators_at) != uint8_t(separator) * 0x0000010000010000ull) return false;
    // A digit is 0x30 to 0x39: 0x3_, and still 0x3_ with 6 added.
    const uint64_t digits = bytes & ~separators_at;
    if ((digits & high_nibbles) != zeros || ((digits + 0x0606000606000606ull) & high_nibbles) != zeros) return false;
    // Each pair's number in its first byte: tens times ten plus units (at
    // most 99, so no byte carries into the next).
    const uint64_t n = digits & 0x0f0f000f0f000f0full;
    const uint64_t pairs = n * 10 + (n >> 8);
    out = (pairs & 0xff) << 14 | (pairs >> 24 & 0xff) << 7 | (pairs >> 48 & 0xff);
    return true;
}

void unpack_pairs(uint64_t bits, char separator, Text<9>& out) {
    char s[9];
    for (int at : {6, 3, 0}) {
        const int n = int(bits & 127);
        s[at] = char('0' + n / 10);
        s[at + 1] = char('0' + n % 10);
        bits >>= 7;
    }
    s[2] = s[5] = separator;
    out.assign(std::string_view(s, 8));
}

// The word of a record as the program makes it; false when it does not pack.
// Bits from the top: date (21), time (21), equipment (2), text (6).
bool pack(std::string_view date_text, std::string_view time_text, std::string_view equipment_text,
          std::string_view fault_text, uint64_t& word) {
    uint64_t date = 0, time = 0;
    if (!pack_pairs(date_text, '/', date) || !pack_pairs(time_text, ':', time)) return false;
    uint64_t equipment = 0;
    while (equipment < 3 && equipment_text != equipment_names[equipment]) ++equipment;
    if (equipment == 3) return false;
    uint8_t text = 0;
    if (!text_table().number(fault_text, &text)) return false;
    word = date << 29 | time << 8 | equipment << 6 | text;
    return true;
}

FaultRecord unpack(uint64_t word) {
    FaultRecord r;
    unpack_pairs(word >> 29, '/', r.date);
    unpack_pairs(word >> 8, ':', r.time);
    r.equipment = equipment_names[(word >> 6) & 3];
    r.text = text_table().text(word & 63);
    return r;
}

}  // namespace

FaultRecord FaultLog::at(std::size_t index) const {
    const uint64_t word = packed_[index];
    return word & whole_flag ? whole_[word & ~whole_flag] : unpack(word);
}

bool FaultLog::push_back_packed(std::string_view date, std::string_view time, std::string_view equipment,
                                std::string_view text) {
    uint64_t word = 0;
    if (!pack(date, time, equipment, text, word)) return false;
    append(word);
    return true;
}

void FaultLog::append(uint64_t word) {
    const bool continues_run =
        !runs_.empty() && runs_.back().first_number + (packed_.size() - runs_.back().first_index) == next_number_;
    if (!continues_run) runs_.push_back({packed_.size(), next_number_});
    packed_.push_back(word);  // a run it may leave behind holds no record yet: harmless
    ++next_number_;
}

uint32_t FaultLog::number_at(std::size_t index) const {
    auto run = std::upper_bound(runs_.begin(), runs_.end(), index,
                                [](std::size_t i, const NumberRun& r) { return i < r.first_index; });
    --run;
    return run->first_number + uint32_t(index - run->first_index);
}

void FaultLog::push_back(const FaultRecord& record) {
    if (push_back_packed(record.date.view(), record.time.view(), record.equipment.view(), record.text.view()))
        return;
    whole_.push_back(record);
    try {
        append(whole_flag | (whole_.size() - 1));
    } catch (...) {
        whole_.pop_back();
        throw;
    }
}

FaultLog::iterator FaultLog::erase(iterator record) {
    const std::size_t index = record.index();
    const uint64_t word = packed_[index];
    runs_.reserve(runs_.size() + 1);  // the only step that may fail comes first
    const bool last = index + 1 == packed_.size();
    const uint32_t next = last ? 0 : number_at(index + 1);
    auto run = std::upper_bound(runs_.begin(), runs_.end(), index,
                                [](std::size_t i, const NumberRun& r) { return i < r.first_index; }) - 1;
    for (auto later = run + 1; later != runs_.end(); ++later) --later->first_index;
    const bool next_in_run = !last && (run + 1 == runs_.end() || (run + 1)->first_index > index);
    if (next_in_run && index == run->first_index)
        run->first_number = next;
    else if (next_in_run)
        runs_.insert(run + 1, {index, next});
    else if (index == run->first_index)
        runs_.erase(run);
    // The last whole record goes with its word; any other stays unused
    // until the log is cleared (hand-edited records are few).
    if (word & whole_flag && (word & ~whole_flag) == whole_.size() - 1) whole_.pop_back();
    packed_.erase(packed_.begin() + std::ptrdiff_t(index));
    return {this, index};
}

void FaultLog::clear() {
    runs_.clear();
    packed_.clear();
    packed_.shrink_to_fit();
    whole_.clear();
    whole_.shrink_to_fit();
}

// ---- the file ----

namespace {

constexpr const char* fault_file = "korvan.flt";
constexpr std::size_t longest_line = 128;
constexpr int retry_ticks = 10;  // five seconds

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

// A record's line in the file, line end included.
void append_line(std::string& bytes, const FaultRecord& r) {
    bytes.append(r.date.view()).push_back('\t');
    bytes.append(r.time.view()).push_back('\t');
    bytes.append(r.equipment.view()).push_back('\t');
    bytes.append(r.text.view()).append("\r\n");
}

// "MM/DD/YY" and "HH:MM:SS".
Text<9> two_digit_fields(int a, int b, int c, char separator) {
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%02d%c%02d%c%02d", a % 100, separator, b % 100, separator, c % 100);
    Text<9> text;
    text = buffer;
    return text;
}

// The four fields of a line exactly as a save writes it (its line feed
// removed), or false.
bool split_own_line(std::string_view line, std::string_view (&field)[4]) {
    if (line.size() < 21 || line.back() != '\r' || line[8] != '\t' || line[17] != '\t') return false;
    const std::size_t tab = line.find('\t', 18);
    if (tab == std::string_view::npos) return false;
    field[0] = line.substr(0, 8);
    field[1] = line.substr(9, 8);
    field[2] = line.substr(18, tab - 18);
    field[3] = line.substr(tab + 1, line.size() - tab - 2);
    return true;
}

// One line into `log`; true when it is exactly the line a save of its
// record writes.
bool add_line(FaultLog& log, std::string_view line, std::string& own) {
    // Most lines: the program's own record in the program's own form.
    std::string_view field[4];
    if (split_own_line(line, field) && log.push_back_packed(field[0], field[1], field[2], field[3])) return true;
    std::string_view text = line;
    if (!text.empty() && text.back() == '\r') text.remove_suffix(1);
    const FaultRecord record = record_from_line(text);
    log.push_back(record);
    own.clear();
    append_line(own, record);
    return std::string_view(own).substr(0, own.size() - 1) == line;
}

// What a last line without its line feed is, in a file in the program's
// form: the start of a line a save writes, short of its CR (`torn`: what an
// append leaves when a kill or a power cut stops it between two pages), a
// whole record of the program's that lost only its line end (`whole`; no
// fault text is the start of another), or anything else (`other`, as a
// hand-edited last line; a whole record that lost only its LF is one too).
enum class Tail { other, torn, whole };

Tail unended_tail(std::string_view tail) {
    constexpr std::string_view stamps = "00/00/00\t00:00:00\t";  // '0': any digit
    for (std::size_t i = 0; i < tail.size() && i < stamps.size(); ++i)
        if (stamps[i] == '0' ? tail[i] < '0' || tail[i] > '9' : tail[i] != stamps[i]) return Tail::other;
    if (tail.size() <= stamps.size()) return Tail::torn;
    const std::string_view rest = tail.substr(stamps.size());
    for (std::string_view equipment : equipment_names) {
        if (rest.size() <= equipment.size()) {
            if (equipment.starts_with(rest)) return Tail::torn;
            continue;
        }
        if (!rest.starts_with(equipment) || rest[equipment.size()] != '\t') continue;
        const std::string_view text = rest.substr(equipment.size() + 1);
        for (std::size_t n = 0; n < text_table().size(); ++n) {
            if (text_table().text(n) == text) return Tail::whole;
            if (text_table().text(n).starts_with(text)) return Tail::torn;
        }
    }
    return Tail::other;
}

// The last line of a file in the program's form, left without its end by
// an interrupted append, ended at the last whole line again: the remains of
// the record cut short (`torn` bytes) are cut off, or a whole record's
// missing line end is added. Both are single steps a crash leaves done or
// not done. False when the file cannot be changed now: it is then replaced
// whole at the next save and never appended to.
bool end_last_line(std::size_t torn, std::string_view line_end, FileIdentity& identity) {
    if (torn) return cut_file(fault_file, identity.size - int64_t(torn), identity);
    int error = 0;
    return append_to_file(fault_file, line_end, identity, &error) == AppendResult::ok;
}

// Reads korvan.flt into `log`; 0, or the error that kept it from being
// read (ENOENT: no file). `as_written` tells whether the file holds exactly
// the lines a save of `log` would write, so that new records may be
// appended to it.
int read_fault_file(FaultLog& log, bool& as_written, FileIdentity& identity) {
    LineReader in(fault_file);
    std::string_view line;
    std::string own, ended;
    as_written = true;
    std::size_t torn = 0;
    std::string_view line_end = "\n";  // what the last line lacks, when it lacks its end
    while (in.next_line(line, longest_line)) {
        // Only a file in the program's own form is ever appended to.
        if (as_written && !in.line_ended()) {
            const Tail tail = unended_tail(line);
            if (tail == Tail::torn) {
                torn = line.size();
                break;
            }
            // A whole record short of its CR is read as the line it was
            // being written as.
            if (tail == Tail::whole) {
                ended.assign(line).push_back('\r');
                line = ended;
                line_end = "\r\n";
            }
        }
        try {
            as_written = add_line(log, line, own) && as_written;
        } catch (const std::bad_alloc&) {
            fatal_error("out of memory");
        }
    }
    if (in.error()) return in.error();
    identity = in.identity();
    as_written = as_written && in.bytes_read() == identity.size;
    if (as_written && !in.ended_with_line_feed()) as_written = end_last_line(torn, line_end, identity);
    return 0;
}

// Every record from `first` on, as lines, to `out` (a string or a replacement).
template <class Out>
void each_line_block(std::size_t first, Out&& out) {
    std::string bytes;
    for (std::size_t i = first; i < S.fault_log.size(); ++i) {
        append_line(bytes, S.fault_log.at(i));
        if (bytes.size() >= (1 << 16)) out(bytes), bytes.clear();
    }
    out(bytes);
}

// One attempt to make korvan.flt hold every record; 0 or the error.
int write_fault_file(bool& could_not_create) {
    // Never over a file that could not be read.
    could_not_create = S.fault_file_read_error != 0;
    if (could_not_create) return S.fault_file_read_error;
    const int64_t total = int64_t(S.fault_log.size());
    // Nothing new, and the file is still the one written: nothing to write,
    // even in a folder or on a disk that takes nothing now.
    if (S.fault_log_saved == total && same_file(file_identity(fault_file), S.fault_file_identity)) return 0;
    if (S.fault_log_saved >= 0 && S.fault_log_saved <= total) {
        std::string lines;
        each_line_block(std::size_t(S.fault_log_saved), [&](const std::string& b) { lines += b; });
        int error = 0;
        switch (append_to_file(fault_file, lines, S.fault_file_identity, &error)) {
            case AppendResult::ok: S.fault_log_saved = total; return 0;
            case AppendResult::failed: return error;  // a rewrite would need more room still
            case AppendResult::changed: break;        // not the file written last: rewrite it
        }
    }
    FileReplacement file(fault_file);
    if (!file.opened()) {
        could_not_create = true;
        return file.error();
    }
    each_line_block(0, [&](const std::string& b) { file.write(b); });
    if (file.finish() != ReplaceResult::ok) return file.error();
    S.fault_log_saved = total;
    S.fault_file_identity = file.identity();
    S.folder_write_error = 0;
    return 0;
}

// A korvan.flt that could not be read at start may be readable now: its
// records go before the ones seen since.
void read_fault_file_again() {
    FaultLog log;
    log.continue_numbering(S.fault_log);  // every record gets a new number
    bool as_written = false;
    FileIdentity identity;
    const int error = read_fault_file(log, as_written, identity);
    if (error == ENOENT || error == 0) {
        const int64_t from_file = int64_t(log.size());
        try {
            for (const FaultRecord& r : S.fault_log) log.push_back(r);
        } catch (const std::bad_alloc&) {
            return;  // no room for both: tried again later
        }
        S.fault_log = std::move(log);
        S.fault_file_read_error = 0;
        S.fault_log_saved = error == 0 && as_written ? from_file : -1;
        S.fault_file_identity = identity;
        // What the fault log screen showed is no longer what it counts.
        S.fault_selected = S.fault_log.end();
        S.fault_count = 0;
    } else {
        S.fault_file_read_error = error;
    }
}

bool try_save(bool& could_not_create) {
    if (S.fault_file_read_error) read_fault_file_again();
    S.fault_log_save_error = write_fault_file(could_not_create);
    S.fault_log_retry_ticks = retry_ticks;
    show_file_notice();
    return S.fault_log_save_error == 0;
}

}  // namespace

void load_fault_log() {
    bool as_written = false;
    const int error = read_fault_file(S.fault_log, as_written, S.fault_file_identity);
    if (error && error != ENOENT) {
        // Not "no file yet": the file stays as it is, the log starts empty.
        S.fault_log.clear();
        S.fault_file_read_error = error;
    }
    // A file in another form (LF line ends, a hand edit) is rewritten whole
    // at the first save, in the program's own form.
    S.fault_log_saved = error == 0 && as_written ? int64_t(S.fault_log.size()) : -1;
    S.folder_write_error = folder_write_error(fault_file);
    show_file_notice();
}

// When the file still holds the older records exactly, only the new ones
// are appended (one write, flushed, cut back if it stops short), which keeps
// a fault cheap however long the log grows; otherwise the whole file is
// replaced atomically, written as a stream. Either way the file ends up with
// the same bytes.
bool save_fault_log() {
    bool could_not_create = false;
    return try_save(could_not_create);
}

void save_fault_log_at_exit() {
    // An empty log with no file to change, or a file that could not be
    // read and nothing seen since: nothing is lost when nothing is written.
    const bool nothing_to_save = S.fault_log.empty() && (S.fault_file_read_error || !file_identity(fault_file).known);
    bool could_not_create = false;
    if (try_save(could_not_create) || nothing_to_save) return;
    fatal_error(could_not_create ? "Cannot open KORVAN.FLT for writing" : "Cannot close KORVAN.FLT");
}

void retry_fault_log_save() {
    if (!S.fault_log_save_error || --S.fault_log_retry_ticks > 0) return;
    save_fault_log();
}

std::string fault_log_notice() {
    const std::string read_error = S.fault_file_read_error ? file_error_text(S.fault_file_read_error) : "";
    if (S.fault_log_save_error && S.fault_file_read_error)
        return "FAULT LOG NOT SAVED: korvan.flt cannot be read: " + read_error;
    if (S.fault_log_save_error) return "FAULT LOG NOT SAVED: " + file_error_text(S.fault_log_save_error);
    if (S.fault_file_read_error) return "KORVAN.FLT CANNOT BE READ: " + read_error;
    return {};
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
    announce_fault_recorded(record);
}

FaultLog::iterator fault_record_number(int number) {
    if (number < 1 || static_cast<std::size_t>(number) > S.fault_log.size()) return S.fault_log.end();
    return {&S.fault_log, std::size_t(number - 1)};
}

}  // namespace korvan
