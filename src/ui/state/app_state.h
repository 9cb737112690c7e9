// The main window's state.
//
// `AppState` is built once by create_app (app.h) before the first frame and
// from then on is touched only by the GUI thread. The tree and the scan
// control of the open analysis are shared with its scan thread; the running
// jobs are in `jobs`, each owning the receiving end of its channel.
// Destroying the state (the window closing) raises the cancel flag of the
// analysis and of every job, and closes the splash if it is still up;
// nothing is saved (the close finishes what must be: finish_work_at_close).
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/format.h"
#include "desktop/drives.h"
#include "engine/compare.h"
#include "engine/scan.h"
#include "settings/prefs.h"
#include "settings/profile.h"
#include "ui/access/outcomes.h"
#include "ui/dialogs/options_state.h"
#include "ui/jobs/job_registry.h"
#include "ui/jobs/job_types.h"
#include "ui/jobs/tree_job.h"
#include "ui/panels/find_state.h"
#include "ui/panels/list_sort.h"
#include "ui/panels/tree_view_state.h"
#include "ui/shell/shell.h"
#include "ui/shell/splash.h"
#include "ui/state/node_selection.h"
#include "ui/state/view_tab.h"
#include "ui/views/duplicates_state.h"
#include "ui/views/owners_state.h"
#include "ui/views/views_state.h"

namespace tarnwick {

struct CommandOps;
struct FileOps;
class TemporaryFiles;

// [SECTION] State

// The pending message box.
struct Notice {
  std::string title;
  std::string text;
  bool operator==(const Notice&) const = default;
};

struct Rect {
  float left = std::numeric_limits<float>::infinity();
  float top = std::numeric_limits<float>::infinity();
  float right = -std::numeric_limits<float>::infinity();
  float bottom = -std::numeric_limits<float>::infinity();
};

// An edit of the navigation bar's address box, abandoned when the view
// generation or the current folder moves on.
struct AddressEdit {
  std::string text;
  uint64_t view_generation = 0;
  NodeId current = 0;
  bool focus_requested = false;
};

// A comparison of the open analysis with one saved before.
struct Comparison {
  std::string saved_file;
  std::string heading;  // "Comparação com …", and a warning when the saved root is another place
  ComparisonRows rows;
};

// The captured window contents, handed from the capture callback to the
// next frame.
struct ScreenshotSlot {
  std::mutex mutex;
  std::optional<Result<RgbaImage, std::string>> image;
};

struct RecycleConfirmationMemo;

// What the status bar shows of the selection: its live ids and their summed
// size, worked out once per change of the selection or the tree.
struct SelectionTotals {
  const Tree* tree = nullptr;
  uint64_t generation = 0;
  uint64_t version = UINT64_MAX;  // the selection's version; none yet
  uint64_t count = 0;
  uint64_t bytes = 0;
};

struct AppState {
  AppState();
  ~AppState();
  AppState(const AppState&) = delete;
  AppState& operator=(const AppState&) = delete;

  // Open analysis.
  std::optional<OpenAnalysis> analysis;  // tree, control, start instant
  std::vector<std::string> roots;        // one root enables history and free-space readings
  std::optional<std::string> source_index;
  std::optional<Comparison> comparison;                     // stays while a new one is made
  uint64_t comparisons_made = 0;                            // a new one starts its table at its top
  std::optional<std::pair<uint64_t, uint64_t>> free_space;  // (total, free) of the root's volume
  std::optional<uint32_t> cluster_size;
  bool scan_end_handled = false;
  uint64_t view_generation = 0;

  // Navigation and selection.
  NodeId current = 0;
  uint8_t current_mode = 0;  // 0 the folder's own row; else its file-group row
  std::vector<NodeId> back_stack;
  std::vector<NodeId> forward_stack;
  NodeSelection selection;
  std::optional<NodeId> anchor;
  // Presses of a key command on the selection (Delete) that found nothing
  // selected to act on: a screen reader is told (outcomes.h).
  uint64_t unselected_presses = 0;
  // The rows of the page's list, as the ribbon's selection commands read
  // them in the next frame. Copied from the Detalhes rows only when those
  // were rebuilt (`listed_rows_source`, their build; 0 another list), so a
  // list of a million rows is not copied every frame.
  std::vector<NodeId> listed_rows;
  uint64_t listed_rows_source = 0;
  bool listed_rows_shown = false;  // a list was drawn this frame
  // The status bar's count and size of the selection, for the selection,
  // tree and generation they were summed from.
  SelectionTotals selection_totals;
  TreeViewState tree_view = new_tree_view_state();
  std::string target_text;
  // The path the target text was last set from, with the system's bytes: a
  // name that is not UTF-8 shows with U+FFFD in the field and still opens.
  std::string target_path;
  std::optional<AddressEdit> address_edit;
  std::string quick_search_text;
  // Folder list: the Detalhes list's sort state, kept for the run.
  ListSort detail_sort{kDescending, ListColumn::Alocado};

  // Views and their data.
  ViewTab view = ViewTab::Detalhes;
  SizeMetric metric = SizeMetric::Alocado;
  SizeUnit unit = SizeUnit::Auto;
  uint8_t ribbon_tab = 0;
  uint8_t file_menu = 255;  // 255: closed
  Rect file_button_rect;
  bool dark = true;
  float style_zoom = 1.0f;  // the zoom of the toolkit style in force
  // The pages' own state, each kept by its page.
  FindPageState find;
  DuplicatesPageState duplicates;
  OwnersPageState users;
  HistoryPageState history;
  CentralViewsState views;  // its memos emptied together by clear_view_caches
  // Walks of this many nodes or more (a search, a folder's statistics) run
  // as jobs; tests lower it to run small trees through the jobs.
  uint64_t tree_job_from_nodes = kTreeJobFromNodes;
  RepaintHandle repaint;  // asks the window for a frame; for jobs the pages start

  // Jobs and queues. Every running job is in `jobs`, whose rules say what
  // the job step, Stop, the reset and the close do with it; the results a
  // page shows stay in the page's fields until a new job's result comes.
  JobRegistry jobs;
  std::deque<RecycleRequest> recycle_queue;  // confirmed moves waiting for the running one
  NodeSet recycling_ids;
  // Moves to the trash that ended, and what the last one moved and failed
  // to move: a screen reader is told (outcomes.h).
  uint64_t recycle_ends = 0;
  size_t recycle_moved = 0, recycle_failed = 0;
  std::deque<RefreshRequest> refresh_queue;

  // Dialogs and messages.
  std::optional<OptionsDialogState> options_dialog;
  std::optional<std::vector<NodeId>> recycle_confirmation;
  std::optional<Notice> notice;
  std::deque<Notice> notice_queue;  // shown one after another once `notice` is closed
  // Where the choosers of analyses and reports start: the folder of the file
  // last saved or opened through one of them, for the session; empty: none
  // yet, they start in the home folder.
  std::string file_folder;
  bool show_first_steps = false;
  bool show_help = false;
  bool show_unreadable = false;
  // Dialog host: what the trash confirmation last showed (dialog_windows.h).
  std::shared_ptr<RecycleConfirmationMemo> recycle_confirmation_memo;
  // What a screen reader was last told of (outcomes.h).
  OutcomeMemory outcomes;

  // The executor's system services; null: the real ones (tests put fakes here).
  const CommandOps* command_ops = nullptr;
  // The calls behind the files that the jobs write (saved analyses,
  // reports, lists, pages and drafts) and the exported options; null: the
  // system's (a test holds a write back).
  const FileOps* file_ops = nullptr;
  // The temporary files of those being written: the close removes the ones
  // still there (finish_work_at_close). Shared with the jobs that write,
  // which may outlive the state.
  std::shared_ptr<TemporaryFiles> temporaries;
  // The listing calls of the analyses started; null: the system's (a test
  // slows a scan down with its own).
  const ListingOps* listing_ops = nullptr;

  // Profile and system.
  Preferences prefs = default_preferences();
  AppDataStore store;
  std::vector<DriveInfo> drives;
  bool elevated = false;

  // The frame's key list while the panels and dialogs are drawn (null
  // outside them), for the keys a field or a focused entry acts on.
  KeyList* panel_keys = nullptr;

  // Start-up and screenshot runs.
  std::optional<SplashHandle> splash;
  uint8_t splash_frames = 0;
  std::string last_title;
  std::chrono::steady_clock::time_point created_at = std::chrono::steady_clock::now();
  std::optional<std::string> screenshot_path;
  uint32_t screenshot_frames = 0;
  bool screenshot_requested = false;
  std::shared_ptr<ScreenshotSlot> screenshot_slot = std::make_shared<ScreenshotSlot>();
};

// [SECTION] Notices

// Raises a message box. With none pending it is shown at once; otherwise it
// waits behind the ones raised before it (first in, first out), so that no
// message is lost. A message equal to one shown or waiting is not added.
// Its title and text keep at most kNoticeTextLimit bytes each, the rest cut
// with "…": a message quoting outside text stays one that a box can show.
inline constexpr size_t kNoticeTextLimit = 8192;
void show_message(AppState& state, std::string_view title, std::string_view text);
// The notice of that title and text, each cut to kNoticeTextLimit bytes.
Notice bounded_notice(std::string_view title, std::string&& text);
void show_message_owned_text(AppState& state, std::string_view title, std::string&& text);
// Brings up the next waiting message when none is shown; the frame calls it
// before drawing, so closing a message box shows the next one.
void promote_next_notice(AppState& state);
// While a move to the trash runs: sets "Aguarde" and returns true. Otherwise
// changes nothing and returns false.
bool refuse_while_recycling(AppState& state);

// [SECTION] Scan

// An analysis is open and its scan has not ended (paused counts as scanning).
bool is_scanning(const AppState& state);

// [SECTION] Close

// How long the window's work may go on after the window is gone: a save
// under way, the exports to files the user chose and the confirmed moves to
// the trash, all together.
inline constexpr std::chrono::seconds kCloseLimit{60};

// The window has closed (it is no longer on the screen): the moves still
// queued join the running one, the jobs the close drops are dropped, and
// the others are finished by `deadline`, then told to stop between two
// writes or items (job_registry.h). Then the temporary files still being
// written, of every job, are removed: a write held up past the deadline
// leaves no half-written file, and the file it would have replaced stays
// as it was; each file the user chose that was not written is named on the
// standard error stream (unwritten_at_close_text), the window being gone.
// Returns whether everything finished in time.
bool finish_work_at_close(AppState& state, std::chrono::steady_clock::time_point deadline);
// The line that names a file the close left unwritten.
std::string unwritten_at_close_text(const std::string& file);

}  // namespace tarnwick
