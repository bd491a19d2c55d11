// Files as the platform gives them: the system calls the file layer makes,
// one for one, so that a platform can stand between the program and the
// disk. The host's is the disk itself; the tests' is the disk with a write
// budget that fills it at a chosen byte.
//
// Every call may come from any thread (the fault log's writer runs beside
// the main loop): an implementation keeps no mutable state outside a lock.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <mutex>

namespace korvan::platform {

// Each call returns as its system call does: -1 with errno set on failure.
class FileAccess {
public:
    virtual ~FileAccess() = default;

    virtual int open(const char* name, int flags, mode_t mode = 0);
    virtual int close(int fd);
    virtual ssize_t read(int fd, void* buffer, std::size_t size);
    virtual ssize_t write(int fd, const void* data, std::size_t size);
    virtual int fsync(int fd);
    virtual int ftruncate(int fd, off_t length);
    virtual int fallocate(int fd, int mode, off_t offset, off_t length);
    // posix_fadvise, returning as the others do.
    virtual int fadvise(int fd, off_t offset, off_t length, int advice);
    virtual int fstat(int fd, struct stat* st);
    virtual int stat(const char* name, struct stat* st);
    virtual int lstat(const char* name, struct stat* st);
    virtual ssize_t readlink(const char* name, char* buffer, std::size_t size);
    virtual int rename(const char* from, const char* to);
    virtual int unlink(const char* name);
    // A stream over an open descriptor (the stream then owns it).
    virtual std::FILE* fdopen(int fd, const char* mode);
};

// The disk of the tests, where they cannot mount a small one: once the
// budget's bytes are written, every further write fails with ENOSPC, as on
// a full file system that cannot reserve room (room is still reserved:
// fallocate is the disk's). A write that would run past the budget is cut
// short at it. The budget is shared by every thread that writes.
class BudgetedFileAccess : public FileAccess {
public:
    // -1: no budget.
    void set_write_budget(int64_t bytes);

    ssize_t write(int fd, const void* data, std::size_t size) override;

private:
    std::mutex mutex_;
    int64_t budget_ = -1;
};

}  // namespace korvan::platform
