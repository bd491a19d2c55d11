#include "replies/replies.h"

namespace korvan {

void parse_preselect_settings() {}
void parse_programmed_channels() {}

}  // namespace korvan
