// Totals of one subtree by extension, file-type group and age band, and its
// largest files: what the Extensões, Idade and Arquivos principais views show
// and what the reports write.
//
// `compute_subtree_stats` reads the tree only; the caller holds its read lock
// for the whole call. It keeps no state, never fails and walks any depth of
// folders with its own stack.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/saturating.h"
#include "engine/model.h"
#include "engine/walk_control.h"
#include "settings/prefs.h"

namespace tarnwick {

// The group of an extension that no file-type group lists.
inline constexpr std::string_view kOtherGroup = "Outros";

struct StatsParams {
  std::vector<FileTypeGroup> type_groups;  // in preference order: the first listing wins
  AgeBands band_starts;                    // ascending days; empty means one band
  uint64_t largest_count = 1;              // 0 reads as 1
  AgeDateKind date_kind = AgeDateKind::Modificacao;
};

struct ExtensionRow {
  std::string extension;  // lower case, no dot; empty for files without one
  std::string group;
  uint64_t size = 0;
  uint64_t allocated = 0;
  uint64_t files = 0;
};

struct GroupRow {
  std::string group;
  uint64_t size = 0;
  uint64_t allocated = 0;
  uint64_t files = 0;
};

struct SubtreeStats {
  std::vector<ExtensionRow> extensions;  // allocated descending, then extension bytes ascending
  std::vector<GroupRow> groups;          // allocated descending, then name bytes ascending
  std::vector<Totals> age_bands;         // one per threshold (at least one), in threshold order
  std::vector<NodeId> largest;           // largest first; never a file inside "$recycle.bin" or
                                         // "System Volume Information" below the analysis root
};

// Every file below `start` (`start` itself when it is a file). `now` is Unix
// seconds; `by_allocated` ranks the largest files by allocated space instead
// of logical size. Sums saturate at the 64-bit maximum. A `start` outside
// the tree is an invariant violation. With a `control`, the files done are
// counted in it as the walk goes, and a raised cancel flag ends the walk
// early: the statistics returned then cover part of the files only.
SubtreeStats compute_subtree_stats(const Tree& tree, NodeId start, int64_t now, bool by_allocated,
                                   const StatsParams& params, WalkControl* control = nullptr);

// The extension of a display name: the text after its last ".", lower-cased
// with full Unicode rules; empty when there is no dot, the only dot is the
// first character or the name ends with a dot. A shared library's version
// is not its extension: a name that ends in ".so" and dot-separated numbers
// ("libfoo.so.1.2.3") has the extension "so".
std::string file_extension(std::string_view name);

// The name of the first group listing `extension` (ASCII letters compared
// without regard to case), else "Outros". The view points into `groups` or
// at a static text.
std::string_view extension_group(std::span<const FileTypeGroup> groups, std::string_view extension);

// Whole days from `time` to `now`, truncated toward zero; a time in the
// future gives 0. Saturates instead of overflowing for any pair of times.
int64_t age_in_days(int64_t now, int64_t time);

// The band of an age: the last threshold not above `days`, else band 0.
size_t age_band_index(std::span<const int64_t> band_starts, int64_t days);

}  // namespace tarnwick
