// The windows the dialog host (dialogs.cpp) draws over the main window, and
// the decisions behind them that need no toolkit.
//
// Host order, bottom to top: first steps, options, the file menu page, the
// trash confirmation, the message box, unreadable places, help. The topmost
// open window alone receives Esc and the default-button keys, and only once
// it has been on screen showing what it shows now. Each body only
// draws and raises its outcome flags; the host acts on them after the body
// has been drawn, in the same frame.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "engine/model.h"
#include "engine/node_set.h"
#include "ui/commands/commands.h"
#include "ui/jobs/job_registry.h"

namespace tarnwick {

struct AppState;
struct Toolkit;
struct OptionsDialogState;

// [SECTION] Titles that a screen reader hears, as the windows show them

inline constexpr const char* kFirstStepsTitle = "O que você gostaria de fazer?";
inline constexpr const char* kRecycleQuestion = "Mover para a Lixeira?";
inline constexpr const char* kUnreadableTitle = "Locais que não puderam ser lidos";

// [SECTION] Which window is on top

enum class DialogWindow : uint8_t { FirstSteps, Options, FileMenu, RecycleConfirmation, MessageBox, Unreadable, Help };

// The windows drawn this frame, in host order. The first-steps window hides
// (staying open) while a notice is pending or help is up.
std::vector<DialogWindow> open_dialog_windows(const AppState& state);
// The last of them, which takes Esc; none when nothing is open.
std::optional<DialogWindow> topmost_dialog_window(const AppState& state);
// The focus scope (focus.h) of a window over the main window; the main
// window's own is 0.
inline int focus_scope(std::optional<DialogWindow> w) { return w ? 1 + static_cast<int>(*w) : 0; }

// [SECTION] Sizes

// Content widths and scroll heights from the main viewport, each with a
// positive minimum: without a window manager the main window can be smaller
// than its usual minimum size. `wanted` and `reserved` are in points, the
// screen and the answer in pixels at `zoom`.
float message_box_width(float screen_width, float zoom = 1.0f);
float fixed_dialog_width(float wanted, float screen_width, float zoom = 1.0f);
float scroll_height_limit(float wanted, float screen_height, float reserved, float zoom = 1.0f);

// [SECTION] Trash confirmation

// What the confirmation shows: the ids that are still live and not already
// moving, in request order (exactly these are moved on confirm), their full
// paths (as one line each) and their summed sizes. `tree` is read under the
// caller's read lock; null gives nothing.
struct RecycleConfirmationView {
  std::vector<NodeId> ids;
  std::vector<std::string> paths;  // of the first ids; complete once as many as the ids
  uint64_t total = 0;
};
RecycleConfirmationView recycle_confirmation_view(const Tree* tree, const std::vector<NodeId>& ids,
                                                  const NodeSet& recycling);
// The confirmation's list as last built, so a request of a million items
// costs its visible rows per frame: its ids and total rebuilt when the
// request, the tree (its generation moves with every removal) or the set of
// moving ids changed; its paths and row heights made a slice per frame, so
// that the window shows at once and fills its list while it stands open.
struct RecycleConfirmationMemo {
  std::vector<NodeId> ids;
  const Tree* tree = nullptr;
  uint64_t generation = 0;
  NodeSet moving;
  RecycleConfirmationView view;
  float wrap_width = -1;
  float font_size = -1;        // of the list's font when the rows were measured
  std::vector<float> bottoms;  // bottom of each measured row, from the top of the list
  // Every path made and every row measured.
  bool complete() const { return view.paths.size() == view.ids.size() && bottoms.size() == view.ids.size(); }
};
// The memo's view, rebuilt first when its key no longer matches, with at
// most `new_paths` more paths made.
const RecycleConfirmationView& memo_recycle_confirmation_view(RecycleConfirmationMemo& memo, const Tree* tree,
                                                              const std::vector<NodeId>& ids,
                                                              const NodeSet& recycling,
                                                              size_t new_paths = SIZE_MAX);

// A memo for the request `ids` that the request's own checks have just made
// (live, not moving, once each, under the same read lock): its view is those
// ids and their total, so the first frame of the confirmation checks no id
// again.
std::shared_ptr<RecycleConfirmationMemo> checked_recycle_confirmation_memo(const Tree& tree,
                                                                          const std::vector<NodeId>& ids,
                                                                          const NodeSet& recycling);

// Lets go of the memo; the paths of a long list are freed on a thread of
// their own, since freeing a million of them takes longer than a frame.
void release_recycle_confirmation_memo(std::shared_ptr<RecycleConfirmationMemo>& memo);

// "3 item(ns), 1,5 MB no total:" — the count without digit groups.
std::string recycle_confirmation_caption(size_t count, uint64_t total);
// What a screen reader hears of the confirmation beside its question: the
// caption and the first paths made so far, one after another, then
// "… e mais N." for the rest.
std::string recycle_confirmation_description(const RecycleConfirmationView& view);

// The confirm step: closes the confirmation, builds the request of the live
// ids not already moving (reading only the tree, never the disk: the job
// checks each item right before moving it), and when it holds anything,
// marks its nodes as moving, stops a running folder refresh (its request
// goes back into the queue, merged with an entry for the same folder), and
// starts or queues the move (confirm_recycle_move).
void confirm_recycle(AppState& state, Toolkit& toolkit);

// [SECTION] Unreadable places

// "… e mais 734." when the tree counted more errors than it kept, else none.
std::optional<std::string> unreadable_more_label(uint64_t error_count, size_t kept);

// [SECTION] Bodies (one file each)

struct UnreadableList {
  std::vector<std::string> messages;  // one line each
  uint64_t error_count = 0;
};

void recycle_confirmation_body(RecycleConfirmationMemo& memo, bool& cancel, bool& confirm);
void message_box_body(float width, float scroll_limit, const std::string& title, const std::string& text, bool& ok);
void unreadable_places_body(float width, float scroll_limit, const std::optional<UnreadableList>& list, bool& close);
void help_about_body(bool& close);

// The twelve rows of the help window's shortcut table: key, action.
struct ShortcutRow {
  const char* key;
  const char* action;
};
const std::vector<ShortcutRow>& shortcut_rows();

// Bodies that belong to other windows' modules. Until those land, these
// draw a heading and the window's buttons only.
void first_steps_body(AppState& state, CommandQueue& queue, bool& close);
void file_menu_panel(AppState& state, CommandQueue& queue, bool& close, uint8_t& page);

}  // namespace tarnwick
