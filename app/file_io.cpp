/*
 * Writes bytes through file descriptors, either to a temporary file that is then renamed over the
 * target or onto the end of an existing file, and reports success only when writing, syncing and
 * closing all worked.
 */
#include "app/file_io.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>

namespace korvan {

namespace {

bool write_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        // write() may take fewer bytes than asked, so the loop goes on with what is left.
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

}  // namespace

ReplaceResult replace_file_checked(const char* name, std::string_view bytes) {
    std::string tmp = std::string(name) + ".tmp";
    int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return ReplaceResult::cannot_open;
    bool ok = write_all(fd, bytes) && ::fsync(fd) == 0;
    // close() stands first in the expression so that it runs even when writing failed; otherwise
    // the descriptor would leak.
    ok = (::close(fd) == 0) && ok;
    // Renaming comes last, once the bytes are synced, so a failure before it leaves the old file
    // untouched.
    ok = ok && std::rename(tmp.c_str(), name) == 0;
    if (ok) return ReplaceResult::ok;
    ::unlink(tmp.c_str());
    return ReplaceResult::cannot_finish;
}

bool replace_file(const char* name, std::string_view bytes) {
    return replace_file_checked(name, bytes) == ReplaceResult::ok;
}

bool append_to_file(const char* name, std::string_view bytes) {
    int fd = ::open(name, O_WRONLY | O_APPEND | O_CLOEXEC);
    if (fd < 0) return false;
    bool ok = write_all(fd, bytes) && ::fsync(fd) == 0;
    return (::close(fd) == 0) && ok;
}

}  // namespace korvan
