// What the ribbon shows, apart from drawing: every control of every tab as
// one table, what each control is in the present state (caption, icon,
// enabled, selected, the command a click queues), the two drop-down menus,
// and where the body's groups and controls go.
//
// No toolkit type appears here: the ribbon's drawing (ribbon.h) reads these
// answers and paints. Sizes are in pixels: every constant is given in points
// and multiplied by the zoom factor passed in; text widths come from the
// caller's measuring functions, already at the zoomed font size.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "base/format.h"
#include "engine/model.h"
#include "engine/node_set.h"
#include "ui/commands/commands.h"
#include "ui/widgets/widget_geometry.h"

namespace tarnwick {

// [SECTION] Tabs

// 0 "Página inicial", 1 "Varredura", 2 "Ferramentas", 3 "Visualizar",
// 4 "Ajuda", 5 the contextual "Ferramentas de …" of the list views.
inline constexpr uint8_t kRibbonTabCount = 6;
inline constexpr uint8_t kContextualTab = 5;

struct RibbonTabEntry {
  uint8_t tab = 0;
  std::string caption;  // without the padding spaces the row adds
  bool operator==(const RibbonTabEntry&) const = default;
};
// The tabs of the row, in order: the five fixed ones, then the contextual
// one while an analysis is open and the view is Detalhes, Arquivos
// principais or Buscar ("Ferramentas de Busca" for the last).
std::vector<RibbonTabEntry> ribbon_tab_list(bool analysis_open, ViewTab view);

// [SECTION] The control table

enum class ControlKind : uint8_t {
  Large,   // icon above a caption of one or two lines
  Small,   // icon left of a one-line caption; stacked in a column
  Menu,    // a large button with an arrow that opens a drop-down menu
  Toggle,  // a plain toolkit button, framed only while selected; stacked
};

// When a control reacts. One condition serves every control that shares it.
enum class Condition : uint8_t { Always, AnalysisOpen, ScanRunning, NotElevated, OneSelected, SomeSelected, RowsListed };

// When a control is drawn selected.
enum class Selected : uint8_t { Never, Metric, Unit, DarkTheme, LightTheme };

// What a click does: the first group queues a command; the rest act at once.
enum class Action : uint8_t {
  ChooseFolder,
  Stop,
  AnalyzeAgain,
  CloseAnalysis,
  TogglePause,
  ShowView,     // value: the ViewTab
  OpenOptions,  // value: the options page
  RunTask,      // value: the task
  RestartAsAdmin,
  ShowInExplorer,
  CopyPaths,
  MoveToTrash,
  ExportList,
  SetMetric,  // value: the SizeMetric
  SetUnit,    // value: the SizeUnit
  SetTheme,   // value: the Theme (never Auto)
  ZoomIn,
  ZoomOut,
  OpenUnreadable,
  OpenHelp,
  OpenFirstSteps,
  ExpandMenu,
  ExportMenu,
};

struct RibbonControl {
  uint8_t tab = 0;
  const char* group = "";
  const char* caption = "";  // "\n" breaks a large caption into two lines
  ControlKind kind = ControlKind::Large;
  uint8_t icon = 0;             // unused by the toggles
  const char* hover = nullptr;  // the hover text, or none
  Condition enabled = Condition::Always;
  Selected selected = Selected::Never;
  Action action = Action::ChooseFolder;
  uint8_t value = 0;
};

// All controls, tab by tab, group by group, left to right.
std::span<const RibbonControl> ribbon_controls();

// [SECTION] Resolving the table

// The ids the contextual tab acts on: the listed rows that are selected, in
// listing order, each once; when none is, every selected id by ascending id.
// Worked out only as far as a question needs, since a frame asks each
// question of a selection that may hold a million ids: whether it is empty,
// its one id when it holds one, and whether some id passes a test (which
// stops at the first that does). The whole list is made for a click.
// Holds views of the rows and the selection, which must outlive it.
class RibbonSelection {
 public:
  RibbonSelection() = default;
  RibbonSelection(std::span<const NodeId> listed_rows, const NodeSet& selection)
      : listed_(listed_rows), selection_(&selection) {}
  bool empty() const { return !selection_ || selection_->empty(); }
  std::optional<NodeId> single() const;
  bool any_of(const std::function<bool(NodeId)>& test) const;
  std::vector<NodeId> list() const;

 private:
  // Calls `f` with each listed row that is selected, in listing order,
  // while it returns true.
  void for_each_listed_hit(const std::function<bool(NodeId)>& f) const;
  std::span<const NodeId> listed_;
  const NodeSet* selection_ = nullptr;
};

// What the table's conditions read, taken from the state at the start of the
// frame.
struct RibbonFacts {
  bool analysis_open = false;
  bool scan_running = false;  // open and not done; a paused scan is running
  bool scan_paused = false;
  bool elevated = false;
  bool dark = true;  // the dark theme is in effect
  SizeMetric metric = SizeMetric::Alocado;
  SizeUnit unit = SizeUnit::Auto;
  // Tab 5 only: the selection list and the rows the list views showed in
  // the previous frame.
  RibbonSelection selection;
  std::span<const NodeId> listed_rows;
};

// RibbonSelection::list of the rows and the selection, in one go.
std::vector<NodeId> ribbon_selection_list(std::span<const NodeId> listed_rows,
                                          const NodeSet& selection);

struct ResolvedControl {
  const RibbonControl* control = nullptr;
  const char* caption = "";  // "Retomar" in place of "Pausar" while paused
  uint8_t icon = 0;
  bool enabled = false;
  bool selected = false;
  // What a click queues, for the queuing actions, except those that carry
  // the selection list or the listed rows: ribbon_click_command makes those.
  std::optional<Command> command;
};

// The executor's test of a command (commands.h `can_run`, bound to the state
// and the tree).
using CanRun = std::function<bool(const Command&)>;

// The controls of `tab` in the present state. A control is enabled when its
// condition holds and, for one that queues a command, `can_run` offers that
// command; so a button never offers what its shortcut would refuse.
// A command that carries a list is offered when it would be for one of its
// ids (can_run asks whether any of them is live), so a frame tries ids one by
// one until one is offered instead of making the list.
std::vector<ResolvedControl> resolve_ribbon_tab(uint8_t tab, const RibbonFacts& facts, const CanRun& can_run);
// What a click on the control queues, with the same facts: its command, or
// the one made now from the selection list or the listed rows.
std::optional<Command> ribbon_click_command(const ResolvedControl& control, const RibbonFacts& facts);

// [SECTION] Menus

struct RibbonMenuEntry {
  std::string caption;
  Command command;
  bool separator_before = false;
};
// "Expandir até o nível 1" … 4, then "Recolher tudo" (level 0).
std::vector<RibbonMenuEntry> expand_menu_entries();
// "PDF (.pdf)…" to "XML (.xml)…" in format order (no printer), then after a
// separator "Opções de exportação…" (the CSV page of the options).
std::vector<RibbonMenuEntry> export_menu_entries();

// [SECTION] Layout of the body

inline constexpr float kLargeButtonHeight = 66;
inline constexpr float kLargeButtonMinWidth = 48;
inline constexpr float kSmallButtonHeight = 21;
inline constexpr float kToggleMinWidth = 34;
inline constexpr float kTogglePadding = 4;  // left and right; 1 above and below
inline constexpr float kGroupTitleHeight = 16;
inline constexpr float kGroupHeight = kLargeButtonHeight + 1 + kGroupTitleHeight;  // 83
inline constexpr float kSeparatorWidth = 7;
inline constexpr float kItemGap = 2;    // between the items of a row
inline constexpr float kColumnGap = 1;  // between the buttons of a column

// Width of a large button: its longer caption line plus 10, at least 48.
float large_button_width(std::string_view caption, const MeasureText& measure, float zoom);

struct RibbonMeasures {
  MeasureText caption;  // the buttons' captions (12 px)
  MeasureText title;    // the group titles (11.5 px)
  MeasureText toggle;   // the unit toggles' captions (the buttons' font)
  float zoom = 1;
};

// A rectangle from the body's top-left corner.
struct RibbonBox {
  float x = 0, y = 0, w = 0, h = 0;
  bool operator==(const RibbonBox&) const = default;
};
struct RibbonGroupPlace {
  std::string_view title;
  RibbonBox title_strip;     // the title is centred in it, at its top
  float separator_x;   // the left edge of the 7-wide separator after it
};
struct RibbonLayout {
  std::vector<RibbonBox> controls;  // one per resolved control, in order
  std::vector<RibbonGroupPlace> groups;
  float width = 0, height = 0;
};
// Groups side by side, each followed by its separator; within a group the
// large buttons in a row and runs of small buttons or toggles in a column,
// all centred on the 66-high contents row, the title strip below it.
RibbonLayout layout_ribbon(const std::vector<ResolvedControl>& controls, const RibbonMeasures& measures);

}  // namespace tarnwick
