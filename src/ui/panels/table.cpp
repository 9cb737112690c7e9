#include "ui/panels/table.h"

#include <imgui_internal.h>

#include <algorithm>
#include <cmath>
#include <string>

#include <GLFW/glfw3.h>

#include "ui/frame/shortcuts.h"
#include "ui/shell/fonts.h"
#include "ui/state/app_state.h"
#include "ui/widgets/focus.h"
#include "ui/widgets/widgets.h"

namespace tarnwick {
namespace {

// The table's own horizontal scroll keeps fixed-width columns from being
// squeezed into the area; the header is ours, so no toolkit sorting.
constexpr ImGuiTableFlags kTableFlags = ImGuiTableFlags_ScrollX | ImGuiTableFlags_ScrollY |
                                        ImGuiTableFlags_Resizable | ImGuiTableFlags_RowBg |
                                        ImGuiTableFlags_NoSavedSettings;
constexpr float kHeaderHeight = 24;
constexpr float kMinColumnWidth = 50;
constexpr float kBarHeight = 18;
// What a column of paths keeps when the others take the list's width: the
// ends of most paths, the whole path on hover.
constexpr float kMinPathWidth = 160;
// The rows a list shows however short its page.
constexpr float kLeastRows = 5;
// Where a name starts in its cell, after the icon.
constexpr float kNameTextLeft = 18;

Colour from_vec4(const ImVec4& c) {
  auto byte = [](float v) { return static_cast<uint8_t>(std::clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f); };
  return {byte(c.x), byte(c.y), byte(c.z), byte(c.w)};
}

bool text_fits(std::string_view text) {
  const BoundedText shown(text);
  return ImGui::CalcTextSize(shown.begin(), shown.end()).x <= ImGui::GetContentRegionAvail().x &&
         text.find_first_of("\r\n") == std::string_view::npos;
}

void tooltip_text(std::string_view text) {
  const BoundedText shown(text);
  ImGui::BeginTooltip();
  ImGui::PushTextWrapPos(ImGui::GetFontSize() * 40.0f);
  ImGui::TextUnformatted(shown.begin(), shown.end());
  ImGui::PopTextWrapPos();
  ImGui::EndTooltip();
}

// A label whose full text always shows on hover (the cell's own hover
// text only comes when the label is cut).
void cell_with_tooltip(std::string_view shown, std::string_view full, TextCut cut = TextCut::AtEnd) {
  const bool fits = text_fits(shown);
  if (show_in_sized_cell(shown, CellAlign::Left, cut) && (fits || shown != full)) tooltip_text(full);
}

void folder_table_name_cell(const AppState& state, const Tree& tree, NodeId id, ImVec2 min, ImVec2 max) {
  ImDrawList* draw = ImGui::GetWindowDrawList();
  const float cy = (min.y + max.y) * 0.5f;
  paint_node_icon(draw, ImVec2(min.x + px(9), cy), tree.is_folder(id), state.dark);
  RowStyle style = node_row_style(state, text_colour(), tree, id);
  if (state.recycling_ids.contains(id)) style.colour = weak_text_colour();
  layout_elided_text(ImVec2(min.x + px(kNameTextLeft), min.y), ImVec2(visible_right(max.x), max.y),
                     list_name_text(state, tree, id), style, name_cut(tree, id));
}

// The narrowest a column may be: its caption with the sort arrow a click
// would give it (inside the header button's frame `padding`), and for the
// dates and sizes the widest value in the date format and the unit in
// force; never below 50 points.
float column_minimum(const AppState& state, const Tree& tree, ListColumn column, ListSort sort, DateFormat dates,
                     float padding) {
  const std::string caption =
      column_info(column, dates).caption + std::string(header_clickable(sort, column) ? " ↓" : "");
  float width = std::max(px(kMinColumnWidth), ImGui::CalcTextSize(caption.c_str()).x + 2 * padding);
  if (column == ListColumn::Modificado || column == ListColumn::Acesso)
    width = std::max(width, widest_text(date_width_texts(dates)));
  if (column == ListColumn::Tamanho) width = std::max(width, widest_text(size_width_texts(state.unit, tree.size(0))));
  if (column == ListColumn::Alocado)
    width = std::max(width, widest_text(size_width_texts(state.unit, tree.allocated(0))));
  return std::ceil(width);
}

// A header's caption in its button `min`–`max`, where the toolkit would
// place a button's label; where it does not show whole (a narrow column, or
// one that runs on past the table's edge) it is cut with "…".
void paint_header_caption(ImVec2 min, ImVec2 max, std::string_view text) {
  const ImGuiStyle& style = ImGui::GetStyle();
  const float left = min.x + style.FramePadding.x;
  const float right = std::max(left, visible_right(max.x - style.FramePadding.x));
  ImFont* font = ImGui::GetFont();
  const float size = ImGui::GetFontSize();
  const float full = font->CalcTextSizeA(size, FLT_MAX, 0.0f, text.data(), text.data() + text.size()).x;
  const ImU32 colour = ImGui::GetColorU32(ImGuiCol_Text);
  if (full <= right - left) {
    const float x = left + (right - left - full) * style.ButtonTextAlign.x;
    const float y = min.y + (max.y - min.y - size) * style.ButtonTextAlign.y;
    ImGui::GetWindowDrawList()->AddText(font, size, ImVec2(x, y), colour, text.data(), text.data() + text.size());
  } else {
    paint_elided_text(ImGui::GetWindowDrawList(), ImVec2(left, min.y), ImVec2(right, max.y), text, colour, font);
  }
}

// To a screen reader the list is one table, its columns those shown, in
// their order; `table` is the key it is reported under.
void folder_table_header(std::span<const ListColumn> columns, ListSort sort, ListSort& change, AccessibleKey table) {
  ImGui::PushStyleColor(ImGuiCol_Button, IM_COL32(0, 0, 0, 0));
  for (size_t i = 0; i < columns.size(); ++i) {
    const ListColumn column = columns[i];
    ImGui::TableSetColumnIndex(static_cast<int>(column));
    ImGui::PushID(static_cast<int>(column));
    // The id stays when the sort arrow comes and goes, so the keyboard
    // focus stays too.
    const std::string shown = header_caption(sort, column);
    bool clicked = ImGui::Button("###cabecalho", ImVec2(-FLT_MIN, px(kHeaderHeight)));
    paint_header_caption(ImGui::GetItemRectMin(), ImGui::GetItemRectMax(), shown);
    const Accessible header{.role = AccessibleRole::ColumnHeader,
                            .name = shown,
                            .parent = table,
                            .row = -1,
                            .column = static_cast<int32_t>(i)};
    if (header_clickable(sort, column))
      clicked |= tab_stop(header);
    else
      accessible_item(header);
    if (clicked && header_clickable(sort, column)) change = header_click(sort, column);
    ImGui::PopID();
  }
  ImGui::PopStyleColor();
}

// The table's name to a screen reader, from the list's identifier.
std::string_view list_title(std::string_view list_id) {
  if (list_id == "detalhes") return "Detalhes";
  if (list_id == "maiores") return "Arquivos principais";
  if (list_id == "busca") return "Arquivos encontrados";
  return list_id;
}

struct RowContext {
  AppState& state;
  const Tree& tree;
  std::span<const ListColumn> columns;
  std::span<const NodeId> ids;
  bool owners;
  float height;
  ImGuiID menu;
  ImGuiID menu_target;
  CommandQueue& queue;
  AccessibleKey table;  // on the accessibility bus
  bool& clicked;        // a row was clicked in this frame
};

// The current column of a row as a cell of the table to a screen reader
// (the `shown`-th column shown), holding `text`; the row the keys are on is
// the current one. True when a reader's click on it waits.
bool report_cell(const RowContext& row, size_t index, NodeId id, size_t shown, std::string_view text) {
  const AccessibleStates states = (row.state.selection.contains(id) ? kAccessibleSelected : 0) |
                                  (row.state.anchor == id && shown == 0 ? kAccessibleCurrent : 0);
  // The first column shown stands for the row when it holds the focus.
  return accessible_cell(row.table, static_cast<int>(index), static_cast<int>(shown), text, states);
}

void folder_table_row(const RowContext& row, size_t index) {
  ImGui::TableNextRow(ImGuiTableRowFlags_None, row.height);
  const NodeId id = row.ids[index];
  const Tree& tree = row.tree;
  if (!tree.is_live(id)) return;  // gone: an empty row of the same height
  AppState& state = row.state;

  ImGui::TableSetColumnIndex(0);
  const ImVec2 cell = ImGui::GetCursorScreenPos();
  const float width = ImGui::GetContentRegionAvail().x;
  ImGui::PushID(static_cast<int>(id));
  const bool selected = state.selection.contains(id);
  const bool pressed = ImGui::Selectable("##r", selected,
                                         ImGuiSelectableFlags_SpanAllColumns | ImGuiSelectableFlags_AllowItemOverlap |
                                             ImGuiSelectableFlags_AllowDoubleClick,
                                         ImVec2(0, row.height));
  const ImGuiIO& io = ImGui::GetIO();
  const bool told = accessibility_on();
  // A screen reader's click on a cell is a click on the row.
  const auto name_at =
      static_cast<size_t>(std::find(row.columns.begin(), row.columns.end(), ListColumn::Nome) - row.columns.begin());
  bool acted =
      told && name_at < row.columns.size() && report_cell(row, index, id, name_at, list_name_text(state, tree, id));
  if (pressed) {
    row.clicked = true;
    list_primary_click(state, row.ids, id, io.KeyCtrl, io.KeyShift);
    if (ImGui::IsMouseDoubleClicked(ImGuiMouseButton_Left)) list_double_click(tree, id, row.queue);
  }
  if (ImGui::IsItemClicked(ImGuiMouseButton_Right)) {
    list_secondary_click(state, id);
    ImGui::GetStateStorage()->SetInt(row.menu_target, static_cast<int>(id));
    ImGui::OpenPopup(row.menu);
  }
  folder_table_name_cell(state, tree, id, cell, ImVec2(cell.x + width, cell.y + row.height));

  const float line = ImGui::GetTextLineHeight();
  for (size_t shown = 0; shown < row.columns.size(); ++shown) {
    const ListColumn column = row.columns[shown];
    if (column == ListColumn::Nome) continue;
    ImGui::TableSetColumnIndex(static_cast<int>(column));
    if (column == ListColumn::DoPai) {
      centre_in_row(row.height, px(kBarHeight));
      const Share share = list_share(state, tree, id);
      paint_share_bar(share.fraction, share.label, state.dark);
      if (told) acted |= report_cell(row, index, id, shown, share.label);
      continue;
    }
    if (column == ListColumn::Proprietario) {
      if (!row.owners) {
        if (told) acted |= report_cell(row, index, id, shown, {});
        continue;
      }
      centre_in_row(row.height, line);
      const OwnerText owner = list_owner_text(state, tree, id);
      cell_with_tooltip(owner.shown, owner.full);
      if (told) acted |= report_cell(row, index, id, shown, owner.full);
      continue;
    }
    centre_in_row(row.height, line);
    const std::string text = list_cell_text(state, tree, id, column);
    if (told) acted |= report_cell(row, index, id, shown, text);
    if (column == ListColumn::Pasta) {
      cell_with_tooltip(text, text, TextCut::KeepingTheEnd);
      continue;
    }
    const ColumnInfo info = column_info(column, current_date_format());
    show_in_sized_cell(text, info.right_aligned ? CellAlign::Right : CellAlign::Left);
  }
  if (acted) list_primary_click(state, row.ids, id, false, false);
  ImGui::PopID();
}

// The keys of a list that holds the keyboard focus (by Tab or a click):
// the arrows, Page Up and Down, Home and End move the selection to one row
// (as a click on it does), Space selects the row the keys last moved to,
// Enter opens it as a double click does. Returns the row the keys moved
// to, to scroll into view.
std::optional<size_t> list_keys(AppState& state, const Tree& tree, std::span<const NodeId> ids, int64_t page,
                                CommandQueue& queue, ImGuiID list) {
  if (!state.panel_keys) return std::nullopt;
  KeyList& keys = *state.panel_keys;
  std::optional<size_t> moved;
  for (auto press = keys.begin(); press != keys.end();) {
    const int key = press->key;
    int64_t delta = 0;
    bool step = true;
    switch (key) {
      case GLFW_KEY_UP: delta = -1; break;
      case GLFW_KEY_DOWN: delta = 1; break;
      case GLFW_KEY_PAGE_UP: delta = -page; break;
      case GLFW_KEY_PAGE_DOWN: delta = page; break;
      case GLFW_KEY_HOME: delta = INT32_MIN; break;
      case GLFW_KEY_END: delta = INT32_MAX; break;
      case GLFW_KEY_SPACE: case GLFW_KEY_ENTER: case GLFW_KEY_KP_ENTER: step = false; break;
      default: ++press; continue;
    }
    if ((press->mods & (GLFW_MOD_CONTROL | GLFW_MOD_ALT)) != 0 || (!step && press->repeat)) {
      ++press;
      continue;
    }
    // Up from the first row goes to the column headers, as Down brings
    // the keys back.
    if (key == GLFW_KEY_UP && !ids.empty() && state.anchor == ids.front() && focus_headers_of(list)) {
      keys.erase(press);
      return moved;
    }
    press = keys.erase(press);
    const std::optional<size_t> row = list_key_row(ids, state.anchor, delta);
    if (!row) continue;
    const NodeId id = ids[*row];
    if (key == GLFW_KEY_ENTER || key == GLFW_KEY_KP_ENTER) {
      if (state.anchor == id && tree.is_live(id)) list_double_click(tree, id, queue);
      continue;
    }
    list_primary_click(state, ids, id, false, false);
    moved = row;
  }
  return moved;
}

// The id of the row at `row` (or the last) if it is live, else of the
// nearest live row after it, else before it; the one there when none is.
NodeId live_row_near(const Tree& tree, std::span<const NodeId> ids, size_t row) {
  row = std::min(row, ids.size() - 1);
  for (size_t i = row; i < ids.size(); ++i)
    if (tree.is_live(ids[i])) return ids[i];
  for (size_t i = row; i-- > 0;)
    if (tree.is_live(ids[i])) return ids[i];
  return ids[row];
}

// The vertical scroll that brings row `row` into view in the list as it was
// last drawn, or none when it is in view.
std::optional<float> scroll_to_row(const ImGuiTable* table, size_t row, float row_height) {
  if (!table || !table->InnerWindow) return std::nullopt;
  const ImGuiWindow* inner = table->InnerWindow;
  const float header = px(kHeaderHeight);
  const float rows_shown = std::max(row_height, inner->InnerRect.GetHeight() - header);
  const float top = static_cast<float>(row) * row_height;
  const float scroll = inner->Scroll.y;
  if (top < scroll) return top;
  if (top + row_height > scroll + rows_shown) return top + row_height - rows_shown;
  return std::nullopt;
}

// Shift+F10 or the Menu key on a focused list: the menu of the row the keys
// last moved to, or else of the first selected row, hung below that row
// (`scroll`: where the list is being scrolled to in this frame). Nothing
// with no row chosen. Call inside the table, before its menu is begun.
void open_row_menu_from_keys(const RowContext& list, float row_height, std::optional<float> scroll) {
  const auto chosen = [&]() -> std::optional<size_t> {
    const std::span<const NodeId> ids = list.ids;
    if (list.state.anchor)
      if (const auto at = std::find(ids.begin(), ids.end(), *list.state.anchor); at != ids.end())
        return static_cast<size_t>(at - ids.begin());
    for (size_t i = 0; i < ids.size(); ++i)
      if (list.state.selection.contains(ids[i])) return i;
    return std::nullopt;
  }();
  if (!chosen || !list.tree.is_live(list.ids[*chosen])) return;
  const NodeId id = list.ids[*chosen];
  list_secondary_click(list.state, id);
  ImGui::GetStateStorage()->SetInt(list.menu_target, static_cast<int>(id));
  const ImGuiWindow* inner = ImGui::GetCurrentTable()->InnerWindow;
  const float first = inner->InnerRect.Min.y + px(kHeaderHeight);
  const float top = std::clamp(first + static_cast<float>(*chosen) * row_height - scroll.value_or(inner->Scroll.y),
                               first, std::max(first, inner->InnerRect.Max.y - row_height));
  open_popup_at(list.menu, ImVec2(inner->InnerRect.Min.x + px(24), top + row_height));
}

// The widest name of the rows in view, in the font each is drawn in, with
// the widest seen in the list since it got its content (`slot`), so that
// scrolling back does not narrow the names again; a new content or zoom
// starts afresh.
float widest_name_in_view(const AppState& state, const Tree& tree, std::span<const NodeId> ids, const ImGuiTable* last,
                          float row_height, float height, bool new_content, ImGuiID slot) {
  ImGuiStorage* storage = ImGui::GetStateStorage();
  const ImGuiID widest_slot = ImHashStr("##nome-largura", 0, slot), zoom_slot = ImHashStr("##nome-zoom", 0, slot);
  float widest = storage->GetFloat(widest_slot, 0.0f);
  if (new_content || storage->GetFloat(zoom_slot, 0.0f) != ui_zoom()) widest = 0.0f;
  const float scroll = new_content || !last || !last->InnerWindow ? 0.0f : last->InnerWindow->Scroll.y;
  const size_t first = std::min(ids.size(), static_cast<size_t>(std::max(0.0f, scroll) / row_height));
  const size_t shown = static_cast<size_t>(std::ceil(std::max(0.0f, height - px(kHeaderHeight)) / row_height)) + 1;
  const Colour ink = text_colour();
  for (size_t i = first; i < std::min(ids.size(), first + shown); ++i) {
    if (!tree.is_live(ids[i])) continue;
    ImFont* font = font_of_size(kBodySize, node_row_style(state, ink, tree, ids[i]).bold);
    widest = std::max(widest, text_width(font, list_name_text(state, tree, ids[i])));
  }
  storage->SetFloat(widest_slot, widest);
  storage->SetFloat(zoom_slot, ui_zoom());
  return widest;
}

// What the columns of names and of paths share of the table `last` as it was
// last laid out: its visible width less the other columns shown and the
// padding of the two.
float name_and_path_room(const ImGuiTable* last) {
  float room = last->InnerClipRect.GetWidth();
  for (int c = 0; c < last->ColumnsCount; ++c) {
    const ImGuiTableColumn& column = last->Columns[c];
    if (!column.IsEnabled) continue;
    const bool shares = c == static_cast<int>(ListColumn::Nome) || c == static_cast<int>(ListColumn::Pasta);
    room -= shares ? column.MaxX - column.MinX - column.WidthGiven : column.MaxX - column.MinX;
  }
  return room;
}

// What the list showed last is kept beside its scroll position: other
// contents start at the top row, in the frame that first draws them.
ImGuiID content_slot(const char* list_id) { return ImHashStr("##conteudo", 0, ImGui::GetID(list_id)); }
void* content_value(uint64_t content) { return reinterpret_cast<void*>(static_cast<uintptr_t>(content)); }

}  // namespace

Colour text_colour() { return from_vec4(ImGui::GetStyleColorVec4(ImGuiCol_Text)); }
Colour weak_text_colour() { return from_vec4(ImGui::GetStyleColorVec4(ImGuiCol_TextDisabled)); }
ImU32 to_u32(Colour c) { return IM_COL32(c.r, c.g, c.b, c.a); }

void layout_elided_text(ImVec2 min, ImVec2 max, std::string_view text, const RowStyle& style, TextCut cut) {
  max.x = std::max(min.x, max.x);
  paint_elided_text(ImGui::GetWindowDrawList(), min, max, text, to_u32(style.colour), kBodySize, style.bold, cut);
}

void paint_node_icon(ImDrawList* draw, ImVec2 c, bool folder, bool dark) {
  const auto at = [&](float dx, float dy) { return ImVec2(c.x + px(dx), c.y + px(dy)); };
  if (folder) {
    const ImU32 fill = to_u32(folder_icon_colour(dark));
    draw->AddRectFilled(at(-7.5f, -8), at(-0.5f, -4), fill, px(1));
    draw->AddRectFilled(at(-7.5f, -5.5f), at(7.5f, 5.5f), fill, px(2));
    return;
  }
  const ImU32 ink = to_u32(text_colour());
  draw->AddRect(at(-5.5f, -7), at(5.5f, 7), ink, px(2), 0, px(1.3f));
  for (float dy : {-3.0f, 0.0f, 3.0f}) draw->AddLine(at(-3, dy), at(3, dy), ink, 1.0f);
}

void show_row_context_menu(const AppState& state, const Tree& tree, std::span<const NodeId> ids, bool folder,
                           CommandQueue& queue) {
  if (ids.empty()) return;
  for (MenuEntry& entry : row_menu_entries(ids, folder)) {
    const bool enabled = can_run(state, &tree, entry.command);
    if (menu_entry(entry.label, enabled)) queue.push_back(std::move(entry.command));
  }
}

ListSort build_folder_table(AppState& state, const Tree& tree, const char* list_id, std::span<const ListColumn> columns,
                            std::span<const NodeId> ids, ListSort sort, uint64_t content, CommandQueue& queue) {
  ListSort change;
  const float row_height = px(state.prefs.linha_compacta ? 19.0f : 23.0f);
  const ImGuiStyle& style = ImGui::GetStyle();
  const float header_padding = style.FramePadding.x;
  // The toolkit takes the smallest column width from the frame padding
  // while it lays the columns out, up to the first row.
  ImGui::PushStyleVar(ImGuiStyleVar_CellPadding, ImVec2(style.CellPadding.x, 0.0f));
  ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(px(kMinColumnWidth), style.FramePadding.y));
  // The body is as tall as its rows, at most the height left on the page
  // (with the sideways scroll bar under them when the columns scroll), but
  // never below a few rows: on a page too short for them, the page scrolls.
  const ImGuiTable* last = ImGui::TableFindByID(ImGui::GetID(list_id));
  const float scroll_bar = last && last->InnerWindow && last->InnerWindow->ScrollbarX ? style.ScrollbarSize : 0.0f;
  const float rows_height = px(kHeaderHeight) + static_cast<float>(ids.size()) * row_height + scroll_bar;
  // (The sideways scroll bar counted whether it shows or not, so that the
  // page's height does not change when it comes.)
  const float least = px(kHeaderHeight) + kLeastRows * row_height + style.ScrollbarSize;
  const float height = std::min(rows_height, std::max(least, ImGui::GetContentRegionAvail().y));
  ImGuiStorage* storage = ImGui::GetStateStorage();
  const ImGuiID slot = content_slot(list_id);
  const bool new_content = storage->GetVoidPtr(slot) != content_value(content);
  // The whole list is one control of the Tab order, which takes the keys
  // while it shows the focus.
  const ImGuiID focus_id = ImGui::GetID("##lista-foco");
  const ImGuiContext& g = *ImGui::GetCurrentContext();
  // A click on a row gives the list the keyboard without the outline.
  const bool held = g.NavId == focus_id;
  const bool focused = held && !g.NavDisableHighlight;
  std::optional<float> keyed_scroll;
  // Where the keys were in the list (its row and node), kept with it.
  const ImGuiID anchor_row_slot = ImHashStr("##linha-atual", 0, focus_id);
  const ImGuiID anchor_node_slot = ImHashStr("##no-atual", 0, focus_id);
  if (held && !ids.empty()) {
    const auto at = state.anchor ? std::find(ids.begin(), ids.end(), *state.anchor) : ids.end();
    const int was = storage->GetInt(anchor_row_slot, -1);
    const auto gone = static_cast<NodeId>(storage->GetInt(anchor_node_slot, static_cast<int>(kNoNode)));
    // The row the keys were on went (to the trash): the row that took its
    // place takes them. The keys that reach a list with no row of theirs
    // start on its first row, which a screen reader then reads. The row
    // the keys land on is selected alone, as a key that moves them selects.
    if (at == ids.end() && was >= 0 && tree.contains(gone) && !tree.is_live(gone))
      list_primary_click(state, ids, live_row_near(tree, ids, static_cast<size_t>(was)), false, false);
    else if (at == ids.end() && focused)
      list_primary_click(state, ids, ids.front(), false, false);
  }
  if (held) {
    const float shown = last && last->InnerWindow ? last->InnerWindow->InnerRect.GetHeight() - px(kHeaderHeight) : 0;
    const auto page = static_cast<int64_t>(std::max(1.0f, std::floor(shown / row_height)));
    if (const std::optional<size_t> row = list_keys(state, tree, ids, page, queue, focus_id))
      keyed_scroll = scroll_to_row(last, *row, row_height);
  }
  // New contents start at the top, or, when the keys are on a row of them
  // (the folder left by Alt+Up), with that row in view: from the next
  // frame, when the scrolling area has measured its new rows.
  const ImGuiID reveal_slot = ImHashStr("##revelar", 0, focus_id);
  if (new_content) {
    const auto at = held && state.anchor ? std::find(ids.begin(), ids.end(), *state.anchor) : ids.end();
    storage->SetInt(reveal_slot, at == ids.end() ? -1 : static_cast<int>(at - ids.begin()));
  } else if (const int reveal = storage->GetInt(reveal_slot, -1); reveal >= 0 && !keyed_scroll) {
    storage->SetInt(reveal_slot, -1);
    if (static_cast<size_t>(reveal) < ids.size())
      keyed_scroll = scroll_to_row(last, static_cast<size_t>(reveal), row_height);
  } else {
    storage->SetInt(reveal_slot, -1);
  }
  if (new_content)
    ImGui::SetNextWindowScroll(ImVec2(-1.0f, 0.0f));  // the table's own scrolling area
  else if (keyed_scroll)
    ImGui::SetNextWindowScroll(ImVec2(-1.0f, *keyed_scroll));
  // A column of paths takes the width the others leave, at least its own,
  // and the list scrolls sideways below that.
  const bool paths = std::find(columns.begin(), columns.end(), ListColumn::Pasta) != columns.end();
  // The names beside it keep the room they need first (a width the user
  // dragged stands until the list gets new content).
  std::optional<float> name_width;
  const ImGuiID name_dragged_slot = ImHashStr("##nome-arrastado", 0, slot);
  if (new_content) storage->SetBool(name_dragged_slot, false);
  if (paths && last && last->InnerWindow &&
      std::find(columns.begin(), columns.end(), ListColumn::Nome) != columns.end()) {
    const float widest = widest_name_in_view(state, tree, ids, last, row_height, height, new_content, slot);
    name_width = name_column_width(widest, {.shared = name_and_path_room(last),
                                            .least = px(column_info(ListColumn::Nome, current_date_format()).width),
                                            .path_least = px(kMinPathWidth),
                                            .extra = px(kNameTextLeft + 4)});
  }
  const auto pasta = static_cast<int>(ListColumn::Pasta);
  const float inner_width = paths ? inner_width_keeping_column(list_id, pasta, px(kMinPathWidth)) : 0.0f;
  if (!ImGui::BeginTable(list_id, static_cast<int>(kListColumnCount), kTableFlags, ImVec2(0.0f, height), inner_width)) {
    ImGui::GetCurrentContext()->NextWindowData.ClearFlags();  // not for another window
    ImGui::PopStyleVar(2);
    return change;
  }
  storage->SetVoidPtr(slot, content_value(content));
  bool shown[kListColumnCount] = {};
  for (ListColumn column : columns) shown[static_cast<size_t>(column)] = true;
  const DateFormat dates = current_date_format();
  float minimums[kListColumnCount] = {};
  for (size_t c = 0; c < kListColumnCount; ++c) {
    const auto column = static_cast<ListColumn>(c);
    const ColumnInfo info = column_info(column, dates);
    ImGuiTableColumnFlags flags = column == ListColumn::Pasta && shown[c]
                                      ? ImGuiTableColumnFlags_WidthStretch | ImGuiTableColumnFlags_NoResize
                                      : ImGuiTableColumnFlags_WidthFixed;
    if (!shown[c]) flags |= ImGuiTableColumnFlags_Disabled;
    minimums[c] = shown[c] ? column_minimum(state, tree, column, sort, dates, header_padding) : 0.0f;
    ImGui::TableSetupColumn(info.caption, flags,
                            flags & ImGuiTableColumnFlags_WidthStretch ? 1.0f : std::max(px(info.width), minimums[c]));
  }
  table_columns_follow_zoom(minimums);
  hold_column_minimums(minimums);
  if (name_width) {
    ImGuiTable* table = ImGui::GetCurrentTable();
    const auto nome = static_cast<int>(ListColumn::Nome);
    if (table->LastResizedColumn == nome) storage->SetBool(name_dragged_slot, true);
    if (!storage->GetBool(name_dragged_slot))
      table->Columns[nome].WidthRequest = std::max(*name_width, minimums[static_cast<size_t>(nome)]);
  }
  ImGui::TableSetupScrollFreeze(0, 1);

  ImGui::TableNextRow(ImGuiTableRowFlags_Headers, px(kHeaderHeight));
  ImGui::PopStyleVar();  // the frame padding: the header buttons keep the theme's
  folder_table_header(columns, sort, change, focus_id);

  const bool owners = state.analysis && is_scan_done(*state.analysis);
  bool row_clicked = false;
  const RowContext context{
      state, tree,     columns,    ids, owners, row_height, ImGui::GetID("##menu"), ImGui::GetID("##menu-alvo"),
      queue, focus_id, row_clicked};
  ImGuiListClipper clipper;
  clipper.Begin(static_cast<int>(ids.size()), row_height);
  while (clipper.Step())
    for (int i = clipper.DisplayStart; i < clipper.DisplayEnd; ++i) folder_table_row(context, static_cast<size_t>(i));
  clipper.End();

  if (held && state.panel_keys && take_menu_key(*state.panel_keys))
    open_row_menu_from_keys(context, row_height, keyed_scroll);

  // One menu per list, outside the rows, so that scrolling its row away
  // does not close it; the row it belongs to is kept with the table.
  const NodeId target = static_cast<NodeId>(ImGui::GetStateStorage()->GetInt(context.menu_target, 0));
  if (ImGui::BeginPopup("##menu")) {
    const AccessibleContainer menu({.role = AccessibleRole::Menu, .name = "Menu de contexto"});
    if (tree.is_live(target)) {
      const std::vector<NodeId> menu_ids = context_menu_ids(state, ids, target);
      show_row_context_menu(state, tree, menu_ids, tree.is_folder(menu_ids.front()), queue);
    }
    ImGui::EndPopup();
  }
  ImGuiWindow* inner = ImGui::GetCurrentTable()->InnerWindow;
  const ImRect outer = ImGui::GetCurrentTable()->OuterRect;
  ImGui::EndTable();
  ImGui::ItemAdd(outer, focus_id);
  // New content on a page too short for it comes into view, again while
  // its height settles (the sideways scroll bar comes in the frame after).
  const ImGuiID settling_slot = ImHashStr("##altura-nova", 0, slot);
  const float settling = new_content ? -1.0f : storage->GetFloat(settling_slot, 0.0f);
  if (settling != 0.0f) {
    if (settling != height) bring_last_item_into_view();
    storage->SetFloat(settling_slot, settling == height ? 0.0f : height);
  }
  // To a screen reader the list is a table of every row it holds; it hands
  // the focus to the row the keys are on.
  tab_stop(StopKind::List, {.role = AccessibleRole::Table,
                            .name = list_title(list_id),
                            .rows = static_cast<int32_t>(ids.size()),
                            .columns = static_cast<int32_t>(columns.size())});
  list_of_items();
  if (row_clicked) hold_focus_after_click(focus_id);
  if (g.NavId == focus_id) {
    const auto at = state.anchor ? std::find(ids.begin(), ids.end(), *state.anchor) : ids.end();
    storage->SetInt(anchor_row_slot, at == ids.end() ? -1 : static_cast<int>(at - ids.begin()));
    storage->SetInt(anchor_node_slot, at == ids.end() ? static_cast<int>(kNoNode) : static_cast<int>(*at));
  }
  if (focused && inner) paint_focus_frame(inner, state.dark);
  ImGui::PopStyleVar();
  return change;
}

}  // namespace tarnwick
