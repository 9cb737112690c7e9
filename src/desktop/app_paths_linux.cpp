#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "desktop/app_paths.h"
#include "desktop/fs.h"

namespace tarnwick {
namespace {

constexpr const char* kProgramFolder = "Tarnwick";

// An environment value, treated as absent when empty.
std::optional<std::string> env(const char* name) {
  const char* v = std::getenv(name);
  if (!v || !*v) return std::nullopt;
  return std::string(v);
}

std::optional<std::string> absolute_env(const char* name) {
  auto v = env(name);
  if (!v || v->front() != '/') return std::nullopt;
  return v;
}

}  // namespace

std::optional<std::string> app_data_folder() {
  // APPDATA first, as on Windows, so that a test can point it anywhere.
  if (auto appdata = env("APPDATA")) return join_path(*appdata, kProgramFolder);
  if (auto config = absolute_env("XDG_CONFIG_HOME")) return join_path(*config, kProgramFolder);
  if (auto home = absolute_env("HOME")) return join_path(join_path(*home, ".config"), kProgramFolder);
  return std::nullopt;
}

std::optional<std::string> user_data_folder() {
  if (auto data = absolute_env("XDG_DATA_HOME")) return data;
  if (auto home = absolute_env("HOME")) return join_path(join_path(*home, ".local"), "share");
  return std::nullopt;
}

Result<Ok, IoError> create_folder_tree(const std::string& path) {
  if (path.empty()) return Failure{IoError::os(ENOENT)};
  if (::mkdir(path.c_str(), 0700) == 0) return Ok{};
  int err = errno;
  if (err == ENOENT) {
    // Make the parent first ("a/b/" has the parent "a").
    const size_t end = path.find_last_not_of('/');
    const size_t slash = end == std::string::npos ? std::string::npos : path.rfind('/', end);
    if (slash != std::string::npos && slash > 0) {
      if (auto r = create_folder_tree(path.substr(0, slash)); !r) return r;
      if (::mkdir(path.c_str(), 0700) == 0) return Ok{};
      err = errno;
    }
  }
  if (err != EEXIST) return Failure{IoError::os(err)};
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return Failure{IoError::os(errno)};
  if (!S_ISDIR(st.st_mode)) return Failure{IoError::os(ENOTDIR)};
  return Ok{};
}

Result<std::string, IoError> private_temp_folder() {
  std::string path;
  if (auto runtime = absolute_env("XDG_RUNTIME_DIR")) {
    path = join_path(*runtime, kProgramFolder);
  } else {
    const std::string tmp = absolute_env("TMPDIR").value_or("/tmp");
    path = join_path(tmp, std::string(kProgramFolder) + "-" + std::to_string(::geteuid()));
  }
  if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) return Failure{IoError::os(errno)};
  // In a shared folder anyone may have put a link or a folder of their own
  // at this name; only a real folder of ours is taken.
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!fd.valid()) {
    const int err = errno;
    if (err == ELOOP || err == ENOTDIR) return Failure{IoError::of(IoError::Kind::PermissionDenied)};
    return Failure{IoError::os(err)};
  }
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) return Failure{IoError::os(errno)};
  if (!S_ISDIR(st.st_mode) || st.st_uid != ::geteuid()) return Failure{IoError::of(IoError::Kind::PermissionDenied)};
  if ((st.st_mode & 077) != 0 && ::fchmod(fd.get(), 0700) != 0) return Failure{IoError::os(errno)};
  return path;
}

Result<Ok, IoError> append_to_file(const std::string& path, std::string_view bytes, const FileOps& ops) {
  // Non-blocking, so that a FIFO put at the path cannot hang the program.
  const int fd = ops.open(path.c_str(), O_RDWR | O_CREAT | O_APPEND | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666);
  if (fd < 0) return Failure{IoError::os(errno)};
  auto fail = [&](int err) -> Result<Ok, IoError> {
    ops.close(fd);
    return Failure{IoError::os(err)};
  };
  struct stat st {};
  if (::fstat(fd, &st) != 0) return fail(errno);
  if (!S_ISREG(st.st_mode)) return fail(EINVAL);
  std::string out;
  char last = '\n';
  if (st.st_size > 0 && ::pread(fd, &last, 1, st.st_size - 1) == 1 && last != '\n') out.push_back('\n');
  out.append(bytes);
  size_t off = 0;
  while (off < out.size()) {
    const ssize_t n = ops.write(fd, out.data() + off, out.size() - off);
    if (n > 0) {
      off += static_cast<size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    const int err = n < 0 ? errno : EIO;
    if (::ftruncate(fd, st.st_size) != 0) {
      // Nothing more can be done; the reader skips a damaged line.
    }
    return fail(err);
  }
  if (ops.close(fd) != 0) return Failure{IoError::os(errno)};
  return Ok{};
}

}  // namespace tarnwick
