// The file layer of the three files of the working folder.
//
// Replacing a file safely: the bytes go to "<name>.tmp" in the same folder,
// are flushed to the disk, and the temporary file is then renamed over the
// old one. A crash or power loss leaves the old file or the new one, never a
// truncated one. The temporary file is always made anew: a stale one (or a
// link planted under its name) is removed first and the new one is created
// exclusively, so no existing name is ever followed.
//
// A name that is a symbolic link is written through it: the file it leads
// to is replaced, in that file's own folder, and the link stays.
//
// Only regular files are read or written: a FIFO, a device or a socket
// under one of the names is opened without waiting, reported like a file
// that cannot be read, and left alone.
//
// Appending: whole lines or nothing. The room is reserved before writing
// where the file system can; a write that stops short all the same is cut
// back.
//
// Every file is reached through the platform's files (platform/file_access.h).
// A reader or a replacement takes the installed platform's when it is made,
// so that a thread of its own may finish it.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

namespace korvan::platform {
class FileAccess;
}

namespace korvan {

// The error of a name that is neither a regular file nor missing (a FIFO,
// a device, a socket); not an errno value.
constexpr int not_a_regular_file = 0x10000;

// The operator's words for an errno value ("No space left on device"), or
// for not_a_regular_file.
std::string file_error_text(int error);

// `name` opened as a stream for reading when it is a regular file; null
// otherwise, with the error (ENOENT: no such file; EISDIR;
// not_a_regular_file; ...). Never waits, whatever the name is.
std::FILE* open_for_reading(const char* name, int& error);

// The file `name` leads to: its links followed (a link's target may be
// missing); `name` itself when it is no link.
std::string link_target(const char* name);

// Which file a name stands for now, and how long it is; `known` is false
// when that could not be learned (no file).
struct FileIdentity {
    bool known = false;
    dev_t device = 0;
    ino_t inode = 0;
    int64_t size = 0;
};

// The file `name` names now (following links).
FileIdentity file_identity(const char* name);
// The same file at the same length; false when either is not known.
bool same_file(const FileIdentity& a, const FileIdentity& b);

// ---- reading ----

// Reads a file in large blocks, one line at a time.
class LineReader {
public:
    // Opens `name`; error() then tells ENOENT (no such file: the only
    // "missing") from any other failure.
    explicit LineReader(const char* name);
    ~LineReader();
    LineReader(const LineReader&) = delete;
    LineReader& operator=(const LineReader&) = delete;

    // The next line without its line feed; at most `longest` characters of
    // it, the rest of a longer line passed over. False at the end of the
    // file or on an error (error() then tells which). The view holds until
    // the next call.
    bool next_line(std::string_view& line, std::size_t longest);
    // The line next_line() gave last ended with a line feed.
    bool line_ended() const { return line_ended_; }
    int error() const { return error_; }
    // Every byte read so far ended a whole line (or there were none).
    bool ended_with_line_feed() const { return last_byte_ == '\n' || bytes_read_ == 0; }
    int64_t bytes_read() const { return bytes_read_; }
    // The file's identity as opened (size as found then).
    const FileIdentity& identity() const { return identity_; }
    // What has been read is dropped from the page cache as reading goes on,
    // for a file read once: replacing it later then frees only its blocks.
    void drop_cache_behind() { drop_cache_ = true; }

private:
    bool fill();
    void drop_read_pages();

    std::shared_ptr<platform::FileAccess> files_;
    int fd_ = -1;
    int error_ = 0;
    char buffer_[1 << 16];
    std::size_t begin_ = 0;
    std::size_t end_ = 0;
    int64_t bytes_read_ = 0;
    char last_byte_ = 0;
    bool line_ended_ = false;
    bool drop_cache_ = false;
    int64_t dropped_ = 0;  // the bytes from the start dropped from the page cache
    std::string spill_;  // a line that runs over the end of the buffer
    FileIdentity identity_{};
};

// ---- replacing ----

enum class ReplaceResult {
    ok,             // `name` now holds exactly the bytes
    cannot_open,    // the temporary file could not be made; nothing changed
    cannot_finish,  // writing, syncing or renaming failed; the old file stays
};

// A replacement written as a stream: bytes are buffered and written in
// blocks to the temporary file; finish() makes it the file. Dropped without
// finish(), the temporary file is removed and the old file stays.
class FileReplacement {
public:
    explicit FileReplacement(const char* name);
    // Through `files`, taken from the platform by the caller; the
    // replacement may then be made on a thread of its own.
    FileReplacement(std::shared_ptr<platform::FileAccess> files, const char* name);
    ~FileReplacement();
    FileReplacement(const FileReplacement&) = delete;
    FileReplacement& operator=(const FileReplacement&) = delete;

    bool opened() const { return fd_ >= 0; }
    void write(std::string_view bytes);
    // prepare(), then commit().
    ReplaceResult finish();
    // The bytes on the disk in the temporary file, which stays beside the
    // old file (that is not touched) until commit().
    ReplaceResult prepare();
    // The prepared temporary file, with `more` bytes after what it holds
    // (on the disk first), renamed over the old one.
    ReplaceResult commit(std::string_view more = {});
    int error() const { return error_; }
    // The new file, after prepare() or commit() returned ok.
    const FileIdentity& identity() const { return identity_; }

private:
    bool flush();
    ReplaceResult fail();

    std::shared_ptr<platform::FileAccess> files_;
    std::string name_;
    std::string tmp_;
    int fd_ = -1;
    int error_ = 0;
    bool prepared_ = false;  // the temporary file is on the disk, still open, not yet renamed
    std::string pending_;
    FileIdentity identity_{};
};

ReplaceResult replace_file_checked(const char* name, std::string_view bytes, int* error = nullptr);

// True once `name` holds exactly `bytes`.
bool replace_file(const char* name, std::string_view bytes);

// ---- appending ----

enum class AppendResult {
    ok,
    changed,  // the file is missing or not the one expected: nothing written
    failed,   // a step failed; the file was cut back to its old length
};

// Adds bytes to the end of `name` in one write and flushes them to the
// disk, when the file is still `expected` (same file, same length). On
// success `expected` follows the new length.
AppendResult append_to_file(const char* name, std::string_view bytes, FileIdentity& expected, int* error);

// Cuts `name` back to its first `length` bytes and flushes that to the disk,
// when the file is still `expected`; `expected` then follows the new length.
// True once done; otherwise `error` tells why (0: not the file expected).
// Through `files`, taken from the platform by the caller, which may run on
// a thread of its own.
bool cut_file(platform::FileAccess& files, const char* name, int64_t length, FileIdentity& expected,
              int* error = nullptr);

// ---- the working folder ----

// 0 when a file can be created in the folder of the file `name` leads to
// (tried with its temporary file), else the error.
int folder_write_error(const char* name);

}  // namespace korvan
