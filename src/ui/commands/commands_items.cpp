// Acting on items: show, open, copy paths, ask to move them to the trash,
// refresh a folder.
#include <imgui.h>

#include <algorithm>
#include <optional>
#include <unordered_map>

#include "base/winutil.h"
#include "desktop/launch.h"
#include "desktop/trash.h"
#include "ui/commands/commands_internal.h"
#include "ui/dialogs/dialog_windows.h"
#include "ui/jobs/hand_off_job.h"
#include "ui/jobs/start_registered.h"
#include "ui/jobs/trash_check_job.h"
#include "ui/panels/tree_view.h"
#include "ui/state/app_state.h"

namespace tarnwick {
namespace {

// Hands the node's path to the desktop through `hand` on a thread of its
// own; when the desktop does not take it, the job step tells the user why
// under `title` (take_hand_off_results).
void hand_to_desktop(AppState& state, NodeId node, const char* title,
                     Result<Ok, std::string> (*hand)(std::string_view path)) {
  const SharedTree tree = state.analysis ? state.analysis->tree : nullptr;
  auto path = node_path_text(&tree, node);
  if (!path) return;
  // No thread: as a desktop that never answered.
  (void)start_registered<DesktopHandOff>(
      state.jobs, {.repaint = state.repaint},
      [path = std::move(*path), hand](const std::atomic<bool>&, const Sender<std::string>& sender) {
        if (auto handed = hand(path); !handed) sender.send(std::move(handed.error()));
      },
      title);
}

}  // namespace

void run_command(AppState& state, Toolkit&, ShowInExplorer& c) {
  hand_to_desktop(state, c.node, "Não foi possível mostrar", command_ops(state).show_in_explorer);
}

void run_command(AppState& state, Toolkit&, OpenItem& c) {
  hand_to_desktop(state, c.node, "Não foi possível abrir", command_ops(state).open_in_explorer);
}

void run_command(AppState& state, Toolkit&, CopyPaths& c) {
  const SharedTree tree = state.analysis ? state.analysis->tree : nullptr;
  std::string text;
  bool first = true;
  for (NodeId id : c.nodes) {
    const auto path = node_path_text(&tree, id);
    if (!path) continue;
    if (!first) text += '\n';
    text += display_text(*path);
    first = false;
  }
  // Also an empty text replaces the clipboard: the user asked for these paths.
  ImGui::SetClipboardText(text.c_str());
}

void run_command(AppState& state, Toolkit&, MoveToRecycleBin& c) {
  if (!state.analysis) return;
  if (!is_scan_done(*state.analysis)) {
    show_message(state, "Aguarde", "Pare ou espere a varredura terminar antes de excluir.");
    return;
  }
  if (state.source_index) {
    show_message(state, "Análise carregada de arquivo",
                 "Ela mostra o passado. Use \"Atualizar análise\" (F5) antes de excluir qualquer item.");
    return;
  }
  if (c.nodes.size() >= kTrashCheckJobFromItems) {
    // A request made before gives way.
    if (start_registered<TrashCheckJob>(
            state.jobs, {.repaint = state.repaint, .tree = state.analysis->tree, .replace = true},
            [nodes = std::move(c.nodes), moving = state.recycling_ids, roots = state.roots.size()](
                TreeAccess& analysis, const std::atomic<bool>& cancel, const Sender<TrashChecked>& sender) {
              TrashChecked checked =
                  analysis.read([&](const Tree& tree) { return check_trash_request(tree, nodes, moving, roots); });
              if (!cancel.load()) sender.send(std::move(checked));
            }))
      return;
    // No thread: checked here, as a small request is.
  }
  const SharedTree tree = state.analysis->tree;
  TrashChecked checked = check_trash_request(*tree->read(), c.nodes, state.recycling_ids, state.roots.size());
  open_trash_confirmation(state, std::move(checked));
}

void run_command(AppState& state, Toolkit&, RefreshFolder& c) {
  if (!state.analysis) return;
  {
    const SharedTree tree = state.analysis->tree;
    const auto locked = tree->read();
    if (!can_refresh_folder(state, *locked, c.node)) return;
  }
  for (RefreshRequest& queued : state.refresh_queue) {
    if (queued.node == c.node) {
      queued.full_reread = true;
      queued.notify = true;
      return;
    }
  }
  state.refresh_queue.push_back(RefreshRequest{c.node, true, true});
}

}  // namespace tarnwick
