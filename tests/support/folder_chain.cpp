#include "folder_chain.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace tarnwick::testing {

bool make_folder_chain(const std::string& root, int levels, int file_size, bool side_folders) {
  int dir = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) return false;
  bool ok = true;
  for (int level = 1; level <= levels && ok; ++level) {
    ok = ::mkdirat(dir, "d", 0755) == 0 && (!side_folders || ::mkdirat(dir, "e", 0755) == 0);
    const int sub = ok ? ::openat(dir, "d", O_RDONLY | O_DIRECTORY | O_CLOEXEC) : -1;
    ::close(dir);
    dir = sub;
    if (dir < 0) return false;
    std::string content(static_cast<size_t>(file_size), '.');
    char label[32];
    const int n = std::snprintf(label, sizeof label, "nivel %d\n", level);
    const size_t label_size = std::min(content.size(), static_cast<size_t>(n));
    content.replace(0, label_size, label, label_size);
    const int f = ::openat(dir, "f", O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    ok = f >= 0 && ::write(f, content.data(), content.size()) == static_cast<ssize_t>(content.size());
    if (f >= 0) ::close(f);
  }
  ::close(dir);
  return ok;
}

std::string chain_level_path(const std::string& root, int level) {
  std::string p = root;
  p.reserve(root.size() + 2 * static_cast<size_t>(level));
  for (int i = 0; i < level; ++i) p += "/d";
  return p;
}

namespace {

// Removes the files of the open folder `dir` and returns the name of one of
// its sub-folders, or "" when it has none left.
std::string remove_files_find_folder(int dir) {
  const int listing = ::openat(dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  DIR* d = listing >= 0 ? ::fdopendir(listing) : nullptr;
  if (!d) {
    if (listing >= 0) ::close(listing);
    return {};
  }
  std::vector<std::string> files;
  std::string folder;
  while (dirent* e = ::readdir(d)) {
    const std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    struct stat st {};
    if (::fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode))
      folder = name;
    else
      files.push_back(name);
  }
  ::closedir(d);
  for (const auto& f : files) ::unlinkat(dir, f.c_str(), 0);
  return folder;
}

}  // namespace

void remove_deep_tree(const std::string& root) {
  // Down into a sub-folder as long as there is one, removing files on the
  // way; from a folder left empty, up through its ".." to remove it. Every
  // call takes one name, never a path, and one folder is open at a time.
  const size_t slash = root.rfind('/');
  const std::string parent_path = slash == 0 ? "/" : root.substr(0, slash);
  int dir = ::open(parent_path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  std::vector<std::string> names;  // from the parent of `root` down to `dir`
  std::string next = root.substr(slash + 1);
  while (dir >= 0) {
    if (!next.empty()) {
      ::fchmodat(dir, next.c_str(), 0755, 0);
      const int down = ::openat(dir, next.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      if (down < 0) break;  // left as it is
      ::close(dir);
      dir = down;
      names.push_back(next);
    } else if (names.empty()) {
      break;  // `root` is gone
    } else {
      const int up = ::openat(dir, "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      ::close(dir);
      dir = up;
      if (dir < 0 || ::unlinkat(dir, names.back().c_str(), AT_REMOVEDIR) != 0) break;
      names.pop_back();
      if (names.empty()) break;
    }
    next = remove_files_find_folder(dir);
  }
  if (dir >= 0) ::close(dir);
}

}  // namespace tarnwick::testing
