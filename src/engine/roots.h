// The folders an analysis starts from, so that no folder is read twice.
//
// A scan reads each root in full, so of two roots where one is the other or
// lies inside it, the inner one would be counted twice. Two roots are the
// same or nested when their folded absolute paths say so component by
// component (as written), or when the system says so: the same folder
// (device and inode), or the outer one among the folders the system reaches
// going up from the inner one through "..", which sees through a link in a
// parent component and through a bind mount.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tarnwick {

// Whether the folded absolute path `inner` is `outer` or lies below it, by
// components: "/a/b" lies in "/a" and in "/", not in "/ab".
bool path_is_within(std::string_view inner, std::string_view outer);

// Of folded absolute paths, a pair (inner, outer) of positions where the
// path at `inner` is the one at `outer` or lies in it; none when no path is
// within another. Sorts once: n log n comparisons, for any number of paths.
std::optional<std::pair<size_t, size_t>> find_nested_paths(std::span<const std::string_view> paths);

// Roots added one at a time, each an absolute folded path of a real folder,
// with a number of the caller's (a line of a list, a position). A root that
// is a kept one or lies inside one is not kept; a root that holds kept ones
// is kept and they leave. Whatever the order of the additions, no two kept
// roots hold one another, and a root is let go only for one that holds it.
// A root inside another as written is let go even where the scan of the
// outer one will not reach it (a link or another file system between them):
// a saved analysis keeps the roots' paths, and one whose roots nest as
// written is refused when read.
class RootSet {
 public:
  enum class Verdict { Kept, Same, Inside };
  struct Added {
    Verdict verdict = Verdict::Kept;
    size_t other = 0;               // Same, Inside: the number of the kept root it repeats or lies in
    std::vector<size_t> displaced;  // Kept: the numbers of kept roots that lie in it and were let go
  };
  Added add(std::string path, size_t number);

  size_t size() const { return kept_.size(); }
  // The kept roots, in the order they were kept.
  std::vector<std::string> paths() const;

 private:
  using FolderId = std::pair<dev_t, ino_t>;
  struct Root {
    size_t number = 0;
    std::string path;
    // The folder and every folder above it as the system reaches them; empty
    // when it cannot be opened.
    std::vector<FolderId> chain;
  };
  static bool same(const Root& a, const Root& b);
  static bool inside(const Root& inner, const Root& outer);
  static std::vector<FolderId> chain_of(std::string_view path);

  std::vector<Root> kept_;
};

}  // namespace tarnwick
