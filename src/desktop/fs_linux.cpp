#include "desktop/fs.h"

#include <fcntl.h>
#include <limits.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <utility>
#include <vector>

#include "base/text.h"

namespace tarnwick {

UniqueFd& UniqueFd::operator=(UniqueFd&& o) noexcept {
  if (this != &o) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = o.release();
  }
  return *this;
}

UniqueFd::~UniqueFd() {
  if (fd_ >= 0) ::close(fd_);
}

namespace {

// The longest piece of a path handed to one system call.
constexpr size_t kPieceMax = PATH_MAX - 1;
// Folder handles a PathLookupScope keeps.
constexpr size_t kMaxLookupPoints = 32;

// Opens the folders of `dir` from `pos` on, where dir[0, pos) is the folder
// `from` stands for, in pieces of at most kPieceMax bytes cut at separators
// (the system resolves each piece as it would resolve the whole path).
// `reached(end, fd)` takes each folder reached (dir[0, end) names it) and
// returns the handle to go on from. A name longer than a piece fails with
// ENAMETOOLONG, as it would in one call.
template <class Reached>
Result<Ok, IoError> walk_pieces(int from, std::string_view dir, size_t pos, Reached&& reached) {
  for (;;) {
    size_t start = pos;
    while (start < dir.size() && dir[start] == '/') ++start;
    if (start >= dir.size()) return Ok{};
    size_t end = dir.size();
    if (end - start > kPieceMax) {
      end = dir.rfind('/', start + kPieceMax);
      if (end == std::string_view::npos || end <= start) return Failure{IoError::os(ENAMETOOLONG)};
    }
    const std::string piece(dir.substr(start, end - start));
    const int fd = ::openat(from, piece.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return Failure{IoError::os(errno)};
    from = reached(end, UniqueFd(fd));
    pos = end;
  }
}

}  // namespace

// The folders the last lookups of one thread went through: handles of
// prefixes of `dir`, by the length of the prefix, shortest first.
struct PathLookupScope::Cache {
  std::string dir;
  std::vector<std::pair<size_t, UniqueFd>> points;

  // Drops one handle, keeping the first and the last and spreading the rest
  // evenly, so that a step back up to any folder of `dir` stays short.
  void thin() {
    size_t drop = 1;
    size_t best = SIZE_MAX;
    for (size_t i = 1; i + 1 < points.size(); ++i) {
      const size_t gap = points[i + 1].first - points[i - 1].first;
      if (gap < best) {
        best = gap;
        drop = i;
      }
    }
    points.erase(points.begin() + static_cast<std::ptrdiff_t>(drop));
  }

  // A handle of the absolute folder path `folder`, borrowed until the next
  // lookup.
  Result<int, IoError> folder_handle(std::string_view folder) {
    const size_t common = static_cast<size_t>(
        std::mismatch(folder.begin(), folder.end(), dir.begin(), dir.end()).first - folder.begin());
    while (!points.empty()) {
      const size_t len = points.back().first;
      if (len <= common && (len == 1 || len == folder.size() || folder[len] == '/')) break;
      points.pop_back();
    }
    dir.assign(folder);
    if (points.empty()) {
      const int root = ::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC);
      if (root < 0) return Failure{IoError::os(errno)};
      points.emplace_back(1, UniqueFd(root));
    }
    auto walked = walk_pieces(points.back().second.get(), folder, points.back().first, [&](size_t end, UniqueFd fd) {
      points.emplace_back(end, std::move(fd));
      if (points.size() > kMaxLookupPoints) thin();
      return points.back().second.get();
    });
    if (!walked) return Failure{walked.error()};
    return points.back().second.get();
  }
};

namespace {
thread_local PathLookupScope::Cache* t_lookup_cache = nullptr;
}  // namespace

PathLookupScope::PathLookupScope() : cache_(new Cache) {
  if (!t_lookup_cache) t_lookup_cache = cache_;
}

PathLookupScope::~PathLookupScope() {
  if (t_lookup_cache == cache_) t_lookup_cache = nullptr;
  delete cache_;
}

bool has_nul_byte(std::string_view path) { return path.find('\0') != std::string_view::npos; }

IoError nul_path_error() { return IoError::of(IoError::Kind::InvalidData, "o caminho contém um caractere nulo"); }

std::string nul_path_text(std::string_view path) {
  std::string shown = display_text(path);
  for (size_t at = shown.find('\0'); at != std::string::npos; at = shown.find('\0', at + 3))
    shown.replace(at, 1, "\xEF\xBF\xBD");
  // Such a path comes from a file, not from the system, and may be of any
  // length: no more of it is shown than the system would take.
  return "O caminho deste item contém um caractere nulo e não pode ser usado:\n" + cut_text(shown, kPieceMax - 3);
}

Result<PathAt, IoError> resolve_path_at(std::string_view path) {
  if (has_nul_byte(path)) return Failure{nul_path_error()};
  PathAt at;
  const size_t last_slash = path.find_last_of('/');
  const bool cached = t_lookup_cache && !path.empty() && path[0] == '/';
  if (!cached && (path.size() < PATH_MAX || last_slash == std::string_view::npos)) {
    at.dir = AT_FDCWD;
    at.name = std::string(path);
    return at;
  }
  // The last component stays for the caller's *at() call.
  const std::string_view dir_part = last_slash == 0 ? path.substr(0, 1) : path.substr(0, last_slash);
  const std::string_view leaf = path.substr(last_slash + 1);
  at.name = leaf.empty() ? std::string(".") : std::string(leaf);
  if (cached) {
    auto fd = t_lookup_cache->folder_handle(dir_part);
    if (!fd) return Failure{fd.error()};
    at.dir = *fd;
    return at;
  }
  UniqueFd holder;
  int from = AT_FDCWD;
  if (path[0] == '/') {
    holder = UniqueFd(::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!holder.valid()) return Failure{IoError::os(errno)};
    from = holder.get();
  }
  auto walked = walk_pieces(from, dir_part, 0, [&](size_t, UniqueFd fd) {
    holder = std::move(fd);
    return holder.get();
  });
  if (!walked) return Failure{walked.error()};
  at.dir = holder.valid() ? holder.get() : from;
  at.owner = std::move(holder);
  return at;
}

Result<UniqueFd, IoError> open_path(std::string_view path, int flags, mode_t mode) {
  auto at = resolve_path_at(path);
  if (!at) return Failure{at.error()};
  const int fd = ::openat(at->dir, at->name.c_str(), flags | O_CLOEXEC, mode);
  if (fd < 0) return Failure{IoError::os(errno)};
  return UniqueFd(fd);
}

namespace {

// Why a file of this type cannot be read as a file, in words.
std::optional<IoError> not_a_file_error(mode_t mode) {
  if (S_ISREG(mode)) return std::nullopt;
  return IoError::of(S_ISDIR(mode) ? IoError::Kind::IsFolder : IoError::Kind::NotRegularFile);
}

}  // namespace

Result<UniqueFd, IoError> open_regular_file(std::string_view path, struct stat* st) {
  auto at = resolve_path_at(path);
  if (!at) return Failure{at.error()};
  struct stat own {};
  struct stat& s = st ? *st : own;
  // Judged before it is opened: opening a device may already act on it.
  if (::fstatat(at->dir, at->name.c_str(), &s, 0) != 0) return Failure{IoError::os(errno)};
  if (auto refused = not_a_file_error(s.st_mode)) return Failure{std::move(*refused)};
  // Without waiting, should a FIFO have taken the file's place meanwhile.
  const int raw = ::openat(at->dir, at->name.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (raw < 0) return Failure{IoError::os(errno)};
  UniqueFd fd(raw);
  if (::fstat(fd.get(), &s) != 0) return Failure{IoError::os(errno)};
  if (auto refused = not_a_file_error(s.st_mode)) return Failure{std::move(*refused)};
  ::fcntl(fd.get(), F_SETFL, ::fcntl(fd.get(), F_GETFL) & ~O_NONBLOCK);
  return fd;
}

Result<struct stat, IoError> stat_path(std::string_view path, bool follow) {
  auto at = resolve_path_at(path);
  if (!at) return Failure{at.error()};
  struct stat st {};
  if (::fstatat(at->dir, at->name.c_str(), &st, follow ? 0 : AT_SYMLINK_NOFOLLOW) != 0)
    return Failure{IoError::os(errno)};
  return st;
}

Result<bool, IoError> check_real_folder(std::string_view path) {
  const auto st = stat_path(path, /*follow=*/false);
  if (!st) return Failure{st.error()};
  return S_ISDIR(st->st_mode);
}

std::string normalize_absolute(std::string_view path) {
  std::vector<std::string_view> parts;
  size_t i = 0;
  while (i < path.size()) {
    size_t next = path.find('/', i);
    if (next == std::string_view::npos) next = path.size();
    const std::string_view comp = path.substr(i, next - i);
    i = next + 1;
    if (comp.empty() || comp == ".") continue;
    if (comp == "..") {
      if (!parts.empty()) parts.pop_back();
      continue;
    }
    parts.push_back(comp);
  }
  std::string out;
  for (const auto& p : parts) {
    out.push_back('/');
    out.append(p);
  }
  if (out.empty()) out.push_back('/');
  return out;
}

std::string make_absolute(std::string_view path) {
  if (path.empty()) return std::string();
  if (path[0] == '/') return normalize_absolute(path);
  std::string cwd;
  std::vector<char> buf(PATH_MAX);
  while (::getcwd(buf.data(), buf.size()) == nullptr) {
    if (errno != ERANGE) return std::string(path);
    buf.resize(buf.size() * 2);
  }
  cwd = buf.data();
  return normalize_absolute(cwd + "/" + std::string(path));
}

std::string resolve_item_folder(std::string_view path) {
  const std::string abs = make_absolute(path);
  if (abs.empty() || abs == "/") return abs;
  const size_t slash = abs.rfind('/');
  const std::string parent = slash == 0 ? "/" : abs.substr(0, slash);
  // No resolved name of that length could be given back; a NUL would have
  // another folder resolved.
  if (parent.size() >= PATH_MAX || has_nul_byte(parent)) return abs;
  char* real = ::realpath(parent.c_str(), nullptr);
  if (!real) return abs;
  std::string out = join_path(real, std::string_view(abs).substr(slash + 1));
  std::free(real);
  return out;
}

std::string join_path(std::string_view base, std::string_view component) {
  std::string out(base);
  if (!out.empty() && out.back() != '/') out.push_back('/');
  out.append(component);
  return out;
}

}  // namespace tarnwick
