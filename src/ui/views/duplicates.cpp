#include "ui/views/duplicates.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>

#include <GLFW/glfw3.h>

#include "base/winutil.h"
#include "ui/jobs/duplicates_job.h"
#include "ui/panels/find.h"
#include "ui/shell/fonts.h"
#include "ui/state/app_state.h"
#include "ui/views/duplicate_rows.h"
#include "ui/views/views.h"
#include "ui/widgets/focus.h"
#include "ui/widgets/widgets.h"

namespace tarnwick {
namespace {

constexpr float kRowHeight = 22;
constexpr float kLeastRows = 5;  // the rows the groups show however short the page
constexpr float kFileIndent = 14;
constexpr float kCriterionWidth = 190, kKibWidth = 120;
constexpr double kMaxKib = 100'000'000;

// The palette has no warning colour: an amber that reads on either theme.
ImU32 warning_colour(bool dark) { return dark ? IM_COL32(255, 196, 87, 255) : IM_COL32(156, 87, 0, 255); }

void row_label(const char* text) {
  ImGui::AlignTextToFramePadding();
  ImGui::TextUnformatted(text);
  ImGui::SameLine();
}

void duplicates_criteria(DuplicateCriterion& criterion) {
  for (uint8_t value = 0; value < 4; ++value) {
    const auto c = static_cast<DuplicateCriterion>(value);
    const std::string_view caption = duplicate_criterion_caption(c);
    ImGui::PushID(value);
    if (drop_down_entry(std::string(caption).c_str(), criterion == c)) criterion = c;
    ImGui::PopID();
  }
}

bool find_duplicates_button(bool enabled) {
  ImGui::BeginDisabled(!enabled);
  const bool clicked = accent_button("Procurar duplicados");
  ImGui::EndDisabled();
  return clicked && enabled;
}

// The criterion and size row; sets `start` on a click of the button.
void duplicates_panel(AppState& state, bool& start, bool finished) {
  row_label("Comparar por:");
  ImGui::SetNextItemWidth(px(kCriterionWidth));
  bool open = false;
  {
    const FieldOutline outline;
    open = begin_drop_down("##criterio", std::string(duplicate_criterion_caption(state.duplicates.criterion)).c_str(),
                           "Comparar por");
  }
  if (open) {
    duplicates_criteria(state.duplicates.criterion);
    end_drop_down();
  }
  const ImGuiStyle& style = ImGui::GetStyle();
  next_in_row(ImGui::CalcTextSize("Ignorar menores que:").x + style.ItemSpacing.x + px(kKibWidth));
  row_label("Ignorar menores que:");
  number_field(
      "##minimo", state.duplicates.min_kib,
      {.range = {0, kMaxKib}, .speed = 10.0f, .suffix = " KB", .width = kKibWidth, .name = "Ignorar menores que"});
  next_in_row(ImGui::CalcTextSize("Procurar duplicados").x + 2 * style.FramePadding.x);
  if (find_duplicates_button(finished && !state.jobs.running(JobKind::Duplicates))) start = true;
}

void duplicates_progress_row(uint64_t gathered, uint64_t compared, uint64_t total) {
  spinner(ImGui::GetFontSize() * 0.6f);
  ImGui::SameLine();
  // While the files are gathered the comparison has no total yet.
  const std::string text =
      total == 0 && gathered != 0
          ? "Reunindo os arquivos\xE2\x80\xA6 " + format_count(gathered) + " (Esc cancela)"
          : "Comparando\xE2\x80\xA6 " + format_count(compared) + " de " + format_count(total) +
                " candidatos (Esc cancela)";
  text_label(text, false, "##progresso");
}

void duplicates_marking(const AppState& state, const Tree& tree, const std::vector<NodeId>& listed, uint64_t total,
                        bool& mark_copies, bool& unmark_all, bool& move_marked) {
  if (push_button("Marcar as cópias (manter a primeira de cada grupo)")) mark_copies = true;
  const ImGuiStyle& style = ImGui::GetStyle();
  next_in_row(ImGui::CalcTextSize("Desmarcar tudo").x + 2 * style.FramePadding.x);
  if (push_button("Desmarcar tudo")) unmark_all = true;
  // The label counts every mark; a mark outside the groups is never moved,
  // so the button waits for a listed one.
  const std::string label = move_marked_label(state.duplicates.marks.marked.size(), total);
  next_in_row(ImGui::CalcTextSize(label.c_str()).x + 2 * style.FramePadding.x);
  // Asked for the first live mark alone: the list is offered when one of its
  // ids is, and a million marks are not copied every frame for the question.
  const auto live = std::find_if(listed.begin(), listed.end(), [&](NodeId id) { return tree.is_live(id); });
  const bool enabled = live != listed.end() && can_run(state, &tree, MoveToRecycleBin{{*live}});
  ImGui::BeginDisabled(!enabled);
  if (push_button(label.c_str()) && enabled) move_marked = true;
  ImGui::EndDisabled();
}

void duplicate_row_context_menu(const AppState& state, const Tree& tree, NodeId node, CommandQueue& queue) {
  const Command show = ShowInExplorer{node};
  const AccessibleContainer menu({.role = AccessibleRole::Menu, .name = "Menu de contexto"});
  if (menu_entry("Mostrar no gerenciador de arquivos", can_run(state, &tree, show))) queue.push_back(show);
  const Command copy = CopyPaths{{node}};
  if (menu_entry("Copiar caminho", can_run(state, &tree, copy))) queue.push_back(copy);
}

// To a screen reader the groups are a list of all their rows, each at its
// place among them: a group's heading, then its files, each a row holding a
// box to tick. The list is one stop of the Tab order; the row the keys are
// on is its current one, and the focus is on it or on the box it holds.
struct GroupTable {
  AccessibleKey key = 0;
  int row = 0;           // of the row being drawn
  int current = -1;      // the row the keys are on
  bool clicked = false;  // a row was clicked in this frame
  bool focused = false;  // the keyboard focus shows on the list
};

void duplicate_row(const AppState& state, const Tree& tree, const DuplicateListRow& row,
                   const std::vector<DuplicateGroup>& groups, std::vector<MarkToggle>& toggles, CommandQueue& queue,
                   GroupTable& table) {
  ImDrawList* draw = ImGui::GetWindowDrawList();
  const ImVec2 start = ImGui::GetCursorScreenPos();
  const float width = std::max(1.0f, ImGui::GetContentRegionAvail().x);
  const ImU32 text = ImGui::GetColorU32(ImGuiCol_Text);
  const DuplicateGroup& group = groups[row.group];
  const float row_height = px(kRowHeight);
  const ImVec2 end(start.x + width, start.y + row_height);
  const bool current = table.row == table.current;
  if (current && table.focused) draw->AddRectFilled(start, end, ImGui::GetColorU32(ImGuiCol_Header));
  if (row.kind == 0) {
    const std::string header = duplicate_header_text(group, state.unit);
    paint_elided_text(draw, start, end, header, text, kBodySize, true);
    ImGui::Dummy(ImVec2(width, row_height));
    if (ImGui::IsItemClicked(ImGuiMouseButton_Left)) {
      table.current = table.row;
      table.clicked = true;
    }
    if (accessibility_on())
      accessible_item(ImGui::GetCurrentWindow()->GetID(table.row), start, end,
                      {.role = AccessibleRole::ListItem,
                       .name = header,
                       .states = current ? kAccessibleSelected | kAccessibleCurrent : AccessibleStates(0),
                       .parent = table.key,
                       .row = table.row});
    return;
  }
  const DuplicateEntry& entry = group.entries[row.member];
  const std::string line = duplicate_file_text(entry, state.unit);
  const bool marked = state.duplicates.marks.marked.contains(entry.node);
  // The row, an item of the list like a heading (a reader counts the
  // list's items), holds the box and tells its tick, so that the row's
  // place and the tick are said together; a reader's click on either
  // ticks it.
  const ImGuiID row_key = ImGui::GetCurrentWindow()->GetID(table.row);
  bool row_clicked = false;
  if (accessibility_on())
    row_clicked =
        accessible_item(row_key, start, end,
                        {.role = AccessibleRole::ListItem,
                         .name = line,
                         .states = kAccessibleCheckable | (marked ? kAccessibleChecked : AccessibleStates(0)) |
                                   (current ? kAccessibleSelected : AccessibleStates(0)),
                         .parent = table.key,
                         .row = table.row});
  ImGui::PushID(static_cast<int>(entry.node));
  const float frame = ImGui::GetFrameHeight();
  ImGui::SetCursorScreenPos(ImVec2(start.x + px(kFileIndent), start.y + (row_height - frame) * 0.5f));
  bool ticked = state.duplicates.marks.marked.contains(entry.node);
  // The path is painted beside an unlabelled box, so that "##" or "%" in it
  // shows as it is; a click on the text toggles the box too.
  ImGui::PushStyleVar(ImGuiStyleVar_FrameBorderSize, 1.0f);
  bool toggled = ImGui::Checkbox("##marca", &ticked);
  ImGui::PopStyleVar();
  ImGui::OpenPopupOnItemClick("##menu", ImGuiPopupFlags_MouseButtonRight);
  ImGui::SameLine(0, ImGui::GetStyle().ItemInnerSpacing.x);
  const ImVec2 text_min = ImGui::GetCursorScreenPos();
  const ImVec2 text_max(std::max(text_min.x + 1, start.x + width), text_min.y + frame);
  if (ImGui::InvisibleButton("##texto", ImVec2(text_max.x - text_min.x, frame))) {
    ticked = !ticked;
    toggled = true;
  }
  ImGui::OpenPopupOnItemClick("##menu", ImGuiPopupFlags_MouseButtonRight);
  // Copies of one file share their name and often the start of their
  // paths: a path too long keeps its end, where they differ.
  paint_elided_text(draw, text_min, ImVec2(visible_right(text_max.x), text_max.y), line, text, ImGui::GetFont(),
                    TextCut::KeepingTheEnd, duplicate_file_path_start(entry, state.unit));
  if (ImGui::IsItemHovered() && ImGui::CalcTextSize(line.c_str()).x > text_max.x - text_min.x) {
    const BoundedText shown(line);
    ImGui::BeginTooltip();
    ImGui::TextUnformatted(shown.begin(), shown.end());
    ImGui::EndTooltip();
  }
  if (toggled) {
    table.current = table.row;
    table.clicked = true;
  }
  if (accessibility_on()) {
    if (accessible_item(ImGui::GetID("##celula"), start, end,
                        {.role = AccessibleRole::CheckBox,
                         .name = line,
                         .states = (marked ? kAccessibleChecked : AccessibleStates(0)) |
                                   (current ? kAccessibleSelected | kAccessibleCurrent : AccessibleStates(0)),
                         .parent = row_key}) ||
        row_clicked) {
      ticked = !marked;
      toggled = true;
    }
  }
  if (toggled) toggles.push_back({entry.node, ticked});
  if (ImGui::BeginPopup("##menu")) {
    duplicate_row_context_menu(state, tree, entry.node, queue);
    ImGui::EndPopup();
  }
  ImGui::SetCursorScreenPos(start);
  ImGui::Dummy(ImVec2(width, row_height));
  ImGui::PopID();
}

// The keys of the group list while it holds the focus: the arrows, Page Up
// and Down, Home and End move the current row, Space ticks the file on it.
// Returns whether the current row moved.
bool group_list_keys(const AppState& state, KeyList& keys, const std::vector<DuplicateListRow>& rows, int page,
                     GroupTable& table, std::vector<MarkToggle>& toggles) {
  const int last = static_cast<int>(rows.size()) - 1;
  bool moved = false;
  for (auto press = keys.begin(); press != keys.end();) {
    const std::optional<int> step = row_key_step(press->key, page, last + 1);
    if (!step && press->key != GLFW_KEY_SPACE) {
      ++press;
      continue;
    }
    const int delta = step.value_or(0);
    if ((press->mods & (GLFW_MOD_CONTROL | GLFW_MOD_ALT | GLFW_MOD_SHIFT)) != 0 || (delta == 0 && press->repeat)) {
      ++press;
      continue;
    }
    press = keys.erase(press);
    if (last < 0) continue;
    if (delta != 0) {
      const int from = table.current < 0 ? (delta > 0 ? -1 : 0) : table.current;
      table.current = std::clamp(from + delta, 0, last);
      moved = true;
    } else if (table.current >= 0 && rows[static_cast<size_t>(table.current)].kind == 1) {
      const DuplicateListRow& row = rows[static_cast<size_t>(table.current)];
      const NodeId node = (*state.duplicates.result)[row.group].entries[row.member].node;
      toggles.push_back({node, !state.duplicates.marks.marked.contains(node)});
    }
  }
  return moved;
}

void duplicates_visible_rows(AppState& state, const Tree& tree, const std::vector<DuplicateListRow>& rows,
                             std::vector<MarkToggle>& toggles, CommandQueue& queue) {
  const std::vector<DuplicateGroup>& groups = *state.duplicates.result;
  const float pitch = px(kRowHeight) + ImGui::GetStyle().ItemSpacing.y;
  // The list is one control of the Tab order over the area the groups take,
  // a few rows at least (on a page too short for them, the page scrolls);
  // its current row is kept with it.
  const ImVec2 at = ImGui::GetCursorScreenPos();
  const ImVec2 area(ImGui::GetContentRegionAvail().x, std::max(ImGui::GetContentRegionAvail().y, kLeastRows * pitch));
  const ImGuiID focus_id = ImGui::GetID("##grupos-foco");
  ImGui::ItemAdd(ImRect(at, ImVec2(at.x + area.x, at.y + area.y)), focus_id);
  tab_stop(StopKind::List,
           {.role = AccessibleRole::List, .name = "Grupos de duplicados", .rows = static_cast<int32_t>(rows.size())});
  const bool held = ImGui::IsItemFocused();
  ImGuiStorage* storage = ImGui::GetStateStorage();
  const ImGuiID current_slot = ImHashStr("##atual", 0, focus_id);
  // New groups start at the top of the list, with no current row.
  const ImGuiID version_slot = ImHashStr("##versao", 0, focus_id);
  const bool new_groups = storage->GetInt(version_slot, -1) != static_cast<int>(state.duplicates.version);
  storage->SetInt(version_slot, static_cast<int>(state.duplicates.version));
  if (new_groups) storage->SetInt(current_slot, -1);
  GroupTable table;
  table.key = focus_id;
  table.focused = keyboard_focus_shown();
  table.current = std::min(storage->GetInt(current_slot, -1), static_cast<int>(rows.size()) - 1);
  const int page = std::max(1, static_cast<int>(area.y / pitch) - 1);
  const bool moved = held && state.panel_keys && group_list_keys(state, *state.panel_keys, rows, page, table, toggles);

  ImGui::SetCursorScreenPos(at);
  if (new_groups) ImGui::SetNextWindowScroll(ImVec2(0.0f, 0.0f));
  ImGui::BeginChild("##grupos", ImVec2(0, area.y), false);
  if (moved) {
    // The current row comes into view.
    const float top = static_cast<float>(table.current) * pitch, shown = ImGui::GetWindowHeight();
    if (top < ImGui::GetScrollY())
      ImGui::SetScrollY(top);
    else if (top + pitch > ImGui::GetScrollY() + shown)
      ImGui::SetScrollY(top + pitch - shown);
  }
  ImGuiListClipper clipper;
  clipper.Begin(static_cast<int>(rows.size()), pitch);
  if (table.current >= 0) clipper.ForceDisplayRangeByIndices(table.current, table.current + 1);
  while (clipper.Step())
    for (int i = clipper.DisplayStart; i < clipper.DisplayEnd; ++i) {
      table.row = i;
      duplicate_row(state, tree, rows[static_cast<size_t>(i)], groups, toggles, queue, table);
    }
  clipper.End();
  if (table.focused) paint_focus_frame(ImGui::GetCurrentWindow(), state.dark);
  ImGui::EndChild();
  // On a page too short for them, new groups come into view.
  if (new_groups) bring_last_item_into_view();
  storage->SetInt(current_slot, table.current);
  if (table.clicked) hold_focus_after_click(focus_id);
}

}  // namespace

void duplicates_page(AppState& state, const Tree& tree, CommandQueue& queue) {
  const bool finished = !view_scan_running(state);

  const std::string where = tree.is_live(state.current) ? display_text(node_path(tree, state.current)) : "";
  path_label("Procurar duplicados dentro de: ", where, "##onde");
  bool start = false;
  // Outlined fields and boxes: the light theme's field fill is the page's own.
  ImGui::PushStyleVar(ImGuiStyleVar_FrameBorderSize, 1.0f);
  duplicates_panel(state, start, finished);
  ImGui::PopStyleVar();
  if (state.duplicates.criterion != DuplicateCriterion::content) {
    ImGui::PushStyleColor(ImGuiCol_Text, warning_colour(state.dark));
    text_label("Este modo não lê o conteúdo: arquivos listados juntos podem ser diferentes.");
    ImGui::PopStyleColor();
  }
  if (start) {
    start_duplicates_search(state, tree);
    // The groups take the keyboard from the button when they come.
    focus_page_list_when_it_comes();
  }
  if (const DuplicatesJob* job = state.jobs.find<DuplicatesJob>()) {
    const DuplicateProgress& progress = *job->progress;
    duplicates_progress_row(progress.gathered.load(), progress.processed.load(), progress.total.load());
    return;
  }
  if (!state.duplicates.result) {
    show_empty_state("Nenhuma busca feita",
                     "Arquivos vazios são ignorados. Nada é excluído sem você marcar e confirmar.");
    return;
  }
  std::vector<DuplicateGroup>& groups = *state.duplicates.result;
  NodeSelection& marked = state.duplicates.marks.marked;
  DuplicatesPageMemo& memo = state.duplicates.memo;
  if (memo.result_version != state.duplicates.version) {
    memo.result_version = state.duplicates.version;
    memo.marks_version = UINT64_MAX;
    memo.rows = flatten_duplicate_rows(groups);
    memo.summary = duplicates_summary(groups, state.duplicates.marks.unreadable);
  }
  if (memo.marks_version != marked.version()) {
    memo.marks_version = marked.version();
    memo.listed = listed_marks(groups, marked);
    memo.marked_total = marked_total(groups, marked);
  }
  ImGui::Separator();
  text_label(memo.summary, false, "##resumo");
  if (groups.empty()) {
    show_empty_state("Nenhum duplicado", "Não há arquivos repetidos pelo critério escolhido.");
    return;
  }

  bool mark_copies = false, unmark_all = false, move_marked = false;
  duplicates_marking(state, tree, memo.listed, memo.marked_total, mark_copies, unmark_all, move_marked);

  std::vector<MarkToggle> toggles;
  duplicates_visible_rows(state, tree, memo.rows, toggles, queue);

  if (move_marked)
    if (std::optional<Command> command = move_marked_command(groups, marked)) queue.push_back(std::move(*command));
  if (mark_copies) {
    const std::vector<MarkToggle> copies = mark_copies_toggles(groups);
    toggles.insert(toggles.end(), copies.begin(), copies.end());
  }
  if (unmark_all) marked.clear();
  apply_mark_toggles(marked, toggles);
  // While the groups show, the marks stand in for the selection.
  if (!state.selection.empty()) state.selection.clear();
  state.anchor.reset();
}

}  // namespace tarnwick
