// The records of the window's background jobs, as the job registry keeps
// them (job_registry.h), with what they hand over and their thread bodies.
//
// A job works on copies of its inputs on a thread the runner started
// (job_runner.h) and hands its results over a channel; the job step takes
// them in without blocking (each record's step()). Dropping a record raises
// the job's cancel flag, so closing the window or replacing a job asks the
// old one to stop; nothing ever waits for it, but the close for the jobs its
// rules finish.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <unordered_set>
#include <utility>
#include <variant>
#include <vector>

#include "base/result.h"
#include "base/saturating.h"
#include "desktop/atomic_file.h"
#include "desktop/drives.h"
#include "desktop/trash.h"
#include "engine/compare.h"
#include "engine/duplicates.h"
#include "engine/model.h"
#include "engine/refresh.h"
#include "engine/scan.h"
#include "ui/jobs/channel.h"
#include "ui/jobs/job_registry.h"
#include "ui/jobs/job_runner.h"
#include "ui/jobs/job_types.h"
#include "ui/shell/repaint.h"

namespace tarnwick {

// [SECTION] Folder refresh.

struct RefreshResult {
  std::optional<std::pair<uint64_t, uint64_t>> free_space;  // (total, free), when asked and read
  std::vector<DriveInfo> drives;
  RefreshOutcome outcome;
};

class RefreshJob;
bool take_refresh_result(AppState& state, RefreshJob& job);  // job_results.cpp

// The running refresh. Its cancel flag is its control's. Its step is defined
// here, so that the record's type information is emitted wherever the record
// is looked up: the folder pane's rules ask for it without the job step.
class RefreshJob final : public ChannelJob<RefreshResult> {
 public:
  static constexpr JobKind kKind = JobKind::Refresh;
  RefreshJob(JobHandle<RefreshResult> handle, RefreshRequest request, std::shared_ptr<ScanControl> control)
      : ChannelJob(kKind, std::move(handle)), request(request), control(std::move(control)) {}
  bool step(AppState& state, Toolkit&) override { return take_refresh_result(state, *this); }

  RefreshRequest request;
  std::shared_ptr<ScanControl> control;
};

// The body of the refresh thread: re-reads `folder` (deep without a name
// set), merges a big re-read ahead into a copy of the analysis at node
// `node` (merge_ahead, from `merge_ahead_from` nodes; the copy is made
// through `analysis`, none for no merge), reads the root's volume when
// asked, reads the drives again, sends one result and asks for a repaint.
void run_refresh_job(const std::string& folder, const std::optional<std::unordered_set<std::string>>& known_subfolders,
                     const ScanOptions& options, const std::string& root_path, bool read_free_space,
                     const ScanControl& control, const Sender<RefreshResult>& sender, const RepaintHandle& repaint,
                     const TreeAccess* analysis, NodeId node, size_t merge_ahead_from = kMergeAheadNodes);

// [SECTION] Moves to the trash. A move has no cancel flag: once started it
// runs to its end, also past the window's closing (see finish_moves).

struct RecycleStarted {
  size_t index = 0;
};
struct RecycleFinished {
  size_t index = 0;
  RecycleOutcome outcome;
};
// The keep-one-copy check failed before the first item: nothing moved.
struct RecycleRefused {
  std::string text;
};
using RecycleProgress = std::variant<RecycleStarted, RecycleFinished, RecycleRefused>;

class RecycleJob final : public ChannelJob<RecycleProgress> {
 public:
  static constexpr JobKind kKind = JobKind::Move;
  RecycleJob(JobHandle<RecycleProgress> handle, std::vector<RecycleItem> items)
      : ChannelJob(kKind, std::move(handle)), items(std::move(items)) {}
  bool step(AppState& state, Toolkit& toolkit) override;  // drain_recycle_results
  // Every move of the process (finish_moves), this one's and the queued.
  bool wait_until(std::chrono::steady_clock::time_point deadline) const override;

  std::vector<RecycleItem> items;                      // the GUI's copy; the job has its own
  std::vector<std::string> failures;                  // one text per failed item
  std::vector<std::pair<NodeId, bool>> refresh_after;  // (node, full re-read), queued at the end
  size_t current = 0;                                  // index of the item being worked
  size_t moved = 0;                                    // items the trash took
};

// The failure texts of the re-check made right before an item moves; a
// missing item says why it cannot be read ("O item não está mais acessível
// (não encontrado).").
inline constexpr const char* kItemChangedText = "O item mudou desde a varredura. Atualize e tente de novo.";
inline constexpr const char* kItemProtectedText = "Item protegido.";

// Re-reads the item with `ops.lstat` and moves it when it is unchanged (a
// folder by its kind only: its size and time are totals of its contents).
RecycleOutcome recheck_and_move(const RecycleItem& item, const TrashOps& ops = system_trash_ops());

// Starts the thread of one move; it sends Started and Finished for every
// item (or one Refused) and then drops its sender. The thread is detached
// but its items are known to finish_moves. A thread that cannot be made
// ends the program: there is no way to move the items without one.
std::unique_ptr<RecycleJob> start_recycle_job(RecycleRequest request, const RepaintHandle& repaint,
                                              const TrashOps& ops = system_trash_ops());
// The thread body, also run directly by tests.
void run_recycle_job(RecycleRequest request, const Sender<RecycleProgress>& sender, const RepaintHandle& repaint,
                     const TrashOps& ops = system_trash_ops());

// The confirmed requests still waiting when the window closes, in the
// order confirmed: finish_moves moves them after the running move.
void keep_queued_moves(std::deque<RecycleRequest> queued, const TrashOps& ops = system_trash_ops());

// How long the program's end waits for one item of a move.
inline constexpr std::chrono::milliseconds kExitItemLimit{30'000};

// Called once the window is gone, before the process ends: the running move
// and the kept requests are finished in the order confirmed, never cut off
// between two items. An item still being moved after `item_limit` (its
// mount hangs) is left to its thread, and the items after it are moved by
// another; returns once every item has been moved, refused or left, but no
// later than `total_limit` after the call: then no further item starts, and
// the items not taken yet stay where they are. Each item is moved at most
// once.
void finish_moves(std::chrono::milliseconds item_limit, std::chrono::milliseconds total_limit);

// [SECTION] Items handed to the desktop.

// An item being opened or shown by the desktop on a thread of its own: the
// desktop may take seconds to answer (a file manager starting, a network
// mount that stopped answering while its type is read). The thread sends
// the failure's text, or nothing, and ends.
class DesktopHandOff final : public ChannelJob<std::string> {
 public:
  static constexpr JobKind kKind = JobKind::HandOff;
  DesktopHandOff(JobHandle<std::string> handle, std::string title)
      : ChannelJob(kKind, std::move(handle)), title(std::move(title)) {}
  // A failure raises its message box; the hand-off is over once its thread ended.
  bool step(AppState& state, Toolkit& toolkit) override;

  std::string title;  // of the message box a failure raises
};

// [SECTION] Index files: saving, loading and the comparison with a saved
// analysis.

// A job over one index file the user chose.
template <class T>
class FileJob : public ChannelJob<T> {
 public:
  FileJob(JobKind kind, JobHandle<T> handle, std::string file)
      : ChannelJob<T>(kind, std::move(handle)), file(std::move(file)) {}
  std::string file;
};

// What the comparison job hands back: the rows and the root of the saved
// analysis; or why the saved file could not be read ("{path}:\n{error}").
struct ComparisonFound {
  std::string saved_root;
  ComparisonRows rows;
};
using ComparisonMessage = Result<ComparisonFound, std::string>;
class ComparisonJob final : public FileJob<ComparisonMessage> {
 public:
  static constexpr JobKind kKind = JobKind::Comparison;
  ComparisonJob(JobHandle<ComparisonMessage> handle, std::string file)
      : FileJob(kKind, std::move(handle), std::move(file)) {}
  // The Comparação view with its rows, or the notice of a file that could
  // not be read. A comparison that was stopped or failed leaves the window
  // as it was.
  bool step(AppState& state, Toolkit& toolkit) override;
};

// The saving of the open analysis: the outcome of write_index_file.
using SaveMessage = Result<Ok, IoError>;
class SaveJob final : public FileJob<SaveMessage> {
 public:
  static constexpr JobKind kKind = JobKind::Save;
  SaveJob(JobHandle<SaveMessage> handle, std::string file) : FileJob(kKind, std::move(handle), std::move(file)) {}
  // "Análise salva", or "Não foi possível salvar" unless it was stopped.
  bool step(AppState& state, Toolkit& toolkit) override;
};

// The loading of an index file: the tree read, or why the file could not be
// read ("{path}:\n{error}").
using LoadMessage = Result<Tree, std::string>;
class LoadJob final : public FileJob<LoadMessage> {
 public:
  static constexpr JobKind kKind = JobKind::Load;
  LoadJob(JobHandle<LoadMessage> handle, std::string file) : FileJob(kKind, std::move(handle), std::move(file)) {}
  // The loaded analysis replaces the open one in one step, or the notice of
  // a file that could not be read; one that arrives while a move to the
  // trash runs is refused ("Aguarde").
  bool step(AppState& state, Toolkit& toolkit) override;
};

// The save thread's body: encodes the live tree under the read lock, lets
// the tree go, then writes the bytes to `file` (write_index_bytes with
// `cancel`, through `ops`), sends the outcome, also that of a cancelled
// write, and asks for a repaint. No lock is held while the file is written.
void run_save_job(TreeAccess& analysis, const std::string& file, const std::atomic<bool>& cancel,
                  const Sender<SaveMessage>& sender, const RepaintHandle& repaint,
                  const FileOps& ops = system_file_ops());

// The load thread's body: reads `file`, sends the tree or the failure and
// asks for a repaint. A cancel raised before the end sends nothing.
void run_load_job(const std::string& file, const std::atomic<bool>& cancel, const Sender<LoadMessage>& sender,
                  const RepaintHandle& repaint);

// The comparison thread's body: reads `saved_file`, then compares it with
// the open tree under that tree's read lock (compare_trees, the saved
// analysis as the earlier one; the rows own their paths), sends one message
// and asks for a repaint. A cancel raised before the end sends nothing.
// While it compares, the tree cannot change: the job step waits with its
// writes (it never blocks on the lock).
void run_comparison_job(const std::string& saved_file, TreeAccess& analysis, const std::atomic<bool>& cancel,
                        const Sender<ComparisonMessage>& sender, const RepaintHandle& repaint);

// [SECTION] Reports and CSV lists being written.

// What an export job hands back: nothing when its file was written, else
// the text of the notice that says why not.
using ExportMessage = Result<Ok, std::string>;

// What the job step says once the file is written: where it was saved, or
// how the printable page or the e-mail draft fared with the desktop.
enum class ExportEnding : uint8_t { Notice, OpenPrintablePage, OpenEmailDraft };

// The page or draft a job wrote and handed to the desktop, set on its
// thread before it sends.
struct HandedFile {
  std::string path;
  bool opened = false;  // a program took it
};

// One export under way; dropping it raises its cancel flag, and a job that
// sees it before its file is replaced leaves the file as it was and sends
// nothing. A file the user chose is of kind Export, a page or draft of kind
// PageOrDraft.
class ExportJob : public ChannelJob<ExportMessage> {
 public:
  // "Exportação concluída" naming the file, "Falha ao exportar" with why,
  // or how the page or draft fared with the desktop. A stopped export says
  // nothing.
  bool step(AppState& state, Toolkit& toolkit) override;

  std::string path;  // the file chosen; empty for a page or draft the job names
  ExportEnding ending = ExportEnding::Notice;
  std::shared_ptr<HandedFile> written;

 protected:
  ExportJob(JobKind kind, JobHandle<ExportMessage> handle, std::string path, ExportEnding ending,
            std::shared_ptr<HandedFile> written)
      : ChannelJob(kind, std::move(handle)), path(std::move(path)), ending(ending), written(std::move(written)) {}
};

// A report or list written to the file the user chose.
class FileExportJob final : public ExportJob {
 public:
  static constexpr JobKind kKind = JobKind::Export;
  FileExportJob(JobHandle<ExportMessage> handle, std::string path)
      : ExportJob(kKind, std::move(handle), std::move(path), ExportEnding::Notice, nullptr) {}
};

// The printable page or the e-mail draft, written where the job names it and
// handed to the desktop.
class PageOrDraftJob final : public ExportJob {
 public:
  static constexpr JobKind kKind = JobKind::PageOrDraft;
  PageOrDraftJob(JobHandle<ExportMessage> handle, ExportEnding ending, std::shared_ptr<HandedFile> written)
      : ExportJob(kKind, std::move(handle), {}, ending, std::move(written)) {}
};

// [SECTION] The Usuários view's owners computation.

// The running computation; its totals go to `owners` when they come.
class OwnersJob final : public ChannelJob<std::vector<OwnerTotal>> {
 public:
  static constexpr JobKind kKind = JobKind::Owners;
  OwnersJob(JobHandle<std::vector<OwnerTotal>> handle, std::shared_ptr<std::atomic<uint64_t>> progress, uint64_t total,
            NodeId folder)
      : ChannelJob(kKind, std::move(handle)), progress(std::move(progress)), total(total), folder(folder) {}
  // The totals, or a message when it ended without them.
  bool step(AppState& state, Toolkit& toolkit) override;
  void stopped(AppState& state) override;  // the owners state is idle again

  std::shared_ptr<std::atomic<uint64_t>> progress;  // files done
  uint64_t total = 0;                               // files it was given
  NodeId folder = 0;
};

}  // namespace tarnwick
