#include "refresh.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <unordered_map>

#include "fs.h"
#include "saturating.h"
#include "winutil.h"

namespace tarnwick {
namespace {

// Takes a name's allocated space out of it and out of every folder above it.
void take_allocation(Tree& tree, NodeId id) {
  const uint64_t space = tree.allocated(id);
  tree.set_file_id(id, {});
  if (space == 0) return;
  for (NodeId p = id; p != kNoNode; p = tree.parent(p))
    tree.set_totals(p, tree.size(p), saturating_sub(tree.allocated(p), space), tree.files(p), tree.folders(p));
}

// After a re-read was merged at `folder`: a file whose names lie both in the
// re-read part (the folder's subtree, less the kept sub-folders) and outside
// it was counted once by the analysis and once more by the re-read, whose
// filter saw only its own part. The allocation stays where the analysis has
// it: with a live name outside when there is one, else with the first name
// inside; every other name inside gives it up. Names of one file in two
// separately filtered pieces of a shallow re-read are settled the same way.
void count_hard_links_once(Tree& tree, NodeId folder, const Tree& rescanned,
                           const std::unordered_set<NodeId>& kept_folders) {
  if (rescanned.file_id_count() == 0) return;  // no name inside carries an id now
  std::unordered_set<std::string> kept_names;
  for (NodeId k : kept_folders) kept_names.insert(node_name(rescanned, k));
  std::unordered_map<FileId, NodeId, FileIdHash> inside;
  std::vector<NodeId> stack{folder};
  while (!stack.empty()) {
    const NodeId id = stack.back();
    stack.pop_back();
    for (NodeId c : tree.children(id)) {
      if (tree.flags(c) & kFolder) {
        if (id != folder || kept_names.empty() || !kept_names.contains(node_name(tree, c))) stack.push_back(c);
        continue;
      }
      const FileId file = tree.file_id(c);
      if (!file.empty() && !inside.emplace(file, c).second) take_allocation(tree, c);  // counted inside already
    }
  }
  if (inside.empty()) return;
  std::vector<NodeId> counted_outside;
  tree.for_each_file_id([&](NodeId n, const FileId& file) {
    const auto it = inside.find(file);
    // Every live name inside that still holds an id is in `inside`: another
    // live one lies outside.
    if (it == inside.end() || it->second == n || !tree.is_live(n)) return;
    counted_outside.push_back(it->second);
    inside.erase(it);
  });
  for (NodeId id : counted_outside) take_allocation(tree, id);
}

}  // namespace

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

  merge_and_reaggregate(tree, folder, rescanned, kept_folders);
  count_hard_links_once(tree, folder, rescanned, kept_folders);

  tree.set_error_count(tree.error_count() + rescanned.error_count());
  for (const std::string& m : rescanned.errors()) {
    if (errors.size() >= kMaxErrorMessages) break;
    errors.push_back(m);
  }
}

}  // namespace tarnwick
