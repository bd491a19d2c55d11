// The comm/util replies: one text per command, shown as the device sends
// it, with three variations (a terminal's address also goes to the RSU's
// ASA/ASB, the lock text sets the lock flag, "D..." switch texts are padded)
// and the not-available rule of RSW, LFE and LPE.
#include <string>

#include "base/state.h"
#include "link/link.h"
#include "replies/replies.h"

namespace korvan {

namespace {

enum class Variation : uint8_t { none, address, lock, switch_mode, not_available_on_error };

// By command word: the switch unit and the terminals share every row.
struct CommUtilReply {
    std::string_view word;
    uint8_t row;
    Variation variation;
};

constexpr CommUtilReply commutil_replies[] = {
    {"ASR_", 0, Variation::none},
    {"AS_", 0, Variation::address},
    {"BR_", 1, Variation::none},
    {"PS_", 2, Variation::none},
    {"LM_", 4, Variation::lock},
    {"RFJ_", 5, Variation::none},
    {"RSW_", 6, Variation::switch_mode},
    {"LFE_", 7, Variation::not_available_on_error},
    {"LPE_", 8, Variation::not_available_on_error},
    {"XFE_", 10, Variation::none},
};

const CommUtilReply* commutil_reply(std::string_view word) {
    for (const CommUtilReply& entry : commutil_replies)
        if (entry.word == word) return &entry;
    return nullptr;
}

void take_commutil_text(const CommUtilReply& entry) {
    std::string_view reply = received_reply();
    DisplayField& field = S.commutil_fields[S.polled_device][entry.row];
    if (is_error_reply(reply)) {
        // RSW, LFE and LPE answer "?" with a "5" for a setting the unit lacks.
        bool has_na_rule = entry.variation == Variation::switch_mode ||
                           entry.variation == Variation::not_available_on_error;
        if (has_na_rule && reply.find('5') != std::string_view::npos) update_field(field, "N/A");
        return;
    }
    std::string text(reply_payload(reply));
    if (entry.variation == Variation::switch_mode && !text.empty() && text[0] == 'D') text += "  ";
    if (!update_field(field, text)) return;
    if (entry.variation == Variation::address)
        S.status_fields[device_rsu][device_record(polled_command_device()).switch_address_row].set(field.text());
    if (entry.variation == Variation::lock)
        S.devices[S.polled_device].locked = text.find('L') != std::string::npos ? 1 : 0;
}

}  // namespace

bool has_commutil_row(std::string_view word) { return commutil_reply(word) != nullptr; }

void parse_commutil_reply() {
    const CatalogueEntry* e = catalogue_entry(S.pending_command);
    if (!e) return;
    if (const CommUtilReply* entry = commutil_reply(e->command)) take_commutil_text(*entry);
}

}  // namespace korvan
