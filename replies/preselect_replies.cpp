// The pre-select replies: "SEL_" gives the three stored channel settings of a
// terminal, "PGM_" which of its channels are programmed.
#include <array>
#include <string>

#include "base/state.h"
#include "link/link.h"
#include "replies/replies.h"

namespace korvan {

namespace {

constexpr std::size_t none_found = std::string_view::npos;

struct Section {
    std::size_t start;
    std::size_t end;  // the section's own text is [start, end)
};

// The reply cut into three sections at the first `second_mark` and the first
// `third_mark` after it; section 3 starts at the first `third_mark` of the
// whole reply. A section whose mark is missing is empty, at the reply's end.
std::array<Section, 3> split_sections(std::string_view reply, std::string_view second_mark,
                                       std::string_view third_mark) {
    std::size_t size = reply.size();
    std::size_t second = reply.find(second_mark);
    std::size_t third = reply.find(third_mark);
    std::size_t second_end = second == none_found ? size : reply.find(third_mark, second);
    return {{
        {0, second == none_found ? size : second},
        {second == none_found ? size : second, second_end == none_found ? size : second_end},
        {third == none_found ? size : third, size},
    }};
}

// The scanning position moves on from value to value through the rest of
// the reply, never past its end.
struct ChannelScan {
    std::string_view reply;
    std::size_t position;

    // The value `skip` characters after the next `letter`, up to the next
    // carriage return; false when no such letter is left.
    bool next_value(char letter, std::size_t skip, std::string_view& value) {
        std::size_t at = reply.find(letter, position);
        if (at == none_found) return false;
        std::size_t start = at + skip < reply.size() ? at + skip : reply.size();
        std::size_t end = reply.find('\r', start);
        if (end == none_found) end = reply.size();
        value = reply.substr(start, end - start);
        position = end;
        return true;
    }
};

void blank_channel(std::array<DisplayField, 18>& unit, int base) {
    if (unit[base + 1].text() == "      ") {
        for (int row = base + 1; row <= base + 5; ++row) unit[row].drawn = 1;
        return;
    }
    static constexpr const char* blanks[5] = {"      ", "      ", "   ", "  ", "  "};
    for (int i = 0; i < 5; ++i) {
        unit[base + 1 + i].set(blanks[i]);
        unit[base + 1 + i].drawn = 0;
    }
}

// An attenuation of one digit is stored with a blank after it; compared
// before the blank is added, so such a value is stored (and drawn) again at
// every poll.
void update_attenuation(DisplayField& field, std::string_view value) {
    if (field.text() == value.substr(0, field.capacity)) {
        field.drawn = 1;
        return;
    }
    std::string stored(value);
    if (stored.size() == 1) stored += ' ';
    field.set(stored);
    field.drawn = 0;
}

// UCF, DCF, UCA and DCA of one channel; a value whose label letter is not
// found leaves it and the channel's later values as they were.
void read_channel(std::array<DisplayField, 18>& unit, int base, ChannelScan scan) {
    std::string_view value;
    if (!scan.next_value('F', 2, value)) return;
    update_field(unit[base + 1], value);
    if (!scan.next_value('F', 2, value)) return;
    update_field(unit[base + 2], value);
    if (!scan.next_value('C', 3, value)) return;
    update_attenuation(unit[base + 4], value);
    if (!scan.next_value('C', 3, value)) return;
    update_attenuation(unit[base + 5], value);
}

}  // namespace

void parse_preselect_settings() {
    std::string_view reply = received_reply();
    if (is_error_reply(reply)) return;
    auto& unit = S.preselect_fields[polled_unit_column()];
    std::array<Section, 3> sections = split_sections(reply, " 2", " 3");
    for (int k = 0; k < 3; ++k) {
        const Section& section = sections[k];
        int base = 6 * k;
        if (reply.substr(section.start, section.end - section.start).find("None") != none_found)
            blank_channel(unit, base);
        else
            read_channel(unit, base, ChannelScan{reply, section.start});
    }
}

void parse_programmed_channels() {
    std::string_view reply = received_reply();
    if (is_error_reply(reply)) return;
    uint8_t* programmed = S.devices[polled_unit_column()].preset_programmed;
    std::array<Section, 3> parts = split_sections(reply, "2", "3");
    for (int k = 0; k < 3; ++k) {
        std::string_view part = reply.substr(parts[k].start, parts[k].end - parts[k].start);
        programmed[k] = part.find('N') == none_found ? 1 : 0;
    }
}

}  // namespace korvan
