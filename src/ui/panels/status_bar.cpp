#include "ui/panels/status_bar.h"

#include <imgui.h>
#include <imgui_internal.h>

#include "base/format.h"
#include "base/invariant.h"
#include "base/saturating.h"
#include "base/text.h"
#include "base/winutil.h"
#include "ui/jobs/move_job.h"
#include "ui/jobs/refresh_job.h"
#include "ui/shell/fonts.h"
#include "ui/state/app_state.h"
#include "ui/views/view_memo.h"
#include "ui/widgets/focus.h"
#include "ui/widgets/widgets.h"

namespace tarnwick {
namespace {

constexpr float kItemSpacing = 8;
constexpr float kGap = 34;
constexpr const char* kLoadingNote = "Carregando a análise\u2026 (Esc cancela)";

// The last component of a path, or empty when it has none ("/", "..").
std::string last_component(std::string_view path) {
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  const size_t slash = path.rfind('/');
  const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  if (name.empty() || name == "..") return {};
  return display_text(name);
}

// The scan's duration in seconds: stored once it is done, counted from the
// start (pauses included) while it runs.
double elapsed_seconds(const OpenAnalysis& analysis, std::chrono::steady_clock::time_point now) {
  if (is_scan_done(analysis)) return static_cast<double>(analysis.control->elapsed_ms.load()) / 1000.0;
  if (now < analysis.start) return 0;
  return std::chrono::duration<double>(now - analysis.start).count();
}

ImVec4 rgb(uint8_t r, uint8_t g, uint8_t b) { return ImVec4(r / 255.0f, g / 255.0f, b / 255.0f, 1.0f); }

float label_width(std::string_view text) { return ImGui::CalcTextSize(text.data(), text.data() + text.size()).x; }

// One item: it takes the room of its whole text, as a label does, and
// shows the piece of it that fits the row, `piece.x` from `origin`; the whole
// text as hover text when it was cut. Returns the rectangle drawn (empty
// when nothing shows).
ImRect status_text(std::string_view text, const RowPiece& piece, float origin, ImU32 colour) {
  const ImVec2 pos = ImGui::GetCursorScreenPos();
  const ImVec2 size = ImGui::CalcTextSize(text.data(), text.data() + text.size());
  ImGui::ItemSize(size, 0.0f);
  if (!ImGui::ItemAdd(ImRect(pos, ImVec2(pos.x + size.x, pos.y + size.y)), 0) || piece.text.empty()) return {};
  const ImVec2 at(origin + piece.x, pos.y);
  ImGui::GetWindowDrawList()->AddText(at, colour, piece.text.data(), piece.text.data() + piece.text.size());
  const ImRect drawn(at, ImVec2(at.x + label_width(piece.text), at.y + size.y));
  if (piece.text != text && ImGui::IsMouseHoveringRect(drawn.Min, drawn.Max) && ImGui::IsWindowHovered()) {
    ImGui::BeginTooltip();
    ImGui::TextUnformatted(text.data(), text.data() + text.size());
    ImGui::EndTooltip();
  }
  return drawn;
}

}  // namespace

SelectionTotals sum_selection(const AppState& state, const Tree& tree) {
  SelectionTotals totals{&tree, tree.generation(), state.selection.version()};
  for (NodeId id : state.selection) {
    if (!tree.is_live(id)) continue;
    ++totals.count;
    totals.bytes = saturating_add(totals.bytes, tree.size(id));
  }
  return totals;
}

std::vector<StatusItem> status_bar_items(const AppState& state, const Tree* tree,
                                         std::chrono::steady_clock::time_point now) {
  if (!state.analysis || !tree) {
    // The first analysis of the window may be one being loaded.
    if (state.jobs.running(JobKind::Load)) return {{kLoadingNote}};
    return {{" ", StatusKind::Label, false}};
  }
  invariant(tree->node_count() > 0, "an analysis has a root node");
  const OpenAnalysis& analysis = *state.analysis;
  std::vector<StatusItem> items;

  const JobRegistry& jobs = state.jobs;
  const RefreshJob* refresh = jobs.find<RefreshJob>();
  if (const RecycleJob* move = jobs.find<RecycleJob>()) {
    const RecycleJob& job = *move;
    const size_t count = job.items.size();
    const std::string name = job.current < count ? last_component(job.items[job.current].path) : std::string();
    std::string text = "Movendo para a Lixeira (" + std::to_string(std::min(job.current + 1, count)) + " de " +
                       std::to_string(count) + "): " + name;
    uint64_t waiting = 0;
    for (const RecycleRequest& request : state.recycle_queue) waiting += request.items.size();
    if (waiting != 0) text += " (mais " + std::to_string(waiting) + " na fila)";
    items.push_back({std::move(text)});
  } else if (jobs.running(JobKind::Comparison)) {
    items.push_back({"Comparando com a análise salva\u2026 (Esc cancela)"});
  } else if (jobs.running(JobKind::Load)) {
    items.push_back({kLoadingNote});
  } else if (jobs.running(JobKind::Save)) {
    // A file being written runs to its end: Esc has no say in it.
    items.push_back({"Salvando a análise\u2026"});
  } else if (jobs.running(JobKind::Export) || jobs.running(JobKind::PageOrDraft)) {
    items.push_back({"Exportando\u2026"});
  } else if (state.view == ViewTab::Detalhes && is_scan_done(analysis) && detail_sort_is_slow(jobs, now)) {
    // While a scan runs the list is sorted again every moment: no note.
    items.push_back({"Ordenando a lista\u2026"});
  } else if (refresh && tree->is_live(refresh->request.node)) {
    items.push_back({"Atualizando a pasta \u201C" + std::string(tree->name(refresh->request.node)) + "\u201D\u2026"});
  }

  const bool done = is_scan_done(analysis);
  const std::string seconds = format_decimal(elapsed_seconds(analysis, now), 1);
  if (!done && analysis.control->paused.load())
    items.push_back({"Varredura pausada"});
  else if (!done)
    items.push_back({"Analisando\u2026 " + seconds + " s"});
  else if (is_scan_cancelled(analysis))
    items.push_back({"Varredura interrompida: totais incompletos", StatusKind::Warning});

  if (state.free_space)
    items.push_back({"Espaço livre: " + format_size(state.free_space->second, SizeUnit::Auto) + " (de " +
                     format_size(state.free_space->first, SizeUnit::Auto) + ")"});
  items.push_back({format_count(tree->files(0)) + " Arquivos"});
  if (tree->error_count() != 0)
    items.push_back({format_count(tree->error_count()) + " locais não lidos (ver)", StatusKind::Link});
  if (state.cluster_size) items.push_back({format_count(*state.cluster_size) + " Bytes por cluster"});
  if (!state.selection.empty()) {
    const SelectionTotals& memo = state.selection_totals;
    const SelectionTotals totals = memo.tree == tree && memo.generation == tree->generation() &&
                                           memo.version == state.selection.version()
                                       ? memo
                                       : sum_selection(state, *tree);
    items.push_back({format_count(totals.count) + " selecionado(s), " + format_size(totals.bytes, state.unit)});
  }
  if (done) items.push_back({"Concluído em " + seconds + " s", StatusKind::Label, false});
  return items;
}

void status_bar(AppState& state, const Tree* tree) {
  // A selection of a million ids is summed once per change, not per frame.
  if (tree && !state.selection.empty()) {
    const SelectionTotals& memo = state.selection_totals;
    if (memo.tree != tree || memo.generation != tree->generation() || memo.version != state.selection.version())
      state.selection_totals = sum_selection(state, *tree);
  }
  const std::vector<StatusItem> items = status_bar_items(state, tree, std::chrono::steady_clock::now());
  // To a screen reader: a status bar that says all its items, each a label
  // of its own (keyed by its place, so a count that moves renames it).
  std::optional<AccessibleContainer> bar;
  if (accessibility_on()) {
    std::string all;
    for (const StatusItem& item : items)
      if (item.text != " ") all += (all.empty() ? "" : ". ") + item.text;
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    bar.emplace(ImGui::GetID("##barra-de-status"), window->InnerRect.Min, window->InnerRect.Max,
                Accessible{.role = AccessibleRole::StatusBar, .name = all});
  }
  ImGui::AlignTextToFramePadding();
  // Laid out as labels one after the other; what runs past the window's
  // edge is cut there with "…" (fit_row).
  const ImVec2 origin = ImGui::GetCursorScreenPos();
  std::vector<std::string> texts;  // as BoundedText bounds them: a folder's name can be long
  std::vector<float> gaps;
  for (size_t i = 0; i < items.size(); ++i) {
    texts.push_back(cut_text(items[i].text, kDrawnTextLimit));
    gaps.push_back(i == 0 ? 0.0f : px(kItemSpacing + (items[i - 1].gap_after ? kGap : 0)));
  }
  const std::vector<std::string_view> views(texts.begin(), texts.end());
  const std::vector<RowPiece> pieces = fit_row(views, gaps, visible_right(FLT_MAX) - origin.x, label_width);
  float spacing = -1;
  int index = 0;
  for (const StatusItem& item : items) {
    const std::string& text = texts[static_cast<size_t>(index)];
    const RowPiece& piece = pieces[static_cast<size_t>(index)];
    if (spacing >= 0) ImGui::SameLine(0, spacing);
    ImGui::PushID(index++);
    const ImU32 colour =
        item.kind == StatusKind::Warning ? ImGui::GetColorU32(state.dark ? rgb(255, 143, 0) : rgb(255, 100, 0))
        : item.kind == StatusKind::Link  ? ImGui::GetColorU32(state.dark ? rgb(90, 170, 255) : rgb(0, 155, 255))
                                         : ImGui::GetColorU32(ImGuiCol_Text);
    const ImRect drawn = status_text(text, piece, origin.x, colour);
    switch (item.kind) {
      case StatusKind::Label:
      case StatusKind::Warning:
        accessible_label(text, "##item");
        break;
      case StatusKind::Link: {
        // A label has no id: the link is a button laid over it, which Tab
        // reaches and Enter or Space presses.
        const ImRect r = drawn.GetWidth() > 0 ? drawn : ImRect(ImGui::GetItemRectMin(), ImGui::GetItemRectMax());
        ImGui::PopID();  // the link keeps its id, where the keyboard focus finds it
        const ImGuiID id = ImGui::GetID("##locais-nao-lidos");
        ImGui::ItemAdd(r, id);
        bool hovered = false, held = false;
        bool clicked = ImGui::ButtonBehavior(r, id, &hovered, &held);
        clicked |= tab_stop({.role = AccessibleRole::PushButton, .name = text});
        ImGui::PushID(-1);
        ImDrawList* draw = ImGui::GetWindowDrawList();
        if (hovered) {
          ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
          draw->AddLine(ImVec2(r.Min.x, r.Max.y), r.Max, ImGui::GetColorU32(ImGuiCol_Text, 0.8f));
        }
        if (keyboard_focus_shown()) {
          const Rgb& accent = palette(state.dark).accent;
          draw->AddRect(ImVec2(r.Min.x - px(3), r.Min.y - px(1)), ImVec2(r.Max.x + px(3), r.Max.y + px(1)),
                        IM_COL32(accent.r, accent.g, accent.b, 255), px(3));
        }
        if (clicked) state.show_unreadable = true;
        break;
      }
    }
    ImGui::PopID();
    spacing = px(kItemSpacing + (item.gap_after ? kGap : 0));
  }
}

}  // namespace tarnwick
