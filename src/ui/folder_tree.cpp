// The folder tree pane: the visible rows of the tree view state in a
// virtualised list, each with its indentation, triangle, share bar, icon,
// size and name. Clicks are collected while the rows are drawn and applied
// after them, so the rows of one frame all come from the same state.
#include <imgui.h>
#include <imgui_internal.h>

#include <chrono>
#include <optional>

#include "fonts.h"
#include "layout.h"
#include "mod.h"
#include "panels.h"
#include "table.h"
#include "tree_view.h"
#include "widgets.h"

namespace tarnwick {
namespace {

constexpr const char* kInstruction =
    "Para começar, digite um caminho na caixa acima, use “Selecionar pasta ou unidade” (Ctrl+O) ou clique duas "
    "vezes em uma unidade na lista abaixo.";
constexpr float kInstructionSize = 13.0f;
// Width of the triangle's cell from the row's indented left edge; both the painting and the hit
// test for a click on the triangle use it, so they cover the same pixels.
constexpr float kTriangleCell = 15.0f;

// What the rows of one frame asked for, applied after the list has been drawn: at most one toggle
// and one move, a later row's request replacing an earlier one.
struct Pending {
  std::optional<TreeToggle> toggle;
  std::optional<TreeMove> move;
};

// Outlines a triangle centred in the cell, pointing down when expanded and right when collapsed; a
// fully transparent colour draws nothing.
void paint_expand_triangle(ImDrawList* draw, ImVec2 min, ImVec2 max, bool expanded, ImU32 colour) {
  if (((colour >> IM_COL32_A_SHIFT) & 0xFF) == 0) return;
  const float cx = (min.x + max.x) * 0.5f, cy = (min.y + max.y) * 0.5f;
  if (expanded)
    draw->AddTriangle(ImVec2(cx - 4, cy - 2), ImVec2(cx, cy + 2.5f), ImVec2(cx + 4, cy - 2), colour, 1.6f);
  else
    draw->AddTriangle(ImVec2(cx - 2, cy - 4), ImVec2(cx + 2.5f, cy), ImVec2(cx - 2, cy + 4), colour, 1.6f);
}

void tree_row_tooltip(const AppState& state, const Tree& tree, NodeId id) {
  ImGui::BeginTooltip();
  const std::string lines[] = {
      node_path(tree, id),
      "Tamanho: " + format_size(tree.size(id), state.unit) + "    Alocado: " + format_size(tree.allocated(id), state.unit),
      "Arquivos: " + format_count(tree.files(id)) + "    Pastas: " + format_count(tree.folders(id)),
      "Modificado em " + format_timestamp(tree.modified(id), "%d/%m/%Y %H:%M"),
  };
  for (const std::string& line : lines) ImGui::TextUnformatted(line.data(), line.data() + line.size());
  ImGui::EndTooltip();
}

// What every row of one frame shares; `pending` is a reference, so the requests the rows make land
// in the pane's one Pending.
struct PaneContext {
  AppState& state;
  const Tree& tree;
  float height;
  ImGuiID menu;
  ImGuiID menu_target;
  Pending& pending;
};

void paint_tree_row(const PaneContext& pane, const TreeRow& row) {
  const Tree& tree = pane.tree;
  AppState& state = pane.state;
  // The rows were built for the tree's present generation; when they were not, each row's node
  // must also be checked live before it is drawn.
  const bool rows_current = state.tree_view.generation_seen == tree.generation();
  if (!tree.contains(row.node) || !row.live || (tree.flags(row.node) & kRemoved) ||
      (!rows_current && !tree.is_live(row.node))) {
    ImGui::Dummy(ImVec2(0.0f, pane.height));  // keeps the pitch of the clipped list
    return;
  }
  // Two ID levels, the node and whether the row is a group, so a group row and a plain row for the
  // same node never share a button id.
  ImGui::PushID(static_cast<int>(row.node));
  ImGui::PushID(row.is_group ? 1 : 0);
  const ImVec2 min = ImGui::GetCursorScreenPos();
  const float width = std::max(1.0f, ImGui::GetContentRegionAvail().x);
  const ImVec2 max(min.x + width, min.y + pane.height);
  const bool clicked = ImGui::InvisibleButton("##linha", ImVec2(width, pane.height));
  const bool hovered = ImGui::IsItemHovered();
  const bool expanded = tree_state_contains(state.tree_view, row.node, row.is_group);
  const float x0 = tree_row_x0(min.x, row.depth);
  const float cy = (min.y + max.y) * 0.5f;

  ImDrawList* draw = ImGui::GetWindowDrawList();
  if (hovered) draw->AddRectFilled(min, max, ImGui::GetColorU32(ImGuiCol_ButtonHovered));
  if (tree_row_highlighted(state, tree, row)) draw->AddRectFilled(min, max, ImGui::GetColorU32(ImGuiCol_Header));
  const ImU32 ink = to_u32(text_colour());
  if (row.has_children)
    paint_expand_triangle(draw, ImVec2(x0, min.y), ImVec2(x0 + kTriangleCell, max.y), expanded, ink);
  if (state.prefs.arvore_barras) {
    const float left = x0 + 17.0f;
    // The bar fills its fraction of the room from 17 pixels past the indent to 4 pixels short of
    // the right edge: 200 pixels at 0.25 give a 50-pixel bar.
    const float span = std::max(0.0f, max.x - left - 4.0f) * tree_row_fraction(row);
    if (span > 0.0f)
      draw->AddRectFilled(ImVec2(left, min.y + 2.0f), ImVec2(left + span, max.y - 2.0f),
                          to_u32(tree_bar_colour(state.prefs.arvore_cor, state.dark)), 3.0f);
  }
  const bool folder = !row.is_group && tree.is_folder(row.node);
  paint_node_icon(draw, ImVec2(x0 + 28.0f, cy), folder, state.dark);
  const std::string size = tree_row_size_text(state, row);
  ImFont* font = font_of_size(kBodySize);
  const float size_width = font->CalcTextSizeA(kBodySize, FLT_MAX, 0.0f, size.data(), size.data() + size.size()).x;
  // Right-aligned so the size ends at x0 + 121: a 40-pixel text starts at x0 + 81.
  draw->AddText(font, kBodySize, ImVec2(x0 + 121.0f - size_width, cy - kBodySize * 0.5f), ink, size.data(),
                size.data() + size.size());
  RowStyle style{text_colour(), false};
  if (!row.is_group) {
    style = node_row_style(state, text_colour(), tree, row.node);
    if (state.recycling_ids.contains(row.node)) style.colour = weak_text_colour();
  }
  layout_elided_text(ImVec2(x0 + 131.0f, min.y), ImVec2(max.x - 2.0f, max.y), tree_row_label(state, tree, row), style);

  const ImVec2 mouse = ImGui::GetIO().MousePos;
  // Tested against the mouse position now, since the button covers the whole row and does not tell
  // where in it the click fell.
  const bool on_triangle = mouse.x >= x0 && mouse.x <= x0 + kTriangleCell && mouse.y >= min.y && mouse.y <= max.y;
  const TreeToggle toggle{row.node, row.is_group, !expanded};
  // A click on the triangle of a row with children expands or collapses it; a click anywhere else
  // moves to the row's node.
  if (clicked) {
    if (on_triangle && row.has_children)
      pane.pending.toggle = toggle;
    else
      pane.pending.move = TreeMove{row.node, row.is_group, row.is_group || tree.is_folder(row.node)};
  }
  if (hovered && row.has_children && ImGui::IsMouseDoubleClicked(ImGuiMouseButton_Left)) pane.pending.toggle = toggle;
  if (!row.is_group) {
    if (hovered && state.prefs.arvore_dicas) tree_row_tooltip(state, tree, row.node);
    // The menu is drawn after the list, outside this row's ID scope, so its node is kept in the
    // toolkit's state storage under the pane's target id.
    if (ImGui::IsItemClicked(ImGuiMouseButton_Right)) {
      ImGui::GetStateStorage()->SetInt(pane.menu_target, static_cast<int>(row.node));
      ImGui::OpenPopup(pane.menu);
    }
  }
  ImGui::PopID();
  ImGui::PopID();
}

// Without a tree, the pane shows only the instruction, wrapped at the pane's width in the disabled
// text colour.
void folder_tree_pane(AppState& state, const Tree* tree, CommandQueue& queue) {
  if (!tree) {
    ImGui::Dummy(ImVec2(0.0f, 6.0f));
    ImGui::PushFont(font_of_size(kInstructionSize));
    ImGui::PushStyleColor(ImGuiCol_Text, ImGui::GetStyleColorVec4(ImGuiCol_TextDisabled));
    ImGui::PushTextWrapPos(0.0f);
    ImGui::TextUnformatted(kInstruction);
    ImGui::PopTextWrapPos();
    ImGui::PopStyleColor();
    ImGui::PopFont();
    return;
  }
  TreeViewState& view = state.tree_view;
  // The reveal and the row rebuild run before any row is drawn, so the clipper below counts this
  // frame's rows.
  apply_tree_reveal(view, state, *tree);
  update_tree_rows(view, state, *tree, std::chrono::steady_clock::now());

  // Row pitch: 18 pixels compact, 22 otherwise; item spacing is zeroed below so each row takes
  // exactly this.
  const float height = state.prefs.linha_compacta ? 18.0f : 22.0f;
  const ImVec2 area = ImGui::GetContentRegionAvail();
  std::optional<float> scroll;
  if (view.scroll_to_current) {
    view.scroll_to_current = false;
    // Centres the current row: row 50 at 22 pixels in a 400-pixel area scrolls to 1100 − 200 =
    // 900; rows near the top clamp to 0.
    if (const std::optional<size_t> at = current_tree_row(view, state, *tree))
      scroll = std::max(0.0f, static_cast<float>(*at) * height - area.y * 0.5f);
  }

  Pending pending;
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(ImGui::GetStyle().ItemSpacing.x, 0.0f));
  if (ImGui::BeginChild("##arvore-linhas", ImVec2(std::max(1.0f, area.x), std::max(1.0f, area.y)), false)) {
    if (scroll) ImGui::SetScrollY(*scroll);
    const PaneContext pane{state, *tree, height, ImGui::GetID("##menu"), ImGui::GetID("##menu-alvo"), pending};
    ImGuiListClipper clipper;
    // The clipper is told the pitch, so it draws only the rows in view while the scroll height
    // still covers all of them.
    clipper.Begin(static_cast<int>(view.rows.size()), height);
    while (clipper.Step())
      for (int i = clipper.DisplayStart; i < clipper.DisplayEnd; ++i) paint_tree_row(pane, view.rows[i]);
    clipper.End();
    // Read back outside the rows; 0 when nothing was stored, and the live check below keeps a node
    // no longer in the tree from getting a menu.
    const NodeId target = static_cast<NodeId>(ImGui::GetStateStorage()->GetInt(pane.menu_target, 0));
    if (ImGui::BeginPopup("##menu")) {
      if (tree->is_live(target)) {
        const NodeId ids[] = {target};
        show_row_context_menu(state, *tree, ids, tree->is_folder(target), queue);
      }
      ImGui::EndPopup();
    }
  }
  ImGui::EndChild();
  ImGui::PopStyleVar();

  if (pending.toggle) apply_tree_toggle(view, *pending.toggle);
  if (pending.move) {
    apply_tree_move(state, *tree, *pending.move);
    // A text field that held the keyboard lets go, so the arrow keys reach
    // the tree's shortcuts next.
    ImGui::ClearActiveID();
    ImGui::FocusWindow(nullptr);
  }
}

}  // namespace

void folder_tree_host(const BoxFrame& frame, const Tree* tree, AppState& state, CommandQueue& queue) {
  begin_box("##arvore", frame, ImGui::GetContentRegionAvail());
  folder_tree_pane(state, tree, queue);
  end_box();
}

}  // namespace tarnwick
