// Duplicate search over a real folder: reads the folder into an analysis,
// then times the finder alone (collecting the candidates and the search),
// warm cache, as the median of several runs.
//
//   bench_duplicates PATH [--criterion N] [--runs N] [--list FILE]
//
// --list writes the groups found, one path per line and an empty line after
// each group, for checking them against the truth.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "bench_support.h"
#include "duplicates.h"
#include "fs.h"

using namespace tarnwick;

namespace {

// Replaced by scan_tree once the scanner lands.
// Reads a folder as the scanner delivers it: links and other file systems
// flagged and not entered, every name of a hard-linked file listed with its
// size (allocation counted once).
class LocalWalker {
 public:
  void read(Tree& tree, NodeId id, const std::string& path, dev_t device) {
    DIR* d = ::opendir(path.c_str());
    if (!d) {
      mark_unreadable(tree, id, path);
      return;
    }
    std::vector<ScanEntry> entries;
    std::vector<dev_t> devices;
    while (dirent* e = ::readdir(d)) {
      if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
      struct stat st {};
      if (::fstatat(::dirfd(d), e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
      ScanEntry s;
      s.name = e->d_name;
      s.modified = st.st_mtim.tv_sec;
      s.accessed = st.st_atim.tv_sec;
      if (s.name[0] == '.') s.flags |= kHidden;
      if (S_ISDIR(st.st_mode)) {
        s.flags |= kFolder;
        if (st.st_dev != device) s.flags |= kLink;
      } else if (S_ISLNK(st.st_mode)) {
        s.flags |= kLink;
      } else {
        s.size = static_cast<uint64_t>(st.st_size);
        s.allocated = static_cast<uint64_t>(st.st_blocks) * 512;
        if (st.st_nlink > 1) {
          s.file_id = FileId{static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)};
          if (!seen_.insert({s.file_id.device, s.file_id.inode}).second) s.allocated = 0;
        }
      }
      if (s.flags & kFolder && !(s.flags & kLink)) devices.push_back(st.st_dev);
      entries.push_back(std::move(s));
    }
    ::closedir(d);
    const std::vector<NodeId> folders = add_scanned_children(tree, id, std::move(entries));
    for (size_t i = 0; i < folders.size(); ++i) read(tree, folders[i], node_path(tree, folders[i]), devices[i]);
  }

 private:
  std::set<std::pair<uint64_t, uint64_t>> seen_;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "uso: bench_duplicates PASTA [--criterion N] [--runs N] [--list ARQUIVO]\n");
    return 2;
  }
  const std::string root = make_absolute(argv[1]);
  int criterion = 0, runs = 5;
  const char* list_path = nullptr;
  for (int i = 2; i + 1 < argc; i += 2) {
    if (std::strcmp(argv[i], "--criterion") == 0) criterion = std::atoi(argv[i + 1]);
    if (std::strcmp(argv[i], "--runs") == 0) runs = std::max(1, std::atoi(argv[i + 1]));
    if (std::strcmp(argv[i], "--list") == 0) list_path = argv[i + 1];
  }
  if (criterion < 0 || criterion > 3) criterion = 0;

  struct stat root_st {};
  if (::stat(root.c_str(), &root_st) != 0) {
    std::fprintf(stderr, "não encontrado: %s\n", root.c_str());
    return 1;
  }
  Tree tree = new_tree(root);
  LocalWalker().read(tree, 0, root, root_st.st_dev);

  std::vector<DuplicateGroup> groups;
  uint64_t unreadable = 0;
  auto once = [&] {
    DuplicateProgress progress;
    groups = find_duplicates(collect_duplicate_candidates(tree, 0, 0), static_cast<DuplicateCriterion>(criterion),
                             progress);
    unreadable = progress.unreadable;
  };
  once();  // warms the cache
  const double seconds = bench::median_seconds(runs, once);

  uint64_t files = 0, reclaimable = 0;
  for (const auto& g : groups) {
    files += g.entries.size();
    reclaimable += group_reclaimable_bytes(g);
  }
  if (list_path) {
    if (FILE* f = std::fopen(list_path, "w")) {
      for (const auto& g : groups) {
        for (const auto& e : g.entries) std::fprintf(f, "%s\n", e.path.c_str());
        std::fprintf(f, "\n");
      }
      std::fclose(f);
    }
  }
  std::printf("tree_files=%llu criterion=%d runs=%d unreadable=%llu\n",
              static_cast<unsigned long long>(tree.files(0)), criterion, runs,
              static_cast<unsigned long long>(unreadable));
  std::printf("groups=%zu files=%llu reclaimable=%llu seconds=%.4f\n", groups.size(),
              static_cast<unsigned long long>(files), static_cast<unsigned long long>(reclaimable), seconds);
  return 0;
}
