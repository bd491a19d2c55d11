#include "replies/replies.h"

namespace korvan {

void acknowledge_change() {}
void reload_edit_buffers() {}
void commit_edit_text() {}
void show_lock_notice() {}
void show_err_notice() {}
void wait_notice_ticks() {}

}  // namespace korvan
