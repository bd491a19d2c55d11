// The fault records in memory: `FaultRecord` is the value every reader gets
// (screens, listeners); `FaultLog` keeps them compactly, oldest first.
//
// A record as the program makes it - a date "MM/DD/YY", a time "HH:MM:SS",
// one of the three equipment names and a text of the fault-text table - is
// packed into eight bytes. Any other line of the file (a hand-edited one) is
// kept byte for byte beside them, its line end included, so that a save
// writes it back exactly as it was read; its record is read from it.
//
// The words lie in chunks shared with snapshots: a snapshot is the log as it
// was, for a writer beside the main loop, and costs a pointer per chunk; a
// chunk is copied only when the log changes it while a snapshot holds it.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/text.h"

namespace korvan {

struct FaultFileJob;  // a change of korvan.flt beside the main loop

struct FaultRecord {
    Text<9> date;        // "MM/DD/YY"
    Text<9> time;        // "HH:MM:SS"
    Text<8> equipment;   // "RSU", "Unit A", "Unit B"
    Text<34> text;       // one of the fault texts
};

class FaultLog {
public:
    // A position in the log: a record number less one. Reading it gives the
    // record by value. Every position past the newest record counts as end().
    class iterator {
    public:
        using iterator_category = std::random_access_iterator_tag;
        using value_type = FaultRecord;
        using difference_type = std::ptrdiff_t;
        using reference = FaultRecord;
        struct pointer {
            FaultRecord record;
            const FaultRecord* operator->() const { return &record; }
        };

        iterator() = default;
        iterator(const FaultLog* log, std::size_t index) : log_(log), index_(index) {}

        FaultRecord operator*() const { return log_->at(index_); }
        pointer operator->() const { return {log_->at(index_)}; }
        iterator& operator++() { return ++index_, *this; }
        iterator& operator--() { return --index_, *this; }
        iterator operator++(int) { iterator was = *this; ++index_; return was; }
        iterator operator--(int) { iterator was = *this; --index_; return was; }
        iterator& operator+=(difference_type n) { return index_ += std::size_t(n), *this; }
        iterator& operator-=(difference_type n) { return index_ -= std::size_t(n), *this; }
        friend iterator operator+(iterator i, difference_type n) { return i += n; }
        friend iterator operator-(iterator i, difference_type n) { return i -= n; }
        friend difference_type operator-(const iterator& a, const iterator& b) {
            return difference_type(a.index_) - difference_type(b.index_);
        }
        friend bool operator==(const iterator& a, const iterator& b) {
            return (a.at_end() && b.at_end()) || (!a.at_end() && !b.at_end() && a.index_ == b.index_);
        }
        std::size_t index() const { return index_; }

    private:
        bool at_end() const { return !log_ || index_ >= log_->size(); }

        const FaultLog* log_ = nullptr;
        std::size_t index_ = 0;
    };
    using const_iterator = iterator;

    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    // The record at `index` (0 = oldest), reached directly from either end.
    FaultRecord at(std::size_t index) const;
    FaultRecord front() const { return at(0); }
    FaultRecord back() const { return at(size() - 1); }
    iterator begin() const { return {this, 0}; }
    iterator end() const { return {this, size()}; }
    iterator cbegin() const { return begin(); }
    iterator cend() const { return end(); }

    // May throw std::bad_alloc; the log is then unchanged.
    void push_back(const FaultRecord& record);
    // Adds the record when it is one the program makes (it packs); false,
    // and nothing added, otherwise.
    bool push_back_packed(std::string_view date, std::string_view time, std::string_view equipment,
                          std::string_view text);
    // Adds a line of the file as it is (`bytes` with its line end, if it had
    // one); its record is read from it.
    void push_back_line(std::string_view bytes);
    // Removes one record; the records after it move one number down.
    iterator erase(iterator record);
    void clear();

    // The bytes a save writes for record `index`, appended to `out`: the
    // program's line, or the kept line as it was read.
    void append_line(std::size_t index, std::string& out) const;
    std::size_t line_size(std::size_t index) const;
    // The record is a kept line without its line end (the file's last line).
    bool line_unended(std::size_t index) const;
    // Gives such a line its line end ("\n" after a CR, else CR LF); returns
    // how many bytes that added.
    std::size_t end_line(std::size_t index);

    struct Chunk {
        std::vector<uint64_t> words;
    };
    struct Block {  // kept lines, each as its length (8 bytes) and its bytes
        std::unique_ptr<char[]> bytes;
        std::size_t capacity = 0;
        std::size_t used = 0;
    };
    // The log as it was when taken; the log may change meanwhile.
    class Snapshot {
    public:
        std::size_t size() const { return size_; }
        // The lines of the snapshot, oldest first, formatted into blocks of
        // about 1 MiB; a kept line longer than that comes alone, as it lies.
        class Blocks {
        public:
            explicit Blocks(const Snapshot& snapshot) : snapshot_(snapshot) {}
            // The next block (valid until the next call); false once every
            // line has been given.
            bool next(std::string_view& bytes);

        private:
            const Snapshot& snapshot_;
            std::size_t chunk_ = 0;
            std::size_t word_ = 0;
            std::unique_ptr<char[]> buffer_;
        };
        // Calls `out(bytes)` with every block; stops early when `out`
        // returns false.
        template <class Out>
        bool each_block(Out&& out) const {
            Blocks blocks(*this);
            std::string_view bytes;
            while (blocks.next(bytes))
                if (!out(bytes)) return false;
            return true;
        }

    private:
        friend class FaultLog;
        std::vector<std::shared_ptr<const Chunk>> chunks_;
        std::vector<std::shared_ptr<const Block>> blocks_;
        std::size_t size_ = 0;
    };
    Snapshot snapshot() const;

    // Beside its position every record has a number for the whole run: the
    // first record added is 1, each later one the next, and a number stays
    // with its record whatever is removed, so none is given twice.
    uint32_t number_at(std::size_t index) const;
    // Numbers the records added from now on after those `other` gave.
    void continue_numbering(const FaultLog& other) { next_number_ = std::max(next_number_, other.next_number_); }

private:
    // Records with consecutive numbers share one run: a removal in the
    // middle of a run is the only thing that starts a new one.
    struct NumberRun {
        std::size_t first_index;
        uint32_t first_number;
    };
    // The run that holds record `index`, in `runs` (runs_, const or not).
    template <class Runs>
    static auto run_of(Runs& runs, std::size_t index) {
        return std::upper_bound(runs.begin(), runs.end(), index,
                                [](std::size_t i, const NumberRun& r) { return i < r.first_index; }) -
               1;
    }
    void renumber_for_erase(std::size_t index, uint32_t next);
    // A word is a packed record, or the flag and where its kept line lies.
    static bool is_kept(uint64_t word) { return word >> 63; }
    static std::size_t block_of(uint64_t word) { return std::size_t((word & ~(uint64_t(1) << 63)) >> 20); }
    static std::size_t offset_of(uint64_t word) { return std::size_t(word & ((1u << 20) - 1)); }
    static std::string_view line_in(const Block& block, std::size_t offset);
    std::string_view kept_line(uint64_t word) const { return line_in(*blocks_[block_of(word)], offset_of(word)); }
    // The chunk and the place in it of record `index`.
    std::pair<std::size_t, std::size_t> locate(std::size_t index) const;
    Chunk& own_chunk(std::size_t c);  // copied first when a snapshot shares it
    void push_word(uint64_t word);
    uint64_t keep_bytes(std::string_view bytes);

    std::vector<std::shared_ptr<Chunk>> chunks_;  // the words, oldest first
    std::vector<std::size_t> starts_;            // the index of each chunk's first word
    std::vector<std::shared_ptr<Block>> blocks_;  // only ever added to
    std::size_t size_ = 0;
    std::vector<NumberRun> runs_;  // by first_index
    uint32_t next_number_ = 1;
};

}  // namespace korvan
