// The fault log: one record per fault seen, oldest first, kept in memory and
// in "korvan.flt" (one tab-separated line per record, CR LF line ends; LF
// alone is accepted when reading).
//
// Saving never stops the program: a record that cannot be written stays in
// memory, the screen says so, and the next fault, a retry every five seconds
// or the exit tries again. Only at the exit, with records that still cannot
// be saved, does the program end with the error.
#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <thread>

#include "base/base.h"
#include "base/file_io.h"
#include "base/station_events.h"
#include "platform/file_access.h"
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
    while (equipment < 3 && equipment_text != equipment_name(int(equipment))) ++equipment;
    if (equipment == 3) return false;
    uint8_t text = 0;
    if (!text_table().number(fault_text, &text)) return false;
    word = date << 29 | time << 8 | equipment << 6 | text;
    return true;
}

// A packed record's line as a save writes it: the two stamps from a table
// of two-digit pairs, the rest ("\t<equipment>\t<text>\r\n") from a table
// of the 256 values of the word's low byte, equipment and text.
class OwnLines {
public:
    static constexpr std::size_t tail_room = 48;  // the longest tail is 43 bytes
    static constexpr std::size_t room = 17 + tail_room;  // what a line may take while written

    OwnLines() {
        for (int n = 0; n < 128; ++n) pairs_[n] = {char('0' + n / 10), char('0' + n % 10)};
        for (std::size_t low = 0; low < tails_.size(); ++low) {
            const std::size_t equipment = low >> 6 & 3, text = low & 63;
            if (equipment == 3 || text >= text_table().size()) continue;  // no packed word has it
            std::string tail = "\t";
            tail.append(equipment_name(int(equipment))).append("\t").append(text_table().text(text)).append("\r\n");
            std::memcpy(tails_[low].bytes, tail.data(), tail.size());
            tails_[low].size = uint8_t(tail.size());
        }
    }
    // Writes the line of `word` at `out`, which has `room` bytes; returns
    // where it ends.
    char* write(uint64_t word, char* out) const {
        write_pairs(word >> 29, '/', out);
        out[8] = '\t';
        write_pairs(word >> 8, ':', out + 9);
        const Tail& tail = tails_[word & 255];
        std::memcpy(out + 17, tail.bytes, tail_room);
        return out + 17 + tail.size;
    }
    std::size_t size(uint64_t word) const { return 17 + tails_[word & 255].size; }

private:
    void write_pairs(uint64_t bits, char separator, char* s) const {
        for (int at : {6, 3, 0}) {
            std::memcpy(s + at, pairs_[bits & 127].data(), 2);
            bits >>= 7;
        }
        s[2] = s[5] = separator;
    }
    struct Tail {
        char bytes[tail_room] = {};
        uint8_t size = 0;
    };
    std::array<std::array<char, 2>, 128> pairs_{};
    std::array<Tail, 256> tails_{};
};

const OwnLines& own_lines() {
    static const OwnLines table;
    return table;
}

FaultRecord unpack(uint64_t word) {
    FaultRecord r;
    unpack_pairs(word >> 29, '/', r.date);
    unpack_pairs(word >> 8, ':', r.time);
    r.equipment = equipment_name(int((word >> 6) & 3));
    r.text = text_table().text(word & 63);
    return r;
}

}  // namespace

namespace {

constexpr std::size_t chunk_words = 4096;
constexpr std::size_t block_bytes = std::size_t(1) << 20;
constexpr std::size_t longest_line = 128;  // the part of a line its record is read from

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

// The record of a kept line: read from its first 128 characters, without
// its line end.
FaultRecord record_of_kept_line(std::string_view bytes) {
    if (!bytes.empty() && bytes.back() == '\n') bytes.remove_suffix(1);
    bytes = bytes.substr(0, longest_line);
    if (!bytes.empty() && bytes.back() == '\r') bytes.remove_suffix(1);
    return record_from_line(bytes);
}

// A record's line in the file, line end included.
void append_record_line(std::string& bytes, const FaultRecord& r) {
    bytes.append(r.date.view()).push_back('\t');
    bytes.append(r.time.view()).push_back('\t');
    bytes.append(r.equipment.view()).push_back('\t');
    bytes.append(r.text.view()).append("\r\n");
}

}  // namespace

std::string_view FaultLog::line_in(const Block& block, std::size_t offset) {
    uint64_t length = 0;
    std::memcpy(&length, block.bytes.get() + offset, sizeof length);
    return {block.bytes.get() + offset + sizeof length, std::size_t(length)};
}

bool FaultLog::Snapshot::Blocks::next(std::string_view& bytes) {
    constexpr std::size_t block = std::size_t(1) << 20;
    if (!buffer_) buffer_.reset(new char[block + OwnLines::room]);
    const OwnLines& own = own_lines();
    char* const begin = buffer_.get();
    char* const end = begin + block;
    char* at = begin;
    const auto give = [&] {
        bytes = std::string_view(begin, std::size_t(at - begin));
        return true;
    };
    for (; chunk_ < snapshot_.chunks_.size(); ++chunk_, word_ = 0) {
        const std::vector<uint64_t>& words = snapshot_.chunks_[chunk_]->words;
        for (; word_ < words.size(); ++word_) {
            if (at >= end) return give();
            const uint64_t word = words[word_];
            if (!is_kept(word)) {
                at = own.write(word, at);
                continue;
            }
            const std::string_view line = line_in(*snapshot_.blocks_[block_of(word)], offset_of(word));
            if (line.size() <= std::size_t(end - at)) {
                std::memcpy(at, line.data(), line.size());
                at += line.size();
                continue;
            }
            if (at != begin) return give();
            ++word_;
            bytes = line;
            return true;
        }
    }
    return at != begin && give();
}

std::pair<std::size_t, std::size_t> FaultLog::locate(std::size_t index) const {
    const auto after = std::upper_bound(starts_.begin(), starts_.end(), index);
    const std::size_t c = std::size_t(after - starts_.begin()) - 1;
    return {c, index - starts_[c]};
}

FaultLog::Chunk& FaultLog::own_chunk(std::size_t c) {
    if (chunks_[c].use_count() > 1) chunks_[c] = std::make_shared<Chunk>(*chunks_[c]);
    return *chunks_[c];
}

FaultRecord FaultLog::at(std::size_t index) const {
    const auto [c, i] = locate(index);
    const uint64_t word = chunks_[c]->words[i];
    return is_kept(word) ? record_of_kept_line(kept_line(word)) : unpack(word);
}

void FaultLog::push_word(uint64_t word) {
    if (chunks_.empty() || chunks_.back()->words.size() >= chunk_words) {
        auto chunk = std::make_shared<Chunk>();
        chunk->words.reserve(chunk_words);
        chunks_.push_back(chunk);
        try {
            starts_.push_back(size_);
        } catch (...) {
            chunks_.pop_back();
            throw;
        }
    }
    const bool continues_run =
        !runs_.empty() && runs_.back().first_number + (size_ - runs_.back().first_index) == next_number_;
    if (!continues_run) runs_.push_back({size_, next_number_});  // a run left holding no record is harmless
    own_chunk(chunks_.size() - 1).words.push_back(word);
    ++size_;
    ++next_number_;
}

uint32_t FaultLog::number_at(std::size_t index) const {
    const auto run = run_of(runs_, index);
    return run->first_number + uint32_t(index - run->first_index);
}

// The runs once record `index` has gone; `next` is the number of the record
// after it (0 when it was the last).
void FaultLog::renumber_for_erase(std::size_t index, uint32_t next) {
    const auto run = run_of(runs_, index);
    for (auto later = run + 1; later != runs_.end(); ++later) --later->first_index;
    const bool next_in_run = next != 0 && (run + 1 == runs_.end() || (run + 1)->first_index > index);
    if (next_in_run && index == run->first_index)
        run->first_number = next;
    else if (next_in_run)
        runs_.insert(run + 1, {index, next});  // room reserved by erase
    else if (index == run->first_index)
        runs_.erase(run);
}

uint64_t FaultLog::keep_bytes(std::string_view bytes) {
    const std::size_t need = sizeof(uint64_t) + bytes.size();
    if (blocks_.empty() || blocks_.back()->capacity - blocks_.back()->used < need) {
        auto block = std::make_shared<Block>();
        block->capacity = std::max(need, block_bytes);
        block->bytes.reset(new char[block->capacity]);
        blocks_.push_back(block);
    }
    Block& block = *blocks_.back();
    const uint64_t length = bytes.size();
    std::memcpy(block.bytes.get() + block.used, &length, sizeof length);
    std::memcpy(block.bytes.get() + block.used + sizeof length, bytes.data(), bytes.size());
    const uint64_t word = whole_flag | uint64_t(blocks_.size() - 1) << 20 | block.used;
    block.used += need;
    // A line longer than a block has a block of its own: nothing follows it.
    if (block.capacity > block_bytes) block.used = block.capacity;
    return word;
}

bool FaultLog::push_back_packed(std::string_view date, std::string_view time, std::string_view equipment,
                                std::string_view text) {
    uint64_t word = 0;
    if (!pack(date, time, equipment, text, word)) return false;
    push_word(word);
    return true;
}

void FaultLog::push_back_line(std::string_view bytes) { push_word(keep_bytes(bytes)); }

void FaultLog::push_back(const FaultRecord& record) {
    if (push_back_packed(record.date.view(), record.time.view(), record.equipment.view(), record.text.view()))
        return;
    std::string line;
    append_record_line(line, record);
    push_back_line(line);
}

FaultLog::iterator FaultLog::erase(iterator record) {
    const std::size_t index = record.index();
    runs_.reserve(runs_.size() + 1);  // the steps that may fail come first
    const uint32_t next = index + 1 == size_ ? 0 : number_at(index + 1);
    const auto [c, i] = locate(index);
    Chunk& chunk = own_chunk(c);
    chunk.words.erase(chunk.words.begin() + std::ptrdiff_t(i));
    for (std::size_t later = c + 1; later < starts_.size(); ++later) --starts_[later];
    if (chunk.words.empty()) {
        chunks_.erase(chunks_.begin() + std::ptrdiff_t(c));
        starts_.erase(starts_.begin() + std::ptrdiff_t(c));
    }
    --size_;
    renumber_for_erase(index, next);
    // A kept line's bytes stay unused until the log is cleared (hand-edited
    // lines are few).
    return {this, index};
}

void FaultLog::clear() {
    chunks_.clear();
    chunks_.shrink_to_fit();
    starts_.clear();
    starts_.shrink_to_fit();
    blocks_.clear();
    blocks_.shrink_to_fit();
    size_ = 0;
    runs_.clear();
}

void FaultLog::append_line(std::size_t index, std::string& out) const {
    const auto [c, i] = locate(index);
    const uint64_t word = chunks_[c]->words[i];
    if (is_kept(word)) {
        out.append(kept_line(word));
        return;
    }
    char line[OwnLines::room];
    out.append(line, std::size_t(own_lines().write(word, line) - line));
}

std::size_t FaultLog::line_size(std::size_t index) const {
    const auto [c, i] = locate(index);
    const uint64_t word = chunks_[c]->words[i];
    return is_kept(word) ? kept_line(word).size() : own_lines().size(word);
}

bool FaultLog::line_unended(std::size_t index) const {
    const auto [c, i] = locate(index);
    const uint64_t word = chunks_[c]->words[i];
    return is_kept(word) && !kept_line(word).ends_with('\n');
}

std::size_t FaultLog::end_line(std::size_t index) {
    if (!line_unended(index)) return 0;
    const auto [c, i] = locate(index);
    std::string line(kept_line(chunks_[c]->words[i]));
    const std::size_t before = line.size();
    line.append(line.ends_with('\r') ? "\n" : "\r\n");
    const uint64_t word = keep_bytes(line);
    own_chunk(c).words[i] = word;
    return line.size() - before;
}

FaultLog::Snapshot FaultLog::snapshot() const {
    Snapshot s;
    s.chunks_.assign(chunks_.begin(), chunks_.end());
    s.blocks_.assign(blocks_.begin(), blocks_.end());
    s.size_ = size_;
    return s;
}

// ---- the file ----

namespace {

constexpr const char* fault_file = "korvan.flt";
constexpr int retry_ticks = 10;  // five seconds
// Below this, writing the file or freeing the old one costs no more than an
// append's own flush, and is done at once; above it, beside the main loop.
constexpr int64_t small_file = 1 << 20;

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

// One line into `log` (`line` without its line feed; `ended`: it had one);
// true when it is the program's own line, kept as its record.
bool add_line(FaultLog& log, std::string_view line, bool ended, std::string& bytes) {
    std::string_view field[4];
    if (ended && split_own_line(line, field) && log.push_back_packed(field[0], field[1], field[2], field[3]))
        return true;
    // Any other line is kept as it was read.
    bytes.assign(line);
    if (ended) bytes.push_back('\n');
    log.push_back_line(bytes);
    return false;
}

// What a last line without its line feed is, in a file in the program's
// form: the start of a line a save writes, short of its CR LF (`torn`: what
// an append leaves when a kill or a power cut stops it between two pages),
// or anything else (a whole record that lost only its line end, a
// hand-edited last line), which is kept as it is.
bool torn_tail(std::string_view tail) {
    constexpr std::string_view stamps = "00/00/00\t00:00:00\t";  // '0': any digit
    for (std::size_t i = 0; i < tail.size() && i < stamps.size(); ++i)
        if (stamps[i] == '0' ? tail[i] < '0' || tail[i] > '9' : tail[i] != stamps[i]) return false;
    if (tail.size() <= stamps.size()) return true;
    const std::string_view rest = tail.substr(stamps.size());
    for (const DeviceRecord& device : device_records) {
        const std::string_view equipment = device.name;
        if (rest.size() <= equipment.size()) {
            if (equipment.starts_with(rest)) return true;
            continue;
        }
        if (!rest.starts_with(equipment) || rest[equipment.size()] != '\t') continue;
        const std::string_view text = rest.substr(equipment.size() + 1);
        for (std::size_t n = 0; n < text_table().size(); ++n) {
            if (text_table().text(n) == text) return false;
            if (text_table().text(n).starts_with(text)) return true;
        }
    }
    return false;
}

// What korvan.flt holds, as read.
struct FileRead {
    int error = 0;           // ENOENT: no file
    FileIdentity identity;   // the file as it was read
    int64_t kept = 0;        // the bytes of its records (all but the remains of a torn record)
};

// Reads korvan.flt into `log`: every line a record, kept byte for byte when
// it is not the program's own.
FileRead read_fault_file(FaultLog& log) {
    LineReader in(fault_file);
    in.drop_cache_behind();  // the file is never read again
    std::string_view line;
    std::string bytes;
    bool own_form = true;
    FileRead read;
    while (in.next_line(line, std::string_view::npos)) {
        // The remains of an interrupted append are no record; only a file
        // in the program's own form is ever taken to have them.
        if (own_form && !in.line_ended() && torn_tail(line)) {
            read.kept = in.bytes_read() - int64_t(line.size());
            break;
        }
        try {
            own_form = add_line(log, line, in.line_ended(), bytes) && own_form;
        } catch (const std::bad_alloc&) {
            fatal_error("out of memory");
        }
        read.kept = in.bytes_read();
    }
    read.error = in.error();
    read.identity = in.identity();
    if (read.kept > read.identity.size) read.kept = read.identity.size;
    return read;
}

}  // namespace

// ---- writing beside the main loop ----

// A change of korvan.flt that may take long: the whole file written anew
// from a snapshot and renamed over the old one, or the file cut back. It
// runs on a thread of its own; the main loop does not touch the file
// meanwhile, and looks for the outcome at each half second. The rename, too,
// is the thread's: replacing a large file frees its blocks, which takes as
// long as writing them.
//
// After a removal that needs the whole file written, the new file is
// prepared at once (written to the temporary file and flushed), but
// korvan.flt stays as it is until the next fault or the exit, which then
// add the records that came since to the prepared file and rename it into
// place (the commit, a second run of the same job). A removal of a record
// the preparation holds overtakes it: it stops, its temporary file goes,
// and it is made anew.
struct FaultFileJob {
    enum class Kind { rewrite, cut } kind = Kind::rewrite;
    std::size_t records = 0;   // the records the file holds once done
    int64_t length = 0;        // cut: the file's new length
    std::size_t last_line_size = 0;  // rewrite: the last line's, when it has no line end
    FileIdentity identity;     // cut: the file expected; after the job: the file
    // rewrite: made on the main loop, or a preparation's on its thread.
    std::unique_ptr<FileReplacement> replacement;
    // A preparation overtaken after it was done: its temporary file, which
    // the thread removes before it makes its own under the same name.
    std::unique_ptr<FileReplacement> stale;
    // The platform's files, taken on the main loop's thread.
    std::shared_ptr<platform::FileAccess> files;
    FaultLog::Snapshot snapshot;
    // The commit's: the lines of the records that came after the snapshot.
    std::string more;
    // The main loop's: a preparation, not to be renamed until a save wants it.
    bool prepare_only = false;
    bool commit_wanted = false;  // a save waits for the preparation
    // A record it holds was removed meanwhile (set by the main loop): a
    // rewrite stops writing and renames nothing.
    std::atomic<bool> overtaken{false};
    // The thread's, read once it has finished:
    int error = 0;
    bool changed = false;       // cut: the file was not the one expected; nothing done
    bool prepared = false;      // rewrite: the temporary file holds the snapshot, on the disk
    bool replaced = false;      // rewrite: the new file is korvan.flt
    std::atomic<bool> finished{false};
    std::thread thread;

    FaultFileJob() = default;
    FaultFileJob(const FaultFileJob&) = delete;
    FaultFileJob& operator=(const FaultFileJob&) = delete;
    ~FaultFileJob() { wait(); }

    void run() {
        if (kind == Kind::cut) {
            if (!cut_file(*files, fault_file, length, identity, &error) && !error) changed = true;
        } else {
            rewrite();
        }
        finished.store(true, std::memory_order_release);
    }
    void rewrite() {
        stale.reset();
        if (!replacement) replacement = std::make_unique<FileReplacement>(files, fault_file);
        if (!prepared) {
            snapshot.each_block([&](std::string_view bytes) {
                replacement->write(bytes);
                return replacement->error() == 0 && !overtaken.load(std::memory_order_relaxed);
            });
            if (!overtaken && replacement->prepare() == ReplaceResult::ok) {
                prepared = true;
                identity = replacement->identity();
            } else {
                error = replacement->error();
            }
        }
        if (prepared && !prepare_only && !overtaken) {
            if (replacement->commit(more) == ReplaceResult::ok) {
                replaced = true;
                identity = replacement->identity();
            } else {
                error = replacement->error();
            }
        }
        // A temporary file that came to nothing is removed here, not on the
        // main loop.
        if (!replaced && (overtaken || error)) replacement.reset();
    }
    void start(bool beside) {
        if (beside)
            thread = std::thread([this] { run(); });
        else
            run();
    }
    void wait() {
        if (thread.joinable()) thread.join();
    }
};

namespace {

bool job_running() { return S.fault_file_job && !S.fault_file_job->finished.load(std::memory_order_acquire); }

void start_job(const std::shared_ptr<FaultFileJob>& job, int64_t bytes_involved) {
    S.fault_file_job = job;
    job->start(bytes_involved > small_file);
}

// The bytes a whole new file involves: about 48 a line to write, and the
// old file's blocks, which the rename frees.
int64_t rewrite_bytes() { return std::max(file_identity(fault_file).size, int64_t(S.fault_log.size()) * 48); }

// The records now, for a whole new file.
void take_snapshot(FaultFileJob& job) {
    job.snapshot = S.fault_log.snapshot();
    job.records = S.fault_log.size();
    if (job.records && S.fault_log.line_unended(job.records - 1))
        job.last_line_size = S.fault_log.line_size(job.records - 1);
}

// A whole new file from the records now; 0, or the error that kept the
// temporary file from being made (nothing started).
int start_rewrite() {
    auto job = std::make_shared<FaultFileJob>();
    job->replacement = std::make_unique<FileReplacement>(fault_file);
    if (!job->replacement->opened()) return job->replacement->error();
    take_snapshot(*job);
    start_job(job, rewrite_bytes());
    return 0;
}

// After a removal: the new file a large log needs is prepared beside the
// main loop, when none is being made yet, or the one there was overtaken.
void start_preparation() {
    if (S.fault_log_saved >= 0 || S.fault_file_read_error) return;  // a cut, an append, or never written
    const std::shared_ptr<FaultFileJob> old = S.fault_file_job;
    // A job still running is looked at again once it has finished.
    if (old && (!old->prepare_only || !old->overtaken || !old->finished.load(std::memory_order_acquire))) return;
    if (!old && rewrite_bytes() <= small_file) return;  // written at the next save at once
    auto job = std::make_shared<FaultFileJob>();
    job->prepare_only = true;
    job->files = platform::file_access();
    if (old) {
        old->wait();
        job->stale = std::move(old->replacement);
        job->commit_wanted = old->commit_wanted;
    }
    take_snapshot(*job);
    S.fault_file_job = job;
    job->start(true);
}

// A finished preparation that still holds the records is renamed into
// place (beside the loop, when the old file is large), with the records
// that came since it was taken added first, so that the file goes from the
// old records to the new ones in one step; true once started.
bool commit_preparation() {
    FaultFileJob& job = *S.fault_file_job;
    if (!job.prepare_only || !job.prepared || job.overtaken) return false;
    job.wait();
    const std::size_t total = S.fault_log.size();
    if (total > job.records) {
        // A last line kept without its line end has had it added since.
        if (job.last_line_size) {
            S.fault_log.append_line(job.records - 1, job.more);
            job.more.erase(0, job.last_line_size);
        }
        for (std::size_t i = job.records; i < total; ++i) S.fault_log.append_line(i, job.more);
        job.records = total;
        job.last_line_size = S.fault_log.line_unended(total - 1) ? S.fault_log.line_size(total - 1) : 0;
    }
    job.prepare_only = false;
    job.finished.store(false, std::memory_order_relaxed);
    start_job(S.fault_file_job, file_identity(fault_file).size);
    return true;
}

void start_cut() {
    auto job = std::make_shared<FaultFileJob>();
    job->kind = FaultFileJob::Kind::cut;
    job->records = std::size_t(S.fault_log_saved);
    job->length = S.fault_file_kept;
    job->identity = S.fault_file_identity;
    job->files = platform::file_access();
    start_job(job, S.fault_file_identity.size - S.fault_file_kept);
}

// The outcome of a finished job; 0 or its error.
int collect_job() {
    std::shared_ptr<FaultFileJob> job = std::move(S.fault_file_job);
    job->wait();
    if (job->changed) {
        S.fault_log_saved = -1;  // not the file written last: written anew
        return 0;
    }
    if (job->kind == FaultFileJob::Kind::rewrite && !job->replaced) {
        // korvan.flt is as it was: written anew. What kept a preparation
        // from being made is the next save's to meet.
        S.fault_log_saved = -1;
        return job->prepare_only ? 0 : job->error;
    }
    if (job->error) {
        // The file is the old one, or was cut short of what it should be:
        // written anew at the next try.
        S.fault_log_saved = -1;
        return job->error;
    }
    S.fault_file_identity = job->identity;
    S.fault_file_kept = job->identity.size;
    S.fault_log_saved = job->overtaken ? -1 : int64_t(job->records);
    // A last line written without its line end that has had it added since.
    S.fault_file_missing_end = 0;
    if (job->last_line_size && S.fault_log_saved > 0)
        S.fault_file_missing_end = int8_t(S.fault_log.line_size(job->records - 1) - job->last_line_size);
    if (job->kind == FaultFileJob::Kind::rewrite) S.folder_write_error = 0;
    return 0;
}

// Appends the records the file does not hold yet, when the file is still
// the one last written; 0 or the error.
int append_new_records() {
    const std::size_t saved = std::size_t(S.fault_log_saved);
    std::string lines;
    // The file's last line, kept without its line end, gets it first.
    if (S.fault_file_missing_end && saved > 0) {
        S.fault_log.append_line(saved - 1, lines);
        lines.erase(0, lines.size() - std::size_t(S.fault_file_missing_end));
    }
    for (std::size_t i = saved; i < S.fault_log.size(); ++i) S.fault_log.append_line(i, lines);
    int error = 0;
    switch (append_to_file(fault_file, lines, S.fault_file_identity, &error)) {
        case AppendResult::ok:
            S.fault_log_saved = int64_t(S.fault_log.size());
            S.fault_file_kept = S.fault_file_identity.size;
            S.fault_file_missing_end = 0;
            return 0;
        case AppendResult::failed: return error;  // a rewrite would need more room still
        case AppendResult::changed: S.fault_log_saved = -1; return 0;  // not the file written last
    }
    return 0;
}

// The next step towards korvan.flt holding every record: 0 with `busy` when
// a job runs beside the loop, else 0 once done or the error.
int save_step(bool& busy, bool& could_not_create) {
    busy = job_running();
    if (busy) {
        S.fault_file_job->commit_wanted = true;
        return 0;
    }
    if (S.fault_file_job) {
        if (commit_preparation()) {
            busy = job_running();
            if (busy) return 0;
        }
        if (const int error = collect_job()) return error;
    }
    const int64_t total = int64_t(S.fault_log.size());
    const FileIdentity now = file_identity(fault_file);
    // Nothing new and nothing removed: an existing file is not written,
    // whatever it holds now; a missing one is made.
    if (S.fault_log_saved > total) S.fault_log_saved = -1;  // records went by another road
    if (S.fault_log_saved == total && !S.fault_log_deleted && now.known) return 0;
    if (S.fault_log_saved >= 0 && !same_file(now, S.fault_file_identity)) S.fault_log_saved = -1;
    if (S.fault_log_saved < 0) {
        if (const int error = start_rewrite()) {
            could_not_create = true;
            return error;
        }
        busy = job_running();
        return busy ? 0 : save_step(busy, could_not_create);
    }
    if (S.fault_file_kept < S.fault_file_identity.size) {
        start_cut();
        busy = job_running();
        return busy ? 0 : save_step(busy, could_not_create);
    }
    if (S.fault_log_saved < total) {
        if (const int error = append_new_records()) return error;
        if (S.fault_log_saved < 0) return save_step(busy, could_not_create);
    }
    S.fault_log_deleted = 0;
    return 0;
}

// One attempt to make korvan.flt hold every record; 0 or the error.
int write_fault_file(bool& busy, bool& could_not_create) {
    // Never over a file that could not be read.
    could_not_create = S.fault_file_read_error != 0;
    if (could_not_create) return S.fault_file_read_error;
    const int error = save_step(busy, could_not_create);
    if (!error && !busy) S.fault_log_unsaved = 0;
    return error;
}

// A record after the newest, whose line, kept without its line end, gets
// it first; `log_saved` tells how many records of `log` the file holds.
void push_record(FaultLog& log, const FaultRecord& record, int64_t log_saved) {
    const std::size_t n = log.size();
    if (n && log.line_unended(n - 1)) {
        const std::size_t added = log.end_line(n - 1);
        if (!S.fault_file_job && int64_t(n) == log_saved) S.fault_file_missing_end = int8_t(added);
    }
    log.push_back(record);
}

// A korvan.flt that could not be read at start may be readable now: its
// records go before the ones seen since.
void read_fault_file_again() {
    FaultLog log;
    log.continue_numbering(S.fault_log);  // every record gets a new number
    const FileRead read = read_fault_file(log);
    if (read.error && read.error != ENOENT) {
        S.fault_file_read_error = read.error;
        return;
    }
    const int64_t from_file = int64_t(log.size());
    S.fault_file_missing_end = 0;
    try {
        for (const FaultRecord& r : S.fault_log) push_record(log, r, from_file);
    } catch (const std::bad_alloc&) {
        S.fault_file_missing_end = 0;
        return;  // no room for both: tried again later
    }
    S.fault_log = std::move(log);
    S.fault_file_read_error = 0;
    S.fault_log_saved = from_file;
    S.fault_file_identity = read.identity;
    S.fault_file_kept = read.kept;
    // What the fault log screen showed is no longer what it counts.
    S.fault_selected = S.fault_log.end();
    S.fault_count = 0;
}

bool try_save(bool& could_not_create) {
    if (S.fault_file_read_error) read_fault_file_again();
    bool busy = false;
    S.fault_log_save_error = write_fault_file(busy, could_not_create);
    S.fault_log_retry_ticks = retry_ticks;
    show_file_notice();
    return S.fault_log_save_error == 0 && !busy;
}

}  // namespace

void load_fault_log() {
    const FileRead read = read_fault_file(S.fault_log);
    if (read.error && read.error != ENOENT) {
        // Not "no file yet": the file stays as it is, the log starts empty.
        S.fault_log.clear();
        S.fault_file_read_error = read.error;
    }
    S.fault_log_saved = int64_t(S.fault_log.size());
    S.fault_file_identity = read.identity;
    S.fault_file_kept = read.kept;
    S.folder_write_error = folder_write_error(fault_file);
    show_file_notice();
}

// New records are appended to the file while it holds exactly the older
// ones (one write, flushed, cut back if it stops short), which keeps a fault
// cheap however long the log grows. After a removal the file is cut back
// when only the newest records went, and written anew otherwise; either of
// those runs beside the main loop for a large file, and the records that
// came meanwhile are appended once it is done.
bool save_fault_log() {
    bool could_not_create = false;
    return try_save(could_not_create);
}

bool complete_fault_log_save() {
    bool could_not_create = false;
    for (;;) {
        if (S.fault_file_job) S.fault_file_job->wait();
        if (try_save(could_not_create) || S.fault_log_save_error) return S.fault_log_save_error == 0;
    }
}

void save_fault_log_at_exit() {
    // An empty log with no file to change, or a file that could not be
    // read and nothing seen since: nothing is lost when nothing is written.
    const bool nothing_to_save = S.fault_log.empty() && (S.fault_file_read_error || !file_identity(fault_file).known);
    bool could_not_create = false;
    for (;;) {
        if (S.fault_file_job) S.fault_file_job->wait();
        if (try_save(could_not_create)) return;
        if (S.fault_log_save_error) break;
    }
    if (nothing_to_save) return;
    const int64_t lost = S.fault_log_unsaved;
    std::string message = could_not_create ? "Cannot open KORVAN.FLT for writing" : "Cannot close KORVAN.FLT";
    message += "\nkorvan.flt: " + file_error_text(S.fault_log_save_error) + ": " + std::to_string(lost) +
               (lost == 1 ? " fault record" : " fault records") + " lost";
    fatal_error(message);
}

bool fault_log_writing() { return job_running(); }

bool fault_log_job_waits() {
    const std::shared_ptr<FaultFileJob>& job = S.fault_file_job;
    return job && (!job->prepare_only || job->commit_wanted || job->overtaken);
}

void retry_fault_log_save() {
    // A job beside the loop that has finished: what came meanwhile follows.
    // A preparation waits for the next fault or the exit, and is made anew
    // when records it holds were removed meanwhile.
    if (S.fault_file_job && !job_running()) {
        if (S.fault_file_job->prepare_only && !S.fault_file_job->commit_wanted)
            start_preparation();
        else
            save_fault_log();
        return;
    }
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
    const std::size_t index = record.index();
    if (index >= S.fault_log.size()) return;
    const int64_t saved = S.fault_log_saved;
    if (int64_t(index) >= int64_t(S.fault_log.size()) - S.fault_log_unsaved) --S.fault_log_unsaved;
    S.fault_log_deleted = 1;
    if (S.fault_file_job) {
        // The file being written holds the record: it is written again after.
        if (index < S.fault_file_job->records) S.fault_file_job->overtaken = true;
    } else if (saved >= 0 && int64_t(index) == saved - 1) {
        // The newest record the file holds: the file is cut back by its line.
        S.fault_file_kept -= int64_t(S.fault_log.line_size(index)) - S.fault_file_missing_end;
        S.fault_file_missing_end = 0;
        S.fault_log_saved = saved - 1;
    } else if (int64_t(index) < saved) {
        S.fault_log_saved = -1;
    }
    S.fault_log.erase(record);
    start_preparation();
}

void remove_all_fault_records() {
    if (S.fault_log.empty()) return;
    S.fault_log_deleted = 1;
    S.fault_log_unsaved = 0;
    if (S.fault_file_job) {
        S.fault_file_job->overtaken = true;
    } else if (S.fault_log_saved >= 0) {
        S.fault_log_saved = 0;
        S.fault_file_kept = 0;
        S.fault_file_missing_end = 0;
    }
    S.fault_log.clear();
    start_preparation();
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
        push_record(S.fault_log, record, S.fault_log_saved);
    } catch (const std::bad_alloc&) {
        return;  // no memory: the fault goes unrecorded
    }
    ++S.fault_log_unsaved;
    save_fault_log();
    announce_fault_recorded(record);
}

FaultLog::iterator fault_record_number(int number) {
    if (number < 1 || static_cast<std::size_t>(number) > S.fault_log.size()) return S.fault_log.end();
    return {&S.fault_log, std::size_t(number - 1)};
}

}  // namespace korvan

