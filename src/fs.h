// File-system access by path, for paths of any length.
//
// A path at or over the system's PATH_MAX cannot be given to one system call;
// these helpers walk such a path component by component with directory
// handles, so every caller can open or query any path a scan found.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "result.h"
#include "winutil.h"

namespace tarnwick {

// An owned file descriptor, closed on destruction.
class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) : fd_(fd) {}
  UniqueFd(UniqueFd&& o) noexcept : fd_(o.release()) {}
  UniqueFd& operator=(UniqueFd&& o) noexcept;
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;
  ~UniqueFd();
  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  int release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
  }

 private:
  int fd_ = -1;
};

// A path split into a directory handle and a last component, for the *at()
// calls. For short paths `dir` is AT_FDCWD and `name` the whole path.
struct PathAt {
  UniqueFd owner;  // keeps `dir` open when it is a handle of ours
  int dir = -1;
  std::string name;
};
Result<PathAt, IoError> resolve_path_at(std::string_view path);

// open(2) of a path of any length; O_CLOEXEC is always added.
Result<UniqueFd, IoError> open_path(std::string_view path, int flags, mode_t mode = 0);

// Opens a regular file for reading (links followed) and fills `st` with its
// metadata. The open never blocks: a FIFO or a device at the path is opened
// non-blocking, seen not to be a regular file and refused (EISDIR for a
// folder, EINVAL for anything else), so nothing is ever read from it.
Result<UniqueFd, IoError> open_regular_file(std::string_view path, struct stat& st);

// Metadata of a path; `follow` chooses stat over lstat semantics.
Result<struct stat, IoError> stat_path(std::string_view path, bool follow);

// The lexical absolute form of a path: joined with the working folder when
// relative, then ".", ".." and repeated "/" folded; no trailing "/" except
// on "/" itself. An empty path stays empty.
std::string make_absolute(std::string_view path);
// Lexical folding of an absolute path (as in make_absolute).
std::string normalize_absolute(std::string_view path);

// Joins one component to a path ("" + c = c; a path ending in "/" gets no
// second separator).
std::string join_path(std::string_view base, std::string_view component);

}  // namespace tarnwick
