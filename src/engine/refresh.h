// Reading one folder of an open analysis again and merging it into the tree.
//
// The re-reading runs on the refresh job's thread into a separate tree and
// never touches the analysis; the window then applies the result under the
// tree's write lock. A deep refresh reads the whole subtree again; a shallow
// one reads the folder's own entries and, in full, only the sub-folders it
// did not know, while the known ones keep their subtrees.
#pragma once

#include <atomic>
#include <cstddef>
#include <optional>
#include <string>
#include <unordered_set>
#include <variant>

#include "base/result.h"
#include "desktop/listing.h"
#include "engine/masks.h"
#include "engine/model.h"
#include "engine/scan.h"

namespace tarnwick {

// The folder was read again: `tree` has the folder as its root;
// `kept_folders` are its sub-folders (ids of `tree`) that were not read
// because the analysis already holds them.
struct RefreshRescanned {
  Tree tree;
  std::unordered_set<NodeId> kept_folders;
};
// The path is gone, is no longer a folder, or is now a link.
struct RefreshFolderGone {};
// The cancel flag was raised during the reading.
struct RefreshCancelled {};
// The folder cannot be read; `text` says why.
struct RefreshFailed {
  std::string text;
};
// A big re-read merged ahead, off the window's thread (merge_ahead): `tree`
// is a copy of the whole analysis with the re-read merged into it, made
// when the analysis was at `base_generation`. It takes the analysis's place
// in one step while the analysis is still at that generation.
struct RefreshMerged {
  Tree tree;
  uint64_t base_generation = 0;
};
using RefreshOutcome =
    std::variant<RefreshRescanned, RefreshFolderGone, RefreshCancelled, RefreshFailed, RefreshMerged>;

// Reads `folder` again. `known_subfolders` is absent for a deep refresh; for a
// shallow one it holds the names (node_name) of the folder's current
// sub-folders. Only `control.cancel` is looked at.
RefreshOutcome run_folder_rescan(const std::string& folder,
                                 const std::optional<std::unordered_set<std::string>>& known_subfolders,
                                 const ScanOptions& options, const ScanControl& control,
                                 const PoolSettings& settings = {});

// The names (node_name) a shallow refresh of `folder` passes as its known
// sub-folders: those of its sub-folders that are real folders. A link to a
// folder is never known: it may be a folder by now, which is then read.
std::unordered_set<std::string> known_subfolders(const Tree& tree, NodeId folder);

// One listing through a filter of its own (so with no file ids seen yet).
Result<Listing, IoError> list_folder_filtered(const std::string& folder, const ScanOptions& options,
                                              const ListingOps& ops = system_listing_ops());

// Merges a Rescanned result into the analysis at node `folder`: the folder's
// own error messages (and, unless sub-folders were kept, those below it) are
// replaced by the new ones; items still there keep their ids, vanished ones
// are flagged removed, and the totals up to the root are recomputed. With
// hard links counted once, a file with names both in the re-read part and
// elsewhere in the analysis still has its allocated space counted once (see
// Tree::file_id). The caller holds the write lock and has checked that
// `folder` is live.
void apply_folder_rescan(Tree& tree, NodeId folder, const Tree& rescanned,
                         const std::unordered_set<NodeId>& kept_folders);

// A re-read of at least this many nodes is merged ahead: merged in place,
// the merge would hold the analysis's write lock too long for the window.
inline constexpr size_t kMergeAheadNodes = 20'000;

// Turns a Rescanned outcome of `folder` with at least `min_nodes` nodes into
// Merged: the analysis is copied under its read lock (nothing when `folder`
// is not live: the outcome stays as it is) and apply_folder_rescan runs on
// the copy, outside every lock. A cancel seen after the copy or the merge
// makes the outcome Cancelled. Any other outcome is left alone.
void merge_ahead(RefreshOutcome& outcome, const LockedTree& analysis, NodeId folder, const std::atomic<bool>& cancel,
                 size_t min_nodes = kMergeAheadNodes);

// merge_ahead in its three steps, for a caller that reaches the analysis
// only through a copying function of its own: whether the outcome is one to
// merge ahead; the copy, taken under the read lock (none when `folder` is
// not live); and the merge into that copy, outside every lock.
struct AnalysisCopy {
  Tree tree;
  uint64_t generation = 0;
};
bool wants_merge_ahead(const RefreshOutcome& outcome, size_t min_nodes = kMergeAheadNodes);
std::optional<AnalysisCopy> copy_for_merge_ahead(const Tree& analysis, NodeId folder);
void merge_ahead(RefreshOutcome& outcome, AnalysisCopy copy, NodeId folder, const std::atomic<bool>& cancel);

}  // namespace tarnwick
