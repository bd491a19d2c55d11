// One shown parameter value of the status, pre-select or comm/util screen.
#pragma once

#include <cstdint>
#include <cstring>
#include <string_view>

namespace korvan {

// What the space bar makes of a field that takes one of a few values: the
// first rule whose character the present value holds (at `at`, anywhere when
// `at` is -1) gives the next value; when none does, `otherwise` ("": the
// value stays).
struct SpaceStep {
    struct Rule {
        char holds;
        const char* next;
    };
    int8_t at;
    Rule rules[3];
    const char* otherwise;
};

// The fields whose change is more than their command word and value.
enum class FieldRole : uint8_t {
    value,              // Enter sends the command word and the value
    address,            // digits only; a single terminal takes it as "AS_"
    baud_rate,          // the space bar steps through the line rates
    parity,             // a space step sets the program's own parity at once
    acquire_comm,       // Enter runs an Acquire Comm procedure
    lock,               // the confirmed text sets the device's lock flag
    calibrate_lna,      // Enter sends the command word alone, and only for "CAL"
    lfe,                // goes as RSW to older terminals behind a locked switch
    selection,          // the space bar steps over the programmed pre-selects
    preselect_request,  // Enter programs or clears the pre-select
};

struct DisplayField {
    static constexpr int max_capacity = 7;

    char value[max_capacity + 1] = {};  // the text as shown; never longer than `capacity`
    int16_t row = 0;                    // text row of the value, 1-based
    int16_t col = 0;                    // text column where the value starts, 1-based
    const char* label = "";             // drawn so that it ends right before the value
    int16_t width = 0;                  // most characters the operator may type
    int16_t drawn = 0;                  // 1 while the value on screen is current
    int16_t latched = 0;                // fault indicators: a fault was seen since the last clear
    uint8_t capacity = 0;               // length of the placeholder the field starts with
    // How the operator changes it (the fields that can be selected):
    FieldRole role = FieldRole::value;
    const char* word = nullptr;             // the command word a change sends: "UCF_"
    const SpaceStep* space_step = nullptr;  // null: the space bar is typed as a blank

    std::string_view text() const { return {value, ::strnlen(value, max_capacity)}; }
    bool contains(std::string_view s) const { return text().find(s) != std::string_view::npos; }
    bool contains(char c) const { return text().find(c) != std::string_view::npos; }
    char at(std::size_t i) const { return i < text().size() ? value[i] : '\0'; }

    // Stores a text cut to the field's capacity; does not touch `drawn`.
    void set(std::string_view v) {
        std::size_t n = v.size() < capacity ? v.size() : capacity;
        if (n) std::memmove(value, v.data(), n);
        value[n] = '\0';
    }
};

}  // namespace korvan
