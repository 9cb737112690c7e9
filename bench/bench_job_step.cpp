// The job step of a frame at scale: a full re-read of the root of a
// 1,000,000-node analysis merged by apply_refresh_result, 10,000 finished
// items of a move drained in one step, and a navigation repair over 5,000
// find hits and 10,000 duplicate entries.
#include <algorithm>
#include <cstdio>
#include <vector>

#include "bench_support.h"
#include "ui/jobs/move_job.h"
#include "ui/jobs/refresh_job.h"
#include "ui/state/app_state.h"
#include "ui/state/navigation_repair.h"

using namespace tarnwick;

namespace {

constexpr uint32_t kNodes = 1000000;

// Milliseconds of wall-clock time since `start`.
double ms(std::chrono::steady_clock::time_point start) { return 1000 * bench::seconds_since(start); }

// Takes its own copy, sorts it and returns the middle element: index 1 of the 3 merges, index 2 of
// the 5 drains or repairs.
double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// The control is marked done so the analysis stands as a finished scan, and the root path is read
// before the tree is moved away.
void open(AppState& state, Tree tree) {
  auto control = std::make_shared<ScanControl>();
  control->done.store(true);
  state.roots = {tree.root_path()};
  state.analysis = OpenAnalysis{make_shared_tree(std::move(tree)), control, std::chrono::steady_clock::now()};
}

// Every live file, in id order.
std::vector<NodeId> files_of(const Tree& tree) {
  // Ids start at 1, so node 0, the root, is never listed.
  std::vector<NodeId> files;
  for (NodeId id = 1; id < tree.node_count(); ++id)
    if (!(tree.flags(id) & kFolder) && tree.is_live(id)) files.push_back(id);
  return files;
}

// Each merge gets a fresh state and tree, so every timing starts from the same untouched analysis.
double merge_once() {
  AppState state;
  open(state, bench::build_synthetic_tree(kNodes));
  Tree again = bench::build_synthetic_tree(kNodes);
  auto [sender, receiver] = make_channel<RefreshResult>();
  auto control = std::make_shared<ScanControl>();
  state.jobs.add(std::make_unique<RefreshJob>(
      JobHandle<RefreshResult>{std::move(receiver),
                               JobThread(std::shared_ptr<std::atomic<bool>>(control, &control->cancel), nullptr)},
      RefreshRequest{0, true, true}, control));
  // The result is already waiting in the channel, so the timed call measures only the merge.
  sender.send(RefreshResult{std::nullopt, {}, RefreshRescanned{std::move(again), {}}});
  const auto start = std::chrono::steady_clock::now();
  apply_refresh_result(state);
  const double took = ms(start);
  if (state.jobs.find<RefreshJob>() || check_tree(*state.analysis->tree->read()) != "")
    std::fprintf(stderr, "merge failed\n");
  return took;
}

// Uses `files[from]` to `files[from + 9999]`; with `from = run * 10000` the five runs take
// distinct slices, 50,000 files in all.
double drain_once(AppState& state, Toolkit& toolkit, const std::vector<NodeId>& files, size_t from) {
  auto [sender, receiver] = make_channel<RecycleProgress>();
  std::vector<RecycleItem> items;
  for (size_t i = 0; i < 10000; ++i) {
    items.push_back(RecycleItem{"", files[from + i], false});
    // Every item's start and finish is queued before the job exists, so one drain finds all 20,000
    // messages at once.
    sender.send(RecycleStarted{i});
    sender.send(RecycleFinished{i, Ok{}});
  }
  state.jobs.add(
      std::make_unique<RecycleJob>(JobHandle<RecycleProgress>{std::move(receiver), JobThread()}, std::move(items)));
  { auto gone = std::move(sender); }
  const auto start = std::chrono::steady_clock::now();
  drain_recycle_results(state, toolkit);
  const double took = ms(start);
  if (state.jobs.find<RecycleJob>()) std::fprintf(stderr, "drain failed\n");
  // Clears the refreshes the drain queued, so the next run starts with an empty queue.
  state.refresh_queue.clear();
  return took;
}

}  // namespace

int main() {
  std::vector<double> merges;
  for (int i = 0; i < 3; ++i) merges.push_back(merge_once());

  AppState state;
  Toolkit toolkit;
  open(state, bench::build_synthetic_tree(kNodes));
  const std::vector<NodeId> files = files_of(*state.analysis->tree->read());
  std::vector<double> drains;
  for (size_t run = 0; run < 5; ++run) drains.push_back(drain_once(state, toolkit, files, run * 10000));

  // 5,000 hits (folders and files, some nested) and 5,000 groups of two.
  std::vector<NodeId> live = files_of(*state.analysis->tree->read());
  FindResult hits;
  // Every fifth hit is id `i + 1` (i = 0 gives node 1), the rest `live[i * 97]`, up to
  // `live[484903]` at i = 4999.
  for (size_t i = 0; i < 5000; ++i) hits.ids.push_back(i % 5 == 0 ? static_cast<NodeId>(i + 1) : live[i * 97]);
  hits.match_count = 12000;
  std::vector<DuplicateGroup> groups(5000);
  for (size_t i = 0; i < groups.size(); ++i)
    for (size_t k = 0; k < 2; ++k) {
      // Group 0 takes `live[0]` and `live[53]`; the last reaches `live[529947]`.
      const NodeId n = live[(i * 2 + k) * 53];
      groups[i].entries.push_back(DuplicateEntry{"", "", 1, 0, n});
      // The first entry of each group is marked, as a copy would be.
      if (k == 0) state.duplicates.marks.marked.insert(n);
    }
  std::vector<double> repairs;
  for (int run = 0; run < 5; ++run) {
    // Restored before each run so every repair starts from the same hits, groups and back stack.
    state.find.result = hits;
    state.duplicates.result = groups;
    state.back_stack = {live[1], live[2], live[3]};
    const auto start = std::chrono::steady_clock::now();
    repair_navigation(state);
    repairs.push_back(ms(start));
  }
  std::printf("nodes=%u merge_ms=%.1f drain_ms=%.1f repair_ms=%.1f\n", kNodes, median(merges), median(drains),
              median(repairs));
  return 0;
}
