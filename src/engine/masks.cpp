/*
 * Compiles mask lists into case-insensitive, anchored RE2 patterns and uses them, with the hidden
 * flag, to drop entries from a listing in place. When hard links are counted once, it also zeroes
 * the allocation of any linked file whose id was already met in the scan. Every worker filtering
 * at once shares that set of seen ids, under the filter's own mutex.
 */
#include "engine/masks.h"

#include <re2/re2.h>

#include <mutex>
#include <unordered_set>

#include "base/text.h"
#include "base/winutil.h"
#include "desktop/fs.h"

namespace tarnwick {
namespace {

bool has_slash(std::string_view mask) { return mask.find_first_of("/\\") != std::string_view::npos; }

}  // namespace

// Kept behind a unique_ptr in ScanFilter because std::mutex cannot be moved; this lets the
// filter's defaulted move work.
struct ScanFilter::SeenIds {
  std::mutex mutex;
  std::unordered_set<FileId, FileIdHash> ids;
};

ScanOptions make_scan_options(const std::vector<std::string>& exclude_masks,
                              const std::vector<std::string>& include_masks, bool count_hard_links_once,
                              bool include_hidden) {
  ScanOptions options;
  options.exclude_masks = exclude_masks;
  options.include_masks = include_masks;
  options.count_hard_links_once = count_hard_links_once;
  options.include_hidden = include_hidden;
  return options;
}

std::vector<CompiledPattern> compile_patterns(const std::vector<std::string>& masks) {
  std::vector<CompiledPattern> out;
  RE2::Options options;
  options.set_case_sensitive(false);
  options.set_dot_nl(true);  // names may hold a line feed; `*` and `?` cover it
  options.set_log_errors(false);
  for (const std::string& mask : masks) {
    const std::string_view trimmed = trim_unicode(mask);
    if (trimmed.empty()) continue;
    // The group inside the anchors keeps a top-level alternation from escaping them. A mask that
    // fails to compile is skipped, so it filters nothing instead of raising an error.
    auto re = std::make_shared<const RE2>("^(?:" + wildcard_to_regex(trimmed) + ")$", options);
    if (!re->ok()) continue;
    out.push_back({has_slash(trimmed), std::move(re)});
  }
  return out;
}

namespace {

// Matches one entry, building its texts only when a pattern needs them.
class Subject {
 public:
  // Holds views only: the folder and name must outlive the Subject. Each text is built at most
  // once, however many patterns ask for it.
  Subject(std::string_view folder, std::string_view name) : folder_(folder), raw_name_(name) {}

  const std::string& name() {
    if (!have_name_) {
      name_ = display_text(raw_name_);
      have_name_ = true;
    }
    return name_;
  }
  const std::string& path() {
    if (!have_path_) {
      path_ = display_text(join_path(folder_, raw_name_));
      have_path_ = true;
    }
    return path_;
  }
  bool matches(const std::vector<CompiledPattern>& patterns) {
    for (const CompiledPattern& p : patterns) {
      // Stops at the first match, so later patterns may never force the path text to be built.
      if (RE2::FullMatch(p.full_path ? path() : name(), *p.matcher)) return true;
    }
    return false;
  }

 private:
  std::string_view folder_;
  std::string_view raw_name_;
  std::string name_, path_;
  bool have_name_ = false, have_path_ = false;
};

}  // namespace

bool match_patterns(const std::vector<CompiledPattern>& patterns, std::string_view folder_path,
                    std::string_view name) {
  Subject subject(folder_path, name);
  return subject.matches(patterns);
}

ScanFilter::ScanFilter(const ScanOptions& options)
    : exclude_(compile_patterns(options.exclude_masks)),
      include_(compile_patterns(options.include_masks)),
      seen_(std::make_unique<SeenIds>()),
      include_hidden_(options.include_hidden),
      count_hard_links_once_(options.count_hard_links_once) {}

ScanFilter::ScanFilter(ScanFilter&&) noexcept = default;
ScanFilter& ScanFilter::operator=(ScanFilter&&) noexcept = default;
ScanFilter::~ScanFilter() = default;

ScanFilter build_scan_filter(const ScanOptions& options) { return ScanFilter(options); }

bool entry_passes_filter(const ScanFilter& filter, std::string_view folder_path, const ScanEntry& entry) {
  // Hidden entries go first, even folders. The include list never drops a folder, only exclude
  // masks or hiddenness do.
  if ((entry.flags & kHidden) && !filter.include_hidden()) return false;
  Subject subject(folder_path, entry.name);
  if (!filter.exclude().empty() && subject.matches(filter.exclude())) return false;
  if (entry.flags & kFolder) return true;
  if (filter.include().empty()) return true;
  return subject.matches(filter.include());
}

void filter_listing(ScanFilter& filter, std::string_view folder_path, std::vector<ScanEntry>& entries) {
  // When nothing could drop an entry, the compaction pass is skipped entirely.
  const bool selective = !filter.include_hidden() || !filter.exclude().empty() || !filter.include().empty();
  if (selective) {
    size_t kept = 0;
    // Stable compaction: with A, B, C where B fails, C moves to slot 1 and the vector is cut to 2.
    for (size_t i = 0; i < entries.size(); ++i) {
      if (!entry_passes_filter(filter, folder_path, entries[i])) continue;
      if (kept != i) entries[kept] = std::move(entries[i]);
      ++kept;
    }
    entries.resize(kept);
  }
  if (!filter.count_hard_links_once()) return;
  bool any = false;
  // Only files with several names can be met twice; the others never take
  // the lock.
  const auto linked = [](const ScanEntry& e) {
    return (e.flags & (kFolder | kLinked)) == kLinked && !e.file_id.empty();
  };
  // A listing with no linked file returns here without touching the shared lock.
  for (const ScanEntry& e : entries) any = any || linked(e);
  if (!any) return;
  ScanFilter::SeenIds& seen = filter.seen();
  std::lock_guard<std::mutex> lock(seen.mutex);
  for (ScanEntry& e : entries) {
    // A failed insert means another listing (or this one) met the id first. Whichever worker takes
    // the lock first keeps the allocation.
    if (linked(e) && !seen.ids.insert(e.file_id).second) e.allocated = 0;  // the id stays: it names the file
  }
}

}  // namespace tarnwick
