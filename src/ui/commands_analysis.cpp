// Starting, repeating, stopping, pausing and closing the analysis.
#include "analysis.h"
#include "commands_internal.h"
#include "drives.h"
#include "mod.h"
#include "views/views.h"

namespace tarnwick {

namespace {
constexpr const char* kPickFolderTitle = "Escolha a pasta ou unidade para analisar";
}  // namespace

// Used by the tasks too: true when a folder was chosen and its analysis asked for.
bool choose_and_analyze(AppState& state, Toolkit& toolkit) {
  if (!toolkit.file_dialogs) return false;
  DialogAnswer answer = toolkit.file_dialogs->pick_folder(kPickFolderTitle);
  if (answer.status != DialogStatus::Chosen) return false;
  start_analysis_of_path(state, toolkit.repaint, std::move(answer.path));
  return true;
}

void run_command(AppState& state, Toolkit& toolkit, ChooseFolder&) { choose_and_analyze(state, toolkit); }

void run_command(AppState& state, Toolkit& toolkit, Analyze& c) {
  start_analysis_of_path(state, toolkit.repaint, std::move(c.path));
}

void run_command(AppState& state, Toolkit& toolkit, AnalyzeAgain&) {
  if (!state.analysis) return;
  state.drives = list_drives();
  start_analysis(state, toolkit.repaint, state.roots);
}

void run_command(AppState& state, Toolkit&, Stop&) {
  if (state.analysis && !is_scan_done(*state.analysis)) cancel_scan(*state.analysis);
  state.duplicates_job.reset();  // raises its cancel flag; its result never arrives
  state.comparison_job.reset();  // likewise; the comparison shown before stays
  state.export_jobs.clear();     // likewise; a file not replaced yet stays as it was
  stop_tree_jobs(state);
  state.load_job.reset();        // likewise; the analysis open stays
  // A save is told to stop but still reports: a write that ended before it
  // saw the flag has saved the file, and the notice says so.
  if (state.save_job) state.save_job->handle.raise_cancel();
  // A finished owners result stays; only a running computation is dropped.
  if (state.owners.running()) state.owners = idle_owners_state();
  if (state.refresh_job) {
    state.refresh_job->control->cancel.store(true);
    state.refresh_job.reset();
  }
  state.refresh_queue.clear();
  // A move to the trash, running or queued, is never stopped.
}

void run_command(AppState& state, Toolkit&, TogglePause&) {
  if (!state.analysis) return;
  std::atomic<bool>& paused = state.analysis->control->paused;
  bool old = paused.load();
  while (!paused.compare_exchange_weak(old, !old)) {
  }
}

void run_command(AppState& state, Toolkit&, CloseAnalysis&) {
  if (!state.analysis || refuse_while_recycling(state)) return;
  cancel_scan(*state.analysis);
  state.analysis.reset();
  state.target_text.clear();
  state.target_path.clear();
  state.drives = list_drives();
  reset_analysis_view(state);
}

}  // namespace tarnwick
