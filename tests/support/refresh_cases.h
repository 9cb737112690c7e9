// Changes made on disk between a scan and a refresh, for the tests that hold
// a refreshed analysis against a fresh scan of the same disk: the engine's
// own refresh and the window's job step run the same table.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "engine/model.h"
#include "support/temp_tree.h"
#include "support/tree_builder.h"

namespace tarnwick::testing {

// The totals of every live folder, by path.
inline std::map<std::string, NodeTotals> folder_totals(const Tree& t) {
  std::map<std::string, NodeTotals> all;
  std::vector<NodeId> stack{0};
  while (!stack.empty()) {
    const NodeId id = stack.back();
    stack.pop_back();
    all[node_path(t, id)] = totals_of(t, id);
    for (NodeId c : t.children(id))
      if (t.flags(c) & kFolder) stack.push_back(c);
  }
  return all;
}

// One step taken after the changes, in turn.
struct RefreshStep {
  RefreshStep(std::string path) : path(std::move(path)) {}  // NOLINT: a plain folder refresh
  RefreshStep(const char* path) : path(path) {}             // NOLINT
  RefreshStep(std::string path, std::function<void(TempTree&)> first)
      : path(std::move(path)), first(std::move(first)) {}
  // The program's own move to the trash of `path` (gone from the disk and
  // removed from the analysis), then the refresh of its folder that the end
  // of a move asks for.
  static RefreshStep trash(std::string path) {
    RefreshStep step(std::move(path));
    step.trashed = true;
    return step;
  }

  std::string path;  // the folder refreshed ("" is the root), or the item trashed
  // A change made on disk just before the step, if any.
  std::function<void(TempTree&)> first;
  bool trashed = false;
};

struct RefreshCase {
  const char* what;
  // Makes the tree that is scanned.
  std::function<void(TempTree&)> make;
  // Changes it after the scan (`scanned` tells which name of a file carries
  // its space) and gives the steps that follow. A folder refreshed that no
  // longer exists leaves the analysis, as the window removes it.
  std::function<std::vector<RefreshStep>(TempTree&, const Tree& scanned)> change;
};

// Every case starts from x/a (200,000 bytes), x/s/f, y/f and an empty
// folder z that links point to.
inline void make_base(TempTree& d) {
  d.file_of_size("x/a", 200000);
  d.file_of_size("x/s/f", 10);
  d.file_of_size("y/f", 20);
  d.dir("z");
}

// The base, and x/k/a (100,000 bytes) with a second name y/k/b.
inline void make_linked_pair(TempTree& d) {
  make_base(d);
  d.file_of_size("x/k/a", 100000);
  d.hard_link("y/k/b", "x/k/a");
}

// The base, and two files of 100,000 bytes x/c and y/c.
inline void make_files_apart(TempTree& d) {
  make_base(d);
  d.file_of_size("x/c", 100000);
  d.file_of_size("y/c", 100000);
}

// Of two names of one file, the one the analysis counts the file's space
// on (the first when it counts it on both).
inline std::string counted_name(const Tree& scanned, const std::string& one, const std::string& other) {
  return scanned.allocated(node_at(scanned, other)) > 0 && scanned.allocated(node_at(scanned, one)) == 0 ? other : one;
}

inline std::string folder_of(const std::string& path) { return path.substr(0, path.rfind('/')); }

// Of two sub-folders of the root, the one a scan with one worker reads
// first: the one listed last.
inline std::string read_first(const Tree& scanned, const std::string& one, const std::string& other) {
  std::string last;
  for (NodeId c : scanned.children(0))
    if (scanned.name(c) == one || scanned.name(c) == other) last = std::string(scanned.name(c));
  return last;
}

inline std::vector<RefreshCase> refresh_cases() {
  using Folders = std::vector<RefreshStep>;
  return {
      {"a new name, in the refreshed folder, for a file that had one name (then its first name's folder)", make_base,
       [](TempTree& d, const Tree&) {
         d.hard_link("y/b", "x/a");
         return Folders{"y", "x"};
       }},
      {"a new name in a new sub-folder, for a file that had one name", make_base,
       [](TempTree& d, const Tree&) {
         d.hard_link("y/novo/b", "x/a");
         return Folders{"y", "x"};
       }},
      {"a new name in a new sub-folder of the file's own folder", make_base,
       [](TempTree& d, const Tree&) {
         d.hard_link("x/novo/b", "x/a");
         return Folders{"x"};
       }},
      {"the counted name removed",
       [](TempTree& d) {
         make_base(d);
         d.hard_link("y/b", "x/a");
       },
       [](TempTree& d, const Tree& scanned) {
         const std::string counted = counted_name(scanned, "x/a", "y/b");
         d.remove(counted);
         return Folders{folder_of(counted)};
       }},
      {"the folder holding the counted name removed",
       make_linked_pair,
       [](TempTree& d, const Tree& scanned) {
         const std::string folder = folder_of(counted_name(scanned, "x/k/a", "y/k/b"));
         d.remove(folder);
         return Folders{folder_of(folder)};
       }},
      {"the folder holding the counted name replaced by a link to a folder",
       make_linked_pair,
       [](TempTree& d, const Tree& scanned) {
         const std::string folder = folder_of(counted_name(scanned, "x/k/a", "y/k/b"));
         d.remove(folder);
         d.symlink(folder, d.path("z"));
         return Folders{folder_of(folder)};
       }},
      {"a link to a folder replaced by a folder (holding a new name of x/a)",
       [](TempTree& d) {
         make_base(d);
         d.symlink("p/s", d.path("z"));
       },
       [](TempTree& d, const Tree&) {
         d.remove("p/s");
         d.file_of_size("p/s/f", 300000);
         d.hard_link("p/s/b", "x/a");
         return Folders{"p"};
       }},
      {"a folder (holding a name of x/a) replaced by a link to a folder",
       [](TempTree& d) {
         make_base(d);
         d.file_of_size("p/s/f", 300000);
         d.hard_link("p/s/b", "x/a");
       },
       [](TempTree& d, const Tree&) {
         d.remove("p/s");
         d.symlink("p/s", d.path("z"));
         return Folders{"p"};
       }},
      // A name that leaves the analysis by a node removal hands the space it
      // carried to a name that stays.
      {"the folder holding the counted name removed, then refreshed itself",
       make_linked_pair,
       [](TempTree& d, const Tree& scanned) {
         const std::string folder = folder_of(counted_name(scanned, "x/k/a", "y/k/b"));
         d.remove(folder);
         return Folders{folder};
       }},
      {"the counted name moved to the trash by the program",
       [](TempTree& d) {
         make_base(d);
         d.hard_link("y/b", "x/a");
       },
       [](TempTree&, const Tree& scanned) { return Folders{RefreshStep::trash(counted_name(scanned, "x/a", "y/b"))}; }},
      {"the folder holding the counted name moved to the trash by the program",
       make_linked_pair,
       [](TempTree&, const Tree& scanned) {
         return Folders{RefreshStep::trash(folder_of(counted_name(scanned, "x/k/a", "y/k/b")))};
       }},
      // A name read while its file had no other is known to share it once
      // a refresh has met the new name, so that its removal later leaves
      // the space with the new one.
      {"a new name read below the file's folder, then the first name removed", make_base,
       [](TempTree& d, const Tree&) {
         d.hard_link("x/s/b", "x/a");
         return Folders{"x/s", {"x", [](TempTree& t) { t.remove("x/a"); }}};
       }},
      // (The first name lies in the folder read first, so that it carries
      // the space once the new name is known.)
      {"a new name read in a sibling folder, then the first name removed",
       make_files_apart,
       [](TempTree& d, const Tree& scanned) {
         const std::string first = read_first(scanned, "x", "y"), second = first == "x" ? "y" : "x";
         d.hard_link(second + "/b", first + "/c");
         return Folders{second, {first, [first](TempTree& t) { t.remove(first + "/c"); }}};
       }},
      {"a new name read in a sibling folder, then the first name moved to the trash",
       make_files_apart,
       [](TempTree& d, const Tree& scanned) {
         const std::string first = read_first(scanned, "x", "y"), second = first == "x" ? "y" : "x";
         d.hard_link(second + "/b", first + "/c");
         return Folders{second, RefreshStep::trash(first + "/c")};
       }},
  };
}

}  // namespace tarnwick::testing
