#include "ui/frame/frame.h"

#include "base/invariant.h"
#include "ui/access/accessibility.h"
#include "ui/commands/commands.h"
#include "ui/dialogs/dialog_windows.h"
#include "ui/dialogs/dialogs.h"
#include "ui/frame/layout.h"
#include "ui/frame/screenshot.h"
#include "ui/frame/shortcuts.h"
#include "ui/jobs/move_job.h"
#include "ui/jobs/refresh_job.h"
#include "ui/state/app_state.h"
#include "ui/state/display_prefs.h"
#include "ui/widgets/focus.h"
#include "ui/widgets/widgets.h"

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
  // An analysis that no control asked for (the first steps, the command
  // line) leaves the keyboard on none: the tree takes it.
  focus_tree_if_free();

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
  state.history.rows.reset();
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
  if (state.view != ViewTab::Buscar) state.find.focus_name = false;
  if (end_focus_frame(!open_dialog_windows(state).empty())) toolkit.window.request_repaint(0ms);
  // A list brought into view, or a page scrolled, moves in the next frame.
  if (scroll_pending()) toolkit.window.request_repaint(0ms);

  // A screen reader hears of what ended meanwhile.
  if (AccessibilityLayer* layer = accessibility_layer())
    for (const std::string& text : outcomes_to_tell(state.outcomes, state)) layer->announce(text);

  if (work_under_way(state)) toolkit.window.request_repaint(kBusyRepaint);
  if (state.screenshot_path) screenshot_step(state, toolkit);
  splash_step(state, toolkit);
}

}  // namespace tarnwick
