// Index of this file:
// [SECTION] Central panel
// [SECTION] View tab strip
// [SECTION] Pages
// [SECTION] Shared routines
#include "views.h"

#include <imgui.h>

#include "base/saturating.h"
#include "ui/jobs/sort_job.h"
#include "ui/jobs/statistics_job.h"
#include "ui/jobs/tree_job.h"
#include "ui/panels/find.h"
#include "ui/panels/table.h"
#include "ui/shell/fonts.h"
#include "ui/state/app_state.h"
#include "ui/views/duplicates.h"
#include "ui/views/stats_pages.h"
#include "ui/views/view_memo.h"
#include "ui/widgets/focus.h"
#include "ui/widgets/icons.h"
#include "ui/widgets/widgets.h"

namespace tarnwick {
namespace {

// Reads the colour at each call, so it follows whatever text colour is pushed at that moment.
ImU32 text_u32() { return ImGui::GetColorU32(ImGuiCol_Text); }

// [SECTION] Central panel

struct HeaderCell {
  const char* title;
  float width;
};
// Titles and unscaled widths of the header drawn while no analysis is open. The widths sum to 792,
// which px scales, and the child around it scrolls sideways when the window is narrower.
constexpr HeaderCell kEmptyHeader[] = {
    {"Nome", 150},        {"Tamanho", 80},       {"Alocado", 80},       {"Arquivos", 62},     {"Pastas", 56},
    {"% do pai", 80},     {"Modificado em", 94}, {"Último acesso", 94}, {"Proprietário", 96},
};

// Draws each cell as a Dummy of its width on one line, with a right and a bottom border and its
// title elided between 6 px margins. Horizontal item spacing is pushed to zero so the cells abut
// and their borders meet as one grid.
void placeholder_header_cells() {
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(0, ImGui::GetStyle().ItemSpacing.y));
  ImDrawList* draw = ImGui::GetWindowDrawList();
  const ImU32 stroke = ImGui::GetColorU32(ImGuiCol_Border);
  for (const HeaderCell& cell : kEmptyHeader) {
    const ImVec2 min = ImGui::GetCursorScreenPos();
    const ImVec2 max(min.x + px(cell.width), min.y + px(24));
    ImGui::Dummy(px(cell.width, 24));
    ImGui::SameLine();
    // The line sits one pixel in from the cell's edge, so it lies inside the cell's own rectangle.
    draw->AddLine(ImVec2(max.x - 1, min.y), ImVec2(max.x - 1, max.y), stroke);
    draw->AddLine(ImVec2(min.x, max.y - 1), ImVec2(max.x, max.y - 1), stroke);
    paint_elided_text(draw, ImVec2(min.x + px(6), min.y), ImVec2(max.x - px(6), max.y), cell.title, text_u32(), 12);
  }
  // The last SameLine left the cursor on the header's row; this ends that row before the spacing
  // is popped.
  ImGui::NewLine();
  ImGui::PopStyleVar();
}

}  // namespace

// With no tree it draws only the placeholder and returns, so no page runs and the listed rows stay
// as they were. Otherwise Buscar and Duplicados draw their own pages, and every other view goes
// through show_view.
void central_panel(const Tree* tree, AppState& state, CommandQueue& queue) {
  if (tree == nullptr) {
    // The empty column header shows only on the Detalhes view.
    if (state.view == ViewTab::Detalhes) {
      // Scrolls sideways in a narrow window rather than squeezing.
      ImGui::BeginChild("##cabecalho-vazio", ImVec2(0, px(24) + ImGui::GetStyle().ScrollbarSize), false,
                        ImGuiWindowFlags_HorizontalScrollbar | ImGuiWindowFlags_NoBackground);
      placeholder_header_cells();
      ImGui::EndChild();
      ImGui::Dummy(px(0, 8));
    }
    ImGui::PushFont(font_of_size(13));
    ImGui::PushStyleColor(ImGuiCol_Text, ImGui::GetColorU32(ImGuiCol_TextDisabled));
    ImGui::TextUnformatted("  Nenhuma pasta está selecionada");
    accessible_label("Nenhuma pasta está selecionada");
    ImGui::PopStyleColor();
    ImGui::PopFont();
    return;
  }
  // Reset before the page runs; show_node_list sets it when the page draws a node list.
  state.listed_rows_shown = false;
  switch (state.view) {
    case ViewTab::Buscar:
      find_page(state, *tree, queue);
      break;
    case ViewTab::Duplicados:
      duplicates_page(state, *tree, queue);
      break;
    default:
      show_view(state, *tree, queue);
      break;
  }
  // When no node list was drawn this frame, the listed rows are emptied and their source is set to
  // 0. The next show_node_list then copies its rows whatever build it passes.
  if (!state.listed_rows_shown) {
    state.listed_rows.clear();
    state.listed_rows_source = 0;
  }
}

// [SECTION] View tab strip

void view_tab_strip(AppState& state) {
  // Tabs sit 1 px apart sideways and 2 px apart when they wrap onto another row.
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, px(1, 2));
  ImFont* font = font_of_size(12);
  ImDrawList* draw = ImGui::GetWindowDrawList();
  const ImGuiStyle& style = ImGui::GetStyle();
  bool first = true;
  // To a screen reader the strip is a list of page tabs, the current one selected.
  std::optional<AccessibleContainer> tabs;
  // The tab list container is made only while accessibility is on. It spans the row's available
  // width and one tab's height.
  if (accessibility_on()) {
    const ImVec2 at = ImGui::GetCursorScreenPos();
    tabs.emplace(ImGui::GetID("##abas-visoes"), at, ImVec2(at.x + ImGui::GetContentRegionAvail().x, at.y + px(25)),
                 Accessible{.role = AccessibleRole::PageTabList, .name = "Visões"});
  }
  // The current view is passed so that a tab shown only while current, such as Buscar, appears.
  for (const ViewTabStyle& tab : visible_view_tabs(state.prefs.modo_aplicacao, state.view)) {
    const char* caption = view_tab_info(tab.view).title;
    // A tab is its caption's width plus 31: the icon is centred 14 from the left edge, the caption
    // starts at 26, and 5 is left on the right. At scale 1, a caption 60 wide gives a tab 91 wide.
    const float text_width = font->CalcTextSizeA(font->FontSize, FLT_MAX, 0, caption).x;
    const ImVec2 size(text_width + px(31), px(25));
    // Wrap onto a new row when this tab would pass the right edge.
    if (!first) {
      // SameLine comes first, so the width then available is what remains on this row.
      ImGui::SameLine();
      if (ImGui::GetContentRegionAvail().x < size.x) ImGui::NewLine();
    }
    first = false;
    // The view's value gives each tab's invisible button its own ID.
    ImGui::PushID(static_cast<int>(tab.view));
    const ImVec2 min = ImGui::GetCursorScreenPos();
    const ImVec2 max(min.x + size.x, min.y + size.y);
    const bool current = state.view == tab.view;
    bool clicked = ImGui::InvisibleButton("##aba", size);
    // Besides the mouse click, the tab stop's result can also activate the tab. The stop is
    // described as a page tab, marked selected when it is the current one.
    clicked |= tab_stop({.role = AccessibleRole::PageTab,
                         .name = caption,
                         .states = current ? kAccessibleSelected : AccessibleStates(0)});
    // The current tab is filled and outlined; any other tab is filled only while the mouse is over
    // it.
    if (current) {
      draw->AddRectFilled(min, max, ImGui::GetColorU32(ImGuiCol_FrameBg), px(3));
      draw->AddRect(min, max, ImGui::GetColorU32(ImGuiCol_Border), px(3));
    } else if (ImGui::IsItemHovered()) {
      draw->AddRectFilled(min, max, ImGui::GetColorU32(ImGuiCol_ButtonHovered), px(3));
    }
    if (keyboard_focus_shown()) {
      const Rgb& accent = palette(state.dark).accent;
      draw->AddRect(min, max, IM_COL32(accent.r, accent.g, accent.b, 255), px(3));
    }
    const float mid = (min.y + max.y) * 0.5f;
    // The 15 px icon is centred on x 14 and on the tab's middle. The caption is centred vertically
    // by its font size.
    paint_icon(draw, ImVec2(min.x + px(14 - 7.5f), mid - px(7.5f)), px(15), tab.icon, text_u32(), true);
    draw->AddText(font, font->FontSize, ImVec2(min.x + px(26), mid - font->FontSize * 0.5f), text_u32(), caption);
    // Changing view clears the selection and its anchor, so nothing selected on the old page
    // carries over.
    if (clicked) {
      state.view = tab.view;
      state.selection.clear();
      state.anchor.reset();
    }
    ImGui::PopID();
    (void)style;
  }
  ImGui::PopStyleVar();
}

// [SECTION] Pages

namespace {

// Brings the rows memo up to the current folder, listing mode, sort and metric, then draws it
// through show_node_list. While a scan runs with updating during scans turned off, only a
// placeholder shows.
void details_page(AppState& state, const Tree& tree, CommandQueue& queue) {
  const bool scanning = view_scan_running(state);
  if (scanning && !state.prefs.atualizar_durante) {
    show_empty_state("Analisando…", "O painel é atualizado quando a análise terminar (veja Opções > Exibir).");
    return;
  }
  // A nonzero current_mode lists only files.
  const DetailRowsKey key{state.current, state.current_mode != 0, state.detail_sort, state.metric};
  const DetailRowsCache& cache = state.views.detail_rows_cache;
  // update_detail_rows may hand the sort to a job. Until the rows arrive it returns false and the
  // page stays blank, showing a placeholder only once the job has run 250 ms.
  if (!update_detail_rows(state, state.analysis->tree, tree, key, scanning)) {
    // Another folder's rows are on their way; most come within a glance.
    if (detail_sort_is_slow(state.jobs, state.views.memo_now()))
      show_empty_state("Ordenando…", "Os itens desta pasta aparecem assim que estiverem em ordem.");
    return;
  }
  // Empty rows during a scan may still fill in; otherwise the folder really is empty.
  if (cache.rows.empty()) {
    if (scanning) {
      show_empty_state("Analisando…", "Os itens aparecem conforme são lidos.");
    } else {
      show_empty_state("Pasta vazia", "Não há arquivos nem subpastas aqui.");
    }
    return;
  }
  const std::vector<ListColumn> columns = detail_columns(state.prefs);
  // Another folder, its other listing mode, another analysis or another
  // order shown: the list starts at its top.
  const uint64_t content = list_content_key({state.view_generation, state.current, state.current_mode,
                                             static_cast<uint64_t>(cache.sort.column), cache.sort.direction});
  // The memo's build is the source, so the rows are copied into the listed rows only when the memo
  // was rebuilt or trimmed. A header click's sort becomes detail_sort; the next frame's key then
  // differs, and the rows are sorted again.
  if (const std::optional<ListSort> sort =
          show_node_list(state, tree, "detalhes", columns, cache.rows, state.detail_sort, content, queue,
                         cache.build)) {
    state.detail_sort = *sort;
  }
}

}  // namespace

// Dispatches to the page of the current view. Buscar and Duplicados are drawn by central_panel
// instead, and Count names no view, so these draw nothing here.
void show_view(AppState& state, const Tree& tree, CommandQueue& queue) {
  switch (state.view) {
    case ViewTab::Grafico:
      chart_page(state, tree, queue);
      break;
    case ViewTab::Detalhes:
      details_page(state, tree, queue);
      break;
    case ViewTab::Extensoes:
      extensions_page(state, tree, queue);
      break;
    case ViewTab::Usuarios:
      owners_page(state, tree, queue);
      break;
    case ViewTab::Idade:
      ages_page(state, tree, queue);
      break;
    case ViewTab::Maiores:
      largest_page(state, tree, queue);
      break;
    case ViewTab::Historico:
      history_page(state, tree, queue);
      break;
    case ViewTab::Comparacao:
      comparison_page(state, tree, queue);
      break;
    case ViewTab::Buscar:
    case ViewTab::Duplicados:
    case ViewTab::Count:  // no view
      break;
  }
}

std::optional<ListSort> show_node_list(AppState& state, const Tree& tree, const char* page_id,
                                       std::span<const ListColumn> columns, std::span<const NodeId> rows, ListSort sort,
                                       uint64_t content, CommandQueue& queue, uint64_t source) {
  // Rows are copied only when the build differs from the last one copied. A source of 0 names no
  // build, so it always copies.
  if (source == 0 || source != state.listed_rows_source) {
    state.listed_rows.assign(rows.begin(), rows.end());
    state.listed_rows_source = source;
  }
  // Tells central_panel that the listed rows belong to this frame.
  state.listed_rows_shown = true;
  const ListSort change = build_folder_table(state, tree, page_id, columns, rows, sort, content, queue);
  // A direction of kNoSorting means no new sort was asked for.
  if (change.direction == kNoSorting) return std::nullopt;
  return change;
}

// Folds the values in one at a time: each is XORed into the key, the result is multiplied by a
// fixed constant, and the old key shifted down 29 bits is added, all wrapping at 64 bits. An empty
// list gives the starting constant. The same values in another order usually give another key.
uint64_t list_content_key(std::initializer_list<uint64_t> values) {
  uint64_t key = 0xcbf29ce484222325u;
  for (uint64_t v : values) key = (key ^ v) * 0x100000001b3u + (key >> 29);
  return key;
}

// [SECTION] Shared routines

void show_empty_state(std::string_view title, std::string_view explanation) {
  // Leaves a 40 px gap above the text.
  ImGui::Dummy(px(0, 40));
  // Moves the cursor right by half the spare width: text 100 wide in 300 available starts 100 in.
  // Text wider than the space starts at the left edge.
  auto centred = [](std::string_view text) {
    const float width = ImGui::CalcTextSize(text.data(), text.data() + text.size()).x;
    const float avail = ImGui::GetContentRegionAvail().x;
    if (avail > width) ImGui::SetCursorPosX(ImGui::GetCursorPosX() + (avail - width) * 0.5f);
    text_label(text);
  };
  // The title uses the larger font and the strong colour; the explanation keeps the font and
  // colour in effect.
  ImGui::PushFont(font_of_size(17));
  const Rgb& strong = style_palette().strong_text;
  ImGui::PushStyleColor(ImGuiCol_Text, IM_COL32(strong.r, strong.g, strong.b, 255));
  centred(title);
  ImGui::PopStyleColor();
  ImGui::PopFont();
  centred(explanation);
}

// False with no analysis or no scan control; otherwise true until the control's done flag is set.
bool view_scan_running(const AppState& state) {
  return state.analysis && state.analysis->control && !state.analysis->control->done.load();
}

// Takes any finished job's result first, so statistics delivered this frame can be reused at once.
// A memo that passes the reuse check is returned as it is. Otherwise the statistics are built in
// the frame, or, for a large folder, a job is started and the last statistics of this key are
// returned meanwhile.
std::shared_ptr<const SubtreeStats> cached_folder_stats(AppState& state, const Tree& tree) {
  take_folder_stats_result(state);
  const FolderStatsKey key{state.current, largest_by_allocated(state.prefs.maiores_por, state.metric)};
  const auto now = state.views.memo_now();
  FolderStatsCache& cache = state.views.folder_stats_cache;
  if (reuse_folder_stats(cache, key.folder, key.by_allocated, tree.generation(), view_scan_running(state), now)) {
    state.jobs.drop<FolderStatsJob>();  // made for another folder or measure: no longer wanted
    return cache.stats;
  }
  // Until the new ones come, the last statistics of this folder and measure.
  const std::shared_ptr<const SubtreeStats> meanwhile = cache.stats && cache.key() == key ? cache.stats : nullptr;
  const FolderStatsJob* running = state.jobs.find<FolderStatsJob>();
  // A job already working on this key, or a stopped one recorded for it, is left alone, and
  // nothing new starts.
  if ((running && running->key == key) || cache.stopped == key) return meanwhile;
  // Any job still found here is for another key. stopped is cleared because it too named another
  // key.
  state.jobs.drop<FolderStatsJob>();
  cache.stopped.reset();

  StatsParams params;
  params.type_groups = state.prefs.grupos;
  params.band_starts = state.prefs.idade_faixas;
  params.largest_count = state.prefs.maiores_quantidade;
  params.date_kind = state.prefs.idade_data;
  // A wall clock before the epoch counts as 0.
  const int64_t wall = std::max<int64_t>(0, now_unix_seconds());
  // Adds the subtree's files and folders, saturating so the sum cannot wrap. A job is tried only
  // with an open analysis and from tree_job_from_nodes nodes on.
  const uint64_t nodes = saturating_add(tree.files(key.folder), tree.folders(key.folder));
  if (state.analysis && nodes >= state.tree_job_from_nodes) {
    if (start_statistics_job(state, key, wall, params, tree.files(key.folder))) return meanwhile;
    // No thread: made here, as a small folder's are.
  }
  // The statistics are built in the frame and stamped with the tree's current generation, which
  // the reuse check compares.
  store_folder_stats(state, compute_subtree_stats(tree, key.folder, wall, key.by_allocated, params), key,
                     tree.generation(), now);
  return cache.stats;
}

std::shared_ptr<const SubtreeStats> folder_stats_for_page(AppState& state, const Tree& tree) {
  std::shared_ptr<const SubtreeStats> stats = cached_folder_stats(state, tree);
  if (stats) return stats;
  FolderStatsCache& cache = state.views.folder_stats_cache;
  if (const FolderStatsJob* job = state.jobs.find<FolderStatsJob>()) {
    // Shows how many files the job has walked, out of its total.
    progress_row("Calculando\xE2\x80\xA6 " + format_count(job->control->walked.load()) + " de " +
                 format_count(job->total) + " arquivos (Esc cancela)");
    return nullptr;
  }
  // Stopped by the user: the button starts it again.
  ImGui::AlignTextToFramePadding();
  text_label("Cálculo interrompido.");
  ImGui::SameLine();
  // Clearing the stopped key lets the next cached_folder_stats start the job again.
  if (push_button("Calcular de novo")) cache.stopped.reset();
  return nullptr;
}

void progress_row(std::string_view text) {
  // The spinner is sized to 0.6 of the current font size.
  spinner(ImGui::GetFontSize() * 0.6f);
  ImGui::SameLine();
  text_label(text, false, "##progresso");
}

void clear_view_caches(AppState& state) {
  // The jobs that feed the two memos would fill them from what was cleared.
  state.jobs.drop<DetailSortJob>();
  state.jobs.drop<FolderStatsJob>();
  state.views.detail_rows_cache = DetailRowsCache{};
  state.views.folder_stats_cache = FolderStatsCache{};
  // The history rows and the chart memo are reset as well; no job is dropped for them.
  state.history.rows.reset();
  state.views.chart_memo = ChartMemo{};
}

}  // namespace tarnwick
