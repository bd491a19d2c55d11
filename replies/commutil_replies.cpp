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
    {poll_rsu_address, 0, Variation::none},
    {poll_unit_a_address, 0, Variation::address},
    {poll_unit_b_address, 0, Variation::address},
    {poll_rsu_baud_rate, 1, Variation::none},
    {poll_unit_a_baud_rate, 1, Variation::none},
    {poll_unit_b_baud_rate, 1, Variation::none},
    {poll_rsu_parity, 2, Variation::none},
    {poll_unit_a_parity, 2, Variation::none},
    {poll_unit_b_parity, 2, Variation::none},
    {poll_rsu_lock_state, 4, Variation::lock},
    {poll_unit_a_lock_state, 4, Variation::lock},
    {poll_unit_b_lock_state, 4, Variation::lock},
    {poll_unit_a_rfj, 5, Variation::none},
    {poll_unit_b_rfj, 5, Variation::none},
    {poll_unit_a_rsw, 6, Variation::switch_mode},
    {poll_unit_b_rsw, 6, Variation::switch_mode},
    {poll_unit_a_lfe, 7, Variation::not_available_on_error},
    {poll_unit_b_lfe, 7, Variation::not_available_on_error},
    {poll_unit_a_lpe, 8, Variation::not_available_on_error},
    {poll_unit_b_lpe, 8, Variation::not_available_on_error},
    {poll_unit_a_xfe, 10, Variation::none},
    {poll_unit_b_xfe, 10, Variation::none},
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
        S.status_fields[device_rsu][entry.code == poll_unit_a_address ? 4 : 5].set(field.text());  // ASA, ASB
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
