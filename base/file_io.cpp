#include "base/file_io.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#include "platform/file_access.h"
#include "platform/platform.h"

namespace korvan {

namespace {

using platform::FileAccess;

constexpr std::size_t write_block = 1 << 16;
constexpr int64_t drop_step = 8 << 20;  // how much is read before it is dropped from the page cache
// The end of a file stays in the page cache: an append to a page that is
// not there reads it from the disk first.
constexpr int64_t cached_tail = 64 << 10;

// The files of the installed platform, for a call made on the main loop's
// thread.
FileAccess& platform_files() { return *platform::file_access(); }

FileIdentity identity_of(FileAccess& files, int fd) {
    struct stat st {};
    if (files.fstat(fd, &st) != 0) return {};
    return FileIdentity{true, st.st_dev, st.st_ino, int64_t(st.st_size)};
}

// 0 once every byte is written, else the error.
int write_all(FileAccess& files, int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        ssize_t n = files.write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        if (n == 0) return EIO;
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return 0;
}

// The folder that holds `name`, for syncing a rename into it.
std::string folder_of(const std::string& name) {
    const std::size_t slash = name.rfind('/');
    return slash == std::string::npos ? "." : slash == 0 ? "/" : name.substr(0, slash);
}

void sync_folder_of(FileAccess& files, const std::string& name) {
    int fd = files.open(folder_of(name).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    files.fsync(fd);
    files.close(fd);
}

// A new temporary file for `name`, never through an existing name.
int create_temporary(FileAccess& files, const std::string& tmp, int& error) {
    // A stale name that cannot be removed (a folder, say) makes the
    // exclusive create fail.
    files.unlink(tmp.c_str());
    int fd = files.open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    error = fd < 0 ? errno : 0;
    return fd;
}

// `name` opened for reading when it is a regular file, else -1 with the
// error; never waits.
int open_regular_file(FileAccess& files, const char* name, int& error) {
    // Without waiting: a FIFO would hold the open until a writer came.
    int fd = files.open(name, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    error = fd < 0 ? errno : 0;
    struct stat st {};
    if (fd < 0) {
        // A socket cannot be opened at all (ENXIO): it is no file either.
        if (error != ENOENT && files.stat(name, &st) == 0 && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode))
            error = not_a_regular_file;
        return -1;
    }
    if (files.fstat(fd, &st) != 0)
        error = errno;
    else if (S_ISDIR(st.st_mode))
        error = EISDIR;
    else if (!S_ISREG(st.st_mode))
        error = not_a_regular_file;
    if (error) {
        files.close(fd);
        return -1;
    }
    return fd;
}

std::string link_target(FileAccess& files, const char* name) {
    std::string path = name;
    // As many links as the system itself follows; a longer chain fails
    // where the file is opened.
    for (int hop = 0; hop < 40; ++hop) {
        struct stat st {};
        if (files.lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
        std::string target(std::size_t(st.st_size > 0 ? st.st_size : 255) + 1, '\0');
        const ssize_t n = files.readlink(path.c_str(), target.data(), target.size());
        if (n <= 0 || std::size_t(n) >= target.size()) return path;
        target.resize(std::size_t(n));
        const std::size_t slash = path.rfind('/');
        path = target.front() == '/' || slash == std::string::npos ? target : path.substr(0, slash + 1) + target;
    }
    return path;
}

}  // namespace

std::string file_error_text(int error) {
    return error == not_a_regular_file ? "not a regular file" : std::strerror(error);
}

std::FILE* open_for_reading(const char* name, int& error) {
    FileAccess& files = platform_files();
    const int fd = open_regular_file(files, name, error);
    std::FILE* stream = fd >= 0 ? files.fdopen(fd, "rb") : nullptr;
    if (fd >= 0 && !stream) error = errno, files.close(fd);
    return stream;
}

std::string link_target(const char* name) { return link_target(platform_files(), name); }

FileIdentity file_identity(const char* name) {
    struct stat st {};
    if (platform_files().stat(name, &st) != 0) return {};
    return FileIdentity{true, st.st_dev, st.st_ino, int64_t(st.st_size)};
}

bool same_file(const FileIdentity& a, const FileIdentity& b) {
    return a.known && b.known && a.device == b.device && a.inode == b.inode && a.size == b.size;
}

// ---- reading ----

LineReader::LineReader(const char* name) : files_(platform::file_access()) {
    fd_ = open_regular_file(*files_, name, error_);
    if (fd_ >= 0) identity_ = identity_of(*files_, fd_);
}

LineReader::~LineReader() {
    if (fd_ < 0) return;
    drop_read_pages();
    files_->close(fd_);
}

// Called as reading goes on and at the end; what was read last stays (it
// may be the file's end).
void LineReader::drop_read_pages() {
    const int64_t to = bytes_read_ - cached_tail;
    if (!drop_cache_ || to <= dropped_) return;
    files_->fadvise(fd_, off_t(dropped_), off_t(to - dropped_), POSIX_FADV_DONTNEED);
    dropped_ = to;
}

bool LineReader::fill() {
    if (fd_ < 0 || error_) return false;
    for (;;) {
        const ssize_t n = files_->read(fd_, buffer_, sizeof buffer_);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) error_ = errno;
        if (n <= 0) return false;
        begin_ = 0;
        end_ = std::size_t(n);
        bytes_read_ += n;
        last_byte_ = buffer_[n - 1];
        if (bytes_read_ - dropped_ >= drop_step) drop_read_pages();
        return true;
    }
}

bool LineReader::next_line(std::string_view& line, std::size_t longest) {
    if (begin_ == end_ && !fill()) return false;
    spill_.clear();
    for (;;) {
        const char* from = buffer_ + begin_;
        const std::size_t available = end_ - begin_;
        const void* lf = std::memchr(from, '\n', available);
        const std::size_t length = lf ? std::size_t(static_cast<const char*>(lf) - from) : available;
        begin_ += lf ? length + 1 : length;
        line_ended_ = lf != nullptr;
        // Most lines lie whole in the buffer and are handed out where they are.
        if (lf && spill_.empty()) {
            line = std::string_view(from, std::min(length, longest));
            return true;
        }
        if (spill_.size() < longest) spill_.append(from, std::min(length, longest - spill_.size()));
        line = spill_;
        if (lf) return true;
        if (!fill()) return error_ == 0;  // the last line had no line end
    }
}

// ---- replacing ----

FileReplacement::FileReplacement(const char* name) : FileReplacement(platform::file_access(), name) {}

FileReplacement::FileReplacement(std::shared_ptr<FileAccess> files, const char* name)
    : files_(std::move(files)), name_(link_target(*files_, name)), tmp_(name_ + ".tmp") {
    // A FIFO, a device or a socket is never replaced (a rename would do
    // it); a folder refuses the rename by itself.
    struct stat st {};
    if (files_->lstat(name_.c_str(), &st) == 0 && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) {
        error_ = not_a_regular_file;
        return;
    }
    fd_ = create_temporary(*files_, tmp_, error_);
    if (fd_ >= 0) pending_.reserve(write_block);
}

FileReplacement::~FileReplacement() {
    if (fd_ < 0) return;
    files_->close(fd_);
    files_->unlink(tmp_.c_str());
}

bool FileReplacement::flush() {
    if (!error_) error_ = write_all(*files_, fd_, pending_);
    pending_.clear();
    return error_ == 0;
}

void FileReplacement::write(std::string_view bytes) {
    if (fd_ < 0 || error_) return;
    if (pending_.size() + bytes.size() < write_block) {
        pending_.append(bytes);
        return;
    }
    // A block of a block's size or more is written where it lies.
    if (!flush()) return;
    if (bytes.size() >= write_block)
        error_ = write_all(*files_, fd_, bytes);
    else
        pending_.append(bytes);
}

ReplaceResult FileReplacement::finish() {
    const ReplaceResult prepared = prepare();
    return prepared == ReplaceResult::ok ? commit() : prepared;
}

// A step of a replacement failed: the temporary file goes, the old file stays.
ReplaceResult FileReplacement::fail() {
    if (!error_) error_ = errno ? errno : EIO;
    if (fd_ >= 0) files_->close(fd_);
    fd_ = -1;
    prepared_ = false;
    files_->unlink(tmp_.c_str());
    return ReplaceResult::cannot_finish;
}

ReplaceResult FileReplacement::prepare() {
    if (fd_ < 0) return ReplaceResult::cannot_open;
    if (!flush() || files_->fsync(fd_) != 0) return fail();
    identity_ = identity_of(*files_, fd_);
    // On the disk now: its pages are not read again, and a file replacing
    // this one later frees fewer of them.
    if (identity_.size > cached_tail)
        files_->fadvise(fd_, 0, off_t(identity_.size - cached_tail), POSIX_FADV_DONTNEED);
    prepared_ = true;
    return ReplaceResult::ok;
}

ReplaceResult FileReplacement::commit(std::string_view more) {
    if (!prepared_) return ReplaceResult::cannot_finish;
    if (!more.empty()) {
        error_ = write_all(*files_, fd_, more);
        if (error_ || files_->fsync(fd_) != 0) return fail();
        identity_ = identity_of(*files_, fd_);
    }
    const int closed = files_->close(fd_);
    fd_ = -1;
    if (closed != 0 || files_->rename(tmp_.c_str(), name_.c_str()) != 0) return fail();
    prepared_ = false;
    sync_folder_of(*files_, name_);
    return ReplaceResult::ok;
}

ReplaceResult replace_file_checked(const char* name, std::string_view bytes, int* error) {
    FileReplacement replacement(name);
    replacement.write(bytes);
    const ReplaceResult result = replacement.finish();
    if (error) *error = replacement.error();
    return result;
}

bool replace_file(const char* name, std::string_view bytes) {
    return replace_file_checked(name, bytes) == ReplaceResult::ok;
}

// ---- appending ----

namespace {

// `name` opened for appending when it is still `expected`, else -1 (with
// the error of the open, or 0 for another file).
int open_expected(FileAccess& files, const char* name, const FileIdentity& expected, int& error) {
    int fd = files.open(name, O_WRONLY | O_APPEND | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    error = fd < 0 ? errno : 0;
    if (fd >= 0 && !same_file(identity_of(files, fd), expected)) {
        files.close(fd);
        fd = -1;
    }
    return fd;
}

}  // namespace

AppendResult append_to_file(const char* name, std::string_view bytes, FileIdentity& expected, int* error) {
    FileAccess& files = platform_files();
    int open_error = 0;
    int fd = open_expected(files, name, expected, open_error);
    if (fd < 0) {
        if (error) *error = open_error;
        return AppendResult::changed;
    }
    // Room for the lines is taken first where the file system can reserve
    // it, so that a full disk refuses them before anything is written.
    int failure = 0;
    if (!bytes.empty() && files.fallocate(fd, FALLOC_FL_KEEP_SIZE, expected.size, off_t(bytes.size())) != 0 &&
        errno != EOPNOTSUPP && errno != ENOSYS)
        failure = errno;
    if (!failure) failure = write_all(files, fd, bytes);
    if (!failure && files.fsync(fd) != 0) failure = errno;
    if (failure) {
        // Whatever part of the lines reached the file goes again: a record
        // is in the file whole or not at all.
        if (files.ftruncate(fd, expected.size) == 0) files.fsync(fd);
    }
    if (files.close(fd) != 0 && !failure) failure = errno;
    if (error) *error = failure;
    if (failure) return AppendResult::failed;
    expected.size += int64_t(bytes.size());
    return AppendResult::ok;
}

bool cut_file(FileAccess& files, const char* name, int64_t length, FileIdentity& expected, int* error) {
    int failure = 0;
    int fd = open_expected(files, name, expected, failure);
    if (fd >= 0) {
        if (files.ftruncate(fd, off_t(length)) != 0 || files.fsync(fd) != 0) failure = errno;
        if (files.close(fd) != 0 && !failure) failure = errno;
        if (!failure) expected.size = length;
    }
    if (error) *error = failure;
    return fd >= 0 && !failure;
}

// ---- the working folder ----

int folder_write_error(const char* name) {
    FileAccess& files = platform_files();
    const std::string tmp = link_target(files, name) + ".tmp";
    int error = 0;
    int fd = create_temporary(files, tmp, error);
    if (fd < 0) return error;
    files.close(fd);
    files.unlink(tmp.c_str());
    return 0;
}

}  // namespace korvan
