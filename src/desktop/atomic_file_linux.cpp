#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <mutex>
#include <thread>

#include "desktop/atomic_file.h"
#include "desktop/fs.h"

namespace tarnwick {
namespace {

int sys_open(const char* p, int flags, mode_t mode) { return ::open(p, flags, mode); }
ssize_t sys_write(int fd, const void* d, size_t n) { return ::write(fd, d, n); }
int sys_fsync(int fd) { return ::fsync(fd); }
int sys_close(int fd) { return ::close(fd); }
int sys_rename(const char* a, const char* b) { return ::rename(a, b); }
int sys_unlink(const char* p) { return ::unlink(p); }

const FileOps kSystemOps{sys_open, sys_write, sys_fsync, sys_close, sys_rename, sys_unlink};

constexpr size_t kBufferSize = 1 << 16;
// Every this many bytes written, the disk is asked to start on them, so that
// the fsync of commit() finds little left to write.
constexpr uint64_t kWritebackStep = uint64_t{8} << 20;

}  // namespace

const FileOps& system_file_ops() { return kSystemOps; }

std::string temp_sibling_path(const std::string& target) {
  static std::atomic<uint64_t> counter{0};
  const size_t slash = target.rfind('/');
  const std::string dir = slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
  std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
  if (base.size() > 200) base.resize(200);
  const uint64_t stamp = static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
  return dir + "." + base + ".tmp-" + std::to_string(::getpid()) + "-" +
         std::to_string(stamp % 1000000007ull) + "-" + std::to_string(counter.fetch_add(1));
}

size_t TemporaryFiles::remove_all() {
  std::unique_lock lock(mutex_);
  return remove_listed();
}

size_t TemporaryFiles::remove_all_within(std::chrono::milliseconds limit) {
  // Tried every millisecond rather than waited for with a deadline: the
  // thread checker follows a plain lock, not a timed one, and would take
  // the list as unguarded.
  const auto end = std::chrono::steady_clock::now() + limit;
  std::unique_lock lock(mutex_, std::defer_lock);
  while (!lock.try_lock()) {
    if (std::chrono::steady_clock::now() >= end) return 0;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return remove_listed();
}

size_t TemporaryFiles::remove_listed() {
  ended_ = true;
  for (const auto& [path, unlink] : files_) unlink(path.c_str());
  const size_t removed = files_.size();
  files_.clear();
  return removed;
}

size_t TemporaryFiles::count() const {
  const std::lock_guard lock(mutex_);
  return files_.size();
}

std::unique_lock<std::mutex> AtomicFile::lock_temporaries() const {
  return temporaries_ ? std::unique_lock(temporaries_->mutex_) : std::unique_lock<std::mutex>();
}

bool AtomicFile::real_file() const { return ops_->open == sys_open && ops_->write == sys_write; }

AtomicFile::~AtomicFile() { discard(); }

void AtomicFile::discard() {
  if (fd_ >= 0) {
    ops_->close(fd_);
    fd_ = -1;
  }
  if (!temp_.empty()) {
    const auto lock = lock_temporaries();
    // An ended list has removed it already.
    if (!temporaries_ || !temporaries_->ended_) {
      ops_->unlink(temp_.c_str());
      if (temporaries_) temporaries_->files_.erase(temp_);
    }
    temp_.clear();
  }
  buffer_.clear();
}

Result<Ok, IoError> AtomicFile::open(const std::string& target) {
  discard();
  error_ = 0;
  written_ = flushing_ = 0;
  target_ = target;
  if (has_nul_byte(target)) return Failure{nul_path_error()};
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string candidate = temp_sibling_path(target);
    // Made under the list's lock, so that the file is listed by the time
    // its owner can look: no file is made that remove_all would miss.
    const auto lock = lock_temporaries();
    if (temporaries_ && temporaries_->ended_) return Failure{IoError::os(ECANCELED)};
    const int fd = ops_->open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) {
      fd_ = fd;
      temp_ = std::move(candidate);
      if (temporaries_) temporaries_->files_.emplace(temp_, ops_->unlink);
      buffer_.reserve(kBufferSize);
      return Ok{};
    }
    if (errno != EEXIST) return Failure{IoError::os(errno)};
  }
  return Failure{IoError::os(EEXIST)};
}

std::string AtomicFile::descriptor_path() const {
  return fd_ >= 0 ? "/proc/self/fd/" + std::to_string(fd_) : std::string();
}

Result<Ok, IoError> AtomicFile::write_out(std::string_view bytes) {
  size_t off = 0;
  while (off < bytes.size()) {
    const ssize_t n = ops_->write(fd_, bytes.data() + off, bytes.size() - off);
    if (n < 0) {
      if (errno == EINTR) continue;
      error_ = errno;
      return Failure{IoError::os(error_)};
    }
    if (n == 0) {
      error_ = EIO;
      return Failure{IoError::os(EIO)};
    }
    off += static_cast<size_t>(n);
    written_ += static_cast<uint64_t>(n);
  }
  // Only a hint, and only for the real file (a test's operations stand in
  // for the system's).
  if (written_ - flushing_ >= kWritebackStep && real_file()) {
    (void)::sync_file_range(fd_, static_cast<off64_t>(flushing_), static_cast<off64_t>(written_ - flushing_),
                            SYNC_FILE_RANGE_WRITE);
    flushing_ = written_;
  }
  return Ok{};
}

Result<Ok, IoError> AtomicFile::flush_buffer() {
  auto r = write_out(buffer_);
  buffer_.clear();
  return r;
}

void AtomicFile::write(std::string_view bytes) {
  if (fd_ < 0 || error_) return;
  if (buffer_.size() + bytes.size() > kBufferSize) {
    if (!flush_buffer()) return;
    // Large pieces go to the file as they are, without a copy.
    if (bytes.size() >= kBufferSize) {
      (void)write_out(bytes);
      return;
    }
  }
  buffer_.append(bytes);
}

void AtomicFile::fail(int error) {
  if (!error_) error_ = error;
}

Result<Ok, IoError> AtomicFile::commit() {
  if (fd_ < 0) return Failure{IoError::os(error_ ? error_ : EBADF)};
  if (error_) {
    const int e = error_;
    discard();
    return Failure{IoError::os(e)};
  }
  if (auto r = flush_buffer(); !r) {
    discard();
    return r;
  }
  if (ops_->fsync(fd_) != 0 && errno != EINVAL) {
    const int e = errno;
    discard();
    return Failure{IoError::os(e)};
  }
  const int fd = fd_;
  fd_ = -1;
  if (ops_->close(fd) != 0) {
    const int e = errno;
    discard();
    return Failure{IoError::os(e)};
  }
  return commit_written();
}

void AtomicFile::start_writeback() {
  if (fd_ >= 0 && real_file()) (void)::sync_file_range(fd_, 0, 0, SYNC_FILE_RANGE_WRITE);
}

Result<Ok, IoError> AtomicFile::commit_written() {
  if (fd_ >= 0) {
    ops_->close(fd_);
    fd_ = -1;
  }
  if (temp_.empty()) return Failure{IoError::os(EBADF)};
  auto lock = lock_temporaries();
  if (temporaries_ && temporaries_->ended_) {
    // Removed by the list's owner while it was written: the target stays.
    temp_.clear();
    return Failure{IoError::os(ECANCELED)};
  }
  if (ops_->rename(temp_.c_str(), target_.c_str()) != 0) {
    const int e = errno;
    if (lock) lock.unlock();
    discard();
    return Failure{IoError::os(e)};
  }
  if (temporaries_) temporaries_->files_.erase(temp_);
  temp_.clear();
  return Ok{};
}

Result<Ok, IoError> write_file_atomically(const std::string& path, std::string_view content, const FileOps& ops) {
  AtomicFile f(ops);
  if (auto r = f.open(path); !r) return r;
  f.write(content);
  return f.commit();
}

Result<std::string, IoError> read_whole_file(const std::string& path, size_t limit) {
  // A FIFO put at the path must not hang the caller.
  auto fd = open_regular_file(path);
  if (!fd) return Failure{fd.error()};
  std::string out;
  char buf[1 << 16];
  for (;;) {
    const ssize_t n = ::read(fd->get(), buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      return Failure{IoError::os(errno)};
    }
    if (n == 0) break;
    if (out.size() + static_cast<size_t>(n) > limit) return Failure{IoError::of(IoError::Kind::InvalidData)};
    out.append(buf, static_cast<size_t>(n));
  }
  return out;
}

}  // namespace tarnwick
