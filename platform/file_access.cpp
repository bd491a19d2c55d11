/*
 * Passes the file layer's calls straight to the operating system, and for the budgeted variant
 * limits how many bytes write may still put out. Callers reach the current platform's instance
 * through file_access(). The budgeted class overrides write alone, so reserving, truncating or
 * deleting neither uses up the budget nor gives any of it back.
 */
#include "platform/file_access.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>

#include "platform/platform_impl.h"

namespace korvan::platform {

const std::shared_ptr<FileAccess>& file_access() { return current_platform().files; }

int FileAccess::open(const char* name, int flags, mode_t mode) { return ::open(name, flags, mode); }
int FileAccess::close(int fd) { return ::close(fd); }
ssize_t FileAccess::read(int fd, void* buffer, std::size_t size) { return ::read(fd, buffer, size); }
ssize_t FileAccess::write(int fd, const void* data, std::size_t size) { return ::write(fd, data, size); }
int FileAccess::fsync(int fd) { return ::fsync(fd); }
int FileAccess::ftruncate(int fd, off_t length) { return ::ftruncate(fd, length); }
int FileAccess::fallocate(int fd, int mode, off_t offset, off_t length) {
    return ::fallocate(fd, mode, offset, length);
}
int FileAccess::fadvise(int fd, off_t offset, off_t length, int advice) {
    // posix_fadvise returns the error number itself and leaves errno alone, so it is turned into
    // the -1 with errno that the other calls give.
    const int error = ::posix_fadvise(fd, offset, length, advice);
    if (error) errno = error;
    return error ? -1 : 0;
}
int FileAccess::fstat(int fd, struct stat* st) { return ::fstat(fd, st); }
int FileAccess::stat(const char* name, struct stat* st) { return ::stat(name, st); }
int FileAccess::lstat(const char* name, struct stat* st) { return ::lstat(name, st); }
ssize_t FileAccess::readlink(const char* name, char* buffer, std::size_t size) {
    return ::readlink(name, buffer, size);
}
int FileAccess::rename(const char* from, const char* to) { return std::rename(from, to); }
int FileAccess::unlink(const char* name) { return ::unlink(name); }
std::FILE* FileAccess::fdopen(int fd, const char* mode) { return ::fdopen(fd, mode); }

void BudgetedFileAccess::set_write_budget(int64_t bytes) {
    // The same lock as in write, so a new budget never lands in the middle of one.
    std::lock_guard lock(mutex_);
    budget_ = bytes;
}

// The write itself is made under the lock, so that what it took is what
// the budget loses, whichever thread writes.
ssize_t BudgetedFileAccess::write(int fd, const void* data, std::size_t size) {
    std::lock_guard lock(mutex_);
    if (budget_ >= 0) {
        if (budget_ == 0) {
            errno = ENOSPC;
            return -1;
        }
        // With 10 bytes left, a write of 25 puts out at most 10 and returns that count; once the
        // budget is 0, the next one fails.
        size = std::min<std::size_t>(size, std::size_t(budget_));
    }
    const ssize_t n = FileAccess::write(fd, data, size);
    // A failed write costs nothing and a short one only what it wrote; without a budget the -1
    // stays as it is.
    if (n > 0 && budget_ >= 0) budget_ -= n;
    return n;
}

}  // namespace korvan::platform
