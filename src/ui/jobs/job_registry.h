// The running work of the window, in one place.
//
// Every background job the window starts is added here, as a record of its
// kind deriving from RunningJob. The job step, Stop, the reset for a new
// analysis and the close walk this list and nothing else, so a new kind of
// job is one entry: a JobKind value above the sentinel, its row in the rules
// table (job_registry.cpp; the compiler checks that each kind has one), and
// its record.
//
// GUI thread only. A job may be dropped (its cancel flag raised) while the
// list is being walked, also from inside its own step: it then leaves the
// list once the walk is over.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "ui/jobs/job_runner.h"

namespace tarnwick {

struct AppState;
struct Toolkit;

// The kinds of job, in the order in which the job step takes in their
// results: moves to the trash before refreshes (a refreshed folder a move
// removed is dropped), the rest after.
enum class JobKind : uint8_t {
  Move,         // items confirmed for the trash
  Refresh,      // one folder read again
  Comparison,   // the analysis compared with a saved one
  Save,         // the analysis written to an index file
  Load,         // an index file read
  Export,       // a report or CSV list written to a file the user chose
  PageOrDraft,  // the printable page or the e-mail draft, handed to the desktop
  HandOff,      // an item opened or shown by the desktop
  PathList,     // a list of folders to analyse, read and checked
  Statistics,   // a folder's totals for the statistics pages
  Search,       // the Buscar page's search
  Sort,         // the Detalhes list of a large folder
  Duplicates,   // the Duplicados search
  Owners,       // the Usuários totals
  TrashCheck,   // the checks of a request to move items to the trash
  Count,        // not a kind: how many there are; a new kind goes above it
};
inline constexpr size_t kJobKindCount = static_cast<size_t>(JobKind::Count);

// What Stop and the reset for a new analysis do to a job.
enum class OnCommand : uint8_t {
  Keep,    // it goes on
  Cancel,  // its flag is raised, and what it still sends is taken in
  Drop,    // its flag is raised and it leaves the list: nothing of it arrives
};
// What the window's close does to a job.
enum class AtClose : uint8_t {
  Drop,    // its flag is raised; the process may end under it
  Finish,  // waited for, within the close's limit, then told to stop
};

struct JobRules {
  JobKind kind;
  const char* thread_name;  // at most 15 bytes
  OnCommand on_stop;
  OnCommand on_reset;
  AtClose at_close;
};
const JobRules& job_rules(JobKind kind);

// The record of one running job. Dropping it raises its cancel flag.
class RunningJob {
 public:
  RunningJob(JobKind kind, JobThread thread) : kind_(kind), thread_(std::move(thread)) {}
  virtual ~RunningJob() = default;
  RunningJob(const RunningJob&) = delete;
  RunningJob& operator=(const RunningJob&) = delete;

  JobKind kind() const { return kind_; }
  const JobThread& thread() const { return thread_; }

  // The job step: takes in what the job has handed over since the last
  // frame. False once the job is over; it then leaves the list.
  virtual bool step(AppState& state, Toolkit& toolkit) = 0;
  // Whether the window keeps drawing frames for it (its progress shows).
  virtual bool wants_frames(const AppState&) const { return true; }
  // Stop reached it (cancelled or dropped): what its page keeps of that.
  virtual void stopped(AppState&) {}
  // For jobs finished at the close: it has ended by `deadline`.
  virtual bool wait_until(std::chrono::steady_clock::time_point deadline) const { return thread_.wait_until(deadline); }
  // For a job that writes a file the user chose and was cut short at the
  // close: that file when it was not written (its earlier version stays),
  // else empty. Asked once the close has ended every writing.
  virtual std::string unwritten_file() { return {}; }

 private:
  friend class JobRegistry;
  JobKind kind_;
  JobThread thread_;
  bool dropped_ = false;  // left the list while it was walked
  bool cut_short_ = false;  // told to stop at the close's limit
};

// A job record with one channel: its receiving end, and the thread behind it.
template <class T>
class ChannelJob : public RunningJob {
 public:
  ChannelJob(JobKind kind, JobHandle<T> handle)
      : RunningJob(kind, std::move(handle.thread)), receiver(std::move(handle.receiver)) {}
  using Message = T;
  Receiver<T> receiver;
};

class JobRegistry {
 public:
  JobRegistry();
  ~JobRegistry();
  JobRegistry(const JobRegistry&) = delete;
  JobRegistry& operator=(const JobRegistry&) = delete;

  template <class J>
  J& add(std::unique_ptr<J> job) {
    J& added = *job;
    jobs_.push_back(std::move(job));
    return added;
  }

  // The first running job of record type J, or null.
  template <class J>
  J* find() {
    for (const auto& job : jobs_)
      if (!job->dropped_)
        if (J* found = as<J>(job.get())) return found;
    return nullptr;
  }
  template <class J>
  const J* find() const {
    return const_cast<JobRegistry*>(this)->find<J>();
  }
  // Every running job of record type J, in the order they were added.
  template <class J>
  std::vector<J*> all() {
    std::vector<J*> found;
    for (const auto& job : jobs_)
      if (!job->dropped_)
        if (J* j = as<J>(job.get())) found.push_back(j);
    return found;
  }
  template <class J>
  size_t count() const {
    size_t n = 0;
    for (const auto& job : jobs_)
      if (!job->dropped_ && as<J>(job.get())) ++n;
    return n;
  }
  // Drops every running job of record type J. A walk of its own: the jobs
  // it drops leave the list once no walk is under way, never under one.
  template <class J>
  void drop() {
    const Walk walk(*this);
    for (size_t i = 0; i < jobs_.size(); ++i)
      if (RunningJob& job = *jobs_[i]; !job.dropped_ && as<J>(&job)) drop(job);
  }
  void drop(RunningJob& job);

  bool running(JobKind kind) const;
  bool empty() const;
  // Something the window keeps drawing frames for.
  bool wants_frames(const AppState& state) const;
  // Something Stop would act on.
  bool stoppable() const;

  // The job step: each job's step, kind by kind in JobKind's order.
  void step(AppState& state, Toolkit& toolkit);
  // Stop and the reset for a new analysis, by each kind's rules.
  void stop(AppState& state);
  void reset(AppState& state);
  // The window has closed: jobs dropped at the close are dropped; the others
  // are waited for until `grace` (at most half the time left) before
  // `deadline`, then told to stop and given the rest to let go of what they
  // hold (a temporary file). Returns whether every job finished before it
  // was told to stop.
  bool close(std::chrono::steady_clock::time_point deadline,
             std::chrono::milliseconds grace = std::chrono::milliseconds(2000));
  // After the close: the files the user chose that the jobs it cut short
  // did not write (RunningJob::unwritten_file), in the jobs' order.
  std::vector<std::string> unwritten_files();

 private:
  // `job` as a J, or null: by its kind when J names the one kind of its
  // records, so that finding one needs no more than this header.
  template <class J>
  static J* as(RunningJob* job) {
    if constexpr (requires { J::kKind; })
      return job->kind() == J::kKind ? static_cast<J*>(job) : nullptr;
    else
      return dynamic_cast<J*>(job);
  }
  // While one lives, the list is being walked: a dropped job is only marked,
  // and the dropped leave when the outermost walk ends.
  class Walk {
   public:
    explicit Walk(JobRegistry& registry) : registry_(registry) { ++registry_.walking_; }
    ~Walk() {
      if (--registry_.walking_ == 0) registry_.sweep();
    }
    Walk(const Walk&) = delete;
    Walk& operator=(const Walk&) = delete;

   private:
    JobRegistry& registry_;
  };
  void sweep();

  std::vector<std::unique_ptr<RunningJob>> jobs_;
  int walking_ = 0;
};

}  // namespace tarnwick
