#include "replies/replies.h"

namespace korvan {

void parse_commutil_reply() {}

}  // namespace korvan
