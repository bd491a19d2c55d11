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

struct CommUtilReply {
    uint8_t code;
    uint8_t row;
    Variation variation;
};

constexpr CommUtilReply commutil_replies[] = {
    {31, 0, Variation::none},  {35, 0, Variation::address},  {41, 0, Variation::address},
    {32, 1, Variation::none},  {36, 1, Variation::none},     {42, 1, Variation::none},
    {33, 2, Variation::none},  {37, 2, Variation::none},     {43, 2, Variation::none},
    {34, 4, Variation::lock},  {38, 4, Variation::lock},     {44, 4, Variation::lock},
    {39, 5, Variation::none},  {45, 5, Variation::none},     {80, 6, Variation::switch_mode},
    {81, 6, Variation::switch_mode}, {40, 7, Variation::not_available_on_error},
    {46, 7, Variation::not_available_on_error}, {70, 8, Variation::not_available_on_error},
    {71, 8, Variation::not_available_on_error}, {60, 10, Variation::none},
    {61, 10, Variation::none},
};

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
        S.status_fields[device_rsu][entry.code == 35 ? 4 : 5].set(field.text());
    if (entry.variation == Variation::lock)
        S.devices[S.polled_device].locked = text.find('L') != std::string::npos ? 1 : 0;
}

}  // namespace

void parse_commutil_reply() {
    for (const CommUtilReply& entry : commutil_replies)
        if (entry.code == S.pending_command) {
            take_commutil_text(entry);
            return;
        }
}

}  // namespace korvan
