#include "ui/state/app_state.h"

#include "base/invariant.h"
#include "base/text.h"
#include "base/winutil.h"
#include "ui/access/accessibility.h"
#include "ui/commands/commands.h"
#include "ui/commands/commands_files.h"
#include "ui/dialogs/dialog_windows.h"
#include "ui/dialogs/dialogs.h"
#include "ui/frame/layout.h"
#include "ui/frame/screenshot.h"
#include "ui/frame/shortcuts.h"
#include "ui/jobs/move_job.h"
#include "ui/jobs/refresh_job.h"
#include "ui/shell/fonts.h"
#include "ui/state/display_prefs.h"
#include "ui/views/views.h"
#include "ui/widgets/focus.h"

namespace tarnwick {
namespace {

using namespace std::chrono_literals;

// While work is under way the window is redrawn at least this often, so the
// status bar and the live tree keep moving without input.
constexpr auto kBusyRepaint = 200ms;

// Runs once per analysis, at the first frame after its scan has ended,
// stopped or not.
void scan_end_step(AppState& state) {
  if (!state.analysis || state.scan_end_handled || !is_scan_done(*state.analysis)) return;
  state.scan_end_handled = true;
  const SharedTree tree = state.analysis->tree;

  if (state.prefs.erros_ao_terminar && tree->read()->error_count() != 0) state.show_unreadable = true;

  if (!is_scan_cancelled(*state.analysis) && state.roots.size() == 1) {
    HistoryRecord record;
    std::string path;
    {
      const auto locked = tree->read();
      invariant(locked->node_count() > 0, "an analysis has a root node");
      record = {now_unix_seconds(), locked->size(0), locked->allocated(0), locked->files(0)};
      path = locked->root_path();  // the system's bytes, as the recent list keeps them
    }
    append_history_line(state.store, path, record);
  }

  // Asked for every analysis, also one of several roots, whose empty root
  // path the volume query then refuses.
  const std::string root = tree->read()->root_path();
  state.free_space = disk_free_space(root);
  state.history_rows.reset();
}

bool work_under_way(const AppState& state) {
  return is_scanning(state) || !state.refresh_queue.empty() || state.jobs.wants_frames(state);
}

void splash_step(AppState& state, Toolkit& toolkit) {
  if (!state.splash) return;
  ++state.splash_frames;
  if (state.splash_frames >= 2) {
    toolkit.window.focus = true;
    close_splash(*state.splash);
    state.splash.reset();
  } else {
    toolkit.window.request_repaint(0ms);
  }
}

}  // namespace

AppState::AppState() = default;

AppState::~AppState() {
  // The jobs raise their own flags as they go; the scan is shared with its
  // thread and needs telling.
  if (analysis) cancel_scan(*analysis);
  if (splash) close_splash(*splash);
}

void show_message(AppState& state, std::string_view title, std::string_view text) {
  show_message_owned_text(state, title, std::string(text));
}

void show_message_owned_text(AppState& state, std::string_view title, std::string&& text) {
  if (text.size() > kNoticeTextLimit) text = cut_text(text, kNoticeTextLimit);
  Notice notice{cut_text(title, kNoticeTextLimit), std::move(text)};
  if (!state.notice) {
    state.notice = std::move(notice);
    return;
  }
  if (*state.notice == notice) return;
  for (const Notice& waiting : state.notice_queue)
    if (waiting == notice) return;
  state.notice_queue.push_back(std::move(notice));
}

void promote_next_notice(AppState& state) {
  if (state.notice || state.notice_queue.empty()) return;
  state.notice = std::move(state.notice_queue.front());
  state.notice_queue.pop_front();
}

bool refuse_while_recycling(AppState& state) {
  if (!state.jobs.running(JobKind::Move)) return false;
  show_message(state, "Aguarde", "Espere a movimentação para a Lixeira terminar.");
  return true;
}

bool is_scanning(const AppState& state) { return state.analysis && !is_scan_done(*state.analysis); }

bool finish_work_at_close(AppState& state, std::chrono::steady_clock::time_point deadline) {
  // The scan is the analysis's: nobody waits for its totals now.
  if (state.analysis) cancel_scan(*state.analysis);
  keep_queued_moves(std::move(state.recycle_queue));
  state.recycle_queue.clear();
  return state.jobs.close(deadline);
}

void update_frame(AppState& state, Toolkit& toolkit) {
  follow_zoom_in_style(state);
  promote_next_notice(state);
  scan_end_step(state);

  state.jobs.step(state, toolkit);
  start_next_refresh(state, toolkit);

  CommandQueue queue;
  begin_focus_frame(toolkit.keys, focus_scope(topmost_dialog_window(state)));
  handle_shortcuts(state, toolkit, queue);
  update_window_title(state, toolkit);

  {
    // One read lock across all panels; the reference keeps the tree alive
    // even if a panel were to close the analysis.
    const SharedTree tree = state.analysis ? state.analysis->tree : nullptr;
    std::optional<LockedTree::Read> locked;
    if (tree) locked.emplace(tree->read());
    state.panel_keys = &toolkit.keys;
    draw_panels(state, toolkit, locked ? &**locked : nullptr, queue);
  }

  show_dialogs(state, toolkit, queue);
  state.panel_keys = nullptr;

  if (!queue.empty()) toolkit.window.commands_ran = true;
  execute_commands(state, toolkit, queue);
  promote_next_notice(state);
  // Ctrl+F that led elsewhere (a mode without Buscar) asks nothing of a
  // later Buscar page.
  if (state.view != ViewTab::Buscar) state.focus_find_name = false;
  if (end_focus_frame(!open_dialog_windows(state).empty())) toolkit.window.request_repaint(0ms);

  // A screen reader hears of what ended meanwhile.
  if (AccessibilityLayer* layer = accessibility_layer())
    for (const std::string& text : outcomes_to_tell(state.outcomes, state)) layer->announce(text);

  if (work_under_way(state)) toolkit.window.request_repaint(kBusyRepaint);
  if (state.screenshot_path) screenshot_step(state, toolkit);
  splash_step(state, toolkit);
}

}  // namespace tarnwick
