#include "engine/stats.h"

#include <algorithm>
#include <functional>
#include <limits>
#include <optional>
#include <unordered_map>
#include <utility>

#include "base/invariant.h"
#include "base/saturating.h"
#include "base/text.h"

namespace tarnwick {
namespace {

constexpr int64_t kSecondsPerDay = 86400;

char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool ascii_iequal(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (ascii_lower(a[i]) != ascii_lower(b[i])) return false;
  return true;
}

// Folders whose files the system owns or already threw away: they would crowd
// the largest-files list with things the user cannot act on.
bool is_system_folder_name(std::string_view name) {
  return (name.size() == 25 && ascii_iequal(name, "System Volume Information")) ||
         (name.size() == 12 && ascii_iequal(name, "$recycle.bin"));
}

bool all_digits(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// A shared library carries its version after the ".so" ("libfoo.so.1.2.3"):
// its extension is that "so", found by stepping back over the numbers that
// end the name from the dot at `dot`. None when the numbers are preceded by
// anything else, or by an "so" that starts the name.
std::optional<std::string_view> library_extension(std::string_view name, size_t dot) {
  while (dot > 0) {
    const size_t before = name.rfind('.', dot - 1);
    if (before == std::string_view::npos || before == 0) return std::nullopt;
    const std::string_view part = name.substr(before + 1, dot - before - 1);
    if (ascii_iequal(part, "so")) return part;
    if (!all_digits(part)) return std::nullopt;
    dot = before;
  }
  return std::nullopt;
}

// The extension's bytes as they stand in the name, before lower-casing.
std::string_view extension_bytes(std::string_view name) {
  const size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0 || dot + 1 == name.size()) return {};
  const std::string_view last = name.substr(dot + 1);
  if (all_digits(last))
    if (const std::optional<std::string_view> library = library_extension(name, dot)) return *library;
  return last;
}

struct TextHash {
  using is_transparent = void;
  size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};

using Candidate = std::pair<uint64_t, NodeId>;  // (measure, id), ordered by measure then id

class Accumulator {
 public:
  Accumulator(const Tree& tree, int64_t now, bool by_allocated, const StatsParams& params)
      : tree_(tree),
        now_(now),
        by_allocated_(by_allocated),
        params_(params),
        keep_(std::max<uint64_t>(params.largest_count, 1)),
        bands_(std::max<size_t>(params.band_starts.size(), 1)) {}

  // One file; `in_system_folder` when a folder between it and the analysis
  // root (exclusive) is one of the system folders.
  void accumulate_file_stats(NodeId id, bool in_system_folder) {
    const uint64_t size = tree_.size(id);
    const uint64_t allocated = tree_.allocated(id);
    extension_sums(tree_.name(id)).add(size, allocated, 1);

    const int64_t days = age_in_days(now_, chosen_time(id));
    bands_[age_band_index(params_.band_starts, days)].add(size, allocated, 1);

    const uint64_t measure = by_allocated_ ? allocated : size;
    if (heap_.size() >= keep_ && measure <= heap_.front().first) return;
    if (in_system_folder) return;
    heap_.emplace_back(measure, id);
    std::push_heap(heap_.begin(), heap_.end(), std::greater<>());
    if (heap_.size() > keep_) {
      std::pop_heap(heap_.begin(), heap_.end(), std::greater<>());
      heap_.pop_back();
    }
  }

  SubtreeStats finish() {
    SubtreeStats out;
    std::unordered_map<std::string_view, Totals> groups;
    out.extensions.reserve(by_extension_.size());
    for (const auto& entry : by_extension_) out.extensions.push_back(next_extension_row(entry, groups));
    out.groups.reserve(groups.size());
    for (const auto& [name, sums] : groups)
      out.groups.push_back(GroupRow{std::string(name), sums.size, sums.allocated, sums.files});

    std::sort(out.extensions.begin(), out.extensions.end(), [](const ExtensionRow& a, const ExtensionRow& b) {
      return a.allocated != b.allocated ? a.allocated > b.allocated : a.extension < b.extension;
    });
    std::sort(out.groups.begin(), out.groups.end(), [](const GroupRow& a, const GroupRow& b) {
      return a.allocated != b.allocated ? a.allocated > b.allocated : a.group < b.group;
    });

    out.age_bands = std::move(bands_);

    std::sort(heap_.begin(), heap_.end(), std::greater<>());
    out.largest.reserve(heap_.size());
    for (const Candidate& c : heap_) out.largest.push_back(c.second);
    return out;
  }

 private:
  int64_t chosen_time(NodeId id) const {
    switch (params_.date_kind) {
      case AgeDateKind::Acesso:
        return tree_.accessed(id);
      case AgeDateKind::Criacao:
        return tree_.created(id);
      default:
        return tree_.modified(id);
    }
  }

  // Lower-casing runs once per distinct spelling of an extension, not once
  // per file: the spelling as it stands in the name (a view into the tree's
  // name storage, stable while the tree lives) leads to its row.
  // A small direct-mapped cache in front of the map serves the few spellings
  // that make up most files without hashing whole texts.
  Totals& extension_sums(std::string_view name) {
    const std::string_view raw = extension_bytes(name);
    const size_t slot_index = raw.empty() ? 0
                                          : (raw.size() * 131 + static_cast<unsigned char>(raw.front()) * 31 +
                                             static_cast<unsigned char>(raw.back())) %
                                                kSpellingSlots;
    SpellingSlot& slot = recent_spellings_[slot_index];
    if (slot.row && slot.spelling == raw) return *slot.row;
    Totals* row;
    const auto hit = by_spelling_.find(raw);
    if (hit != by_spelling_.end()) {
      row = hit->second;
    } else {
      const std::string lower = lower_unicode(raw);
      auto it = by_extension_.find(std::string_view(lower));
      if (it == by_extension_.end()) it = by_extension_.emplace(lower, Totals{}).first;
      row = &it->second;
      by_spelling_.emplace(raw, row);
    }
    slot = {raw, row};
    return *row;
  }

  ExtensionRow next_extension_row(const std::pair<const std::string, Totals>& entry,
                                  std::unordered_map<std::string_view, Totals>& groups) const {
    const std::string_view group = extension_group(params_.type_groups, entry.first);
    const Totals& s = entry.second;
    groups[group].add(s);
    return ExtensionRow{entry.first, std::string(group), s.size, s.allocated, s.files};
  }

  const Tree& tree_;
  const int64_t now_;
  const bool by_allocated_;
  const StatsParams& params_;
  const uint64_t keep_;
  std::vector<Totals> bands_;
  std::unordered_map<std::string, Totals, TextHash, std::equal_to<>> by_extension_;
  std::unordered_map<std::string_view, Totals*> by_spelling_;
  struct SpellingSlot {
    std::string_view spelling;
    Totals* row = nullptr;
  };
  static constexpr size_t kSpellingSlots = 61;
  SpellingSlot recent_spellings_[kSpellingSlots];
  std::vector<Candidate> heap_;  // min-heap by (measure, id)
};

}  // namespace

std::string file_extension(std::string_view name) { return lower_unicode(extension_bytes(name)); }

std::string_view extension_group(std::span<const FileTypeGroup> groups, std::string_view extension) {
  for (const FileTypeGroup& g : groups)
    for (const std::string& listed : g.extensions)
      if (ascii_iequal(listed, extension)) return g.name;
  return kOtherGroup;
}

int64_t age_in_days(int64_t now, int64_t time) {
  int64_t seconds;
  if (__builtin_sub_overflow(now, time, &seconds))
    seconds = now > time ? std::numeric_limits<int64_t>::max() : std::numeric_limits<int64_t>::min();
  return seconds <= 0 ? 0 : seconds / kSecondsPerDay;
}

size_t age_band_index(std::span<const int64_t> band_starts, int64_t days) {
  for (size_t i = band_starts.size(); i-- > 0;)
    if (band_starts[i] <= days) return i;
  return 0;
}

SubtreeStats compute_subtree_stats(const Tree& tree, NodeId start, int64_t now, bool by_allocated,
                                   const StatsParams& params, WalkControl* control) {
  invariant(tree.contains(start), "node id out of range");
  bool start_in_system_folder = false;
  for (NodeId p = start; p != 0 && p != kNoNode; p = tree.parent(p))
    if (tree.is_folder(p) && is_system_folder_name(tree.name(p))) start_in_system_folder = true;

  // Depth first, last child first, as visit_files goes: the order decides
  // which of two equally large files is kept. The flag travels down with each
  // entry so that no file walks its ancestors again.
  struct Entry {
    NodeId id;
    bool in_system_folder;
  };
  Accumulator acc(tree, now, by_allocated, params);
  std::vector<Entry> stack{{start, start_in_system_folder}};
  uint64_t files = 0;
  WalkCheckpoint checkpoint(control);
  while (!stack.empty()) {
    if (checkpoint.stop(files)) break;
    const Entry e = stack.back();
    stack.pop_back();
    if (!tree.is_folder(e.id)) {
      acc.accumulate_file_stats(e.id, e.in_system_folder);
      ++files;
      continue;
    }
    for (NodeId c = tree.first_child(e.id); c != kNoNode; c = tree.next_sibling(c)) {
      const bool system = e.in_system_folder || (tree.is_folder(c) && is_system_folder_name(tree.name(c)));
      stack.push_back({c, system});
    }
  }
  checkpoint.finish(files);
  return acc.finish();
}

}  // namespace tarnwick
