#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "desktop/content_reader.h"

namespace tarnwick {
namespace {

int64_t nanoseconds(const timespec& t) { return static_cast<int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec; }

FileId id_of(const struct stat& st) {
  return FileId{static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)};
}

FileVersion version_of(const struct stat& st) {
  FileVersion v;
  v.id = id_of(st);
  v.size = static_cast<uint64_t>(st.st_size);
  v.modified_ns = nanoseconds(st.st_mtim);
  v.changed_ns = nanoseconds(st.st_ctim);
  return v;
}

}  // namespace

Result<ContentFile, IoError> ContentFile::open(std::string_view path) {
  struct stat st {};
  auto fd = open_regular_file(path, &st);
  if (!fd) return Failure{fd.error()};
  ContentFile f;
  f.fd_ = std::move(*fd);
  f.version_ = version_of(st);
  return f;
}

Result<FileVersion, IoError> read_version(std::string_view path) {
  auto st = stat_path(path, /*follow=*/true);
  if (!st) return Failure{st.error()};
  if (!S_ISREG(st->st_mode)) return Failure{IoError::os(S_ISDIR(st->st_mode) ? EISDIR : EINVAL)};
  return version_of(*st);
}

Result<size_t, IoError> ContentFile::read(unsigned char* buffer, size_t size) {
  for (;;) {
    const ssize_t n = ::read(fd_.get(), buffer, size);
    if (n >= 0) return static_cast<size_t>(n);
    if (errno != EINTR) return Failure{IoError::os(errno)};
  }
}

Result<Ok, IoError> ContentFile::seek(uint64_t offset) {
  if (::lseek(fd_.get(), static_cast<off_t>(offset), SEEK_SET) < 0) return Failure{IoError::os(errno)};
  return Ok{};
}

Result<ItemState, IoError> read_item_state(std::string_view path) {
  auto st = stat_path(path, /*follow=*/false);
  if (!st) return Failure{st.error()};
  ItemState s;
  if (S_ISREG(st->st_mode))
    s.kind = ItemKind::File;
  else if (S_ISDIR(st->st_mode))
    s.kind = ItemKind::Folder;
  else if (S_ISLNK(st->st_mode))
    s.kind = ItemKind::Link;
  s.id = id_of(*st);
  s.size = static_cast<uint64_t>(st->st_size);
  s.modified = st->st_mtim.tv_sec > 0 ? static_cast<int64_t>(st->st_mtim.tv_sec) : 0;
  return s;
}

Result<FileId, IoError> read_identity(std::string_view path) {
  auto st = stat_path(path, /*follow=*/true);
  if (!st) return Failure{st.error()};
  return id_of(*st);
}

unsigned available_processors() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (::sched_getaffinity(0, sizeof set, &set) != 0) return 1;
  const int n = CPU_COUNT(&set);
  return n > 0 ? static_cast<unsigned>(n) : 1;
}

}  // namespace tarnwick
