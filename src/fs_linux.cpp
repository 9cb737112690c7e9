#include "fs.h"

#include <fcntl.h>
#include <limits.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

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

Result<PathAt, IoError> resolve_path_at(std::string_view path) {
  PathAt at;
  if (path.size() < PATH_MAX || path.find('/') == std::string_view::npos) {
    at.dir = AT_FDCWD;
    at.name = std::string(path);
    return at;
  }
  // Split into components; the last one stays for the caller's *at() call.
  size_t last_slash = path.find_last_of('/');
  std::string_view dir_part = path.substr(0, last_slash);
  std::string_view leaf = path.substr(last_slash + 1);
  if (leaf.empty()) leaf = ".";

  int cur = AT_FDCWD;
  UniqueFd holder;
  size_t i = 0;
  if (!path.empty() && path[0] == '/') {
    holder = UniqueFd(::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!holder.valid()) return Failure{IoError::os(errno)};
    cur = holder.get();
    i = 1;
  }
  while (i <= dir_part.size()) {
    size_t next = dir_part.find('/', i);
    if (next == std::string_view::npos) next = dir_part.size();
    const std::string comp(dir_part.substr(i, next - i));
    i = next + 1;
    if (comp.empty()) continue;
    const int fd = ::openat(cur, comp.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return Failure{IoError::os(errno)};
    holder = UniqueFd(fd);
    cur = fd;
  }
  at.owner = std::move(holder);
  at.dir = cur;
  at.name = std::string(leaf);
  return at;
}

Result<UniqueFd, IoError> open_path(std::string_view path, int flags, mode_t mode) {
  auto at = resolve_path_at(path);
  if (!at) return Failure{at.error()};
  const int fd = ::openat(at->dir, at->name.c_str(), flags | O_CLOEXEC, mode);
  if (fd < 0) return Failure{IoError::os(errno)};
  return UniqueFd(fd);
}

Result<UniqueFd, IoError> open_regular_file(std::string_view path, struct stat* st) {
  auto fd = open_path(path, O_RDONLY | O_NONBLOCK);
  if (!fd) return fd;
  struct stat own {};
  struct stat& s = st ? *st : own;
  if (::fstat(fd->get(), &s) != 0) return Failure{IoError::os(errno)};
  if (S_ISDIR(s.st_mode)) return Failure{IoError::os(EISDIR)};
  if (!S_ISREG(s.st_mode)) return Failure{IoError::os(EINVAL)};
  ::fcntl(fd->get(), F_SETFL, ::fcntl(fd->get(), F_GETFL) & ~O_NONBLOCK);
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
