#include "engine/scan.h"

#include <sched.h>
#include <sys/stat.h>

#include <algorithm>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>

#include "base/invariant.h"
#include "base/winutil.h"
#include "desktop/fs.h"
#include "engine/roots.h"
#include "engine/scan_frames.h"

namespace tarnwick {
namespace {

using Clock = std::chrono::steady_clock;

// Idle workers re-check the flags at least this often: pause, resume and
// stop do not touch the queue, so nothing else would wake them.
constexpr auto kIdleWait = std::chrono::milliseconds(60);

}  // namespace

struct FolderAnchor {
  UniqueFd folder;
  FolderDeviceId device;               // of every folder opened below it
  size_t below_at = 0;                 // where the names below it start in a job's path
  std::atomic<uint32_t> waiting{0};    // jobs still to be opened below it
};

namespace {

// The reference being released by a frame destructor further out on this
// thread, when there is one: a frame freed while it runs leaves its own
// `above` there instead of releasing it in place.
thread_local std::shared_ptr<FolderFrame>* t_releasing_above = nullptr;

}  // namespace

FolderFrame::~FolderFrame() {
  // Whether a reference is the last one is known only to the release that
  // drops it (an ordered operation): a count read before that (relaxed)
  // would not order this thread's writes after another holder's reads.
  if (t_releasing_above) {
    *t_releasing_above = std::move(above);
    return;
  }
  if (!above) return;
  std::shared_ptr<FolderFrame> next = std::move(above);
  t_releasing_above = &next;
  while (next) {
    // Frees the frame when this was its last reference; its destructor then
    // hands its own `above` over through `next`.
    std::shared_ptr<FolderFrame> releasing = std::move(next);
  }
  t_releasing_above = nullptr;
}

namespace {

// The folders holding totals owed to the folders above them. Guarded by the
// tree's write lock.
struct TotalsInTransit {
  std::vector<std::shared_ptr<FolderFrame>> frames;  // those owing, and some that no longer do
  size_t owing = 0;

  void owe(FolderFrame& frame, const TotalsDelta& delta) {
    if (frame.owed.empty()) ++owing;
    frame.owed.add(delta);
    if (!frame.listed) {
      frame.listed = true;
      frames.push_back(frame.shared_from_this());
      // Frames that have paid go once they are the majority.
      if (frames.size() >= 64 && frames.size() >= 2 * owing) {
        std::erase_if(frames, [](const std::shared_ptr<FolderFrame>& f) {
          if (!f->owed.empty()) return false;
          f->listed = false;
          return true;
        });
      }
    }
  }
  TotalsDelta take(FolderFrame& frame) {
    TotalsDelta delta = frame.owed;
    if (!delta.empty()) --owing;
    frame.owed = {};
    return delta;
  }
};

// Adds `delta` to `from` and the folders above it up to the checkpoint of
// `chain` (all the way up when there is none); the checkpoint owes it to the
// folders above. `chain` is the frame of `from` or of its parent.
void pass_up(Tree& tree, TotalsInTransit& transit, NodeId from, FolderFrame* chain, const TotalsDelta& delta) {
  FolderFrame* const stop = chain ? chain->checkpoint : nullptr;
  if (!stop) {
    add_to_ancestors(tree, from, delta);
    return;
  }
  const size_t levels = chain->depth - stop->depth + (chain->node == from ? 1 : 2);
  const NodeId reached = add_to_ancestors(tree, from, delta, levels);
  if (reached == kNoNode) return;  // an empty delta
  invariant(reached == stop->node, "totals stopped short of their folder");
  transit.owe(*stop, delta);
}

// One sub-folder of `frame`'s folder has been read completely; so, maybe,
// has that folder and the ones above it. Each passes on what it owes.
void sub_folder_done(Tree& tree, TotalsInTransit& transit, FolderFrame* frame) {
  for (; frame; frame = frame->above.get()) {
    if (--frame->pending > 0) return;
    if (!frame->owed.empty()) pass_up(tree, transit, tree.parent(frame->node), frame->above.get(), transit.take(*frame));
  }
}

// After the pool: everything still owed (a stopped scan) goes up, the
// deepest folders first, so that what they pass on is passed on in turn.
void settle_totals(Tree& tree, TotalsInTransit& transit) {
  auto deeper_last = [](const std::shared_ptr<FolderFrame>& a, const std::shared_ptr<FolderFrame>& b) {
    return a->node < b->node;  // a folder's id is larger than its ancestors'
  };
  std::vector<std::shared_ptr<FolderFrame>> heap;
  bool changed = false;
  for (;;) {
    for (auto& f : transit.frames) {
      f->listed = false;
      if (!f->owed.empty()) {
        heap.push_back(std::move(f));
        std::push_heap(heap.begin(), heap.end(), deeper_last);
      }
    }
    transit.frames.clear();
    if (heap.empty()) break;
    std::pop_heap(heap.begin(), heap.end(), deeper_last);
    std::shared_ptr<FolderFrame> frame = std::move(heap.back());
    heap.pop_back();
    if (frame->owed.empty()) continue;
    pass_up(tree, transit, tree.parent(frame->node), frame->above.get(), transit.take(*frame));
    changed = true;
  }
  if (changed) tree.bump_generation();
}

inline void cpu_relax() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#elif defined(__aarch64__)
  asm volatile("yield");
#endif
}

// One step of waiting for another worker: spin a while, then let the
// system run others (the one waited for may have been descheduled).
inline void back_off(int& spins) {
  if (++spins < 256) {
    cpu_relax();
  } else {
    std::this_thread::yield();
    spins = 0;
  }
}

// A lock for sections of a few instructions that every worker enters once
// per folder: a wait in the kernel would cost far more than the section.
class SpinMutex {
 public:
  void lock() {
    int spins = 0;
    while (busy_.exchange(true, std::memory_order_acquire)) {
      while (busy_.load(std::memory_order_relaxed)) back_off(spins);
    }
  }
  void unlock() { busy_.store(false, std::memory_order_release); }

 private:
  std::atomic<bool> busy_{false};
};

// What reading one folder changes in the tree, published under the write
// lock in the order the listings reserved their ids.
struct Publication {
  NodeId node = 0;
  std::shared_ptr<FolderFrame> above;        // of the folder's job
  std::shared_ptr<FolderFrame> frame;        // the folder's own, when it has sub-folders
  std::optional<PreparedChildren> children;  // none: the folder could not be read
  std::string message;                       // why the folder is unreadable, if it is
};

void publish_one(Tree& tree, TotalsInTransit& transit, Publication& p) {
  if (!p.children) {
    mark_unreadable(tree, p.node, std::move(p.message));
    sub_folder_done(tree, transit, p.above.get());
    return;
  }
  TotalsDelta delta;
  link_prepared_children(tree, p.node, std::move(*p.children), delta);
  pass_up(tree, transit, p.node, p.frame ? p.frame.get() : p.above.get(), delta);
  if (!p.frame) sub_folder_done(tree, transit, p.above.get());
  if (!p.message.empty()) mark_unreadable(tree, p.node, std::move(p.message));
}

struct WorkQueue {
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<ScanJob> stack;  // newest folder last, taken first
  size_t in_flight = 0;        // taken and not yet inserted
  size_t idle = 0;             // workers waiting for work
  uint32_t counter = 0;        // bumped at every change; idle workers wait on it
  std::atomic<int> anchored{0};  // folder handles kept for waiting sub-folders

  // Each folder read takes a ticket, and its nodes their ids, in one turn of
  // `reserve_mutex`; the nodes are written outside every lock and published
  // in ticket order, so that ids stay dense and each listing is published
  // after the one that holds its folder.
  SpinMutex reserve_mutex;
  uint64_t next_ticket = 0;  // guarded by reserve_mutex
  // Publications handed over, in a ring by ticket: the owner of ticket t
  // fills slot t % kRing once ticket t - kRing has been published.
  static constexpr uint64_t kRing = 1024;
  struct Slot {
    std::atomic<bool> ready{false};
    Publication publication;
  };
  std::unique_ptr<Slot[]> ring = std::make_unique<Slot[]>(kRing);
  std::atomic<uint64_t> published{0};   // tickets published so far
  std::atomic<bool> publishing{false};  // a worker is publishing
  TotalsInTransit transit;              // guarded by the tree's write lock
};

// A ticket, and ids and name room for `children` when given.
uint64_t reserve_ticket(WorkQueue& queue, LockedTree& tree, NodeId folder, PreparedChildren* children) {
  std::lock_guard<SpinMutex> turn(queue.reserve_mutex);
  if (children && !tree.unlocked().reserve_children(folder, *children, false)) {
    auto locked = tree.write();  // the name storage moves: no reader may look
    invariant(locked->reserve_children(folder, *children, true), "a reservation failed with readers excluded");
  }
  return queue.next_ticket++;
}

// A job is done with its anchor once it has opened its folder (or failed
// to); the last one closes the anchor's handle.
void leave_anchor(WorkQueue& queue, const std::shared_ptr<FolderAnchor>& anchor) {
  if (anchor && anchor->waiting.fetch_sub(1, std::memory_order_acq_rel) == 1) {
    anchor->folder = UniqueFd();
    queue.anchored.fetch_sub(1, std::memory_order_relaxed);
  }
}

Result<UniqueFd, IoError> open_job_folder(const ScanJob& job, const ListingOps& ops) {
  if (!job.anchor) return open_folder(job.path, ops);
  return open_folder_below(job.anchor->folder.get(), std::string_view(job.path).substr(job.anchor->below_at), ops);
}

std::string unreadable_message(const std::string& path, const std::string& what) {
  return display_text(path) + ": " + what;
}

// The tree's write lock. Sections are a few microseconds long, while a
// thread that blocks pays for two context switches; so spin a little first.
LockedTree::Write write_lock(LockedTree& tree) {
  for (int i = 0; i < 64; ++i) {
    if (auto w = tree.try_write()) return std::move(*w);
    for (int k = 0; k < 32; ++k) cpu_relax();
  }
  return tree.write();
}

// Hands over the publication of `ticket`. One worker at a time publishes,
// under the write lock, every publication that is ready in ticket order;
// the others hand theirs over and go on reading, never waiting for a lock.
void publish(WorkQueue& queue, LockedTree& tree, uint64_t ticket, Publication p) {
  // Only when the ring is full, which takes a worker stopped for long in the
  // middle of a folder, is there anything to wait for.
  for (int spins = 0; ticket - queue.published.load(std::memory_order_acquire) >= WorkQueue::kRing;) back_off(spins);
  WorkQueue::Slot& mine = queue.ring[ticket % WorkQueue::kRing];
  mine.publication = std::move(p);
  mine.ready.store(true, std::memory_order_seq_cst);
  std::vector<Publication> done;  // freed after the lock
  for (;;) {
    if (queue.publishing.exchange(true, std::memory_order_seq_cst)) return;  // the publisher will see it
    {
      auto locked = write_lock(tree);
      uint64_t next = queue.published.load(std::memory_order_relaxed);
      for (;;) {
        WorkQueue::Slot& slot = queue.ring[next % WorkQueue::kRing];
        if (!slot.ready.load(std::memory_order_acquire)) break;
        publish_one(*locked, queue.transit, slot.publication);
        done.push_back(std::move(slot.publication));
        slot.publication = Publication{};
        slot.ready.store(false, std::memory_order_relaxed);
        queue.published.store(++next, std::memory_order_release);
      }
    }
    queue.publishing.store(false, std::memory_order_seq_cst);
    // A hand-over between the last look and the flag going down found the
    // flag up and left its publication to this worker.
    const uint64_t next = queue.published.load(std::memory_order_relaxed);
    if (!queue.ring[next % WorkQueue::kRing].ready.load(std::memory_order_seq_cst)) return;
  }
}

// Lists, filters and inserts one folder; returns the jobs of its sub-folders.
std::vector<ScanJob> read_folder(const ScanJob& job, WorkQueue& queue, LockedTree& tree, ScanFilter& filter,
                                 const ListingOps& ops) {
  std::vector<ScanJob> jobs;
  auto folder = open_job_folder(job, ops);
  // Folders are entered only on their parent's device, so the device of
  // the anchor's folder is this one's too.
  FolderDeviceId device = job.anchor ? job.anchor->device : FolderDeviceId{};
  auto listing = folder ? read_folder_listing(folder->get(), filter.count_hard_links_once(), ops, &device)
                        : Result<Listing, IoError>(Failure{folder.error()});
  if (!listing) {
    leave_anchor(queue, job.anchor);
    Publication p{job.node, job.above, nullptr, std::nullopt,
                  unreadable_message(job.path, io_error_text(listing.error()))};
    publish(queue, tree, reserve_ticket(queue, tree, job.node, nullptr), std::move(p));
    return jobs;
  }
  filter_listing(filter, job.path, listing->entries);

  // Everything per entry happens here, before the lock: the sub-folders'
  // paths (the same text node_path would give), names and node records.
  for (const ScanEntry& e : listing->entries) {
    if ((e.flags & kFolder) && !(e.flags & kLink)) jobs.push_back({0, join_path(job.path, e.name)});
  }
  std::shared_ptr<FolderFrame> frame;
  if (!jobs.empty()) {
    // The sub-folders are opened below this folder while the pool may keep
    // one more handle (and always below an initial folder); past that, below
    // the folder this one was opened from.
    std::shared_ptr<FolderAnchor> anchor = job.anchor;
    if (!anchor || queue.anchored.fetch_add(1, std::memory_order_relaxed) < kMaxAnchoredFolders) {
      if (anchor == nullptr) queue.anchored.fetch_add(1, std::memory_order_relaxed);
      anchor = std::make_shared<FolderAnchor>();
      anchor->folder = std::move(*folder);
      anchor->device = device;
      anchor->below_at = job.path.size() + (job.path.empty() || job.path.back() == '/' ? 0 : 1);
    } else {
      queue.anchored.fetch_sub(1, std::memory_order_relaxed);
    }
    anchor->waiting.fetch_add(static_cast<uint32_t>(jobs.size()), std::memory_order_relaxed);
    frame = std::make_shared<FolderFrame>();
    frame->node = job.node;
    frame->above = job.above;
    frame->pending = jobs.size();
    if (job.above) frame->depth = job.above->depth + 1;
    if (frame->depth > 0 && frame->depth % kEagerLevels == 0)
      frame->checkpoint = frame.get();
    else if (job.above)
      frame->checkpoint = job.above->checkpoint;
    for (ScanJob& j : jobs) {
      j.anchor = anchor;
      j.above = frame;
    }
  }
  leave_anchor(queue, job.anchor);
  std::string message;
  if (!listing->trailing_error.empty()) message = unreadable_message(job.path, listing->trailing_error);
  Publication p{job.node, job.above, std::move(frame), PreparedChildren(std::move(listing->entries)),
                std::move(message)};
  const uint64_t ticket = reserve_ticket(queue, tree, job.node, &*p.children);
  tree.unlocked().write_reserved(*p.children);
  recycle_entries(p.children->release_written());
  const std::vector<NodeId>& ids = p.children->reserved_folders();
  invariant(ids.size() == jobs.size(), "sub-folders of a listing do not match its nodes");
  for (size_t i = 0; i < ids.size(); ++i) jobs[i].node = ids[i];
  publish(queue, tree, ticket, std::move(p));
  return jobs;
}

void scan_worker(WorkQueue& queue, LockedTree& tree, const ScanControl& control, ScanFilter& filter,
                 const ListingOps& ops) {
  std::unique_lock<std::mutex> lock(queue.mutex);
  for (;;) {
    if (control.cancel.load(std::memory_order_relaxed)) break;
    const bool paused = control.paused.load(std::memory_order_relaxed);
    if (!paused && !queue.stack.empty()) {
      ScanJob job = std::move(queue.stack.back());
      queue.stack.pop_back();
      ++queue.in_flight;
      lock.unlock();

      std::vector<ScanJob> found = read_folder(job, queue, tree, filter, ops);

      // The queue is held for a few moves at a time: spin a little before
      // sleeping on it.
      for (int i = 0; i < 64 && !lock.try_lock(); ++i) cpu_relax();
      if (!lock.owns_lock()) lock.lock();
      // In listing order, so that the listing's last sub-folder comes next.
      const size_t more = found.size();
      for (ScanJob& j : found) queue.stack.push_back(std::move(j));
      --queue.in_flight;
      ++queue.counter;
      // This worker takes the next folder itself: the others are woken only
      // for work beyond that one, one each, or all to end. A chain of single
      // sub-folders then runs on one thread instead of waking every worker
      // per level.
      if (queue.stack.empty() && queue.in_flight == 0) {
        queue.changed.notify_all();
      } else if (more > 1 && queue.idle > 0) {
        if (more - 1 >= queue.idle) {
          queue.changed.notify_all();
        } else {
          for (size_t k = 1; k < more; ++k) queue.changed.notify_one();
        }
      }
      continue;
    }
    if (!paused && queue.in_flight == 0) break;  // nothing left and nothing coming
    const uint32_t noted = queue.counter;
    ++queue.idle;
    queue.changed.wait_for(lock, kIdleWait, [&] { return queue.counter != noted; });
    --queue.idle;
  }
  ++queue.counter;
  queue.changed.notify_all();  // the others re-check at once
}

template <class Body>
std::thread start_thread(Body&& body) {
  try {
    return std::thread(std::forward<Body>(body));
  } catch (const std::system_error&) {
    invariant(false, "a scan thread cannot be started");
  }
  return {};
}

}  // namespace

unsigned worker_count_for(unsigned processors) {
  if (processors == 0) return 4;
  return std::clamp(processors, 2u, 12u);
}

unsigned scan_worker_count() {
  cpu_set_t set;
  CPU_ZERO(&set);
  unsigned processors = 0;
  if (::sched_getaffinity(0, sizeof set, &set) == 0) processors = static_cast<unsigned>(CPU_COUNT(&set));
  return worker_count_for(processors);
}

void run_scan_workers(std::vector<ScanJob> jobs, const SharedTree& tree, const ScanControl& control,
                      ScanFilter& filter, const PoolSettings& settings) {
  invariant(!jobs.empty() && tree, "a scan needs a tree and at least one folder");
  WorkQueue queue;
  queue.stack = std::move(jobs);
  tree->write()->begin_shared_appends();
  const unsigned n = settings.workers ? settings.workers : scan_worker_count();
  const ListingOps& ops = settings.ops ? *settings.ops : system_listing_ops();
  std::vector<std::thread> workers;
  workers.reserve(n);
  for (unsigned i = 0; i < n; ++i)
    workers.push_back(start_thread([&] { scan_worker(queue, *tree, control, filter, ops); }));
  for (std::thread& t : workers) t.join();
  auto locked = tree->write();
  invariant(queue.published.load() == queue.next_ticket, "a folder read was left unpublished");
  locked->end_shared_appends();
  settle_totals(*locked, queue.transit);
}

Tree scan_tree(const std::string& folder, const ScanOptions& options, const ScanControl& control,
               const PoolSettings& settings) {
  SharedTree tree = make_shared_tree(new_tree(folder));
  ScanFilter filter = build_scan_filter(options);
  run_scan_workers({{0, folder}}, tree, control, filter, settings);
  // The workers have been joined: this is the last reference.
  return std::move(*tree->write());
}

OpenAnalysis wrap_loaded_tree(Tree tree) {
  OpenAnalysis analysis{make_shared_tree(std::move(tree)), std::make_shared<ScanControl>(), Clock::now()};
  analysis.control->done.store(true);
  return analysis;
}

bool is_scan_cancelled(const OpenAnalysis& analysis) { return analysis.control->cancel.load(); }
void cancel_scan(const OpenAnalysis& analysis) { analysis.control->cancel.store(true); }
bool is_scan_done(const OpenAnalysis& analysis) { return analysis.control->done.load(); }

std::chrono::milliseconds scan_elapsed(const OpenAnalysis& analysis) {
  if (analysis.control->done.load()) return std::chrono::milliseconds(analysis.control->elapsed_ms.load());
  const auto now = Clock::now();
  if (now < analysis.start) return std::chrono::milliseconds(0);
  return std::chrono::duration_cast<std::chrono::milliseconds>(now - analysis.start);
}

Result<std::vector<std::string>, std::string> prepare_roots(std::vector<std::string> roots) {
  for (std::string& root : roots) root = make_absolute(root);
  for (const std::string& root : roots) {
    if (has_nul_byte(root)) return Failure{nul_path_text(root)};
    if (!is_real_folder(root))
      return Failure{"A pasta não existe ou não está acessível:\n" + display_text(root)};
  }
  // A root that another one holds, or that repeats one, would be read twice.
  RootSet set;
  for (size_t i = 0; i < roots.size(); ++i) set.add(std::move(roots[i]), i);
  return set.paths();
}

AnalysisSeed build_analysis_tree(const std::vector<std::string>& roots) {
  invariant(!roots.empty(), "an analysis needs a root");
  if (roots.size() == 1) return {new_tree(roots[0]), {{0, roots[0]}}};
  AnalysisSeed seed{new_tree(std::string()), {}};
  seed.tree.set_name(0, "Caminhos selecionados", {});
  std::vector<ScanEntry> entries(roots.size());
  for (size_t i = 0; i < roots.size(); ++i) {
    entries[i].name = roots[i];
    entries[i].flags = kFolder;
  }
  const std::vector<NodeId> ids = add_scanned_children(seed.tree, 0, std::move(entries));
  for (size_t i = 0; i < ids.size(); ++i) seed.jobs.push_back({ids[i], roots[i]});
  return seed;
}

void run_scan_thread(std::vector<ScanJob> jobs, ScanFilter filter, Clock::time_point start, SharedTree tree,
                     std::shared_ptr<ScanControl> control, std::function<void()> repaint, PoolSettings settings) {
  run_scan_workers(std::move(jobs), tree, *control, filter, settings);
  const auto now = Clock::now();
  const uint64_t elapsed =
      now < start ? 0 : static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(now - start).count());
  control->elapsed_ms.store(elapsed);
  control->done.store(true);
  if (repaint) repaint();
}

OpenAnalysis start_scan(const std::vector<std::string>& roots, const ScanOptions& options,
                        std::function<void()> repaint, const PoolSettings& settings) {
  AnalysisSeed seed = build_analysis_tree(roots);
  OpenAnalysis analysis{make_shared_tree(std::move(seed.tree)), std::make_shared<ScanControl>(), Clock::now()};
  start_thread([jobs = std::move(seed.jobs), filter = build_scan_filter(options), start = analysis.start,
                tree = analysis.tree, control = analysis.control, repaint = std::move(repaint),
                settings]() mutable {
    run_scan_thread(std::move(jobs), std::move(filter), start, std::move(tree), std::move(control),
                    std::move(repaint), settings);
  }).detach();
  return analysis;
}

void replace_analysis(std::optional<OpenAnalysis>& slot, OpenAnalysis next) {
  if (slot) cancel_scan(*slot);
  slot = std::move(next);
}

}  // namespace tarnwick
