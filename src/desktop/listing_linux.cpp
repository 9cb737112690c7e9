#include "desktop/listing.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <linux/openat2.h>
#include <limits.h>

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <memory>

#include "desktop/fs.h"

namespace tarnwick {
namespace {

constexpr size_t kBatchBytes = 65536;

// The record getdents64 fills; the name runs to a NUL inside d_reclen.
struct DirRecord {
  uint64_t d_ino;
  int64_t d_off;
  unsigned short d_reclen;
  unsigned char d_type;
  char d_name[1];
};

int system_open(int dirfd, const char* name, int flags) { return ::openat(dirfd, name, flags); }
long system_read_batch(int fd, void* buffer, size_t size) { return ::syscall(SYS_getdents64, fd, buffer, size); }
int system_query(int dirfd, const char* name, int flags, unsigned mask, struct statx* out) {
  return ::statx(dirfd, name, flags, mask, out);
}
long system_open_below(int dirfd, const char* path, struct open_how* how, size_t size) {
  return ::syscall(SYS_openat2, dirfd, path, how, size);
}

constinit ListingOps g_system_ops{system_open, system_read_batch, system_query, system_open_below};

// Items are queried where they stand: never through a link, never making an
// automounter mount something, never waiting for a network file system to
// revalidate.
constexpr int kQueryFlags = AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT | AT_STATX_DONT_SYNC;
constexpr unsigned kBaseMask = STATX_TYPE | STATX_SIZE | STATX_BLOCKS | STATX_MTIME | STATX_ATIME | STATX_BTIME;
constexpr unsigned kIdMask = STATX_NLINK | STATX_INO;

// The room of the entries given back on this thread: the last list, and
// the names too long to be kept inside their strings.
struct SpareRoom {
  std::vector<ScanEntry> entries;
  std::vector<std::string> names;
};
SpareRoom& spare_room() {
  thread_local SpareRoom spare;
  return spare;
}
// Rooms beyond this many entries or names are not kept.
constexpr size_t kMaxSpareEntries = size_t{1} << 14;

char* batch_buffer() {
  // One buffer per thread, kept for the thread's life: a scan lists tens of
  // thousands of folders per worker.
  thread_local std::unique_ptr<char[]> buffer;
  if (!buffer) buffer.reset(new char[kBatchBytes]);
  return buffer.get();
}

bool is_dot_or_dotdot(const char* name, size_t len) {
  return (len == 1 && name[0] == '.') || (len == 2 && name[0] == '.' && name[1] == '.');
}

std::string incomplete(int err) { return "leitura incompleta (" + io_error_text(IoError::os(err)) + ")"; }

// The listed folder's own device, read on first need: an item on another
// device is a mount root (or a subvolume) and is not entered. Only folders
// are compared, so a folder without sub-folders costs no query.
class FolderDevice {
 public:
  FolderDevice(int fd, const ListingOps& ops, FolderDeviceId* known) : fd_(fd), ops_(ops), id_(known ? known : &own_) {
    state_ = id_->known ? 1 : 0;
  }
  bool differs(const struct statx& st) {
    if (state_ == 0) {
      struct statx self;
      state_ = 2;
      if (ops_.query(fd_, "", AT_EMPTY_PATH | AT_STATX_DONT_SYNC, STATX_TYPE, &self) == 0) {
        state_ = 1;
        *id_ = {true, self.stx_dev_major, self.stx_dev_minor};
      }
    }
    return state_ == 1 && (st.stx_dev_major != id_->major || st.stx_dev_minor != id_->minor);
  }

 private:
  int fd_;
  const ListingOps& ops_;
  FolderDeviceId own_;
  FolderDeviceId* id_;
  int state_ = 0;  // 0 not read yet, 1 known, 2 unreadable
};

NodeFlags kind_from_type(unsigned char d_type) {
  if (d_type == DT_DIR) return kFolder;
  if (d_type == DT_LNK) return kLink;
  return 0;
}

void fill_entry(ScanEntry& e, const struct statx& st, FolderDevice& folder, int dirfd, bool hard_link_ids,
                const ListingOps& ops) {
  const mode_t type = st.stx_mode & S_IFMT;
  const bool mount_root = ((st.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) &&
                           (st.stx_attributes & STATX_ATTR_MOUNT_ROOT)) ||
                          (type == S_IFDIR && folder.differs(st));
  if (type == S_IFDIR) {
    e.flags |= kFolder;
    if (mount_root) e.flags |= kLink;
  } else if (type == S_IFLNK) {
    e.flags |= kLink;
    // Whether the target is a folder decides how the link is shown; the
    // target is only looked at, never entered.
    struct statx target;
    if (ops.query(dirfd, e.name.c_str(), AT_NO_AUTOMOUNT | AT_STATX_DONT_SYNC, STATX_TYPE, &target) == 0 &&
        (target.stx_mask & STATX_TYPE) && S_ISDIR(target.stx_mode))
      e.flags |= kFolder;
  } else if (mount_root) {
    e.flags |= kLink;  // a file mounted over a file
  }
  if ((st.stx_attributes_mask & STATX_ATTR_COMPRESSED) && (st.stx_attributes & STATX_ATTR_COMPRESSED))
    e.flags |= kCompressed;
  if (!(e.flags & (kFolder | kLink))) {
    e.size = st.stx_size;
    e.allocated = st.stx_blocks * 512;
    // Every file's id: a file with one name now may get another before a
    // refresh, and the refresh must then know both names for one file.
    if (hard_link_ids && (st.stx_mask & STATX_INO)) {
      e.file_id = {makedev(st.stx_dev_major, st.stx_dev_minor), st.stx_ino};
      if ((st.stx_mask & STATX_NLINK) && st.stx_nlink > 1) e.flags |= kLinked;
    }
  }
  if (st.stx_mask & STATX_MTIME) e.modified = st.stx_mtime.tv_sec;
  if (st.stx_mask & STATX_ATIME) e.accessed = st.stx_atime.tv_sec;
  if (st.stx_mask & STATX_BTIME) e.created = st.stx_btime.tv_sec;
}

constexpr int kFolderOpenFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

// How openat2 answers when it refuses the call itself, not the path: no such
// call (an old kernel), forbidden (some sandboxes' filters say EPERM), or
// flags it does not know (EINVAL). Resolving a path never gives these.
bool refuses_the_call(int err) { return err == ENOSYS || err == EPERM || err == EINVAL; }

// Opens the folder `path` (relative, "/"-separated) below `from` without
// following a link at any step. openat2 does it in one call per piece; where
// the system refuses it, one openat per name.
Result<UniqueFd, IoError> walk_without_links(int from, std::string_view path, const ListingOps& ops) {
  UniqueFd holder;
  size_t pos = 0;
  while (pos < path.size()) {
    while (pos < path.size() && path[pos] == '/') ++pos;
    if (pos >= path.size()) break;
    size_t end = path.size();
    const bool whole_pieces = !ops.open_below_refused.load(std::memory_order_relaxed);
    if (!whole_pieces) {
      end = path.find('/', pos);
      if (end == std::string_view::npos) end = path.size();
    } else if (end - pos > PATH_MAX - 1) {
      end = path.rfind('/', pos + PATH_MAX - 1);
      if (end == std::string_view::npos || end <= pos) return Failure{IoError::os(ENAMETOOLONG)};
    }
    const std::string piece(path.substr(pos, end - pos));
    int fd = -1;
    if (whole_pieces) {
      struct open_how how {};
      how.flags = O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
      how.resolve = RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
      fd = static_cast<int>(ops.open_below(from, piece.c_str(), &how, sizeof how));
      if (fd < 0 && refuses_the_call(errno)) {
        ops.open_below_refused.store(true, std::memory_order_relaxed);
        continue;  // the same piece again, one name at a time
      }
    } else {
      fd = ops.open_folder(from, piece.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    }
    if (fd < 0) return Failure{IoError::os(errno)};
    holder = UniqueFd(fd);
    from = fd;
    pos = end;
  }
  if (!holder.valid()) {
    // Nothing to walk: the folder itself, as a handle of its own.
    const int fd = ::openat(from, ".", O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return Failure{IoError::os(errno)};
    holder = UniqueFd(fd);
  }
  return holder;
}

}  // namespace

const ListingOps& system_listing_ops() { return g_system_ops; }

void recycle_entries(std::vector<ScanEntry>&& entries) {
  SpareRoom& spare = spare_room();
  const size_t inline_capacity = std::string().capacity();
  for (ScanEntry& e : entries) {
    if (spare.names.size() >= kMaxSpareEntries) break;
    if (e.name.capacity() > inline_capacity) spare.names.push_back(std::move(e.name));
  }
  if (entries.capacity() <= spare.entries.capacity() || entries.capacity() > kMaxSpareEntries) return;
  entries.clear();
  spare.entries = std::move(entries);
}

Result<UniqueFd, IoError> open_folder(std::string_view path, const ListingOps& ops) {
  auto at = resolve_path_at(path);
  if (!at) return Failure{at.error()};
  const int fd = ops.open_folder(at->dir, at->name.c_str(), kFolderOpenFlags);
  if (fd < 0) return Failure{IoError::os(errno)};
  return UniqueFd(fd);
}

Result<UniqueFd, IoError> open_folder_below(int parent, std::string_view below, const ListingOps& ops) {
  if (has_nul_byte(below)) return Failure{nul_path_error()};
  const size_t last_slash = below.find_last_of('/');
  UniqueFd holder;
  int dir = parent;
  if (last_slash != std::string_view::npos) {
    auto walked = walk_without_links(parent, below.substr(0, last_slash), ops);
    if (!walked) return Failure{walked.error()};
    holder = std::move(*walked);
    dir = holder.get();
  }
  const std::string leaf(below.substr(last_slash == std::string_view::npos ? 0 : last_slash + 1));
  const int fd = ops.open_folder(dir, leaf.c_str(), kFolderOpenFlags);
  if (fd < 0) return Failure{IoError::os(errno)};
  return UniqueFd(fd);
}

namespace {

// Why the folders of `below` (under `from`) cannot all be walked as folders:
// ELOOP when one of them is a link, else ENOTDIR. The walk above, which
// opens folders only, sees a link at the end of one of its pieces as not a
// folder.
int not_a_folder_cause(int from, std::string_view below) {
  UniqueFd holder;
  size_t pos = 0;
  while (pos < below.size()) {
    size_t end = below.find('/', pos);
    if (end == std::string_view::npos) end = below.size();
    if (end > pos) {
      const std::string name(below.substr(pos, end - pos));
      UniqueFd next(::openat(from, name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
      struct stat st {};
      if (!next.valid() || ::fstat(next.get(), &st) != 0) break;
      if (S_ISLNK(st.st_mode)) return ELOOP;
      if (!S_ISDIR(st.st_mode)) break;
      holder = std::move(next);
      from = holder.get();
    }
    pos = end + 1;
  }
  return ENOTDIR;
}

}  // namespace

Result<UniqueFd, IoError> open_folder_without_links(std::string_view path, const ListingOps& ops) {
  if (has_nul_byte(path)) return Failure{nul_path_error()};
  if (path.empty() || path.front() != '/') return Failure{IoError::os(EINVAL)};
  const UniqueFd root(::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (!root.valid()) return Failure{IoError::os(errno)};
  std::string_view below = path.substr(1);
  while (!below.empty() && below.back() == '/') below.remove_suffix(1);
  if (below.empty()) return walk_without_links(root.get(), below, ops);
  // The folders above are walked as a scan walks them; the last one is
  // opened as whatever it is, so that a link there tells itself apart
  // from a file.
  const size_t last_slash = below.find_last_of('/');
  UniqueFd above;
  int dir = root.get();
  if (last_slash != std::string_view::npos) {
    auto walked = walk_without_links(root.get(), below.substr(0, last_slash), ops);
    if (!walked && walked.error().kind == IoError::Kind::Os && walked.error().code == ENOTDIR)
      return Failure{IoError::os(not_a_folder_cause(root.get(), below.substr(0, last_slash)))};
    if (!walked) return Failure{walked.error()};
    above = std::move(*walked);
    dir = above.get();
  }
  const std::string leaf(below.substr(last_slash == std::string_view::npos ? 0 : last_slash + 1));
  UniqueFd folder(ops.open_folder(dir, leaf.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
  if (!folder.valid()) return Failure{IoError::os(errno)};
  struct stat st {};
  if (::fstat(folder.get(), &st) != 0) return Failure{IoError::os(errno)};
  if (S_ISLNK(st.st_mode)) return Failure{IoError::os(ELOOP)};
  if (!S_ISDIR(st.st_mode)) return Failure{IoError::os(ENOTDIR)};
  return folder;
}

Result<Listing, IoError> list_directory(std::string_view folder, bool hard_link_ids, const ListingOps& ops) {
  auto dir = open_folder(folder, ops);
  if (!dir) return Failure{dir.error()};
  return read_folder_listing(dir->get(), hard_link_ids, ops);
}

Result<Listing, IoError> read_folder_listing(int fd, bool hard_link_ids, const ListingOps& ops,
                                             FolderDeviceId* known_device) {
  FolderDevice device(fd, ops, known_device);
  const unsigned mask = kBaseMask | (hard_link_ids ? kIdMask : 0u);
  char* const buffer = batch_buffer();
  Listing listing;
  SpareRoom& spare = spare_room();
  listing.entries = std::move(spare.entries);
  spare.entries = {};
  const size_t inline_capacity = std::string().capacity();
  bool first = true;
  for (;;) {
    const long got = ops.read_batch(fd, buffer, kBatchBytes);
    if (got < 0) {
      const int err = errno;
      if (first) return Failure{IoError::os(err)};
      if (listing.trailing_error.empty()) listing.trailing_error = incomplete(err);
      break;
    }
    if (got == 0) break;
    first = false;
    const size_t end = static_cast<size_t>(got);
    if (listing.entries.empty()) listing.entries.reserve(end / 32);  // about one record per 32 bytes
    for (size_t off = 0; off + offsetof(DirRecord, d_name) < end;) {
      const auto* rec = reinterpret_cast<const DirRecord*>(buffer + off);
      const size_t reclen = rec->d_reclen;
      if (reclen <= offsetof(DirRecord, d_name) || off + reclen > end) break;
      const char* name = rec->d_name;
      const size_t len = ::strnlen(name, reclen - offsetof(DirRecord, d_name));
      off += reclen;
      if (len == 0 || is_dot_or_dotdot(name, len)) continue;

      ScanEntry e;
      if (len > inline_capacity && !spare.names.empty()) {
        e.name = std::move(spare.names.back());
        spare.names.pop_back();
      }
      e.name.assign(name, len);
      if (name[0] == '.') e.flags |= kHidden;
      struct statx st;
      if (ops.query(fd, e.name.c_str(), kQueryFlags, mask, &st) != 0) {
        const int err = errno;
        if (err == ENOENT) continue;  // removed since the batch was read
        e.flags |= kind_from_type(rec->d_type);
        if (listing.trailing_error.empty()) listing.trailing_error = incomplete(err);
        listing.entries.push_back(std::move(e));
        continue;
      }
      if (!(st.stx_mask & STATX_TYPE)) st.stx_mode = static_cast<uint16_t>(DTTOIF(rec->d_type));
      fill_entry(e, st, device, fd, hard_link_ids, ops);
      listing.entries.push_back(std::move(e));
    }
  }
  return listing;
}

}  // namespace tarnwick
