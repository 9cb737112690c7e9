// The dialog host's decisions that need no toolkit: which window is on top,
// the sizes, and what the trash confirmation shows and moves.
#include <algorithm>

#include "base/format.h"
#include "base/invariant.h"
#include "base/saturating.h"
#include "ui/dialogs/dialog_windows.h"
#include "ui/jobs/move_job.h"
#include "ui/state/app_state.h"
#include "ui/widgets/widget_geometry.h"

namespace tarnwick {

// The push order is the stacking order: a later window lies over an earlier one, and help is on
// top. First steps is listed only while neither a notice nor help is open; a file_menu value other
// than 255 counts as an open menu.
std::vector<DialogWindow> open_dialog_windows(const AppState& state) {
  std::vector<DialogWindow> open;
  if (state.show_first_steps && !state.notice && !state.show_help) open.push_back(DialogWindow::FirstSteps);
  if (state.options_dialog) open.push_back(DialogWindow::Options);
  if (state.file_menu != 255) open.push_back(DialogWindow::FileMenu);
  if (state.recycle_confirmation) open.push_back(DialogWindow::RecycleConfirmation);
  if (state.notice) open.push_back(DialogWindow::MessageBox);
  if (state.show_unreadable) open.push_back(DialogWindow::Unreadable);
  if (state.show_help) open.push_back(DialogWindow::Help);
  return open;
}

// The last window in the list is the topmost: with options and a notice open, the notice is.
std::optional<DialogWindow> topmost_dialog_window(const AppState& state) {
  const auto open = open_dialog_windows(state);
  if (open.empty()) return std::nullopt;
  return open.back();
}

// With zoom 1, a 1000-wide screen gives min(920, 400) = 400, and a 200-wide screen gives min(120,
// 400) = 120, raised to the 160 floor, which wins over the screen.
float message_box_width(float screen_width, float zoom) {
  return std::max(std::min(screen_width - 80.0f * zoom, 400.0f * zoom), 160.0f * zoom);
}

// With zoom 1, wanted 600 on a 500-wide screen gives min(600, 460) = 460; the 200 floor wins over
// the screen.
float fixed_dialog_width(float wanted, float screen_width, float zoom) {
  return std::max(std::min(wanted * zoom, screen_width - 40.0f * zoom), 200.0f * zoom);
}

// The reserved part is scaled by zoom too; the result never falls below 60 × zoom.
float scroll_height_limit(float wanted, float screen_height, float reserved, float zoom) {
  return std::max(std::min(wanted * zoom, screen_height - reserved * zoom), 60.0f * zoom);
}

namespace {

// The ids the confirmation offers, in request order: live (no removed
// ancestor) and not already moving. A repeated id counts once.
std::vector<NodeId> movable_ids(const Tree& tree, const std::vector<NodeId>& ids,
                                const NodeSet& recycling) {
  // Unlike the move command's list, this keeps request order; only the first of repeated ids is
  // kept.
  std::vector<NodeId> out;
  std::vector<bool> seen(tree.node_count(), false);
  LiveNodes live(tree);
  for (NodeId id : ids) {
    if (!live(id) || seen[id] || recycling.contains(id)) continue;
    seen[id] = true;
    out.push_back(id);
  }
  return out;
}

// The ids and total of the view, without paths.
RecycleConfirmationView view_without_paths(const Tree* tree, const std::vector<NodeId>& ids,
                                           const NodeSet& recycling) {
  RecycleConfirmationView view;
  if (!tree) return view;
  view.ids = movable_ids(*tree, ids, recycling);
  // The sum sticks at the largest value instead of wrapping.
  for (NodeId id : view.ids) view.total = saturating_add(view.total, tree->size(id));
  return view;
}

void add_paths(RecycleConfirmationView& view, const Tree& tree, size_t count) {
  // Paths resume where they stopped, adding at most `count`; subtracting first keeps count =
  // SIZE_MAX from overflowing. With 10 ids and 4 paths, count 3 gives end 7 and SIZE_MAX gives 10.
  const size_t end = view.ids.size() - view.paths.size() > count ? view.paths.size() + count : view.ids.size();
  view.paths.reserve(view.ids.size());
  for (size_t i = view.paths.size(); i < end; ++i) view.paths.push_back(one_line_text(node_path(tree, view.ids[i])));
}

}  // namespace

RecycleConfirmationView recycle_confirmation_view(const Tree* tree, const std::vector<NodeId>& ids,
                                                  const NodeSet& recycling) {
  RecycleConfirmationView view = view_without_paths(tree, ids, recycling);
  if (tree) add_paths(view, *tree, SIZE_MAX);
  return view;
}

// The memo is rebuilt when the tree, its generation, the ids or the moving set differ; a rebuild
// drops the paths and clears wrap width and line bottoms so the layout is measured again. Each
// call then adds up to `new_paths` paths.
const RecycleConfirmationView& memo_recycle_confirmation_view(RecycleConfirmationMemo& memo, const Tree* tree,
                                                              const std::vector<NodeId>& ids,
                                                              const NodeSet& recycling,
                                                              size_t new_paths) {
  const uint64_t generation = tree ? tree->generation() : 0;
  if (memo.tree != tree || memo.generation != generation || memo.ids != ids || memo.moving != recycling) {
    memo.view = view_without_paths(tree, ids, recycling);
    memo.tree = tree;
    memo.generation = generation;
    memo.ids = ids;
    memo.moving = recycling;
    memo.wrap_width = -1;
    memo.bottoms.clear();
  }
  if (tree) add_paths(memo.view, *tree, new_paths);
  return memo.view;
}

// The ids are taken as given, without the live and moving filter, and no paths are made; the key
// fields match, so a later memo call with the same ids and tree does not rebuild.
std::shared_ptr<RecycleConfirmationMemo> checked_recycle_confirmation_memo(const Tree& tree,
                                                                          const std::vector<NodeId>& ids,
                                                                          const NodeSet& recycling) {
  auto memo = std::make_shared<RecycleConfirmationMemo>();
  memo->ids = ids;
  memo->tree = &tree;
  memo->generation = tree.generation();
  memo->moving = recycling;
  memo->view.ids = ids;
  for (NodeId id : ids) memo->view.total = saturating_add(memo->view.total, tree.size(id));
  return memo;
}

void release_recycle_confirmation_memo(std::shared_ptr<RecycleConfirmationMemo>& memo) {
  // When this holder is the last and the memo holds many paths, it is freed off this thread;
  // either way `memo` is empty after.
  if (memo && memo.use_count() == 1 && memo->view.paths.size() > 4096) let_go_in_background(std::move(memo));
  memo.reset();
}

std::string recycle_confirmation_caption(size_t count, uint64_t total) {
  return std::to_string(count) + " item(ns), " + format_size(total, SizeUnit::Auto) + " no total:";
}

std::string recycle_confirmation_description(const RecycleConfirmationView& view) {
  // Enough for a reader to know what goes; the list holds the rest.
  constexpr size_t kTold = 10;
  std::string text = recycle_confirmation_caption(view.ids.size(), view.total);
  // Paths can be fewer than ids while they are still being added: 25 ids and 12 paths name 10 and
  // end "… e mais 15."; 25 ids and 4 paths name 4 and end "… e mais 21.".
  const size_t told = std::min({kTold, view.paths.size(), view.ids.size()});
  for (size_t i = 0; i < told; ++i) text += (i == 0 ? " " : "; ") + view.paths[i];
  if (view.ids.size() > told) text += " … e mais " + format_count(view.ids.size() - told) + ".";
  return text;
}

void confirm_recycle(AppState& state, Toolkit& toolkit) {
  // A value must be present; the reset empties the optional, which a move alone leaves engaged, so
  // the confirmation closes.
  const std::vector<NodeId> ids = std::move(*state.recycle_confirmation);
  state.recycle_confirmation.reset();
  confirm_recycle_move(state, toolkit, ids);
}

std::optional<std::string> unreadable_more_label(uint64_t error_count, size_t kept) {
  // With 120 errors and 100 kept the label is "… e mais 20."; with 100 or fewer, none.
  if (error_count <= kept) return std::nullopt;
  return "… e mais " + format_count(error_count - kept) + ".";
}

}  // namespace tarnwick
