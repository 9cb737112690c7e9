/*
 * Turns the constant control table into what the ribbon draws in the present state, and works out
 * where each resolved control goes. The caller first builds a RibbonFacts. resolve_ribbon_tab
 * keeps one tab's rows in table order and fills in each row's caption, icon, selected state,
 * command and enabled flag. layout_ribbon then places that same vector group by group.
 * RibbonSelection answers questions about the selection by walking the listed rows, so it only
 * touches as many ids as a question needs. ribbon_click_command must see the same facts as the
 * resolve, because a list-carrying command is built at the click.
 */
#include "ui/panels/ribbon_controls.h"

#include <algorithm>
#include <array>

#include "reports/report.h"
#include "settings/prefs.h"
#include "ui/dialogs/options_dialog.h"

namespace tarnwick {
namespace {

using C = Condition;
using K = ControlKind;
using S = Selected;
using A = Action;

// The options pages that the OpenOptions rows and the export menu's last entry carry as their
// value.
constexpr uint8_t kPageExibir = 0;
constexpr uint8_t kPageCsv = options_format_page(ReportFormat::Csv);
constexpr uint8_t kPageContextMenu = kOptionsContextMenuPage;
// These overloads narrow each enum into the row's one-byte value field, and is_selected and
// command_of cast it back, so every enumerator used here must fit in a byte.
constexpr auto v(ViewTab view) { return static_cast<uint8_t>(view); }
constexpr auto v(SizeMetric metric) { return static_cast<uint8_t>(metric); }
constexpr auto v(SizeUnit unit) { return static_cast<uint8_t>(unit); }
constexpr auto v(Theme theme) { return static_cast<uint8_t>(theme); }

// tab, group, caption, kind, icon, hover, enabled, selected, action, value
constexpr std::array<RibbonControl, 41> kControls{{
    // Página inicial
    {0, "Analisar", "Selecionar\npasta ou unidade", K::Large, 0, "Ctrl+O", C::Always, S::Never, A::ChooseFolder, 0},
    {0, "Analisar", "Parar", K::Small, 1, "Esc", C::ScanRunning, S::Never, A::Stop, 0},
    {0, "Analisar", "Atualizar análise", K::Small, 4, "F5", C::AnalysisOpen, S::Never, A::AnalyzeAgain, 0},
    {0, "Analisar", "Remover análise", K::Small, 5, nullptr, C::AnalysisOpen, S::Never, A::CloseAnalysis, 0},
    {0, "Modo", "Tamanho", K::Large, 6, nullptr, C::Always, S::Metric, A::SetMetric, v(SizeMetric::Tamanho)},
    {0, "Modo", "Espaço\nalocado", K::Large, 7, nullptr, C::Always, S::Metric, A::SetMetric, v(SizeMetric::Alocado)},
    {0, "Modo", "Número de\narquivos", K::Large, 8, nullptr, C::Always, S::Metric, A::SetMetric,
     v(SizeMetric::Arquivos)},
    {0, "Modo", "Porcentagem", K::Large, 9, nullptr, C::Always, S::Metric, A::SetMetric, v(SizeMetric::Porcentagem)},
    {0, "Unidade", "Auto", K::Large, 10, nullptr, C::Always, S::Unit, A::SetUnit, v(SizeUnit::Auto)},
    {0, "Unidade", "GB", K::Toggle, 0, nullptr, C::Always, S::Unit, A::SetUnit, v(SizeUnit::GB)},
    {0, "Unidade", "MB", K::Toggle, 0, nullptr, C::Always, S::Unit, A::SetUnit, v(SizeUnit::MB)},
    {0, "Unidade", "KB", K::Toggle, 0, nullptr, C::Always, S::Unit, A::SetUnit, v(SizeUnit::KB)},
    {0, "Árvore de pastas", "Expandir", K::Menu, 11, nullptr, C::AnalysisOpen, S::Never, A::ExpandMenu, 0},
    {0, "Resultado", "Exportar", K::Menu, 12, nullptr, C::AnalysisOpen, S::Never, A::ExportMenu, 0},
    {0, "Ferramentas", "Buscar\narquivos", K::Large, 13, "Ctrl+F", C::AnalysisOpen, S::Never, A::ShowView,
     v(ViewTab::Buscar)},
    {0, "Ferramentas", "Arquivos\nduplicados", K::Large, 14, nullptr, C::AnalysisOpen, S::Never, A::ShowView,
     v(ViewTab::Duplicados)},
    {0, "Ferramentas", "Opções", K::Large, 15, nullptr, C::Always, S::Never, A::OpenOptions, kPageExibir},
    // Varredura
    {1, "Varredura", "Pausar", K::Large, 2, nullptr, C::ScanRunning, S::Never, A::TogglePause, 0},
    {1, "Varredura", "Parar", K::Large, 1, nullptr, C::ScanRunning, S::Never, A::Stop, 0},
    {1, "Varredura", "Atualizar", K::Large, 4, nullptr, C::AnalysisOpen, S::Never, A::AnalyzeAgain, 0},
    {1, "Varredura", "Remover\nanálise", K::Large, 5, nullptr, C::AnalysisOpen, S::Never, A::CloseAnalysis, 0},
    {1, "Problemas", "Locais\nnão lidos", K::Large, 32, nullptr, C::AnalysisOpen, S::Never, A::OpenUnreadable, 0},
    // Ferramentas
    {2, "Busca", "Arquivos\nduplicados", K::Large, 14, nullptr, C::Always, S::Never, A::RunTask, 4},
    {2, "Busca", "Arquivos\nmuito antigos", K::Large, 28, nullptr, C::Always, S::Never, A::RunTask, 5},
    {2, "Busca", "Arquivos\nmuito grandes", K::Large, 29, nullptr, C::Always, S::Never, A::RunTask, 6},
    {2, "Busca", "Arquivos\ntemporários", K::Large, 30, nullptr, C::Always, S::Never, A::RunTask, 7},
    {2, "Busca", "Busca\npersonalizada", K::Large, 13, nullptr, C::AnalysisOpen, S::Never, A::ShowView,
     v(ViewTab::Buscar)},
    {2, "Sistema", "Opções", K::Large, 15, nullptr, C::Always, S::Never, A::OpenOptions, kPageExibir},
    {2, "Sistema", "Menu de\ncontexto", K::Large, 43, nullptr, C::Always, S::Never, A::OpenOptions, kPageContextMenu},
    {2, "Sistema", "Reiniciar como\nadministrador", K::Large, 41, nullptr, C::NotElevated, S::Never, A::RestartAsAdmin,
     0},
    // Visualizar
    {3, "Aparência", "Tema\nescuro", K::Large, 26, nullptr, C::Always, S::DarkTheme, A::SetTheme, v(Theme::Escuro)},
    {3, "Aparência", "Tema\nclaro", K::Large, 26, nullptr, C::Always, S::LightTheme, A::SetTheme, v(Theme::Claro)},
    {3, "Zoom", "Aumentar", K::Large, 44, nullptr, C::Always, S::Never, A::ZoomIn, 0},
    {3, "Zoom", "Diminuir", K::Large, 31, nullptr, C::Always, S::Never, A::ZoomOut, 0},
    {3, "Árvore de pastas", "Expandir", K::Menu, 11, nullptr, C::AnalysisOpen, S::Never, A::ExpandMenu, 0},
    // Ajuda
    {4, "Ajuda", "Atalhos e\nsobre", K::Large, 27, nullptr, C::Always, S::Never, A::OpenHelp, 0},
    {4, "Ajuda", "Primeiros\npassos", K::Large, 33, nullptr, C::Always, S::Never, A::OpenFirstSteps, 0},
    // Ferramentas de … (the list views)
    {5, "Itens selecionados", "Mostrar no\ngerenciador", K::Large, 25, nullptr, C::OneSelected, S::Never,
     A::ShowInExplorer, 0},
    {5, "Itens selecionados", "Copiar\ncaminho", K::Large, 23, nullptr, C::SomeSelected, S::Never, A::CopyPaths, 0},
    {5, "Itens selecionados", "Mover para\na Lixeira", K::Large, 24, "Delete", C::SomeSelected, S::Never,
     A::MoveToTrash, 0},
    {5, "Lista", "Exportar\nlista", K::Large, 12, nullptr, C::RowsListed, S::Never, A::ExportList, 0},
}};

// OneSelected goes through single(), so a selection of two or more ids holds only when exactly one
// distinct selected id is listed.
bool holds(Condition condition, const RibbonFacts& f) {
  switch (condition) {
    case C::Always:
      return true;
    case C::AnalysisOpen:
      return f.analysis_open;
    case C::ScanRunning:
      return f.scan_running;
    case C::NotElevated:
      return !f.elevated;
    case C::OneSelected:
      return f.selection.single().has_value();
    case C::SomeSelected:
      return !f.selection.empty();
    case C::RowsListed:
      return !f.listed_rows.empty();
  }
  // This is reached only for a value outside the enumerators, and such a condition never holds.
  return false;
}

// Metric and Unit compare the row's value byte with the current enum, so "Espaço\nalocado" is
// drawn selected exactly when facts.metric is Alocado. The two theme rows read only `dark`, so
// exactly one of them is selected at any time.
bool is_selected(const RibbonControl& c, const RibbonFacts& f) {
  switch (c.selected) {
    case S::Never:
      return false;
    case S::Metric:
      return static_cast<uint8_t>(f.metric) == c.value;
    case S::Unit:
      return static_cast<uint8_t>(f.unit) == c.value;
    case S::DarkTheme:
      return f.dark;
    case S::LightTheme:
      return !f.dark;
  }
  return false;
}

// Gives the queued command of an action whose command is fixed by the row. ShowInExplorer gets one
// only when the selection resolves to one id. Every other action returns none, and
// resolve_ribbon_tab then enables it by its condition alone.
std::optional<Command> command_of(const RibbonControl& c, const RibbonFacts& f) {
  switch (c.action) {
    case A::ChooseFolder:
      return ChooseFolder{};
    case A::Stop:
      return Stop{};
    case A::AnalyzeAgain:
      return AnalyzeAgain{};
    case A::CloseAnalysis:
      return CloseAnalysis{};
    case A::TogglePause:
      return TogglePause{};
    case A::ShowView:
      return SelectView{static_cast<ViewTab>(c.value)};
    case A::OpenOptions:
      return OpenOptions{c.value};
    case A::RunTask:
      return RunTask{c.value};
    case A::RestartAsAdmin:
      return RestartAsAdmin{};
    case A::ShowInExplorer:
      if (const std::optional<NodeId> one = f.selection.single()) return ShowInExplorer{*one};
      return std::nullopt;
    default:
      return std::nullopt;  // acts at once, or carries a list (list_command)
  }
}

// These three actions get their command at click time. Both the enabling in resolve_ribbon_tab and
// ribbon_click_command branch on this test.
bool carries_list(Action action) {
  return action == A::CopyPaths || action == A::MoveToTrash || action == A::ExportList;
}

// The command of a list-carrying action over `ids`.
Command list_command(Action action, std::vector<NodeId> ids) {
  // Only ExportList reaches the default case, because both callers pass only actions for which
  // carries_list is true.
  switch (action) {
    case A::CopyPaths:
      return CopyPaths{std::move(ids)};
    case A::MoveToTrash:
      return MoveToRecycleBin{std::move(ids)};
    default:
      return ExportListCsv{std::move(ids)};
  }
}

// Exporting with nothing selected exports every listed row.
bool exports_listed_rows(Action action, const RibbonFacts& f) { return action == A::ExportList && f.selection.empty(); }

// The action is offered when a one-id command for some candidate passes can_run. The candidates
// are every listed row for an export with nothing selected, and the selection otherwise. For
// example, with selection {7, 9} and listed rows [9, 3], only 9 is tried; 7 is never tried,
// matching what list() would hand the click.
bool list_command_offered(Action action, const RibbonFacts& f, const CanRun& can_run) {
  // An export waits for the scan's end whatever the ids: said once here, or
  // every id of a million listed rows would be tried, frame after frame.
  if (action == A::ExportList && f.scan_running) return false;
  // Each probe builds a fresh one-element command, so the cost grows with the ids tried before the
  // first one passes.
  auto offered = [&](NodeId candidate) { return can_run(list_command(action, {candidate})); };
  if (exports_listed_rows(action, f)) return std::ranges::any_of(f.listed_rows, offered);
  return f.selection.any_of(offered);
}

// Splits on every '\n'. "Selecionar\npasta ou unidade" gives two lines, an empty caption gives one
// empty line, and a trailing '\n' gives a trailing empty line.
std::vector<std::string_view> caption_lines(std::string_view caption) {
  std::vector<std::string_view> lines;
  size_t start = 0;
  for (;;) {
    const size_t end = caption.find('\n', start);
    lines.push_back(caption.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return lines;
}

// Small buttons and toggles are stacked into columns by layout_ribbon; Large and Menu controls
// each take the full row height.
bool stacks(ControlKind kind) { return kind == K::Small || kind == K::Toggle; }

}  // namespace

// [SECTION] Tabs

std::vector<RibbonTabEntry> ribbon_tab_list(bool analysis_open, ViewTab view) {
  std::vector<RibbonTabEntry> tabs{
      {0, "Página inicial"}, {1, "Varredura"}, {2, "Ferramentas"}, {3, "Visualizar"}, {4, "Ajuda"}};
  // With no analysis open there is no contextual tab, whatever the view.
  if (!analysis_open) return tabs;
  // Any view other than these three gets no word, and so no contextual tab. Buscar's tab reads
  // "Ferramentas de Busca".
  const char* word = view == ViewTab::Detalhes ? "Detalhes"
                     : view == ViewTab::Maiores ? "Arquivos principais"
                     : view == ViewTab::Buscar  ? "Busca"
                                                : nullptr;
  if (word) tabs.push_back({kContextualTab, std::string("Ferramentas de ") + word});
  return tabs;
}

// [SECTION] The control table

std::span<const RibbonControl> ribbon_controls() { return kControls; }

// The cost follows the number of listed rows, not the size of the selection. Duplicated listed ids
// are passed to `f` each time they appear.
void RibbonSelection::for_each_listed_hit(const std::function<bool(NodeId)>& f) const {
  if (empty()) return;
  // A bit test per row, over up to millions of rows.
  const NodeSet& selection = *selection_;
  for (NodeId id : listed_)
    if (selection.contains(id) && !f(id)) return;
}

// For example, with selection {4, 8, 12}: listed rows [8, 3, 8] give 8, because the repeat is the
// same id; [8, 12] give none; and no listed hit at all gives none.
std::optional<NodeId> RibbonSelection::single() const {
  if (empty()) return std::nullopt;
  // One selected id is the list, listed or not.
  if (selection_->size() == 1) return *selection_->begin();
  // Two or more: the list is one id only when exactly one of them is listed.
  std::optional<NodeId> first;
  bool another = false;
  // The first hit is remembered. A later hit stops the walk only if it is a different id, so an id
  // shown twice still counts as one.
  for_each_listed_hit([&](NodeId id) {
    if (!first) {
      first = id;
      return true;
    }
    another = id != *first;
    return !another;
  });
  return another ? std::nullopt : first;
}

// Only the listed hits are tested, in order, stopping at the first that passes. The whole
// selection is tested only when none of it is listed, which mirrors list()'s fallback.
bool RibbonSelection::any_of(const std::function<bool(NodeId)>& test) const {
  bool listed = false, passed = false;
  for_each_listed_hit([&](NodeId id) {
    listed = true;
    passed = test(id);
    return !passed;
  });
  // An empty selection returns false here without testing anything.
  if (listed || empty()) return passed;
  return std::ranges::any_of(*selection_, test);
}

std::vector<NodeId> RibbonSelection::list() const {
  std::vector<NodeId> list;
  if (empty()) return list;
  // A list shows an id once, but two lists of one page may both show it:
  // the list keeps its first place.
  std::unordered_set<NodeId> taken;
  for_each_listed_hit([&](NodeId id) {
    if (taken.insert(id).second) list.push_back(id);
    return true;
  });
  if (!list.empty()) return list;
  // When no selected id is listed, the list is the full selection sorted by ascending id.
  list.assign(selection_->begin(), selection_->end());
  std::sort(list.begin(), list.end());
  return list;
}

std::vector<NodeId> ribbon_selection_list(std::span<const NodeId> listed_rows,
                                          const NodeSet& selection) {
  // The temporary RibbonSelection only views the caller's rows and set, and it ends with this
  // call.
  return RibbonSelection(listed_rows, selection).list();
}

// Keeps the table's order, which layout_ribbon relies on to find each group as a run of
// consecutive rows. `control` points into the static table, so it stays valid for the program's
// lifetime.
std::vector<ResolvedControl> resolve_ribbon_tab(uint8_t tab, const RibbonFacts& facts, const CanRun& can_run) {
  std::vector<ResolvedControl> out;
  for (const RibbonControl& c : kControls) {
    if (c.tab != tab) continue;
    ResolvedControl r;
    r.control = &c;
    r.caption = c.caption;
    r.icon = c.icon;
    // A paused scan shows the resume caption and icon in place of the pause ones; the action stays
    // TogglePause.
    if (c.action == A::TogglePause && facts.scan_paused) {
      r.caption = "Retomar";
      r.icon = 3;
    }
    r.selected = is_selected(c, facts);
    r.command = command_of(c, facts);
    // The condition is checked first, and && skips can_run when it fails. List-carrying actions
    // are probed id by id. An action with no command is enabled by its condition alone. Any other
    // action also needs can_run to accept its command.
    r.enabled = holds(c.enabled, facts) && (carries_list(c.action) ? list_command_offered(c.action, facts, can_run)
                                                                   : !r.command || can_run(*r.command));
    out.push_back(std::move(r));
  }
  return out;
}

// Called at the click with the same facts that the resolve used, so the list is built from the
// rows that enabled the button.
std::optional<Command> ribbon_click_command(const ResolvedControl& control, const RibbonFacts& facts) {
  const Action action = control.control->action;
  if (!carries_list(action)) return control.command;
  // An export with an empty selection copies every listed row, in listing order.
  if (exports_listed_rows(action, facts))
    return list_command(action, std::vector<NodeId>(facts.listed_rows.begin(), facts.listed_rows.end()));
  return list_command(action, facts.selection.list());
}

// [SECTION] Menus

std::vector<RibbonMenuEntry> expand_menu_entries() {
  std::vector<RibbonMenuEntry> entries;
  // Levels 1 to 4 come first, then level 0 serves as "Recolher tudo".
  for (uint64_t level = 1; level <= 4; ++level)
    entries.push_back({"Expandir até o nível " + std::to_string(level), ExpandToLevel{level}});
  entries.push_back({"Recolher tudo", ExpandToLevel{0}});
  return entries;
}

std::vector<RibbonMenuEntry> export_menu_entries() {
  std::vector<RibbonMenuEntry> entries;
  // Starts at index 1, skipping the first row of the format table. Each entry reads, for example,
  // "caption (.ext)…".
  for (size_t f = 1; f < kReportFormatCount; ++f) {
    const ReportFormatRow& row = kReportFormats[f];
    entries.push_back({std::string(row.caption) + " (." + row.extension + ")…", ExportReport{row.format}});
  }
  // The trailing true sets separator_before for this entry.
  entries.push_back({"Opções de exportação…", OpenOptions{kPageCsv}, true});
  return entries;
}

// [SECTION] Layout of the body

float large_button_width(std::string_view caption, const MeasureText& measure, float zoom) {
  float widest = 0;
  for (std::string_view line : caption_lines(caption)) widest = std::max(widest, measure(line));
  return std::max(widest + 10 * zoom, kLargeButtonMinWidth * zoom);
}

// Groups are found as runs of consecutive controls whose group text is equal. A group name that
// reappears after another group gets a second place and a second separator.
RibbonLayout layout_ribbon(const std::vector<ResolvedControl>& controls, const RibbonMeasures& m) {
  const float z = m.zoom;
  const float row = kLargeButtonHeight * z;
  RibbonLayout layout;
  layout.controls.resize(controls.size());
  float x = 0;
  size_t i = 0;
  while (i < controls.size()) {
    const std::string_view group = controls[i].control->group;
    const float left = x;
    bool first = true;
    while (i < controls.size() && controls[i].control->group == group) {
      // The item gap goes only between items of a group, never before the first one.
      if (!first) x += kItemGap * z;
      first = false;
      if (!stacks(controls[i].control->kind)) {
        const float w = large_button_width(controls[i].caption, m.caption, z);
        layout.controls[i] = RibbonBox{x, 0, w, row};
        x += w;
        ++i;
        continue;
      }
      // A column of small buttons or toggles, top to bottom, centred on the row.
      size_t end = i;
      float width = 0;
      while (end < controls.size() && controls[end].control->group == group && stacks(controls[end].control->kind)) {
        const ResolvedControl& c = controls[end];
        const float w = c.control->kind == K::Small ? m.caption(c.caption) + 29 * z
                                                    : std::max(m.toggle(c.caption) + 2 * kTogglePadding * z,
                                                               kToggleMinWidth * z);
        width = std::max(width, w);
        layout.controls[end].w = w;
        ++end;
      }
      // For example, three small buttons at zoom 1 are 3×21 + 2×1 = 65 high. They start at (66 −
      // 65) / 2 = 0.5, then at 22.5 and 44.5. The unit group is "Auto" followed by a column of GB,
      // MB and KB.
      const float count = static_cast<float>(end - i);
      const float height = count * kSmallButtonHeight * z + (count - 1) * kColumnGap * z;
      float y = (row - height) / 2;
      for (; i < end; ++i) {
        layout.controls[i].x = x;
        layout.controls[i].y = y;
        layout.controls[i].h = kSmallButtonHeight * z;
        y += (kSmallButtonHeight + kColumnGap) * z;
      }
      x += width;
    }
    // A group as wide as its widest content or title sits at y = 67 at zoom 1, and its 16-high
    // title strip ends at 83, the group height.
    const float strip = std::max(x - left, m.title(group));
    layout.groups.push_back({group, RibbonBox{left, row + kColumnGap * z, strip, kGroupTitleHeight * z}, 0});
    // For example, a group starting at 0 with contents 100 wide and a title 80 wide gives a strip
    // of 100 and separator_x = 102. The layout width becomes 109, and the next group starts at
    // 111.
    x = left + strip + kItemGap * z;
    layout.groups.back().separator_x = x;
    x += kSeparatorWidth * z;
    layout.width = x;
    x += kItemGap * z;
  }
  // The height is the fixed group height times the zoom, whatever the contents.
  layout.height = kGroupHeight * z;
  return layout;
}

}  // namespace tarnwick
