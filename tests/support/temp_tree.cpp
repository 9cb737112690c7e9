/*
 * Builds test trees below a fresh folder from mkdtemp, which the destructor removes. Each method
 * resolves its relative path against the root and, for files and links, creates the missing
 * parents first. remove_all gives folders their permissions back before deleting, and calls rm -rf
 * when the library's removal fails.
 */
#include "support/temp_tree.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>

#include "support/child_process.h"

namespace tarnwick::testing {
namespace fs = std::filesystem;

TempTree::TempTree() {
  std::string tmpl = (fs::temp_directory_path() / "trwk-test-XXXXXX").string();
  // mkdtemp replaces the XXXXXX in the buffer in place and creates the folder; a failure throws.
  if (!::mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
  root_ = tmpl;
}

TempTree::~TempTree() { remove_all(root_); }

std::string TempTree::path(std::string_view rel) const {
  // An empty path is the root itself, with no trailing slash.
  if (rel.empty()) return root_;
  return root_ + "/" + std::string(rel);
}

std::string TempTree::dir(std::string_view rel) {
  const std::string p = path(rel);
  fs::create_directories(p);
  return p;
}

std::string TempTree::file(std::string_view rel, std::string_view content) {
  const std::string p = path(rel);
  fs::create_directories(fs::path(p).parent_path());
  const int fd = ::open(p.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) throw std::runtime_error("cannot create " + p);
  // Loops because write may take only part of the content at a time.
  size_t off = 0;
  while (off < content.size()) {
    const ssize_t n = ::write(fd, content.data() + off, content.size() - off);
    if (n <= 0) break;
    off += static_cast<size_t>(n);
  }
  ::close(fd);
  return p;
}

std::string TempTree::file_of_size(std::string_view rel, uint64_t size, char fill) {
  return file(rel, std::string(size, fill));
}

std::string TempTree::symlink(std::string_view rel, std::string_view target) {
  const std::string p = path(rel);
  fs::create_directories(fs::path(p).parent_path());
  // The target is stored as given, not resolved against the root.
  if (::symlink(std::string(target).c_str(), p.c_str()) != 0) throw std::runtime_error("symlink failed");
  return p;
}

std::string TempTree::hard_link(std::string_view rel, std::string_view existing) {
  const std::string p = path(rel);
  fs::create_directories(fs::path(p).parent_path());
  if (::link(path(existing).c_str(), p.c_str()) != 0) throw std::runtime_error("link failed");
  return p;
}

void TempTree::set_mtime(std::string_view rel, int64_t unix_seconds) {
  const std::string p = path(rel);
  timespec times[2];
  times[0].tv_sec = unix_seconds;
  times[0].tv_nsec = 0;
  // The access and modification times are both set; AT_SYMLINK_NOFOLLOW changes a link itself, not
  // its target.
  times[1] = times[0];
  ::utimensat(AT_FDCWD, p.c_str(), times, AT_SYMLINK_NOFOLLOW);
}

void TempTree::remove(std::string_view rel) { remove_all(path(rel)); }

uint64_t allocated_space(const std::string& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) throw std::runtime_error("lstat failed: " + path);
  // st_blocks counts 512-byte units whatever the block size: a 4096-byte file in 4 KiB blocks has
  // 8, giving 4096.
  return static_cast<uint64_t>(st.st_blocks) * 512;
}

void remove_all(const std::string& path) {
  std::error_code ec;
  // Give back permissions first so that mode-000 folders can be emptied.
  for (auto it = fs::recursive_directory_iterator(path, fs::directory_options::skip_permission_denied, ec);
       !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
    // Runs before the iterator descends, so a mode-000 folder is opened only after its permissions
    // are restored. Links to folders are left alone, so nothing outside the tree is changed.
    if (it->is_directory(ec) && !it->is_symlink(ec)) ::chmod(it->path().c_str(), 0755);
  }
  ::chmod(path.c_str(), 0755);
  fs::remove_all(path, ec);
  // The -- keeps a path that starts with a dash from being read as an option.
  if (ec) run_program({"rm", "-rf", "--", path});
}

}  // namespace tarnwick::testing
