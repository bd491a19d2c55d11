// Fixed-capacity zero-terminated texts: every text buffer of the program.
// A stored text never exceeds its buffer; writers that hand in longer text
// are cut at the capacity (N - 1 characters plus the terminator).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

namespace korvan {

template <std::size_t N>
struct Text {
    static_assert(N >= 2, "a text needs room for one character and its terminator");
    char s[N] = {};

    static constexpr std::size_t capacity() { return N - 1; }

    std::size_t size() const { return ::strnlen(s, N - 1); }
    bool empty() const { return s[0] == '\0'; }
    const char* c_str() const { return s; }
    char* data() { return s; }
    std::string_view view() const { return {s, size()}; }
    std::string str() const { return std::string(view()); }

    void clear() { s[0] = '\0'; }

    // Copies at most capacity() characters; the text always stays terminated.
    Text& assign(std::string_view v) {
        std::size_t n = v.size() < N - 1 ? v.size() : N - 1;
        if (n) std::memmove(s, v.data(), n);
        s[n] = '\0';
        return *this;
    }
    Text& operator=(std::string_view v) { return assign(v); }
    Text& operator=(const char* v) { return assign(v ? std::string_view(v) : std::string_view()); }

    Text& append(std::string_view v) {
        std::size_t len = size();
        std::size_t room = N - 1 - len;
        std::size_t n = v.size() < room ? v.size() : room;
        if (n) std::memmove(s + len, v.data(), n);
        s[len + n] = '\0';
        return *this;
    }
    Text& append(char c) { return append(std::string_view(&c, 1)); }

    // Ends the text at position pos (no-op when pos is past its end).
    void cut(std::size_t pos) {
        if (pos < N && pos < size()) s[pos] = '\0';
    }

    bool contains(std::string_view needle) const { return view().find(needle) != std::string_view::npos; }
    bool contains(char c) const { return view().find(c) != std::string_view::npos; }
    bool starts_with(std::string_view p) const { return view().substr(0, p.size()) == p; }
    // The character at index i, or 0 past the end of the text.
    char at(std::size_t i) const { return i < size() ? s[i] : '\0'; }

    friend bool operator==(const Text& a, std::string_view b) { return a.view() == b; }
    template <std::size_t M>
    friend bool operator==(const Text& a, const Text<M>& b) { return a.view() == b.view(); }
};

// A byte in decimal: "0" to "255".
inline Text<4> byte_decimal_text(uint8_t value) {
    Text<4> t;
    std::snprintf(t.data(), sizeof t.s, "%u", static_cast<unsigned>(value));
    return t;
}

}  // namespace korvan
