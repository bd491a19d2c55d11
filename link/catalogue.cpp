// Finding and sending the poll catalogue's commands (link/poll_codes.h).

#include "base/state.h"
#include "link/link.h"

namespace korvan {

const CatalogueEntry* catalogue_entry(int code) {
    for (const CatalogueEntry& e : poll_catalogue)
        if (e.code == code) return &e;
    return nullptr;
}

void send_catalogue_entry(int code) {
    const CatalogueEntry* e = catalogue_entry(code);
    if (!e) return;
    // Replaces whatever command_buffer held, so it comes before the appends; code 6 sends "<",
    // unit A's address, "/PACOS_" and a carriage return.
    build_command_header(e->device);
    S.command_buffer.append(e->command);
    S.command_buffer.append('\r');
    // Set before transmit_command, which picks the countdown by it.
    S.long_timeout = e->long_timeout ? 1 : 0;
    transmit_command();
}

}  // namespace korvan
