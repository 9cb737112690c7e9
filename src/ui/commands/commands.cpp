#include "ui/commands/commands.h"

#include <type_traits>

#include "base/invariant.h"
#include "desktop/elevation.h"
#include "desktop/launch.h"
#include "ui/commands/commands_files.h"
#include "ui/commands/commands_internal.h"
#include "ui/dialogs/options_dialog.h"
#include "ui/panels/tree_view.h"
#include "ui/state/app_state.h"
#include "ui/views/views.h"

namespace tarnwick {
namespace {

template <class T, class... Ts>
constexpr bool is_one_of = (std::is_same_v<T, Ts> || ...);

// Executed by the file commands' module.
template <class T>
constexpr bool is_file_command = is_one_of<T, ExportReport, PrintReport, EmailDraft, SaveIndex, LoadIndex,
                                           ImportPathList, CompareWithSaved, ExportOptionsFile, ImportOptionsFile,
                                           RestoreDefaults, ExportListCsv>;

const CommandOps kSystemOps{show_in_explorer, open_in_explorer, relaunch_elevated};

bool scan_finished(const AppState& state) { return state.analysis && is_scan_done(*state.analysis); }

bool any_live(const Tree* tree, const std::vector<NodeId>& ids) {
  if (!tree) return false;
  for (NodeId id : ids)
    if (tree->is_live(id)) return true;
  return false;
}

}  // namespace

const CommandOps& system_command_ops() { return kSystemOps; }

const CommandOps& command_ops(const AppState& state) {
  return state.command_ops ? *state.command_ops : kSystemOps;
}

void execute_command(AppState& state, Toolkit& toolkit, Command command) {
  std::visit(
      [&](auto& c) {
        using T = std::decay_t<decltype(c)>;
        if constexpr (is_file_command<T>)
          execute_file_command(state, toolkit, command);
        else
          run_command(state, toolkit, c);
      },
      command);
}

bool carries_node_ids(const Command& command) {
  return std::visit(
      [](const auto& c) {
        using T = std::decay_t<decltype(c)>;
        return is_one_of<T, Navigate, ShowInExplorer, OpenItem, CopyPaths, MoveToRecycleBin, RefreshFolder,
                         ExportListCsv>;
      },
      command);
}

void execute_commands(AppState& state, Toolkit& toolkit, CommandQueue& queue) {
  const uint64_t generation = state.view_generation;
  for (Command& command : queue) {
    if (state.view_generation != generation && carries_node_ids(command)) continue;
    execute_command(state, toolkit, std::move(command));
  }
  queue.clear();
}

bool can_run(const AppState& state, const Tree* tree, const Command& command) {
  return std::visit(
      [&](const auto& c) -> bool {
        using T = std::decay_t<decltype(c)>;
        if constexpr (std::is_same_v<T, Analyze>) {
          // Any path may be asked for: the start refuses with a message one
          // that is empty or does not exist.
          return true;
        } else if constexpr (std::is_same_v<T, AnalyzeAgain>) {
          return state.analysis && !state.roots.empty();
        } else if constexpr (std::is_same_v<T, Stop>) {
          return is_scanning(state) || state.jobs.stoppable() || !state.refresh_queue.empty();
        } else if constexpr (std::is_same_v<T, TogglePause>) {
          return is_scanning(state);
        } else if constexpr (std::is_same_v<T, CloseAnalysis>) {
          return state.analysis.has_value();
        } else if constexpr (std::is_same_v<T, Navigate>) {
          return tree && tree->is_live(c.node);
        } else if constexpr (std::is_same_v<T, Back>) {
          return !state.back_stack.empty();
        } else if constexpr (std::is_same_v<T, Forward>) {
          return !state.forward_stack.empty();
        } else if constexpr (std::is_same_v<T, Up>) {
          return tree && state.current != 0 && tree->is_live(state.current);
        } else if constexpr (is_one_of<T, ShowInExplorer, OpenItem>) {
          return tree && tree->is_live(c.node);
        } else if constexpr (std::is_same_v<T, CopyPaths>) {
          return any_live(tree, c.nodes);
        } else if constexpr (std::is_same_v<T, MoveToRecycleBin>) {
          // Offered during a scan and for a loaded analysis too: the command
          // then says why nothing can be moved yet.
          return any_live(tree, c.nodes);
        } else if constexpr (std::is_same_v<T, RefreshFolder>) {
          return tree && can_refresh_folder(state, *tree, c.node);
        } else if constexpr (is_one_of<T, ExportReport, PrintReport, EmailDraft, SaveIndex, CompareWithSaved>) {
          return scan_finished(state);
        } else if constexpr (std::is_same_v<T, ExportListCsv>) {
          return scan_finished(state) && any_live(tree, c.nodes);
        } else if constexpr (std::is_same_v<T, OpenOptions>) {
          return c.page < kOptionsPageCount;
        } else if constexpr (std::is_same_v<T, ApplyOptions>) {
          return c.prefs != nullptr;
        } else if constexpr (std::is_same_v<T, RestartAsAdmin>) {
          return !state.elevated;
        } else if constexpr (std::is_same_v<T, ExpandToLevel>) {
          return tree != nullptr;
        } else if constexpr (std::is_same_v<T, SelectView>) {
          return static_cast<size_t>(c.view) < kViewTabCount;
        } else if constexpr (std::is_same_v<T, RunTask>) {
          return c.task < kTaskCount;
        } else {
          // Choosing a folder, loading an index, importing a path list, the
          // options files, help, exit, quick search and messages are always
          // offered; a refused start says why.
          return true;
        }
      },
      command);
}

void go_to_node_selected(AppState& state, NodeId node) {
  if (node != state.current) {
    state.back_stack.push_back(state.current);
    state.forward_stack.clear();
  }
  state.current = node;
  state.current_mode = 0;
  state.selection.clear();
  if (node != 0) state.selection.insert(node);
  state.anchor.reset();
}

std::optional<NodeId> node_parent_id(NodeId node, const SharedTree& tree) {
  const auto locked = tree->read();
  invariant(locked->contains(node), "a node id inside the tree");
  if (node == 0) return std::nullopt;
  return locked->parent(node);
}

std::optional<std::string> node_path_text(const SharedTree* tree, NodeId node) {
  if (!tree || !*tree) return std::nullopt;
  const auto locked = (*tree)->read();
  if (!locked->is_live(node)) return std::nullopt;
  return node_path(*locked, node);
}

std::vector<RecycleItem> recycle_items(const Tree& tree, const std::vector<NodeId>& ids,
                                       const NodeSet& recycling_ids) {
  std::vector<RecycleItem> items;
  for (NodeId id : ids) {
    if (!tree.is_live(id) || recycling_ids.contains(id)) continue;
    bool below_moving = false;
    for (NodeId up = tree.parent(id); up != kNoNode && !below_moving; up = tree.parent(up))
      below_moving = recycling_ids.contains(up);
    if (below_moving) continue;
    const TreeNode node = tree.node(id);
    items.push_back(RecycleItem{node_path(tree, id), id, (node.flags & kFolder) != 0, (node.flags & kLink) != 0,
                                node.size, node.modified});
  }
  return items;
}

}  // namespace tarnwick
