// The fault records in memory: `FaultRecord` is the value every reader gets
// (screens, listeners); `FaultLog` keeps them compactly, oldest first.
//
// A record as the program makes it - a date "MM/DD/YY", a time "HH:MM:SS",
// one of the three equipment names and a text of the fault-text table - is
// packed into eight bytes. Any other record (a hand-edited line) is kept
// whole beside them, so it reads back exactly as it was loaded.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <iterator>
#include <string_view>
#include <vector>

#include "base/text.h"

namespace korvan {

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

    std::size_t size() const { return packed_.size(); }
    bool empty() const { return packed_.empty(); }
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
    // Removes one record; the records after it move one number down.
    iterator erase(iterator record);
    void clear();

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
    void append(uint64_t word);

    std::deque<uint64_t> packed_;          // one word per record, oldest first
    std::vector<FaultRecord> whole_;       // records that do not pack
    std::vector<NumberRun> runs_;          // by first_index
    uint32_t next_number_ = 1;
};

}  // namespace korvan
