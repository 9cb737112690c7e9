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

// Empties the open folder `dir`: files are removed, every sub-folder is
// moved to `parent` under a fresh name and its name is returned, to be
// emptied in its turn.
void take_apart(int dir, int parent, std::vector<std::string>& pending, unsigned& counter) {
  const int listing = ::openat(dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  DIR* d = listing >= 0 ? ::fdopendir(listing) : nullptr;
  if (!d) {
    if (listing >= 0) ::close(listing);
    return;
  }
  std::vector<std::string> folders, files;
  while (dirent* e = ::readdir(d)) {
    const std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    struct stat st {};
    if (::fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode))
      folders.push_back(name);
    else
      files.push_back(name);
  }
  ::closedir(d);
  for (const auto& f : files) ::unlinkat(dir, f.c_str(), 0);
  for (const auto& f : folders) {
    const std::string moved = ".desmontar-" + std::to_string(::getpid()) + "-" + std::to_string(counter++);
    ::fchmodat(dir, f.c_str(), 0755, 0);
    if (::renameat(dir, f.c_str(), parent, moved.c_str()) == 0) pending.push_back(moved);
  }
}

}  // namespace

void remove_deep_tree(const std::string& root) {
  const size_t slash = root.rfind('/');
  const std::string parent_path = slash == 0 ? "/" : root.substr(0, slash);
  const int parent = ::open(parent_path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (parent < 0) return;
  std::vector<std::string> pending{root.substr(slash + 1)};
  unsigned counter = 0;
  while (!pending.empty()) {
    const std::string name = pending.back();
    pending.pop_back();
    ::fchmodat(parent, name.c_str(), 0755, 0);
    const int dir = ::openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (dir >= 0) {
      take_apart(dir, parent, pending, counter);
      ::close(dir);
    }
    ::unlinkat(parent, name.c_str(), AT_REMOVEDIR);
  }
  ::close(parent);
}

}  // namespace tarnwick::testing
