#include "ui/jobs/load_job.h"

#include <cerrno>
#include <utility>

#include "base/winutil.h"
#include "engine/index.h"
#include "ui/state/analysis.h"
#include "ui/state/app_state.h"

namespace tarnwick {
namespace {

// The paths F5 analyses again: the root's, or for an analysis of several
// roots (no root path) those of its top folders.
std::vector<std::string> loaded_roots(const Tree& tree) {
  if (!tree.root_path().empty()) return {tree.root_path()};
  std::vector<std::string> roots;
  for (NodeId child : tree.children(0))
    if (tree.flags(child) & kFolder) roots.push_back(node_path(tree, child));
  return roots;
}

// The analysis replaced by the one read from `path`, in one step.
void open_loaded_index(AppState& state, Tree tree, const std::string& path) {
  reset_analysis_view(state);
  state.target_text = display_text(tree.root_path());
  state.target_path = tree.root_path();
  state.roots = loaded_roots(tree);
  state.cluster_size.reset();
  state.free_space.reset();
  if (state.analysis) cancel_scan(*state.analysis);
  state.analysis = wrap_loaded_tree(std::move(tree));
  // No history line, unreadable-places window or free-space reading.
  state.scan_end_handled = true;
  state.source_index = path;
  state.show_first_steps = false;
}

}  // namespace

std::string unreadable_index_text(const std::string& file, const IoError& error) {
  return display_text(file) + ":\n" + io_error_description(error);
}

LoadMessage read_saved_analysis(const std::string& file, const std::atomic<bool>& cancel) {
  try {
    auto saved = read_index_file(file, &cancel);
    if (!saved) return Failure{unreadable_index_text(file, saved.error())};
    return std::move(*saved);
  } catch (...) {
    return Failure{unreadable_index_text(file, IoError::os(ENOMEM))};
  }
}

void run_load_job(const std::string& file, const std::atomic<bool>& cancel, const Sender<LoadMessage>& sender,
                  const RepaintHandle& repaint) {
  LoadMessage loaded = read_saved_analysis(file, cancel);
  if (cancel.load()) return;
  sender.send(std::move(loaded));
  repaint.request();
}

bool LoadJob::step(AppState& state, Toolkit&) {
  bool over = false;
  auto loaded = take_delivered(*this, over);
  if (!loaded) return !over;
  if (!loaded->message) {
    show_message(state, "Não foi possível carregar", loaded->message.error());
    return false;
  }
  // A move to the trash confirmed while the file was read holds the open
  // analysis: the loaded one is refused as the command refuses it.
  if (refuse_while_recycling(state)) return false;
  open_loaded_index(state, std::move(*loaded->message), file);
  return false;
}

}  // namespace tarnwick
