// Include and exclude masks, hidden items and hard links counted once: what
// a scan leaves out of a listing before its entries reach the tree.
//
// The options are copied when an analysis or a refresh starts and compiled
// once into a ScanFilter. One filter serves one scan: all its workers share
// it, and with it the set of file ids already seen. Masks are matched with
// RE2, in time linear in the text, so no mask can stall a scan.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/model.h"

namespace re2 {
class RE2;
}

namespace tarnwick {

struct ScanOptions {
  std::vector<std::string> exclude_masks;
  std::vector<std::string> include_masks;
  bool count_hard_links_once = false;
  bool include_hidden = true;
};

// The options of an analysis, copied from the four preferences that hold
// them (exclude masks, include masks, hard links once, hidden items).
ScanOptions make_scan_options(const std::vector<std::string>& exclude_masks,
                              const std::vector<std::string>& include_masks, bool count_hard_links_once,
                              bool include_hidden);

// One mask, compiled. A mask with a slash is matched against the item's
// full path, any other against its name.
struct CompiledPattern {
  bool full_path = false;
  std::shared_ptr<const re2::RE2> matcher;
};

// Masks in list order. Empty masks (after trimming) and masks that do not
// compile are left out silently. `*` is any run of characters (slashes
// included), `?` one character; all else is literal; letter case is ignored
// and the whole text must match.
std::vector<CompiledPattern> compile_patterns(const std::vector<std::string>& masks);

// True when any pattern matches: full-path patterns see the folder path
// joined with the name, the others the name (both as display text).
bool match_patterns(const std::vector<CompiledPattern>& patterns, std::string_view folder_path,
                    std::string_view name);

class ScanFilter {
 public:
  explicit ScanFilter(const ScanOptions& options);
  ScanFilter(ScanFilter&&) noexcept;
  ScanFilter& operator=(ScanFilter&&) noexcept;
  ~ScanFilter();

  bool count_hard_links_once() const { return count_hard_links_once_; }
  bool include_hidden() const { return include_hidden_; }
  const std::vector<CompiledPattern>& exclude() const { return exclude_; }
  const std::vector<CompiledPattern>& include() const { return include_; }

  // The file ids seen so far, behind their own mutex. Taken only inside
  // filter_listing, never while the caller holds another lock.
  struct SeenIds;
  SeenIds& seen() { return *seen_; }

 private:
  std::vector<CompiledPattern> exclude_;
  std::vector<CompiledPattern> include_;
  std::unique_ptr<SeenIds> seen_;
  bool include_hidden_;
  bool count_hard_links_once_;
};

ScanFilter build_scan_filter(const ScanOptions& options);

// Hidden items (when left out) and exclude masks fail; then folders pass;
// then files pass when the include list is empty or one of its masks matches.
bool entry_passes_filter(const ScanFilter& filter, std::string_view folder_path, const ScanEntry& entry);

// Keeps the entries that pass, in order. With hard links counted once, a
// file with several names (kLinked) whose id was seen before (in this scan)
// keeps its size and its id but gets allocated 0, so that only the first
// name met carries the allocation. Thread-safe: several workers may filter
// at once.
void filter_listing(ScanFilter& filter, std::string_view folder_path, std::vector<ScanEntry>& entries);

}  // namespace tarnwick
