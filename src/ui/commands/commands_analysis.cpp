// Starting, repeating, stopping, pausing and closing the analysis.
#include "desktop/drives.h"
#include "ui/commands/commands_internal.h"
#include "ui/state/analysis.h"
#include "ui/state/app_state.h"
#include "ui/views/views.h"

namespace tarnwick {

namespace {
constexpr const char* kPickFolderTitle = "Escolha a pasta ou unidade para analisar";
}  // namespace

// Used by the tasks too: true when a folder was chosen and its analysis asked for.
bool choose_and_analyze(AppState& state, Toolkit& toolkit) {
  if (!toolkit.file_dialogs) return false;
  // The open analysis's folder: the next one is often beside it or below.
  const std::string start = state.analysis && !state.roots.empty() ? state.roots.front() : std::string();
  DialogAnswer answer = toolkit.file_dialogs->pick_folder(kPickFolderTitle, start);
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
  // Each running job as its rules say: the searches, the statistics, the
  // comparison, a load and the refresh stop, and nothing of theirs arrives
  // (a page keeps what it showed before); a save, an export and a move to
  // the trash, running or queued, are never stopped.
  state.jobs.stop(state);
  state.refresh_queue.clear();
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
