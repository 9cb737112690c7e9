// File-system access by path, for paths of any length.
//
// A path at or over the system's PATH_MAX cannot be given to one system call;
// these helpers hand such a path to the system in pieces shorter than that,
// each looked up from the folder the previous piece reached, so every caller
// can open or query any path a scan found, at about the cost of one lookup.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "base/result.h"
#include "base/winutil.h"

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

// Whether a path holds a NUL byte. The system takes a path as ending at its
// first NUL, so such a path would name another item (a folder above the one
// meant): it never reaches a system call, and the functions below refuse it
// with nul_path_error.
bool has_nul_byte(std::string_view path);
// InvalidData, "o caminho contém um caractere nulo".
IoError nul_path_error();
// The refusal shown to the user, naming the item: "O caminho deste item
// contém um caractere nulo e não pode ser usado:\n{path}", the NUL shown as
// U+FFFD and a path of PATH_MAX bytes or more cut to less, ending in "…".
std::string nul_path_text(std::string_view path);

// A path split into a directory handle and a last component, for the *at()
// calls. For short paths `dir` is AT_FDCWD and `name` the whole path. `dir`
// may be a handle of the thread's PathLookupScope: use it before the next
// lookup on the same thread.
struct PathAt {
  UniqueFd owner;  // keeps `dir` open when it is a handle of ours
  int dir = -1;
  std::string name;
};
Result<PathAt, IoError> resolve_path_at(std::string_view path);

// open(2) of a path of any length; O_CLOEXEC is always added.
Result<UniqueFd, IoError> open_path(std::string_view path, int flags, mode_t mode = 0);

// Opens an existing regular file for reading (a link to one is followed).
// A folder is refused as IoError::Kind::IsFolder, and a FIFO, device or
// socket as Kind::NotRegularFile, each before it is opened: nothing waits
// for a FIFO's writer, and no device is opened. `st`, when given, receives
// the file's metadata.
Result<UniqueFd, IoError> open_regular_file(std::string_view path, struct stat* st = nullptr);

// Metadata of a path; `follow` chooses stat over lstat semantics.
Result<struct stat, IoError> stat_path(std::string_view path, bool follow);

// Whether a path names a folder itself: not a link to one, not a file. Fails
// only when the path cannot be examined (it does not exist, access denied).
Result<bool, IoError> check_real_folder(std::string_view path);
inline bool is_real_folder(std::string_view path) {
  const auto real = check_real_folder(path);
  return real && *real;
}

// While one lives, the absolute path lookups of its thread (open_path,
// stat_path, open_regular_file, resolve_path_at) start from the folders of
// the previous lookups that the path shares: a walk over many items of a
// deep tree, in tree order, then costs about one system call per item
// instead of one per level. A few dozen folder handles are kept at most.
// Create one around one pass over a tree (a duplicate search, a check of
// several items): a folder renamed while it lives may still be reached
// under its old path. Scopes do not nest.
class PathLookupScope {
 public:
  PathLookupScope();
  ~PathLookupScope();
  PathLookupScope(const PathLookupScope&) = delete;
  PathLookupScope& operator=(const PathLookupScope&) = delete;

  struct Cache;

 private:
  Cache* cache_;
};

// The lexical absolute form of a path: joined with the working folder when
// relative, then ".", ".." and repeated "/" folded; no trailing "/" except
// on "/" itself. An empty path stays empty.
std::string make_absolute(std::string_view path);
// Lexical folding of an absolute path (as in make_absolute).
std::string normalize_absolute(std::string_view path);

// Where an item itself lives: the lexical absolute path with every link in
// its folders resolved; the final name is kept as it is, even when it is a
// link. The lexical absolute path when the folder cannot be resolved.
std::string resolve_item_folder(std::string_view path);

// Joins one component to a path ("" + c = c; a path ending in "/" gets no
// second separator).
std::string join_path(std::string_view base, std::string_view component);

}  // namespace tarnwick
