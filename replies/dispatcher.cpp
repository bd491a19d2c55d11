#include "replies/replies.h"

#include "app/state.h"

namespace korvan {

Text<8> number_text;

void dispatch_reply() {}
void echo_terminal_reply() {}
void update_field(DisplayField& field, std::string_view text) { field.set(text); }
int hex_pair_value(char, char) { return 0; }
void insert_tenths_point() {}
std::string_view reply_payload(std::string_view) { return {}; }
bool is_error_reply(std::string_view reply) { return reply.find('?') != std::string_view::npos; }
std::string_view reply_work_text(std::string_view) { return {}; }

}  // namespace korvan
