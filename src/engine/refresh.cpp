#include "engine/refresh.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <unordered_map>

#include "base/winutil.h"
#include "desktop/fs.h"

namespace tarnwick {
namespace {

// The re-read part of a refresh at `folder`: its subtree less the kept
// sub-folders (named by the re-read tree's kept ids).
class ReReadPart {
 public:
  ReReadPart(const Tree& rescanned, const std::unordered_set<NodeId>& kept_folders) {
    for (NodeId k : kept_folders) kept_names_.insert(node_name(rescanned, k));
  }
  // Calls `visit` for every live file below `folder`, outside the kept
  // sub-folders.
  template <class Visit>
  void for_each_file(const Tree& tree, NodeId folder, Visit visit) const {
    std::vector<NodeId> stack{folder};
    while (!stack.empty()) {
      const NodeId id = stack.back();
      stack.pop_back();
      for (NodeId c : tree.children(id)) {
        if (!(tree.flags(c) & kFolder))
          visit(c);
        else if (!(tree.flags(c) & kLink) && !(id == folder && is_kept(tree, c)))
          stack.push_back(c);
      }
    }
  }
  // Whether live node `id` lies in the part.
  bool holds(const Tree& tree, NodeId folder, NodeId id) const {
    NodeId below = kNoNode;
    for (NodeId p = tree.parent(id); p != kNoNode; below = p, p = tree.parent(p))
      if (p == folder) return below == kNoNode || !is_kept(tree, below);
    return false;
  }

 private:
  bool is_kept(const Tree& tree, NodeId child) const {
    return !kept_names_.empty() && (tree.flags(child) & kFolder) && kept_names_.contains(node_name(tree, child));
  }
  std::unordered_set<std::string> kept_names_;
};

// The files of several names in the re-read part before the merge, each
// with the largest allocated space any of those names carried.
LinkedFiles linked_files_before(const Tree& tree, NodeId folder, const ReReadPart& part) {
  LinkedFiles before;
  if (tree.file_id_count() == 0) return before;
  part.for_each_file(tree, folder, [&](NodeId c) {
    if (!(tree.flags(c) & kLinked)) return;
    const FileId file = tree.file_id(c);
    if (file.empty()) return;
    uint64_t& space = before[file].known_space;
    space = std::max(space, tree.allocated(c));
  });
  return before;
}

// After a re-read was merged at `folder`, every file that had several names
// in it, before or now, is counted once over the whole analysis, as a fresh
// scan counts it: the names read again, the names left outside the re-read
// part (which a name made since the scan may share a file with, even one
// that had a single name then), and the names that are gone, whose space
// another name may have to take up. The re-read's filters saw only their
// own pieces, so such a file may be counted in several of them, or not at
// all once its counted name is gone.
void count_hard_links_once(Tree& tree, NodeId folder, const ReReadPart& part, LinkedFiles&& files) {
  part.for_each_file(tree, folder, [&](NodeId c) {
    if (tree.flags(c) & kLinked) files[tree.file_id(c)].read_again.push_back(c);
  });
  count_linked_files_once(tree, std::move(files), [&](NodeId n) { return part.holds(tree, folder, n); });
}

}  // namespace

std::unordered_set<std::string> known_subfolders(const Tree& tree, NodeId folder) {
  std::unordered_set<std::string> names;
  for (NodeId c : tree.children(folder))
    if ((tree.flags(c) & (kFolder | kLink)) == kFolder) names.insert(node_name(tree, c));
  return names;
}

Result<Listing, IoError> list_folder_filtered(const std::string& folder, const ScanOptions& options,
                                              const ListingOps& ops) {
  ScanFilter filter = build_scan_filter(options);
  auto listing = list_directory(folder, filter.count_hard_links_once(), ops);
  if (!listing) return listing;
  filter_listing(filter, folder, listing->entries);
  return listing;
}

RefreshOutcome run_folder_rescan(const std::string& folder,
                                 const std::optional<std::unordered_set<std::string>>& known_subfolders,
                                 const ScanOptions& options, const ScanControl& control,
                                 const PoolSettings& settings) {
  const auto real = check_real_folder(folder);
  if (!real) {
    if (real.error().is_not_found()) return RefreshFolderGone{};
    return RefreshFailed{io_error_text(real.error())};
  }
  if (!*real) return RefreshFolderGone{};  // also a link put in its place
  if (auto probe = open_folder(folder); !probe) return RefreshFailed{io_error_text(probe.error())};

  Tree tree = known_subfolders ? new_tree(folder) : scan_tree(folder, options, control, settings);
  std::unordered_set<NodeId> kept;
  if (known_subfolders) {
    auto listing = list_folder_filtered(folder, options, settings.ops ? *settings.ops : system_listing_ops());
    if (!listing) return RefreshFailed{io_error_text(listing.error())};
    const std::vector<NodeId> ids = add_scanned_children(tree, 0, std::move(listing->entries));
    if (!listing->trailing_error.empty())
      mark_unreadable(tree, 0, display_text(folder) + ": " + listing->trailing_error);
    for (NodeId id : ids) {
      if (known_subfolders->count(node_name(tree, id))) {
        kept.insert(id);
        continue;
      }
      if (control.cancel.load()) break;  // the outcome is Cancelled anyway
      const Tree sub = scan_tree(node_path(tree, id), options, control, settings);
      merge_and_reaggregate(tree, id, sub, {});
      for (const std::string& m : sub.errors()) tree.errors().push_back(m);
      tree.set_error_count(tree.error_count() + sub.error_count());
    }
  }
  if (control.cancel.load()) return RefreshCancelled{};
  if ((tree.flags(0) & kUnreadable) && tree.children(0).empty()) return RefreshFailed{"a pasta não pôde ser lida"};
  return RefreshRescanned{std::move(tree), std::move(kept)};
}

void apply_folder_rescan(Tree& tree, NodeId folder, const Tree& rescanned,
                         const std::unordered_set<NodeId>& kept_folders) {
  const std::string text = display_text(node_path(tree, folder));
  const std::string own = text + ": ";
  const std::string below = (!text.empty() && text.back() == '/') ? text : text + "/";
  const auto starts_with = [](const std::string& s, const std::string& prefix) {
    return s.compare(0, prefix.size(), prefix) == 0;
  };
  std::vector<std::string>& errors = tree.errors();
  const size_t before = errors.size();
  errors.erase(std::remove_if(errors.begin(), errors.end(),
                              [&](const std::string& m) {
                                return starts_with(m, own) || (kept_folders.empty() && starts_with(m, below));
                              }),
               errors.end());
  const uint64_t removed = before - errors.size();
  tree.set_error_count(tree.error_count() > removed ? tree.error_count() - removed : 0);

  const ReReadPart part(rescanned, kept_folders);
  LinkedFiles linked = linked_files_before(tree, folder, part);
  merge_and_reaggregate(tree, folder, rescanned, kept_folders);
  if (rescanned.file_id_count() > 0 || !linked.empty()) count_hard_links_once(tree, folder, part, std::move(linked));

  tree.set_error_count(tree.error_count() + rescanned.error_count());
  for (const std::string& m : rescanned.errors()) {
    if (errors.size() >= kMaxErrorMessages) break;
    errors.push_back(m);
  }
}

bool wants_merge_ahead(const RefreshOutcome& outcome, size_t min_nodes) {
  const auto* rescanned = std::get_if<RefreshRescanned>(&outcome);
  return rescanned && rescanned->tree.node_count() >= min_nodes;
}

std::optional<AnalysisCopy> copy_for_merge_ahead(const Tree& analysis, NodeId folder) {
  if (!analysis.is_live(folder)) return std::nullopt;
  return AnalysisCopy{analysis.copy(), analysis.generation()};
}

void merge_ahead(RefreshOutcome& outcome, AnalysisCopy copy, NodeId folder, const std::atomic<bool>& cancel) {
  auto* rescanned = std::get_if<RefreshRescanned>(&outcome);
  if (!rescanned) return;
  if (cancel.load()) {
    outcome = RefreshCancelled{};
    return;
  }
  apply_folder_rescan(copy.tree, folder, rescanned->tree, rescanned->kept_folders);
  if (cancel.load()) {
    outcome = RefreshCancelled{};
    return;
  }
  outcome = RefreshMerged{std::move(copy.tree), copy.generation};
}

void merge_ahead(RefreshOutcome& outcome, const LockedTree& analysis, NodeId folder, const std::atomic<bool>& cancel,
                 size_t min_nodes) {
  if (!wants_merge_ahead(outcome, min_nodes)) return;
  std::optional<AnalysisCopy> copy = copy_for_merge_ahead(*analysis.read(), folder);
  if (copy) merge_ahead(outcome, std::move(*copy), folder, cancel);
}

}  // namespace tarnwick
