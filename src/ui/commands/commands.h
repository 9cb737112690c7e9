// User actions queued during a frame and executed after it.
//
// Panels, shortcuts and dialogs only append commands to the frame's queue;
// `execute_command` carries each one out on the GUI thread once everything
// has been drawn, in the order they were queued. A command consumes its
// payload. Every failure a command meets becomes the pending notice.
//
// `can_run` is the one test of whether a command may be offered now: the
// ribbon, the menus, the shortcuts and the context menus all ask it, so a
// button and its shortcut never disagree.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <variant>
#include <vector>

#include "base/result.h"
#include "engine/model.h"
#include "engine/node_set.h"
#include "settings/prefs.h"
#include "ui/jobs/job_types.h"
#include "ui/state/view_tab.h"

namespace tarnwick {

struct AppState;
struct Toolkit;

// The variants, in the order of their numbers (0 to 35).

// Ask for a folder or drive with the folder picker and analyse it.
struct ChooseFolder {
  bool operator==(const ChooseFolder&) const = default;
};
// Analyse one path as the only root.
struct Analyze {
  std::string path;
  bool operator==(const Analyze&) const = default;
};
// Read the drives again and analyse the same roots again.
struct AnalyzeAgain {
  bool operator==(const AnalyzeAgain&) const = default;
};
struct Stop {
  bool operator==(const Stop&) const = default;
};
struct TogglePause {
  bool operator==(const TogglePause&) const = default;
};
struct CloseAnalysis {
  bool operator==(const CloseAnalysis&) const = default;
};
// Make `node` current; `mode` 0 the folder itself, else its file-group row.
struct Navigate {
  NodeId node = 0;
  uint8_t mode = 0;
  bool operator==(const Navigate&) const = default;
};
struct Back {
  bool operator==(const Back&) const = default;
};
struct Forward {
  bool operator==(const Forward&) const = default;
};
struct Up {
  bool operator==(const Up&) const = default;
};
struct ShowInExplorer {
  NodeId node = 0;
  bool operator==(const ShowInExplorer&) const = default;
};
struct OpenItem {
  NodeId node = 0;
  bool operator==(const OpenItem&) const = default;
};
struct CopyPaths {
  std::vector<NodeId> nodes;
  bool operator==(const CopyPaths&) const = default;
};
// Opens the trash confirmation for the cleaned list; never moves anything.
struct MoveToRecycleBin {
  std::vector<NodeId> nodes;
  bool operator==(const MoveToRecycleBin&) const = default;
};
struct RefreshFolder {
  NodeId node = 0;
  bool operator==(const RefreshFolder&) const = default;
};
struct ExportReport {
  ReportFormat format = ReportFormat::Html;
  bool operator==(const ExportReport&) const = default;
};
struct PrintReport {
  bool operator==(const PrintReport&) const = default;
};
struct EmailDraft {
  bool operator==(const EmailDraft&) const = default;
};
struct SaveIndex {
  bool operator==(const SaveIndex&) const = default;
};
struct LoadIndex {
  bool operator==(const LoadIndex&) const = default;
};
struct ImportPathList {
  bool operator==(const ImportPathList&) const = default;
};
struct CompareWithSaved {
  bool operator==(const CompareWithSaved&) const = default;
};
struct OpenOptions {
  uint8_t page = 0;
  bool operator==(const OpenOptions&) const = default;
};
// Put options in force (the options dialog's OK and Aplicar); never null.
struct ApplyOptions {
  std::unique_ptr<Preferences> prefs;

  ApplyOptions() = default;
  explicit ApplyOptions(std::unique_ptr<Preferences> p) : prefs(std::move(p)) {}
  // Copies deeply, so that a queue of commands can be copied and compared.
  ApplyOptions(const ApplyOptions& o) : prefs(o.prefs ? std::make_unique<Preferences>(clone_preferences(*o.prefs)) : nullptr) {}
  ApplyOptions& operator=(const ApplyOptions& o) {
    if (this != &o) prefs = o.prefs ? std::make_unique<Preferences>(clone_preferences(*o.prefs)) : nullptr;
    return *this;
  }
  ApplyOptions(ApplyOptions&&) noexcept = default;
  ApplyOptions& operator=(ApplyOptions&&) noexcept = default;
  bool operator==(const ApplyOptions& o) const {
    return prefs == o.prefs || (prefs && o.prefs && *prefs == *o.prefs);
  }
};
struct ExportOptionsFile {
  bool operator==(const ExportOptionsFile&) const = default;
};
struct ImportOptionsFile {
  bool operator==(const ImportOptionsFile&) const = default;
};
struct RestoreDefaults {
  bool operator==(const RestoreDefaults&) const = default;
};
struct ShowHelp {
  bool operator==(const ShowHelp&) const = default;
};
struct Exit {
  bool operator==(const Exit&) const = default;
};
struct RestartAsAdmin {
  bool operator==(const RestartAsAdmin&) const = default;
};
struct ExportListCsv {
  std::vector<NodeId> nodes;
  bool operator==(const ExportListCsv&) const = default;
};
struct QuickSearch {
  std::string text;
  bool is_regex = false;  // the text is one regular expression, not masks
  bool operator==(const QuickSearch&) const = default;
};
struct ExpandToLevel {
  uint64_t levels = 0;
  bool operator==(const ExpandToLevel&) const = default;
};
struct SelectView {
  ViewTab view = ViewTab::Detalhes;
  bool operator==(const SelectView&) const = default;
};
struct RunTask {
  uint8_t task = 0;
  bool operator==(const RunTask&) const = default;
};
// Show a message box.
struct ShowMessage {
  std::string title;
  std::string text;
  bool operator==(const ShowMessage&) const = default;
};

using Command =
    std::variant<ChooseFolder, Analyze, AnalyzeAgain, Stop, TogglePause, CloseAnalysis, Navigate, Back, Forward, Up,
                 ShowInExplorer, OpenItem, CopyPaths, MoveToRecycleBin, RefreshFolder, ExportReport, PrintReport,
                 EmailDraft, SaveIndex, LoadIndex, ImportPathList, CompareWithSaved, OpenOptions, ApplyOptions,
                 ExportOptionsFile, ImportOptionsFile, RestoreDefaults, ShowHelp, Exit, RestartAsAdmin, ExportListCsv,
                 QuickSearch, ExpandToLevel, SelectView, RunTask, ShowMessage>;
static_assert(std::variant_size_v<Command> == 36);
using CommandQueue = std::vector<Command>;

void execute_command(AppState& state, Toolkit& toolkit, Command command);

// Runs the frame's queue in order and empties it. Once a command has
// replaced, loaded or closed the analysis (the view generation moved on),
// the later commands of the queue that name nodes are dropped: their ids
// belong to the analysis that is gone.
void execute_commands(AppState& state, Toolkit& toolkit, CommandQueue& queue);

// Whether the command names nodes of the open analysis.
bool carries_node_ids(const Command& command);

// Whether the command would act now: the enabled state of every button,
// menu entry and shortcut that queues it. `tree` is the open analysis's tree
// under the caller's read lock, or null.
bool can_run(const AppState& state, const Tree* tree, const Command& command);

// The system services the executor hands items and the program to,
// replaceable in tests (AppState::command_ops).
struct CommandOps {
  Result<Ok, std::string> (*show_in_explorer)(std::string_view path);
  Result<Ok, std::string> (*open_in_explorer)(std::string_view path);
  Result<Ok, std::string> (*relaunch_elevated)(const std::vector<std::string>& args);
};
const CommandOps& system_command_ops();

// Makes `node` current the plain way: history, selection of the node
// (unless it is the root), no anchor. Leaves the folder tree alone.
void go_to_node_selected(AppState& state, NodeId node);

// The parent of a live node; none for the root. Takes the read lock.
std::optional<NodeId> node_parent_id(NodeId node, const SharedTree& tree);
// The node's path when an analysis is open and the node is live. Takes the
// read lock.
std::optional<std::string> node_path_text(const SharedTree* tree, NodeId node);

// The items of a move for `ids` in their order, skipping dead ids and those
// already being moved (or below one). The caller holds the read lock.
std::vector<RecycleItem> recycle_items(const Tree& tree, const std::vector<NodeId>& ids,
                                       const NodeSet& recycling_ids);

// The eight tasks of the first-steps window and the ribbon's Busca group.
inline constexpr uint8_t kTaskCount = 8;
const char* task_text(uint8_t task);

}  // namespace tarnwick
