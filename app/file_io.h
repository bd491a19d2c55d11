// Replacing a file of the working folder safely: the bytes go to "<name>.tmp"
// in the same folder, are flushed to the disk, and the temporary file is then
// renamed over the old one. A crash or power loss leaves the old file or the
// new one, never a truncated one.
#pragma once

#include <string_view>

namespace korvan {

enum class ReplaceResult {
    ok,             // `name` now holds exactly the bytes
    cannot_open,    // the temporary file could not be made; nothing changed
    cannot_finish,  // writing, syncing or renaming failed; the old file stays
};

ReplaceResult replace_file_checked(const char* name, std::string_view bytes);

// True once `name` holds exactly `bytes`.
bool replace_file(const char* name, std::string_view bytes);

// Adds bytes to the end of an existing file in one write and flushes them to
// the disk. False (and nothing to rely on) when the file is missing or any
// step fails; the caller then replaces the whole file.
bool append_to_file(const char* name, std::string_view bytes);

}  // namespace korvan
