// The Gráfico page: the current folder as a treemap, bars or a pie. The
// segments and the geometry come from chart_layout.h; this file paints them
// and turns the pointer into tooltips, clicks and the row menu.
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>
#include <numbers>

#include "base/format.h"
#include "desktop/drives.h"
#include "ui/frame/shortcuts.h"
#include "ui/panels/table.h"
#include "ui/shell/fonts.h"
#include "ui/state/app_state.h"
#include "ui/views/chart_layout.h"
#include "ui/views/views.h"
#include "ui/widgets/widgets.h"

namespace tarnwick {
namespace {

// The channels go into the toolkit's colour word unchanged, so the premultiplied values of
// ChartColour reach the draw list as they are.
ImU32 u32(ChartColour c) { return IM_COL32(c.r, c.g, c.b, c.a); }
ImU32 text_u32() { return ImGui::GetColorU32(ImGuiCol_Text); }

// The segment's double share is narrowed to float for format_share.
std::string share_text(const ChartSegment& s) { return format_share(static_cast<float>(s.share)); }

// Sizes follow state.unit and file counts are shown as counts. The Porcentagem metric leaves the
// switch and shows the share, so under it hover_text shows the share twice.
std::string value_text(const AppState& state, const ChartSegment& s) {
  switch (state.metric) {
    case SizeMetric::Tamanho:
    case SizeMetric::Alocado:
      return format_size(s.value, state.unit);
    case SizeMetric::Arquivos:
      return format_count(s.value);
    case SizeMetric::Porcentagem:
      break;
  }
  return share_text(s);
}

// The value, two spaces, then the share in parentheses. It is the tooltip's second line, the
// treemap's second label line, the text after a bar and part of the screen reader's name.
std::string hover_text(const AppState& state, const ChartSegment& s) {
  return value_text(state, s) + "  (" + share_text(s) + ")";
}

// Whether the analysed root is the mount point of its own volume: the only
// kind of root whose free space belongs to the chart.
bool root_is_drive_root(const Tree& tree) {
  // An empty root path answers false without asking for its volume.
  const std::string& root = tree.root_path();
  if (root.empty()) return false;
  const std::optional<std::string> volume = volume_path_of(root);
  // The two paths are compared as exact strings, so the same place written two ways counts as not
  // a drive root.
  return volume && *volume == root;
}

// The segments' one row menu: its id and the storage slot of its node are
// taken once, where the menu is drawn, since a segment that opens it sits
// under an id of its own (the menu stays open after the pointer leaves it,
// and acts on the node kept in the page's storage).
struct SegmentMenu {
  ImGuiID popup;
  ImGuiID node;
  // Both ids are hashed against the current ID stack. The menu is only found again if here() runs
  // at the level where segment_menu draws it.
  static SegmentMenu here() { return {ImGui::GetID("##menu-grafico"), ImGui::GetID("##menu-no")}; }
};

// A segment to a screen reader: an entry of the chart's list, its label,
// value and share; a folder's takes a click (it opens the folder). True
// when a reader's click on it waits.
bool report_segment(const AppState& state, ImGuiID id, ImVec2 min, ImVec2 max, const ChartSegment& s,
                    const std::string& hover) {
  // With accessibility off nothing is reported and no click is returned.
  if (!accessibility_on()) return false;
  (void)state;
  // The reader hears the label, a colon, then the value and share.
  const std::string name = s.label + ": " + hover;
  return accessible_item(id, min, max, {.role = AccessibleRole::ListItem, .name = name});
}

// The chart as a list of its segments, around what reports them.
void open_chart_list(std::optional<AccessibleContainer>& list, const char* name, ImVec2 min, ImVec2 max) {
  // With accessibility off the optional stays empty. pie tests it to skip reporting its slices.
  if (accessibility_on())
    list.emplace(ImGui::GetID("##grafico-lista"), min, max, Accessible{.role = AccessibleRole::List, .name = name});
}

// Whether Shift+F10 or the Menu key was pressed for the page: the segment
// under the pointer opens its menu (the blocks are used with the pointer).
// A key a focused control took is not seen here.
bool menu_key_pressed(AppState& state) { return state.panel_keys && take_menu_key(*state.panel_keys); }

// Tooltip, click and context menu of one segment; `menu_key`: the keys ask
// for the menu of the segment under the pointer.
void segment_response(const Tree& tree, bool hovered, bool clicked, const ChartSegment& segment,
                      const std::string& hover, const SegmentMenu& menu, CommandQueue& queue, bool menu_key) {
  // Only node segments (kind 1) open a folder or a menu. The rest and the free space get just the
  // tooltip.
  if (segment.kind == 1) {
    // The tree is checked first, so an id no longer in the tree is neither opened nor asked
    // whether it is a folder.
    const bool folder = tree.contains(segment.node) && tree.is_folder(segment.node);
    if (clicked && folder) queue.push_back(Navigate{segment.node, 0});
    // Either a right-button release or the menu key, but only on the segment under the pointer.
    if (hovered && (ImGui::IsMouseReleased(ImGuiMouseButton_Right) || menu_key)) {
      // The node is kept in the page's storage as an int, where segment_menu reads it on later
      // frames while the menu stays open.
      ImGui::GetStateStorage()->SetInt(menu.node, static_cast<int>(segment.node));
      ImGui::OpenPopup(menu.popup);
    }
  }
  if (hovered) {
    const BoundedText label(segment.label);
    // The tooltip shows the label on its first line and the value with its share on the second.
    ImGui::BeginTooltip();
    ImGui::TextUnformatted(label.begin(), label.end());
    ImGui::TextUnformatted(hover.data(), hover.data() + hover.size());
    ImGui::EndTooltip();
  }
}

void segment_menu(const AppState& state, const Tree& tree, const SegmentMenu& menu, CommandQueue& queue) {
  // Read from the page's storage, before the menu's own window begins.
  const NodeId node = static_cast<NodeId>(ImGui::GetStateStorage()->GetInt(menu.node, 0));
  // When the popup is not open the function returns without EndPopup, which is only paired with a
  // successful begin.
  if (!ImGui::BeginPopupEx(menu.popup, ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoTitleBar |
                                           ImGuiWindowFlags_NoSavedSettings))
    return;
  // The stored node may be gone from the tree since the menu opened, or still 0 before any menu.
  // The popup then opens and closes empty.
  if (tree.is_live(node)) {
    const AccessibleContainer menu({.role = AccessibleRole::Menu, .name = "Menu de contexto"});
    // The row menu takes a list of ids, here a list of one.
    const NodeId ids[] = {node};
    show_row_context_menu(state, tree, ids, tree.is_folder(node), queue);
  }
  ImGui::EndPopup();
}

void legend(const ChartSegments& chart) {
  // At most 20 entries are shown; later segments have no legend entry.
  const size_t count = std::min<size_t>(20, chart.segments.size());
  ImDrawList* draw = ImGui::GetWindowDrawList();
  for (size_t i = 0; i < count; ++i) {
    const ChartSegment& s = chart.segments[i];
    const std::string label = s.label + " (" + share_text(s) + ")";
    // The entry's width is the 10 px swatch, the inner spacing and the text. It is measured before
    // placing, so the entry moves down whole.
    const float width = px(10) + ImGui::GetStyle().ItemInnerSpacing.x + ImGui::CalcTextSize(label.c_str()).x;
    if (i > 0) {
      ImGui::SameLine();
      // From the second entry on, an entry stays on the same line only if the width left holds it
      // all.
      if (ImGui::GetContentRegionAvail().x < width) ImGui::NewLine();
    }
    const ImVec2 pos = ImGui::GetCursorScreenPos();
    // The swatch is a 10 px rounded square, centred on the text line's middle.
    const float mid = pos.y + ImGui::GetTextLineHeight() * 0.5f;
    draw->AddRectFilled(ImVec2(pos.x, mid - px(5)), ImVec2(pos.x + px(10), mid + px(5)), u32(s.colour), px(2));
    // The swatch is drawn straight to the draw list, so a Dummy of its size is needed to move the
    // layout past it.
    ImGui::Dummy(ImVec2(px(10), ImGui::GetTextLineHeight()));
    ImGui::SameLine(0, ImGui::GetStyle().ItemInnerSpacing.x);
    // An entry wider than the page (alone on its line) is cut with "…"
    // at the page's edge, the whole entry then shown as hover text.
    const bool fits = ImGui::CalcTextSize(label.data(), label.data() + label.size()).x <=
                          ImGui::GetContentRegionAvail().x &&
                      label.find_first_of("\r\n") == std::string::npos;
    if (fits)
      ImGui::TextUnformatted(label.data(), label.data() + label.size());
    else
      show_in_sized_cell(label);
  }
}

void treemap(AppState& state, const Tree& tree, const ChartSegments& chart, const SegmentMenu& menu,
             CommandQueue& queue) {
  // The menu key is read once, before the blocks, and the same answer is passed to each of them.
  const bool menu_key = menu_key_pressed(state);
  ImGui::PushStyleColor(ImGuiCol_Text, ImGui::GetColorU32(ImGuiCol_TextDisabled));
  text_label("Cada bloco é proporcional ao que ocupa. Clique numa pasta para entrar; Alt+↑ volta.");
  ImGui::PopStyleColor();
  const ImVec2 origin = ImGui::GetCursorScreenPos();
  const ImVec2 avail = ImGui::GetContentRegionAvail();
  std::optional<AccessibleContainer> list;
  open_chart_list(list, "Mapa de blocos", origin, ImVec2(origin.x + avail.x, origin.y + avail.y));
  std::vector<std::pair<uint64_t, uint64_t>> items;
  items.reserve(chart.segments.size());
  // Each item's weight is the segment's value and its payload is the segment's index, so each
  // laid-out block maps back to chart.segments.
  for (size_t i = 0; i < chart.segments.size(); ++i) items.emplace_back(chart.segments[i].value, i);
  std::vector<std::pair<uint64_t, ChartRect>> blocks;
  // A negative available size is clamped to 0, so the rectangle never has its right edge left of
  // its left edge.
  layout_treemap(items, ChartRect{origin.x, origin.y, origin.x + std::max(0.0f, avail.x), origin.y + std::max(0.0f, avail.y)},
                 blocks);
  ImDrawList* draw = ImGui::GetWindowDrawList();
  for (const auto& [index, rect] : blocks) {
    // A 1 px inset on every side leaves a 2 px gap between neighbours. A block 2 px or thinner on
    // either side is skipped entirely.
    const ChartRect r{rect.left + 1, rect.top + 1, rect.right - 1, rect.bottom - 1};
    if (r.width() <= 0 || r.height() <= 0) continue;
    const ChartSegment& s = chart.segments[index];
    ImGui::SetCursorScreenPos(ImVec2(r.left, r.top));
    // The segment index keeps each block's "bloco" button id apart from the others.
    ImGui::PushID(static_cast<int>(index));
    bool clicked = ImGui::InvisibleButton("bloco", ImVec2(r.width(), r.height()));
    const bool hovered = ImGui::IsItemHovered();
    draw->AddRectFilled(ImVec2(r.left, r.top), ImVec2(r.right, r.bottom),
                        u32(hovered ? hover_colour(s.colour) : s.colour), px(4));
    const std::string hover = hover_text(state, s);
    // A screen reader's click on the block counts as a pointer click.
    clicked |= report_segment(state, ImGui::GetItemID(), ImGui::GetItemRectMin(), ImGui::GetItemRectMax(), s, hover);
    const int lines = treemap_label_lines(r.width(), r.height(), ui_zoom());
    if (lines > 0 && state.prefs.grafico_rotulos) {
      // The label box starts 6 px in and ends 4 px short of the right edge. A block from x 0 to
      // 100 at zoom 1 is labelled from 6 to 96.
      const float left = r.left + px(6), right = left + r.width() - px(10);
      paint_elided_text(draw, ImVec2(left, r.top + px(3)), ImVec2(right, r.top + px(20)), s.label,
                        IM_COL32(255, 255, 255, 255), 12.5f);
      // The second line, value and share, sits 17 px under the name, from top + 20 to top + 37.
      if (lines > 1) {
        paint_elided_text(draw, ImVec2(left, r.top + px(20)), ImVec2(right, r.top + px(37)), hover,
                          IM_COL32(255, 255, 255, 225), 11.5f);
      }
    }
    segment_response(tree, hovered, clicked, s, hover, menu, queue, menu_key);
    ImGui::PopID();
  }
  // Returning the cursor to the origin and placing a Dummy of the whole area (at least 1×1) makes
  // the window's layout count the map, whose blocks were placed by absolute position.
  ImGui::SetCursorScreenPos(origin);
  ImGui::Dummy(ImVec2(std::max(1.0f, avail.x), std::max(1.0f, avail.y)));
}

void bars(AppState& state, const Tree& tree, const ChartSegments& chart, CommandQueue& queue) {
  const bool menu_key = menu_key_pressed(state);
  // The bars get a child window of their own, so the rows scroll inside it.
  ImGui::BeginChild("##barras", ImVec2(0, 0), false, ImGuiWindowFlags_NoBackground);
  // The menu ids are taken inside the child window. This is why bars draws its own segment_menu
  // before EndChild.
  const SegmentMenu menu = SegmentMenu::here();
  ImGuiWindow* area = ImGui::GetCurrentWindow();
  std::optional<AccessibleContainer> list;
  open_chart_list(list, "Gráfico de barras", area->InnerRect.Min, area->InnerRect.Max);
  uint64_t largest = 0;
  // The largest value gets the full bar length.
  for (const ChartSegment& s : chart.segments) largest = std::max(largest, s.value);
  ImDrawList* draw = ImGui::GetWindowDrawList();
  for (size_t i = 0; i < chart.segments.size(); ++i) {
    const ChartSegment& s = chart.segments[i];
    ImGui::PushID(static_cast<int>(i));
    const ImVec2 min = ImGui::GetCursorScreenPos();
    const float width = std::max(1.0f, ImGui::GetContentRegionAvail().x);
    const float row = px(21);
    bool clicked = ImGui::InvisibleButton("linha", ImVec2(width, row));
    const bool hovered = ImGui::IsItemHovered();
    clicked |= report_segment(state, ImGui::GetItemID(), ImGui::GetItemRectMin(), ImGui::GetItemRectMax(), s,
                              hover_text(state, s));
    // The name column is 35% of the row, at most 180 px. A 400 px row gives min(140, 180) = 140.
    const float name_width = std::min(0.35f * width, px(180));
    if (state.prefs.grafico_rotulos) {
      paint_elided_text(draw, min, ImVec2(min.x + name_width, min.y + row), s.label, text_u32(), 12.5f);
    }
    const float bar_start = min.x + name_width + px(8);
    // 150 px are kept after the bar for its text, and the bar is at least 10 px long. With a 400
    // px row and a 140 px name: start at 148, length 400 − 148 − 150 = 102.
    const float length = std::max(min.x + width - bar_start - px(150), px(10));
    // The length is relative to the largest segment, not the total, and is clamped to 1. When all
    // values are 0 no bar is drawn.
    const float share = largest == 0 ? 0.0f : std::min(1.0f, static_cast<float>(double(s.value) / double(largest)));
    draw->AddRectFilled(ImVec2(bar_start, min.y + px(3)), ImVec2(bar_start + share * length, min.y + px(18)),
                        u32(s.colour), px(2));
    const std::string text = hover_text(state, s);
    ImFont* font = font_of_size(12);
    // The value text starts 6 px after the bar's end and is centred in the 21 px row.
    draw->AddText(font, font->FontSize,
                  ImVec2(bar_start + share * length + px(6), min.y + (row - font->FontSize) * 0.5f), text_u32(),
                  text.c_str());
    segment_response(tree, hovered, clicked, s, text, menu, queue, menu_key);
    ImGui::PopID();
  }
  segment_menu(state, tree, menu, queue);
  ImGui::EndChild();
}

void pie(AppState& state, const Tree& tree, const ChartSegments& chart, const SegmentMenu& menu, CommandQueue& queue) {
  const bool menu_key = menu_key_pressed(state);
  const ImVec2 origin = ImGui::GetCursorScreenPos();
  const ImVec2 avail(std::max(1.0f, ImGui::GetContentRegionAvail().x), std::max(1.0f, ImGui::GetContentRegionAvail().y));
  // A single button covers the whole area. The slice under the pointer is found by geometry, not
  // by an item per slice.
  const bool clicked = ImGui::InvisibleButton("##pizza", avail);
  const bool area_hovered = ImGui::IsItemHovered();
  // The radius is half the shorter side less 36 px kept for the outside labels, and at least 30
  // px. 300×200 gives 100 − 36 = 64. The negated test also catches NaN.
  float r = std::min(avail.x, avail.y) / 2 - px(36);
  if (!(r > px(30))) r = px(30);
  const ImVec2 c(origin.x + avail.x / 2, origin.y + avail.y / 2);
  // To a screen reader each slice is an entry of the list, placed where its
  // label goes.
  std::optional<AccessibleContainer> list;
  open_chart_list(list, "Gráfico de pizza", origin, ImVec2(origin.x + avail.x, origin.y + avail.y));
  std::optional<size_t> acted;
  {
    // Each slice's shares are summed up to its middle, and its reader entry is placed 0.6 of the
    // radius out along that angle.
    double at = 0;
    for (size_t i = 0; i < chart.segments.size() && list; ++i) {
      const ChartSegment& s = chart.segments[i];
      // Turn position becomes an angle: times 2π, then minus π/2 so position 0 points up. Since
      // screen y grows downward, the angle then grows clockwise.
      const double theta = (at + s.share / 2) * 2 * std::numbers::pi - std::numbers::pi / 2;
      const ImVec2 p(c.x + r * 0.6f * float(std::cos(theta)), c.y + r * 0.6f * float(std::sin(theta)));
      ImGui::PushID(static_cast<int>(i));
      if (report_segment(state, ImGui::GetID("fatia"), ImVec2(p.x - px(4), p.y - px(4)),
                         ImVec2(p.x + px(4), p.y + px(4)), s, hover_text(state, s)))
        acted = i;
      ImGui::PopID();
      at += s.share;
    }
  }
  std::optional<size_t> hovered;
  if (area_hovered) {
    const ImVec2 mouse = ImGui::GetIO().MousePos;
    const double dx = mouse.x - c.x, dy = mouse.y - c.y;
    // Only points inside the circle pick a slice; the corners of the area pick none.
    if (std::sqrt(dx * dx + dy * dy) <= r) hovered = pie_segment_at(chart, pie_turn_position(dx, dy));
  }
  ImDrawList* draw = ImGui::GetWindowDrawList();
  const ImVec2 uv = ImGui::GetFontTexUvWhitePixel();
  double start = 0;
  for (size_t i = 0; i < chart.segments.size(); ++i) {
    const ChartSegment& s = chart.segments[i];
    const double f = s.share;
    // There is one triangle per 1/240 of the turn, rounded up, and at least one. A share of 0.25
    // gives 60 triangles.
    const int k = std::max(1, static_cast<int>(std::ceil(f * 240)));
    const ImU32 colour = u32(hovered == i ? hover_colour(s.colour) : s.colour);
    // A fan: the centre and k + 1 points on the rim.
    draw->PrimReserve(k * 3, k + 2);
    // This is the index the next written vertex (the centre) will get, so the fan's indices are
    // counted from it.
    const ImDrawIdx base = static_cast<ImDrawIdx>(draw->_VtxCurrentIdx);
    draw->PrimWriteVtx(c, uv, colour);
    for (int j = 0; j <= k; ++j) {
      const double theta = (start + f * j / k) * 2 * std::numbers::pi - std::numbers::pi / 2;
      draw->PrimWriteVtx(ImVec2(c.x + r * float(std::cos(theta)), c.y + r * float(std::sin(theta))), uv, colour);
    }
    for (int j = 0; j < k; ++j) {
      // Triangle j joins the centre to rim points j and j + 1.
      draw->PrimWriteIdx(base);
      draw->PrimWriteIdx(static_cast<ImDrawIdx>(base + 1 + j));
      draw->PrimWriteIdx(static_cast<ImDrawIdx>(base + 2 + j));
    }
    // Labels are drawn only for slices above 4.5% of the turn, and only when labels are on.
    if (f > 0.045 && state.prefs.grafico_rotulos) {
      const double middle = start + f / 2;
      const double theta = middle * 2 * std::numbers::pi - std::numbers::pi / 2;
      // The label anchor is 8 px outside the rim at the slice's middle angle.
      const ImVec2 anchor(c.x + (r + px(8)) * float(std::cos(theta)), c.y + (r + px(8)) * float(std::sin(theta)));
      const std::string label = s.label + " (" + share_text(s) + ")";
      ImFont* font = font_of_size(12);
      const ImVec2 size = font->CalcTextSizeA(font->FontSize, FLT_MAX, 0, label.c_str());
      // On the right half (middle below 0.5) the text starts at the anchor. On the left half it
      // ends there, so it always reads outward from the pie.
      const float x = middle < 0.5 ? anchor.x : anchor.x - size.x;
      draw->AddText(font, font->FontSize, ImVec2(x, anchor.y - size.y / 2), text_u32(), label.c_str());
    }
    start += f;
  }
  // The outline is drawn after the slices, over their edges.
  draw->AddCircle(c, r, ImGui::GetColorU32(ImGuiCol_FrameBg), 0, px(1.5f));
  // The hovered slice gets the area button's click and the tooltip.
  if (hovered) {
    const ChartSegment& s = chart.segments[*hovered];
    segment_response(tree, true, clicked, s, hover_text(state, s), menu, queue, menu_key);
  }
  if (acted) {
    const ChartSegment& s = chart.segments[*acted];
    // A reader's click is handled as a click with no hover, so it opens a folder but shows no
    // tooltip or menu.
    segment_response(tree, false, true, s, hover_text(state, s), menu, queue, false);
  }
}

}  // namespace

void chart_page(AppState& state, const Tree& tree, CommandQueue& queue) {
  // With no free-space figure the free bytes are taken as 0, which keeps free space off the chart.
  const uint64_t free_bytes = state.free_space ? state.free_space->second : 0;
  bool drive_root = false;
  // The volume is only looked up when the answer can matter: some free bytes, the root folder (0)
  // shown, and the preference on.
  if (free_bytes > 0 && state.current == 0 && state.prefs.grafico_espaco_livre) {
    // Asked once per analysis: the answer does not change while it is open.
    if (state.views.chart_drive_root.first != state.view_generation) {
      state.views.chart_drive_root = {state.view_generation, root_is_drive_root(tree)};
    }
    drive_root = state.views.chart_drive_root.second;
  }
  // Only the bytes that are shown enter the memo and the build, so a change in unshown free space
  // does not rebuild the segments.
  const bool free_shown = chart_shows_free_space(state.current, drive_root, state.prefs.grafico_espaco_livre, state.metric);
  const uint64_t free_used = free_shown ? free_bytes : 0;
  ChartMemo& memo = state.views.chart_memo;
  // The segments are rebuilt only when one of their inputs differs from the memo's. An empty
  // result is kept too, so an empty folder is not read again each frame.
  if (!memo.valid || memo.view_generation != state.view_generation || memo.tree_generation != tree.generation() ||
      memo.folder != state.current || memo.metric != state.metric || memo.max_items != state.prefs.grafico_itens ||
      memo.free_space != free_used) {
    memo = ChartMemo{true,          state.view_generation, tree.generation(), state.current,
                     state.metric, state.prefs.grafico_itens, free_used,
                     build_chart_segments(tree, state.current, state.metric, state.prefs.grafico_itens, free_used)};
  }
  const std::optional<ChartSegments>& chart = memo.chart;
  // With nothing to draw, neither the legend nor any menu is drawn.
  if (!chart) {
    show_empty_state("Nada para desenhar", "Esta pasta está vazia ou os valores são zero.");
    return;
  }
  if (state.prefs.grafico_legenda) legend(*chart);
  // The menu ids for the pie and the treemap are taken at page level, where segment_menu below
  // draws their menu.
  const SegmentMenu menu = SegmentMenu::here();
  switch (state.prefs.grafico) {
    case ChartKind::Barras:
      bars(state, tree, *chart, queue);
      // This returns rather than breaks: bars drew its own menu inside its child window, under ids
      // the page's menu would not match.
      return;
    case ChartKind::Pizza:
      pie(state, tree, *chart, menu, queue);
      break;
    case ChartKind::Mapa:
      treemap(state, tree, *chart, menu, queue);
      break;
  }
  // Drawn after the pie or treemap, so one menu serves whichever segment opened it.
  segment_menu(state, tree, menu, queue);
}

}  // namespace tarnwick
