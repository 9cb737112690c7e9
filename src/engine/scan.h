// The scanner: a pool of worker threads that reads folders into a shared tree,
// and the engine half of starting an analysis.
//
// Each worker takes the newest folder from a shared stack, lists and filters
// it without holding any lock, inserts it under the tree's write lock (one
// short section per folder) and pushes its real sub-folders. The window reads
// the same tree meanwhile. Three locks are involved (the stack, the filter's
// seen ids, the tree) and no thread ever holds two of them.
//
// Starting an analysis, as the application does it:
//   auto roots = prepare_roots(paths);           // absolute, checked
//   if (!roots) notice("Não foi possível analisar", roots.error()); ...
//   if (roots->empty()) return;
//   ... recent list, volume readings, view reset ...
//   replace_analysis(app.analysis, start_scan(*roots, options, repaint));
// start_scan returns once the scan thread runs; replace_analysis then stops
// and releases the analysis that was open before.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/result.h"
#include "desktop/listing.h"
#include "engine/masks.h"
#include "engine/model.h"

namespace tarnwick {

// What a running analysis shares with the window. The window sets cancel and
// paused; elapsed and then done are stored once, when the scan has ended.
struct ScanControl {
  std::atomic<uint64_t> elapsed_ms{0};
  std::atomic<bool> done{false};
  std::atomic<bool> cancel{false};
  std::atomic<bool> paused{false};
};

// An open folder kept while folders below it wait to be read (private to
// the pool).
struct FolderAnchor;
// A folder whose sub-folders are still being read, with the totals that
// have not yet been added to the folders far above it (private to the pool).
struct FolderFrame;

// One folder waiting to be read: its node and its full path. A job the pool
// makes also names an open folder above it, and is opened below that folder
// rather than by its path, so that reaching a folder costs the same at any
// depth and no link swapped in on the way is followed.
struct ScanJob {
  NodeId node = 0;
  std::string path;
  std::shared_ptr<FolderAnchor> anchor = {};  // none: opened by its path
  std::shared_ptr<FolderFrame> above = {};    // the folder it is in; none for a folder given to the pool
};

// Workers for a processor count: 0 (unknown) gives 4, otherwise 2 to 12.
unsigned worker_count_for(unsigned processors);
// Workers for the processors this process may run on.
unsigned scan_worker_count();

// How a pool runs; the defaults are what an analysis uses.
struct PoolSettings {
  unsigned workers = 0;               // 0: scan_worker_count()
  const ListingOps* ops = nullptr;    // nullptr: the system's calls
};

// Folder handles one pool keeps open for the folders waiting below them, at
// most; the workers' own listings come on top (one each). Past this, a
// folder's sub-folders wait on a handle further up.
inline constexpr int kMaxAnchoredFolders = 128;

// Levels between the folders where totals wait (see run_scan_workers).
inline constexpr size_t kEagerLevels = 8;

// Reads the folders of `jobs` (at least one) and everything below them into
// the tree, and returns when every worker has ended: all read, or cancel
// raised (each worker still inserts the folder it is reading). While paused,
// the workers take no folder and do not end. Unreadable folders are flagged
// and their messages kept; they never stop the scan. The caller holds no lock.
//
// A listing's totals go at once to its folder and the folders above it, up
// to the nearest level (counted from the folders given to the pool) that is
// a multiple of kEagerLevels; what they add to folders further up waits in
// the folder at that level until it has been read completely, and then
// travels up the same way. So an insertion costs the same at any depth, the
// totals of a tree less deep than that are current at every moment, those of
// deeper ones catch up folder by folder, and all are exact when this returns.
void run_scan_workers(std::vector<ScanJob> jobs, const SharedTree& tree, const ScanControl& control,
                      ScanFilter& filter, const PoolSettings& settings = {});

// Reads one folder into a fresh tree, with a filter of its own.
Tree scan_tree(const std::string& folder, const ScanOptions& options, const ScanControl& control,
               const PoolSettings& settings = {});

// An analysis that is open in the window.
struct OpenAnalysis {
  SharedTree tree;
  std::shared_ptr<ScanControl> control;
  std::chrono::steady_clock::time_point start;
};

// A finished analysis made of a tree read from a file: done, elapsed 0.
OpenAnalysis wrap_loaded_tree(Tree tree);

bool is_scan_cancelled(const OpenAnalysis& analysis);
void cancel_scan(const OpenAnalysis& analysis);
bool is_scan_done(const OpenAnalysis& analysis);
// The stored duration once done; until then the time since the start.
std::chrono::milliseconds scan_elapsed(const OpenAnalysis& analysis);

// The roots made absolute (lexically) and checked: each must be a folder,
// readable as such, and not a link. Fails with the text of the refusal,
// "A pasta não existe ou não está acessível:\n{}" for the first bad root.
// Of the rest, a root that repeats another or lies inside one is left out
// (see RootSet), so that no folder is read twice. An empty list is returned
// as it is (the caller then starts nothing).
Result<std::vector<std::string>, std::string> prepare_roots(std::vector<std::string> roots);

// The tree of a new analysis and its first jobs: for one root its own tree;
// for several, a root named "Caminhos selecionados" (with an empty root
// path) holding one folder per root, named by the root's full path.
struct AnalysisSeed {
  Tree tree;
  std::vector<ScanJob> jobs;
};
AnalysisSeed build_analysis_tree(const std::vector<std::string>& roots);

// The body of an analysis's scan thread: runs the pool, stores the elapsed
// time and then done, and calls `repaint` (when set).
void run_scan_thread(std::vector<ScanJob> jobs, ScanFilter filter, std::chrono::steady_clock::time_point start,
                     SharedTree tree, std::shared_ptr<ScanControl> control, std::function<void()> repaint,
                     PoolSettings settings = {});

// Starts the analysis of prepared, non-empty roots on a detached scan thread
// and returns it open. `repaint` is called from the scan thread at its end.
OpenAnalysis start_scan(const std::vector<std::string>& roots, const ScanOptions& options,
                        std::function<void()> repaint, const PoolSettings& settings = {});

// Makes `next` the open analysis; the one open before is cancelled and
// released (its scan thread ends on its own).
void replace_analysis(std::optional<OpenAnalysis>& slot, OpenAnalysis next);

}  // namespace tarnwick
