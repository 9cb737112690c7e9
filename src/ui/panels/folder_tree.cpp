// The folder tree pane: the visible rows of the tree view state in a
// virtualised list, each with its indentation, triangle, share bar, icon,
// size and name. Clicks are collected while the rows are drawn and applied
// after them, so the rows of one frame all come from the same state.
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <chrono>
#include <optional>

#include "base/winutil.h"
#include "ui/frame/layout.h"
#include "ui/frame/shortcuts.h"
#include "ui/panels/panels.h"
#include "ui/panels/table.h"
#include "ui/panels/tree_view.h"
#include "ui/shell/fonts.h"
#include "ui/state/app_state.h"
#include "ui/widgets/focus.h"
#include "ui/widgets/widgets.h"

namespace tarnwick {
namespace {

constexpr const char* kInstruction =
    "Para começar, digite um caminho na caixa acima, use “Selecionar pasta ou unidade” (Ctrl+O) ou clique duas "
    "vezes em uma unidade na lista abaixo.";
constexpr float kInstructionSize = 13.0f;
constexpr float kTriangleCell = 15.0f;

struct Pending {
  std::optional<TreeToggle> toggle;
  std::optional<TreeMove> move;
};

void tree_row_tooltip(const AppState& state, const Tree& tree, NodeId id) {
  ImGui::BeginTooltip();
  const std::string lines[] = {
      display_text(node_path(tree, id)),
      "Tamanho: " + format_size(tree.size(id), state.unit) + "    Alocado: " + format_size(tree.allocated(id), state.unit),
      "Arquivos: " + format_count(tree.files(id)) + "    Pastas: " + format_count(tree.folders(id)),
      "Modificado em " + format_timestamp(tree.modified(id), "%d/%m/%Y %H:%M"),
  };
  for (const std::string& line : lines) {
    const BoundedText shown(line);
    ImGui::TextUnformatted(shown.begin(), shown.end());
  }
  ImGui::EndTooltip();
}

struct PaneContext {
  AppState& state;
  const Tree& tree;
  float height;
  ImGuiID menu;
  ImGuiID menu_target;
  NodeId menu_row;  // the row whose context menu is open, else kNoNode
  float size_cell;  // from the icon cell's right edge to the size's right edge
  Pending& pending;
  AccessibleKey rows;  // the rows' container for the accessibility layer
  std::optional<size_t> current;  // the row the keyboard is on
};

// A row's key on the accessibility bus: its node and kind, under the tree.
AccessibleKey tree_row_key(const PaneContext& pane, const TreeRow& row) {
  const ImGuiID group = row.is_group ? 1 : 0;
  return ImHashData(&row.node, sizeof row.node, ImHashData(&group, sizeof group, static_cast<ImGuiID>(pane.rows)));
}

// The row's parent row: the nearest row above it one level up.
std::optional<size_t> parent_row(const std::vector<TreeRow>& rows, size_t i) {
  const uint16_t depth = rows[i].depth;
  while (depth > 0 && i-- > 0)
    if (rows[i].depth < depth) return i;
  return std::nullopt;
}

// To a screen reader a row is a tree item named `name`, with its level, its
// parent row and whether it is the current position (the one the keyboard
// is on). True when a reader's click on it waits.
bool report_tree_row(const PaneContext& pane, const TreeRow& row, std::string_view name, ImVec2 min, ImVec2 max) {
  const std::vector<TreeRow>& rows = pane.state.tree_view.rows;
  const size_t index = static_cast<size_t>(&row - rows.data());
  const std::optional<size_t> above = parent_row(rows, index);
  // One row only is the current one: a file's row under its group, not
  // the group's row too.
  const bool current = pane.current == index;
  const bool expanded = tree_state_contains(pane.state.tree_view, row.node, row.is_group);
  const AccessibleStates states = (current ? kAccessibleSelected | kAccessibleCurrent : 0) |
                                  (row.has_children ? kAccessibleExpandable : 0) | (expanded ? kAccessibleExpanded : 0);
  return accessible_item(static_cast<ImGuiID>(tree_row_key(pane, row)), min, max,
                         {.role = AccessibleRole::TreeItem,
                          .name = name,
                          .states = states,
                          .parent = pane.rows,
                          .related = above ? tree_row_key(pane, rows[*above]) : pane.rows,
                          .level = row.depth});
}

// The rows above the first one drawn that hold it (its parent, theirs):
// not drawn, they are still there for a reader that walks up the levels.
void report_hidden_parent_rows(const PaneContext& pane, size_t first, ImVec2 top) {
  const std::vector<TreeRow>& rows = pane.state.tree_view.rows;
  if (first >= rows.size()) return;
  std::vector<size_t> chain;
  for (std::optional<size_t> i = parent_row(rows, first); i; i = parent_row(rows, *i)) chain.push_back(*i);
  const float width = std::max(1.0f, ImGui::GetContentRegionAvail().x);
  for (auto i = chain.rbegin(); i != chain.rend(); ++i) {
    const TreeRow& row = rows[*i];
    if (!pane.tree.contains(row.node)) continue;
    const float y = top.y + static_cast<float>(*i) * pane.height;
    const std::string name = tree_row_label(pane.state, pane.tree, row) + " " + tree_row_size_text(pane.state, row);
    report_tree_row(pane, row, name, ImVec2(top.x, y), ImVec2(top.x + width, y + pane.height));
  }
}

void paint_tree_row(const PaneContext& pane, const TreeRow& row) {
  const Tree& tree = pane.tree;
  AppState& state = pane.state;
  const bool rows_current = state.tree_view.generation_seen == tree.generation();
  if (!tree.contains(row.node) || !row.live || (tree.flags(row.node) & kRemoved) ||
      (!rows_current && !tree.is_live(row.node))) {
    ImGui::Dummy(ImVec2(0.0f, pane.height));  // keeps the pitch of the clipped list
    return;
  }
  ImGui::PushID(static_cast<int>(row.node));
  ImGui::PushID(row.is_group ? 1 : 0);
  const ImVec2 min = ImGui::GetCursorScreenPos();
  const float width = std::max(1.0f, ImGui::GetContentRegionAvail().x);
  const ImVec2 max(min.x + width, min.y + pane.height);
  const bool clicked = ImGui::InvisibleButton("##linha", ImVec2(width, pane.height));
  const bool hovered = ImGui::IsItemHovered();
  const bool expanded = tree_state_contains(state.tree_view, row.node, row.is_group);
  const float x0 = tree_row_x0(min.x, row.depth, ui_zoom());
  const float cy = (min.y + max.y) * 0.5f;

  ImDrawList* draw = ImGui::GetWindowDrawList();
  // The row of an open context menu keeps its hover look while the pointer
  // is in the menu.
  if (hovered || (!row.is_group && row.node == pane.menu_row))
    draw->AddRectFilled(min, max, ImGui::GetColorU32(ImGuiCol_ButtonHovered));
  const bool highlighted = tree_row_highlighted(state, tree, row);
  if (highlighted) draw->AddRectFilled(min, max, ImGui::GetColorU32(ImGuiCol_Header));
  const ImU32 ink = to_u32(text_colour());
  if (row.has_children)
    paint_expand_triangle(draw, ImVec2(x0, min.y), ImVec2(x0 + px(kTriangleCell), max.y), expanded, ink);
  if (state.prefs.arvore_barras) {
    const float left = x0 + px(17);
    const float span = std::max(0.0f, max.x - left - px(4)) * tree_row_fraction(row);
    if (span > 0.0f) {
      const ImVec2 bar_min(left, min.y + px(2)), bar_max(left + span, max.y - px(2));
      draw->AddRectFilled(bar_min, bar_max, to_u32(tree_bar_colour(state.prefs.arvore_cor, state.dark)), px(3));
      // Several bar colours are as pale as the selection fill under them:
      // on the highlighted row the bar is outlined, in the weak text colour
      // (the focus outline's colour would read as a second focus).
      if (highlighted) draw->AddRect(bar_min, bar_max, to_u32(weak_text_colour()), px(3));
    }
  }
  const bool folder = !row.is_group && tree.is_folder(row.node);
  paint_node_icon(draw, ImVec2(x0 + px(28), cy), folder, state.dark);
  const std::string size = tree_row_size_text(state, row);
  ImFont* font = font_of_size(kBodySize);
  const float text_size = font->FontSize;
  const float size_width = font->CalcTextSizeA(text_size, FLT_MAX, 0.0f, size.data(), size.data() + size.size()).x;
  const float size_right = x0 + px(37) + pane.size_cell;
  draw->AddText(font, text_size, ImVec2(size_right - size_width, cy - text_size * 0.5f), ink, size.data(),
                size.data() + size.size());
  RowStyle style{text_colour(), false};
  if (!row.is_group) {
    style = node_row_style(state, text_colour(), tree, row.node);
    if (state.recycling_ids.contains(row.node)) style.colour = weak_text_colour();
  }
  const std::string label = tree_row_label(state, tree, row);
  layout_elided_text(ImVec2(size_right + px(10), min.y), ImVec2(max.x - px(2), max.y), label, style,
                     row.is_group ? TextCut::AtEnd : name_cut(tree, row.node));
  // To a screen reader the row is its label, a blank and its size.
  const bool acted = accessibility_on() && report_tree_row(pane, row, label + " " + size, min, max);

  const ImVec2 mouse = ImGui::GetIO().MousePos;
  const bool on_triangle = mouse.x >= x0 && mouse.x <= x0 + px(kTriangleCell) && mouse.y >= min.y && mouse.y <= max.y;
  const TreeToggle toggle{row.node, row.is_group, !expanded};
  if (clicked || acted) {
    if (clicked && on_triangle && row.has_children)
      pane.pending.toggle = toggle;
    else
      pane.pending.move = TreeMove{row.node, row.is_group, row.is_group || tree.is_folder(row.node)};
  }
  if (hovered && row.has_children && ImGui::IsMouseDoubleClicked(ImGuiMouseButton_Left)) pane.pending.toggle = toggle;
  if (!row.is_group) {
    if (hovered && state.prefs.arvore_dicas) tree_row_tooltip(state, tree, row.node);
    if (ImGui::IsItemClicked(ImGuiMouseButton_Right)) {
      ImGui::GetStateStorage()->SetInt(pane.menu_target, static_cast<int>(row.node));
      ImGui::OpenPopup(pane.menu);
    }
  }
  ImGui::PopID();
  ImGui::PopID();
}

void folder_tree_pane(AppState& state, const Tree* tree, CommandQueue& queue) {
  if (!tree) {
    ImGui::Dummy(ImVec2(0.0f, px(6)));
    ImGui::PushFont(font_of_size(kInstructionSize));
    ImGui::PushStyleColor(ImGuiCol_Text, ImGui::GetStyleColorVec4(ImGuiCol_TextDisabled));
    text_label(kInstruction, true);
    ImGui::PopStyleColor();
    ImGui::PopFont();
    return;
  }
  TreeViewState& view = state.tree_view;
  apply_tree_reveal(view, state, *tree);
  update_tree_rows(view, state, *tree, std::chrono::steady_clock::now());

  const float height = px(state.prefs.linha_compacta ? 18.0f : 22.0f);
  const ImVec2 area = ImGui::GetContentRegionAvail();
  view.page_rows = std::max(1, static_cast<int>(area.y / height));
  std::optional<float> scroll;
  if (view.scroll_to_current) {
    view.scroll_to_current = false;
    if (const std::optional<size_t> at = current_tree_row(view, state, *tree))
      scroll = std::max(0.0f, static_cast<float>(*at) * height - area.y * 0.5f);
  }

  // Every row's size fits the widest text the tree's sizes can have.
  ImFont* size_font = font_of_size(kBodySize);
  const float widest = widest_text(tree_size_width_texts(state, *tree), size_font);

  // The pane is one control of the Tab order; while it shows the keyboard
  // focus it takes the arrows, Enter and Space (see handle_shortcuts).
  const ImVec2 at = ImGui::GetCursorScreenPos();
  ImGui::ItemAdd(ImRect(at, ImVec2(at.x + area.x, at.y + area.y)), ImGui::GetID("##arvore-foco"));
  // To a screen reader the pane is the tree, its rows the visible ones; it
  // holds the focus when Tab reaches it, and hands it to the current row.
  tab_stop(StopKind::Tree, {.role = AccessibleRole::Tree, .name = "Árvore de pastas"});
  const AccessibleKey tree_key = ImGui::GetItemID();
  const bool focused = keyboard_focus_shown();
  // A click on a row gives the tree the keyboard without the outline.
  const bool held = ImGui::IsItemFocused();

  Pending pending;
  const ImVec2 spacing = ImGui::GetStyle().ItemSpacing;
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(spacing.x, 0.0f));
  if (ImGui::BeginChild("##arvore-linhas", ImVec2(std::max(1.0f, area.x), std::max(1.0f, area.y)), false)) {
    if (scroll) ImGui::SetScrollY(*scroll);
    const ImGuiID menu = ImGui::GetID("##menu"), menu_target = ImGui::GetID("##menu-alvo");
    const NodeId target = static_cast<NodeId>(ImGui::GetStateStorage()->GetInt(menu_target, 0));
    const NodeId menu_row = ImGui::IsPopupOpen(menu, ImGuiPopupFlags_None) ? target : kNoNode;
    const PaneContext pane{state,
                           *tree,
                           height,
                           menu,
                           menu_target,
                           menu_row,
                           tree_size_cell_width(widest, ui_zoom()),
                           pending,
                           tree_key,
                           current_tree_row(view, state, *tree)};
    ImGuiListClipper clipper;
    const ImVec2 top = ImGui::GetCursorScreenPos();
    clipper.Begin(static_cast<int>(view.rows.size()), height);
    bool first = true;
    while (clipper.Step()) {
      if (first && accessibility_on()) report_hidden_parent_rows(pane, static_cast<size_t>(clipper.DisplayStart), top);
      first = false;
      for (int i = clipper.DisplayStart; i < clipper.DisplayEnd; ++i) paint_tree_row(pane, view.rows[i]);
    }
    clipper.End();
    // Shift+F10 or the Menu key on the focused tree: the menu of the
    // current row, hung below it.
    if (held && state.panel_keys && take_menu_key(*state.panel_keys))
      if (const std::optional<size_t> at = current_tree_row(view, state, *tree);
          at && !view.rows[*at].is_group && tree->is_live(view.rows[*at].node)) {
        ImGui::GetStateStorage()->SetInt(menu_target, static_cast<int>(view.rows[*at].node));
        const ImGuiWindow* rows = ImGui::GetCurrentWindow();
        const float top =
            std::clamp(rows->InnerRect.Min.y + static_cast<float>(*at) * height - rows->Scroll.y, rows->InnerRect.Min.y,
                       std::max(rows->InnerRect.Min.y, rows->InnerRect.Max.y - height));
        open_popup_at(menu, ImVec2(rows->InnerRect.Min.x + tree_row_x0(0, view.rows[*at].depth, ui_zoom()) + px(24),
                                   top + height));
      }
    // A right click in this frame may have changed the menu's row.
    const NodeId opened = static_cast<NodeId>(ImGui::GetStateStorage()->GetInt(menu_target, 0));
    if (ImGui::BeginPopup("##menu")) {
      const AccessibleContainer menu({.role = AccessibleRole::Menu, .name = "Menu de contexto"});
      // The menu's entries are spaced as every menu's, not as the rows.
      ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, spacing);
      if (tree->is_live(opened)) {
        const NodeId ids[] = {opened};
        show_row_context_menu(state, *tree, ids, tree->is_folder(opened), queue);
      }
      ImGui::PopStyleVar();
      ImGui::EndPopup();
    }
    if (focused) paint_focus_frame(ImGui::GetCurrentWindow(), state.dark);
  }
  ImGui::EndChild();
  ImGui::PopStyleVar();

  if (pending.toggle) apply_tree_toggle(view, *pending.toggle);
  if (pending.move) {
    apply_tree_move(state, *tree, *pending.move);
    // A text field that held the keyboard lets go, and the tree takes it
    // (unseen): the arrows, the Menu key and Tab go on from the tree.
    ImGui::ClearActiveID();
    hold_focus_after_click(static_cast<ImGuiID>(tree_key));
  }
}

}  // namespace

void folder_tree_host(const BoxFrame& frame, const Tree* tree, AppState& state, CommandQueue& queue) {
  begin_box("##arvore", frame, ImGui::GetContentRegionAvail());
  folder_tree_pane(state, tree, queue);
  end_box();
}

}  // namespace tarnwick
