#include "ui/panels/find.h"

#include <imgui.h>
#include <imgui_stdlib.h>

#include <algorithm>
#include <cmath>

#include "base/winutil.h"
#include "ui/panels/find_rows.h"
#include "ui/shell/fonts.h"
#include "ui/state/app_state.h"
#include "ui/views/views.h"
#include "ui/widgets/focus.h"
#include "ui/widgets/widgets.h"

namespace tarnwick {
namespace {

constexpr double kMaxMegabytes = 10'000'000;
constexpr double kMaxDays = 36'500;

// The width a label takes with the spacing after it.
float label_width(const char* text) { return ImGui::CalcTextSize(text).x + ImGui::GetStyle().ItemSpacing.x; }

void row_label(const char* text) {
  ImGui::AlignTextToFramePadding();
  ImGui::TextUnformatted(text);
  ImGui::SameLine();
}

void find_kind_choices(FindKind& kind) {
  for (size_t i = 0; i < std::size(kFindKindCaptions); ++i) {
    const auto value = static_cast<FindKind>(i);
    if (drop_down_entry(kFindKindCaptions[i], kind == value)) kind = value;
  }
}

bool find_search_button(bool finished) {
  ImGui::BeginDisabled(!finished);
  const bool clicked = accent_button("Buscar");
  ImGui::EndDisabled();
  return clicked && finished;
}

// Enter ends a field's edit: the field loses its focus in the frame the key
// is down. Any other way of leaving the field does not search. The field
// searched from stays focused and takes typing again, so that the search
// can be changed and run again from it.
bool left_with_enter() {
  const bool enter = ImGui::IsItemDeactivated() && (ImGui::IsKeyDown(ImGui::GetKeyIndex(ImGuiKey_Enter)) ||
                                                    ImGui::IsKeyDown(ImGui::GetKeyIndex(ImGuiKey_KeyPadEnter)));
  if (enter) keep_typing_in_last_item();
  return enter;
}

// The filter row; sets `requested` on Enter in a field or a click of the
// button. `focus_name`: the name field takes the keyboard (Ctrl+F, F3).
void find_filters(FindQuery& query, double& megabytes, bool& requested, bool finished, bool focus_name) {
  constexpr float kNameWidth = 240, kKindWidth = 150, kMegabytesWidth = 120, kDaysWidth = 100;
  row_label("Nome:");
  ImGui::SetNextItemWidth(px(kNameWidth));
  if (focus_name) ImGui::SetKeyboardFocusHere();
  {
    const FieldOutline outline;
    text_field("##nome", query.text, {.name = "Nome", .hint = "ex.: relatório; *.iso; foto??.jpg"});
  }
  if (left_with_enter()) requested = true;

  const ImGuiStyle& style = ImGui::GetStyle();
  next_in_row(label_width("Expressão regular") + ImGui::GetFrameHeight() + style.ItemInnerSpacing.x);
  {
    const FieldOutline outline;
    check_box("Expressão regular", query.is_regex);
  }

  next_in_row(px(kKindWidth));
  ImGui::SetNextItemWidth(px(kKindWidth));
  bool kind_open = false;
  {
    const FieldOutline outline;
    kind_open = begin_drop_down("##tipo", find_kind_caption(query.kind), "Tipo de item");
  }
  if (kind_open) {
    find_kind_choices(query.kind);
    end_drop_down();
  }

  next_in_row(label_width("Tamanho mínimo:") + px(kMegabytesWidth));
  row_label("Tamanho mínimo:");
  number_field("##megabytes", megabytes,
               {.range = {0, kMaxMegabytes, 1}, .suffix = " MB", .width = kMegabytesWidth, .name = "Tamanho mínimo"});
  if (left_with_enter()) requested = true;

  next_in_row(label_width("Sem alteração há:") + px(kDaysWidth));
  row_label("Sem alteração há:");
  number_field("##dias", query.unchanged_days,
               {.range = {0, kMaxDays}, .suffix = " dias", .width = kDaysWidth, .name = "Sem alteração há"});
  if (left_with_enter()) requested = true;

  next_in_row(label_width("Buscar") + 2 * style.FramePadding.x);
  if (find_search_button(finished)) requested = true;
}

}  // namespace

void next_in_row(float width) {
  ImGui::SameLine();
  if (ImGui::GetContentRegionAvail().x < width) ImGui::NewLine();
}

void find_page(AppState& state, const Tree& tree, CommandQueue& queue) {
  const bool finished = !view_scan_running(state);
  const std::string where = tree.is_live(state.current) ? display_text(node_path(tree, state.current)) : "";
  path_label("Procurar dentro de: ", where, "##onde");

  bool requested = false;
  // Outlined fields: the light theme's field fill is the page's own.
  ImGui::PushStyleVar(ImGuiStyleVar_FrameBorderSize, 1.0f);
  find_filters(state.find.query, state.find.min_mb, requested, finished, state.find.focus_name);
  state.find.focus_name = false;
  ImGui::PopStyleVar();
  if (!finished) text_label("A busca fica disponível quando a varredura termina.");

  const FindRun run = find_run_decision(state.find.rerun, requested, finished);
  state.find.rerun = run.pending;
  if (run.run) run_find(state, tree, queue, now_unix_seconds());

  // While a search runs, its progress stands in for the count line; the hits
  // of the search before stay listed until the new ones come.
  const FindJob* job = state.jobs.find<FindJob>();
  if (job) {
    if (state.find.result) ImGui::Separator();
    progress_row("Buscando\xE2\x80\xA6 " + format_count(job->control->walked.load()) + " de " +
                 format_count(job->total) + " itens (Esc cancela)");
  }
  if (!state.find.result) {
    if (!job)
      show_empty_state("Nenhuma busca feita",
                       "Preencha os filtros e pressione Enter. Sem nome, lista tudo o que passar nos filtros.");
    return;
  }
  if (!job) {
    ImGui::Separator();
    const std::string line = find_count_line(*state.find.result, state.unit);
    text_label(line, false, "##contagem");
  }
  if (state.find.result->ids.empty()) {
    show_empty_state("Nada encontrado", "Tente um nome mais curto ou filtros menores.");
    return;
  }
  static const std::vector<ListColumn> columns = find_columns();
  const uint64_t content = list_content_key({state.view_generation, state.find.runs,
                                             static_cast<uint64_t>(state.find.sort.column), state.find.sort.direction});
  if (const std::optional<ListSort> sort =
          show_node_list(state, tree, "busca", columns, state.find.result->ids, state.find.sort, content, queue))
    resort_find_hits(state, tree, *sort);
}

}  // namespace tarnwick
