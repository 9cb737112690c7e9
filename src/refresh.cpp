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

// Whether `b` follows `a` in their folder's list.
bool listed_before(const Tree& tree, NodeId a, NodeId b) {
  for (NodeId s = tree.next_sibling(a); s != kNoNode; s = tree.next_sibling(s))
    if (s == b) return true;
  return false;
}

// Whether a scan with one worker meets file `a` before file `b`: it reads
// folders depth first, the sub-folders of each in the reverse of their
// listing order (the last listed is read next), and meets a folder's files,
// in listing order, when it reads that folder. With several workers the
// order varies; a refresh settles on this one.
bool met_before(const Tree& tree, NodeId a, NodeId b) {
  std::vector<NodeId> up_a, up_b;  // from the file up to the root
  for (NodeId p = a; p != kNoNode; p = tree.parent(p)) up_a.push_back(p);
  for (NodeId p = b; p != kNoNode; p = tree.parent(p)) up_b.push_back(p);
  // Down from the root to the first level where the chains part.
  size_t i = up_a.size(), j = up_b.size();
  while (i > 0 && j > 0 && up_a[i - 1] == up_b[j - 1]) --i, --j;
  if (i == 0 || j == 0) return i == 0 && j != 0;  // one node is the other's folder: not two files
  const NodeId x = up_a[i - 1], y = up_b[j - 1];
  const bool x_file = i == 1, y_file = j == 1;
  if (x_file != y_file) return x_file;  // the common folder's own files come first
  return listed_before(tree, x, y) == x_file;
}

// Changes the allocated space of file `id` to `space`, and its folders' with it.
void set_allocation(Tree& tree, NodeId id, uint64_t space) {
  const uint64_t old = tree.allocated(id);
  if (old == space) return;
  for (NodeId p = id; p != kNoNode; p = tree.parent(p)) {
    const uint64_t a = tree.allocated(p);
    const uint64_t changed = space > old ? saturating_add(a, space - old) : saturating_sub(a, old - space);
    tree.set_totals(p, tree.size(p), changed, tree.files(p), tree.folders(p));
  }
}

// The files of several names in the re-read part before the merge: their
// ids, with the largest allocated space any of those names carried.
using SpaceById = std::unordered_map<FileId, uint64_t, FileIdHash>;

SpaceById linked_files_before(const Tree& tree, NodeId folder, const ReReadPart& part) {
  SpaceById before;
  if (tree.file_id_count() == 0) return before;
  part.for_each_file(tree, folder, [&](NodeId c) {
    if (!(tree.flags(c) & kLinked)) return;
    const FileId file = tree.file_id(c);
    if (file.empty()) return;
    uint64_t& space = before[file];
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
// all once its counted name is gone. Its space, as read again when a name
// was (else as the analysis knew it), goes to the name a scan would meet
// first, unless exactly one name already carries it.
void count_hard_links_once(Tree& tree, NodeId folder, const ReReadPart& part, const SpaceById& before) {
  std::unordered_map<FileId, std::vector<NodeId>, FileIdHash> names;  // by file: inside names first
  for (const auto& [file, space] : before) names[file];
  part.for_each_file(tree, folder, [&](NodeId c) {
    if (tree.flags(c) & kLinked) names[tree.file_id(c)].push_back(c);
  });
  names.erase(FileId{});
  if (names.empty()) return;
  std::unordered_map<FileId, size_t, FileIdHash> inside;
  for (const auto& [file, list] : names) inside[file] = list.size();
  // The names outside the part: one pass over the analysis, since a name
  // that had no other when it was read carries no mark.
  uint64_t inodes = 0;  // a quick first test on the inode's low bits
  for (const auto& [file, list] : names) inodes |= uint64_t{1} << (file.inode & 63);
  for (NodeId n = 0; n < tree.node_count(); ++n) {
    const NodeFlags flags = tree.flags(n);
    if (flags & (kFolder | kRemoved)) continue;
    const FileId file = tree.file_id(n);
    if (file.empty() || !(inodes & (uint64_t{1} << (file.inode & 63)))) continue;
    const auto it = names.find(file);
    if (it == names.end() || !tree.is_live(n) || part.holds(tree, folder, n)) continue;
    it->second.push_back(n);
  }
  for (auto& [file, list] : names) {
    if (list.empty()) continue;
    const size_t read_again = inside[file];
    uint64_t space = 0;
    for (size_t i = 0; i < list.size(); ++i)
      if (read_again == 0 || i < read_again) space = std::max(space, tree.allocated(list[i]));
    if (read_again == 0)
      if (const auto was = before.find(file); was != before.end()) space = std::max(space, was->second);
    size_t carriers = 0;
    NodeId first = list[0];
    for (NodeId n : list) {
      if (tree.allocated(n) > 0) ++carriers;
      if (met_before(tree, n, first)) first = n;
    }
    const bool settled =
        space == 0 ? carriers == 0 : carriers == 1 && std::any_of(list.begin(), list.end(), [&](NodeId n) {
                                       return tree.allocated(n) == space;
                                     });
    if (settled) continue;
    for (NodeId n : list) set_allocation(tree, n, n == first ? space : 0);
  }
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
  const SpaceById linked = linked_files_before(tree, folder, part);
  merge_and_reaggregate(tree, folder, rescanned, kept_folders);
  if (rescanned.file_id_count() > 0 || !linked.empty()) count_hard_links_once(tree, folder, part, linked);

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
