#include "ui/widgets/widgets.h"

#include <imgui_internal.h>
#include <imgui_stdlib.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <numbers>
#include <string>

#include "ui/shell/fonts.h"
#include "ui/widgets/focus.h"
#include "ui/widgets/widget_geometry.h"

namespace tarnwick {
namespace {

ImU32 rgb(uint8_t r, uint8_t g, uint8_t b) { return IM_COL32(r, g, b, 255); }
ImU32 rgb(const Rgb& c) { return IM_COL32(c.r, c.g, c.b, 255); }

// What a number's text field takes: digits, the decimal marks, an exponent
// and the toolkit's operators.
int number_character(ImGuiInputTextCallbackData* data) {
  const ImWchar c = data->EventChar;
  const bool taken = (c >= '0' && c <= '9') || c == ',' || c == '.' || c == 'e' || c == 'E' || c == '+' || c == '-' ||
                     c == '*' || c == '/';
  return taken ? 0 : 1;
}

// The field as a text field over `frame`, from the frame it was asked for
// until the edit ends, as the toolkit's own drag fields do it. Each keystroke
// stores what the text reads, from the value the typing began with.
bool type_number(const ImRect& frame, ImGuiID item, const char* id, double& value, const NumberField& field) {
  ImGuiContext& g = *GImGui;
  // The text the edit starts from (the toolkit reads it only then).
  const std::string shown = number_field_text(value, field.range.decimals);
  char text[64]{};
  std::memcpy(text, shown.data(), std::min(shown.size(), sizeof text - 1));
  const bool starting = g.TempInputId != item;
  if (starting) ImGui::ClearActiveID();
  g.CurrentWindow->DC.CursorPos = frame.Min;
  const bool edited = ImGui::InputTextEx(
      id, nullptr, text, sizeof text, ImVec2(frame.Max.x - frame.Min.x, frame.Max.y - frame.Min.y),
      ImGuiInputTextFlags_AutoSelectAll | ImGuiInputTextFlags_CallbackCharFilter |
          static_cast<int>(ImGuiInputTextFlags_NoMarkEdited) | static_cast<int>(ImGuiInputTextFlags_MergedItem),
      number_character);
  if (starting && g.ActiveId == item) g.TempInputId = item;
  // A single click has opened the field already: the double click that
  // opened it before still selects the whole number, not a part of it.
  if (ImGuiInputTextState* state = ImGui::GetInputTextState(item);
      state && g.ActiveId == item && g.IO.MouseDoubleClicked[0] && frame.Contains(g.IO.MousePos))
    state->SelectAll();
  if (!edited) return false;
  double start = value;
  if (const ImGuiInputTextState* state = ImGui::GetInputTextState(item); state && !state->InitialTextA.empty())
    start = typed_number(state->InitialTextA.Data, start, field.range).value_or(start);
  const std::optional<double> typed = typed_number(text, start, field.range);
  if (!typed || *typed == value) return false;
  value = *typed;
  ImGui::MarkItemEdited(item);
  return true;
}

// The pointer button that held `item` (as a drag) was let go of in this
// frame, no further from where it went down than the toolkit's drag
// threshold.
bool click_without_drag(ImGuiID item) {
  const ImGuiContext& g = *GImGui;
  const float threshold = g.IO.MouseDragThreshold;
  return g.ActiveId == item && g.ActiveIdSource == ImGuiInputSource_Mouse && g.IO.MouseReleased[0] &&
         g.IO.MouseDragMaxDistanceSqr[0] <= threshold * threshold;
}

}  // namespace

bool number_field(const char* id, double& value, const NumberField& field) {
  ImGuiWindow* window = ImGui::GetCurrentWindow();
  if (window->SkipItems) return false;
  const FieldOutline outline;
  ImGuiContext& g = *GImGui;
  const ImGuiStyle& style = g.Style;
  const ImGuiID item = window->GetID(id);
  const ImVec2 at = window->DC.CursorPos;
  const ImRect frame(at, ImVec2(at.x + px(field.width), at.y + g.FontSize + style.FramePadding.y * 2));
  ImGui::ItemSize(frame, style.FramePadding.y);
  const bool shown = ImGui::ItemAdd(frame, item, &frame, ImGuiItemFlags_Inputable);
  // Up and Down step the value by its last decimal, as a spin button does,
  // before the report so that a screen reader hears the new value at once.
  // An edit under way starts again from the stepped value.
  bool set = false;
  if (const int steps = take_field_steps(item);
      steps != 0 && shown && !(g.CurrentItemFlags & ImGuiItemFlags_Disabled)) {
    const double next =
        fit_number(value + steps * std::pow(10.0, -static_cast<double>(field.range.decimals)), field.range);
    if (next != value) {
      value = next;
      ImGui::MarkItemEdited(item);
      set = true;
    }
    if (ImGui::TempInputIsActive(item)) {
      g.TempInputId = 0;
      g.NavActivateInputId = item;
    }
  }
  // To a screen reader the field is its label (its row's), the text it
  // shows and its value with the range; a value set from there is taken
  // as a typed one.
  std::string text;
  if (accessibility_on()) text = field.prefix + number_field_text(value, field.range.decimals) + field.suffix;
  tab_stop(StopKind::Field, {.role = AccessibleRole::SpinButton,
                             .name = field.name ? std::string_view(field.name) : std::string_view(text),
                             .text = text,
                             .value = AccessibleValue{value, field.range.min, field.range.max,
                                                      std::pow(10.0, -static_cast<double>(field.range.decimals))}});
  if (AccessibilityLayer* layer = accessibility_layer(); layer && shown)
    if (const std::optional<double> asked = layer->take_value(item);
        asked && !(g.CurrentItemFlags & ImGuiItemFlags_Disabled) && fit_number(*asked, field.range) != value) {
      value = fit_number(*asked, field.range);
      ImGui::MarkItemEdited(item);
      set = true;
    }
  if (!shown) return false;

  // Clicks, Tab and keyboard navigation as in the toolkit's drag fields.
  const bool hovered = ImGui::ItemHoverable(frame, item);
  bool typing = ImGui::TempInputIsActive(item);
  if (!typing) {
    const bool tabbed = (g.LastItemData.StatusFlags & ImGuiItemStatusFlags_FocusedByTabbing) != 0;
    const bool clicked = hovered && g.IO.MouseClicked[0];
    const bool double_clicked = hovered && g.IO.MouseDoubleClicked[0];
    // A click let go of without a drag opens the field for typing, as a
    // text field's click does; a drag changes the value.
    if (click_without_drag(item)) g.NavActivateInputId = item;
    if (tabbed || clicked || double_clicked || g.NavActivateId == item || g.NavActivateInputId == item) {
      ImGui::SetActiveID(item, window);
      ImGui::SetFocusID(item, window);
      ImGui::FocusWindow(window);
      g.ActiveIdUsingNavDirMask =
          (1 << ImGuiDir_Left) | (1 << ImGuiDir_Right) | (1 << ImGuiDir_Up) | (1 << ImGuiDir_Down);
      typing = tabbed || (clicked && g.IO.KeyCtrl) || double_clicked || g.NavActivateInputId == item;
    }
  }
  if (typing) {
    const bool typed = type_number(frame, item, id, value, field);
    // Up and Down are the field's steps, not the toolkit's moves to the
    // next control.
    if (g.ActiveId == item) g.ActiveIdUsingNavDirMask |= (1 << ImGuiDir_Up) | (1 << ImGuiDir_Down);
    return typed || set;
  }

  const ImU32 fill = ImGui::GetColorU32(g.ActiveId == item ? ImGuiCol_FrameBgActive
                                        : hovered          ? ImGuiCol_FrameBgHovered
                                                           : ImGuiCol_FrameBg);
  ImGui::RenderNavHighlight(frame, item);
  ImGui::RenderFrame(frame.Min, frame.Max, fill, true, style.FrameRounding);
  // The toolkit rounds a drag to the decimals of this format, keeping the
  // rest for the next movement, so slow drags of whole numbers still move.
  char rounding[16];
  std::snprintf(rounding, sizeof rounding, "%%.%uf", field.range.decimals);
  double dragged = value;
  bool changed = ImGui::DragBehavior(item, ImGuiDataType_Double, &dragged, field.speed / ui_zoom(), &field.range.min,
                                     &field.range.max, rounding, ImGuiSliderFlags_AlwaysClamp);
  if (changed) {
    dragged = fit_number(dragged, field.range);
    changed = dragged != value;
    value = dragged;
    if (changed) ImGui::MarkItemEdited(item);
  }
  text = field.prefix + number_field_text(value, field.range.decimals) + field.suffix;
  ImGui::RenderTextClipped(frame.Min, frame.Max, text.data(), text.data() + text.size(), nullptr, ImVec2(0.5f, 0.5f));
  return changed || set;
}

void paint_elided_text(ImDrawList* draw, ImVec2 min, ImVec2 max, std::string_view text, ImU32 colour, float size,
                       bool bold, TextCut cut, size_t lead) {
  paint_elided_text(draw, min, max, text, colour, font_of_size(size, bold), cut, lead);
}

void paint_elided_text(ImDrawList* draw, ImVec2 min, ImVec2 max, std::string_view whole, ImU32 colour, ImFont* font,
                       TextCut cut, size_t lead) {
  if (whole.empty()) return;
  const float size = font->FontSize;
  const MeasureText measure = [&](std::string_view t) {
    return font->CalcTextSizeA(size, FLT_MAX, 0.0f, t.data(), t.data() + t.size()).x;
  };
  // No room holds kDrawnTextLimit characters: a text is cut there first, on
  // the side its cut takes away, so that a name of a megabyte costs no more
  // than one of 8 KB.
  const BoundedText start(whole, cut, lead);
  const std::string elided = cut == TextCut::KeepingTheEnd ? elide_path(start.view(), max.x - min.x, measure, lead)
                                                           : elide_line(start.view(), max.x - min.x, measure);
  // Characters whose glyphs have no width fit any room.
  const BoundedText line(elided);
  const float y = (min.y + max.y) * 0.5f - size * 0.5f;
  draw->PushClipRect(min, max, true);
  draw->AddText(font, size, ImVec2(min.x, y), colour, line.begin(), line.end());
  draw->PopClipRect();
}

float visible_right(float right) { return std::min(right, ImGui::GetWindowDrawList()->GetClipRectMax().x); }

bool show_in_sized_cell(std::string_view whole, CellAlign align, TextCut cut) {
  const BoundedText bounded(whole, cut);
  const std::string_view text = bounded.view();
  const ImVec2 pos = ImGui::GetCursorScreenPos();
  const float width = std::max(1.0f, ImGui::GetContentRegionAvail().x);
  const float height = ImGui::GetTextLineHeight();
  // Not a button: the row under the cell keeps its clicks.
  ImGui::Dummy(ImVec2(width, height));
  const bool hovered = ImGui::IsItemHovered();
  ImFont* font = ImGui::GetFont();
  const float size = ImGui::GetFontSize();
  const float full = font->CalcTextSizeA(size, FLT_MAX, 0.0f, text.data(), text.data() + text.size()).x;
  const ImU32 colour = ImGui::GetColorU32(ImGuiCol_Text);
  // A text from the left is cut where it stops showing, also where the
  // column runs on past the table's edge.
  const float shown = align == CellAlign::Left ? std::max(1.0f, visible_right(pos.x + width) - pos.x) : width;
  const bool fits = full <= shown && text.find_first_of("\r\n") == std::string_view::npos;
  if (fits) {
    const float x = align == CellAlign::Right ? pos.x + width - full : pos.x;
    ImGui::GetWindowDrawList()->AddText(font, size, ImVec2(x, pos.y), colour, text.data(), text.data() + text.size());
  } else {
    paint_elided_text(ImGui::GetWindowDrawList(), pos, ImVec2(pos.x + shown, pos.y + height), text, colour, font, cut);
    if (hovered) {
      ImGui::BeginTooltip();
      ImGui::PushTextWrapPos(ImGui::GetFontSize() * 40.0f);
      ImGui::TextUnformatted(text.data(), text.data() + text.size());
      ImGui::PopTextWrapPos();
      ImGui::EndTooltip();
    }
  }
  return hovered;
}

bool accent_button(const char* label, ImVec2 min_size, AccessibleStates states) {
  ImGui::PushStyleColor(ImGuiCol_Button, rgb(255, 176, 46));
  ImGui::PushStyleColor(ImGuiCol_ButtonHovered, rgb(255, 190, 80));
  ImGui::PushStyleColor(ImGuiCol_ButtonActive, rgb(235, 160, 30));
  ImGui::PushStyleColor(ImGuiCol_Text, rgb(30, 42, 74));
  ImGui::PushFont(font_of_size(kBodySize, true));
  const ImVec2 text = ImGui::CalcTextSize(label, nullptr, true);
  const ImVec2 padding = ImGui::GetStyle().FramePadding;
  const ImVec2 size(std::max(px(min_size.x), text.x + 2 * padding.x), std::max(px(min_size.y), text.y + 2 * padding.y));
  const bool clicked = push_button(label, size, {}, states);
  ImGui::PopFont();
  ImGui::PopStyleColor(4);
  return clicked;
}

void paint_share_bar(float fraction, std::string_view label, bool dark) {
  const ShareBarGeometry bar = share_bar_geometry(ImGui::GetContentRegionAvail().x, fraction, px(40));
  const ImVec2 min = ImGui::GetCursorScreenPos();
  const ImVec2 max(min.x + bar.width, min.y + px(18));
  ImGui::Dummy(ImVec2(bar.width, px(18)));
  ImDrawList* draw = ImGui::GetWindowDrawList();
  const Palette& colours = palette(dark);
  draw->AddRect(min, max, rgb(colours.border), px(3));
  if (bar.filled > 0.0f)
    draw->AddRectFilled(min, ImVec2(min.x + bar.filled, max.y), dark ? rgb(62, 66, 94) : rgb(255, 214, 138), px(3));
  ImFont* font = font_of_size(12.0f);
  const ImVec2 text = font->CalcTextSizeA(font->FontSize, FLT_MAX, 0.0f, label.data(), label.data() + label.size());
  draw->AddText(font, font->FontSize, ImVec2(max.x - px(6) - text.x, (min.y + max.y - text.y) * 0.5f),
                ImGui::GetColorU32(ImGuiCol_Text), label.data(), label.data() + label.size());
}

void table_columns_follow_zoom(std::span<const float> minimums) {
  ImGuiTable* table = ImGui::GetCurrentTable();
  if (!table) return;
  ImGuiStorage* memory = ImGui::GetStateStorage();
  const float zoom = ui_zoom();
  const ImGuiID zoom_key = ImHashStr("##zoom-das-colunas", 0, table->ID);
  const float seen = memory->GetFloat(zoom_key, zoom);
  for (int c = 0; c < table->ColumnsCount; ++c) {
    ImGuiTableColumn& column = table->Columns[c];
    if (!(column.Flags & ImGuiTableColumnFlags_WidthFixed) || column.WidthRequest <= 0) continue;
    const ImGuiID key = zoom_key + 1 + static_cast<ImGuiID>(c);
    float points = memory->GetFloat(key, -1.0f);
    if (points < 0) {
      points = column.WidthRequest / seen;
      memory->SetFloat(key, points);
    }
    const float minimum = static_cast<size_t>(c) < minimums.size() ? minimums[static_cast<size_t>(c)] : 0.0f;
    const float wanted = std::max(points * zoom, minimum);
    if (seen != zoom) {
      column.WidthRequest = wanted;
    } else if (std::fabs(column.WidthRequest - wanted) > 0.01f) {
      // Dragged: from now on this is its width. Within the tolerance the
      // points stay as they were, so going back and forth between zooms
      // never drifts.
      memory->SetFloat(key, column.WidthRequest / zoom);
    }
  }
  memory->SetFloat(zoom_key, zoom);
}

void spinner(float radius) {
  const ImVec2 pos = ImGui::GetCursorScreenPos();
  ImGui::Dummy(ImVec2(radius * 2, radius * 2));
  const ImVec2 centre(pos.x + radius, pos.y + radius);
  const float start = static_cast<float>(std::fmod(ImGui::GetTime() * 6.0, 2 * std::numbers::pi));
  ImDrawList* draw = ImGui::GetWindowDrawList();
  draw->PathArcTo(centre, radius - px(2), start, start + 4.2f, 24);
  draw->PathStroke(ImGui::GetColorU32(ImGuiCol_Text), 0, px(2.5f));
}

bool keyboard_focus_shown() { return ImGui::IsItemFocused() && !ImGui::GetCurrentContext()->NavDisableHighlight; }

namespace {

void paint_focus_frame(ImDrawList* draw, ImVec2 min, ImVec2 max, bool dark, ImRect clip) {
  draw->PushClipRect(clip.Min, clip.Max, false);
  draw->AddRect(min, max, rgb(palette(dark).accent), px(3), 0, px(1.5f));
  draw->PopClipRect();
}

}  // namespace

bool scroll_pending() {
  for (const ImGuiWindow* window : ImGui::GetCurrentContext()->Windows)
    if (window->Active && (window->ScrollTarget.x != FLT_MAX || window->ScrollTarget.y != FLT_MAX)) return true;
  return false;
}

void bring_last_item_into_view() {
  const ImGuiWindow* window = ImGui::GetCurrentWindow();
  const ImRect item = GImGui->LastItemData.Rect;
  const float line = ImGui::GetFrameHeightWithSpacing();
  // The scroll that shows the item's bottom, and the most that keeps the
  // line above it in view: the smaller of the two, when more than now. The
  // scroll is set even when it stays, so that the next frame comes at once
  // (`scroll_pending`) and draws the item as it settles.
  const float to_bottom = window->Scroll.y + item.Max.y - window->InnerRect.Max.y;
  const float to_line = window->Scroll.y + item.Min.y - line - window->InnerRect.Min.y;
  ImGui::SetScrollY(std::max(window->Scroll.y, std::min(to_bottom, to_line)));
}

void paint_focus_frame(ImGuiWindow* window, bool dark) {
  const ImVec2 min = window->Pos, max(window->Pos.x + window->Size.x, window->Pos.y + window->Size.y);
  // A window that runs past the page holding it (scrolled in part out of
  // view) is outlined where it shows.
  ImRect shown(min, max);
  if (window->ParentWindow) shown.ClipWithFull(window->ParentWindow->ClipRect);
  paint_focus_frame(window->DrawList, min, max, dark, shown);
}

void paint_focus_frame(ImVec2 min, ImVec2 max, bool dark) {
  paint_focus_frame(ImGui::GetWindowDrawList(), min, max, dark, ImRect(min, max));
}

void paint_expand_triangle(ImDrawList* draw, ImVec2 min, ImVec2 max, bool expanded, ImU32 colour) {
  if (((colour >> IM_COL32_A_SHIFT) & 0xFF) == 0) return;
  const float cx = (min.x + max.x) * 0.5f, cy = (min.y + max.y) * 0.5f;
  const auto at = [&](float dx, float dy) { return ImVec2(cx + px(dx), cy + px(dy)); };
  if (expanded)
    draw->AddTriangle(at(-4, -2), at(0, 2.5f), at(4, -2), colour, px(1.6f));
  else
    draw->AddTriangle(at(-2, -4), at(2.5f, 0), at(-2, 4), colour, px(1.6f));
}

void open_popup_at(ImGuiID popup, ImVec2 at) {
  ImGui::OpenPopupEx(popup);
  ImGuiContext& g = *GImGui;
  // Its first entry shows the focus, whatever lies under the pointer.
  g.NavDisableHighlight = false;
  g.NavDisableMouseHover = true;
  const int level = g.BeginPopupStack.Size;
  if (level < g.OpenPopupStack.Size && g.OpenPopupStack[level].PopupId == popup)
    g.OpenPopupStack[level].OpenPopupPos = at;
}

void place_popup_below(ImGuiID popup, ImVec2 anchor_min, ImVec2 anchor_max, float min_width) {
  // The toolkit names a popup's window after its id.
  char name[20];
  std::snprintf(name, sizeof name, "##Popup_%08x", popup);
  ImVec2 size(min_width, 0.0f);
  if (const ImGuiWindow* window = ImGui::FindWindowByName(name))
    size = ImVec2(std::max(window->Size.x, min_width), window->Size.y);
  const ImGuiViewport* viewport = ImGui::GetMainViewport();
  const ImVec2 lo = viewport->Pos, hi(viewport->Pos.x + viewport->Size.x, viewport->Pos.y + viewport->Size.y);
  const float x = std::max(lo.x, std::min(anchor_min.x, hi.x - size.x));
  float y = anchor_max.y;
  if (y + size.y > hi.y) y = anchor_min.y - size.y >= lo.y ? anchor_min.y - size.y : std::max(lo.y, hi.y - size.y);
  ImGui::SetNextWindowPos(ImVec2(x, y));
  ImGui::SetNextWindowSizeConstraints(ImVec2(min_width, 0), ImVec2(FLT_MAX, FLT_MAX));
}

FieldOutline::FieldOutline() { ImGui::PushStyleVar(ImGuiStyleVar_FrameBorderSize, style_is_dark() ? 0.0f : 1.0f); }
FieldOutline::~FieldOutline() { ImGui::PopStyleVar(); }

// [SECTION] Accessibility

namespace {

// Whether a click in the middle of `rect` would reach the window being drawn,
// as the windows lay in the last frame: the windows over the main window
// cover it whole with their backdrop, an open menu covers what lies under it,
// and nothing past the window's edges can be clicked.
bool reachable(ImVec2 min, ImVec2 max) {
  const ImGuiContext& g = *GImGui;
  const ImVec2 at((min.x + max.x) * 0.5f, (min.y + max.y) * 0.5f);
  for (int i = g.Windows.Size - 1; i >= 0; --i) {
    const ImGuiWindow* w = g.Windows[i];
    if (!w->WasActive || w->Hidden || (w->Flags & ImGuiWindowFlags_NoMouseInputs)) continue;
    if (w->OuterRectClipped.Contains(at)) return w->RootWindow == g.CurrentWindow->RootWindow;
  }
  return false;
}

// Whether the item drawn at `min`-`max` in the current window can be seen:
// not scrolled out of its area and not covered by another window.
bool shown(ImVec2 min, ImVec2 max) { return ImGui::IsRectVisible(min, max) && reachable(min, max); }

// The text a label's rectangle was given.
ImGuiID label_id(std::string_view text, const char* id) {
  return id ? ImGui::GetID(id) : ImGui::GetID(text.data(), text.data() + text.size());
}

}  // namespace

bool accessible_item(const Accessible& what) {
  if (!accessibility_on()) return false;
  const ImGuiLastItemData& last = GImGui->LastItemData;
  return accessible_item(last.ID, last.Rect.Min, last.Rect.Max, what);
}

bool accessible_item(ImGuiID id, ImVec2 min, ImVec2 max, const Accessible& what) {
  AccessibilityLayer* layer = accessibility_layer();
  const ImGuiContext& g = *GImGui;
  if (!layer || id == 0 || !g.CurrentWindow || g.CurrentWindow->SkipItems) return false;
  const bool enabled = what.enabled && !(g.CurrentItemFlags & ImGuiItemFlags_Disabled);
  const ImVec2 origin = ImGui::GetMainViewport()->Pos;
  AccessibleReport report =
      accessible_report(id, {min.x - origin.x, min.y - origin.y, max.x - min.x, max.y - min.y}, what);
  if (!enabled) report.states &= ~kAccessibleEnabled;
  const bool visible = shown(min, max);
  if (!visible) report.states |= kAccessibleHidden;
  layer->report(report);
  // Taken only where a click of the mouse would land.
  return enabled && visible && layer->take_click(id);
}

void accessible_label(std::string_view text, const char* id) {
  if (!accessibility_on() || text.empty()) return;
  const ImGuiLastItemData& last = GImGui->LastItemData;
  accessible_item(label_id(text, id), last.Rect.Min, last.Rect.Max, {.role = AccessibleRole::Label, .name = text});
}

AccessibleKey accessible_table(std::string_view name, int rows, int columns) {
  const ImGuiTable* table = ImGui::GetCurrentTable();
  if (!accessibility_on() || !table) return 0;
  accessible_item(table->ID, table->OuterRect.Min, table->OuterRect.Max,
                  {.role = AccessibleRole::Table, .name = name, .rows = rows, .columns = columns});
  return table->ID;
}

bool accessible_column_header(AccessibleKey table, int column, std::string_view caption) {
  if (!accessibility_on()) return false;
  const ImGuiLastItemData& last = GImGui->LastItemData;
  return accessible_item(
      last.ID, last.Rect.Min, last.Rect.Max,
      {.role = AccessibleRole::ColumnHeader, .name = caption, .parent = table, .row = -1, .column = column});
}

bool accessible_cell(AccessibleKey table, int row, int column, std::string_view text, AccessibleStates states) {
  AccessibilityLayer* layer = accessibility_layer();
  ImGuiTable* drawn = ImGui::GetCurrentTable();
  if (!layer || !drawn) return false;
  const ImRect cell = ImGui::TableGetCellBgRect(drawn, ImGui::TableGetColumnIndex());
  const auto key = static_cast<ImGuiID>(
      ImHashData(&column, sizeof column, ImHashData(&row, sizeof row, static_cast<ImGuiID>(table))));
  const ImVec2 origin = ImGui::GetMainViewport()->Pos;
  AccessibleReport report =
      accessible_report(key, {cell.Min.x - origin.x, cell.Min.y - origin.y, cell.GetWidth(), cell.GetHeight()},
                        {.role = AccessibleRole::TableCell,
                         .name = text,
                         .states = states,
                         .parent = table,
                         .row = row,
                         .column = column});
  if (!ImGui::IsRectVisible(cell.Min, cell.Max)) report.states |= kAccessibleHidden;
  layer->report(report);
  return layer->take_click(key);
}

AccessibleContainer::AccessibleContainer(ImGuiID id, ImVec2 min, ImVec2 max, const Accessible& what) {
  AccessibilityLayer* layer = accessibility_layer();
  if (!layer || id == 0) return;
  accessible_item(id, min, max, what);
  layer->enter(id);
  entered_ = true;
}

AccessibleContainer::AccessibleContainer(const Accessible& what)
    : AccessibleContainer(ImGui::GetCurrentWindow()->ID, ImGui::GetCurrentWindow()->Pos,
                          ImVec2(ImGui::GetCurrentWindow()->Pos.x + ImGui::GetCurrentWindow()->Size.x,
                                 ImGui::GetCurrentWindow()->Pos.y + ImGui::GetCurrentWindow()->Size.y),
                          what) {}

AccessibleContainer::~AccessibleContainer() {
  if (AccessibilityLayer* layer = accessibility_layer(); layer && entered_) layer->leave();
}

// [SECTION] Controls

namespace {

std::string_view label_part(const char* label) {
  const std::string_view text(label);
  return text.substr(0, text.find("##"));
}

}  // namespace

bool push_button(const char* label, ImVec2 size, std::string_view name, AccessibleStates states) {
  const bool clicked = ImGui::Button(label, size);
  return tab_stop({.role = AccessibleRole::PushButton,
                   .name = name.empty() ? label_part(label) : name,
                   .states = states}) ||
         clicked;
}

bool check_box(const char* label, bool& value) {
  bool changed = ImGui::Checkbox(label, &value);
  if (tab_stop({.role = AccessibleRole::CheckBox,
                .name = label_part(label),
                .states = value ? kAccessibleChecked : AccessibleStates(0)})) {
    value = !value;
    changed = true;
  }
  return changed;
}

bool radio_button(const char* label, bool chosen, AccessibleKey group) {
  const bool clicked = ImGui::RadioButton(label, chosen);
  return tab_stop({.role = AccessibleRole::RadioButton,
                   .name = label_part(label),
                   .states = chosen ? kAccessibleChecked : AccessibleStates(0),
                   .related = group}) ||
         clicked;
}

bool text_field(const char* id, std::string& text, const TextField& field) {
  const bool multiline = field.size.y > 0;
  bool changed = false;
  if (multiline)
    changed = ImGui::InputTextMultiline(id, &text, field.size, field.flags);
  else if (field.hint)
    changed = ImGui::InputTextWithHint(id, field.hint, &text, field.flags);
  else
    changed = ImGui::InputText(id, &text, field.flags);
  // While it is being edited the field's own buffer holds what was typed,
  // with the caret (the toolkit counts characters).
  int caret = -1;
  const ImGuiID item = ImGui::GetItemID();
  if (const ImGuiInputTextState* state = ImGui::GetInputTextState(item); state && ImGui::IsItemActive())
    caret = state->Stb.cursor;
  const bool read_only = (field.flags & ImGuiInputTextFlags_ReadOnly) != 0;
  tab_stop(StopKind::Field, {.role = AccessibleRole::Entry,
                             .name = field.name.empty() ? label_part(id) : field.name,
                             .states = (read_only ? kAccessibleReadOnly : kAccessibleEditable) |
                                       (multiline ? kAccessibleMultiLine : AccessibleStates(0)),
                             .description = field.hint ? std::string_view(field.hint) : std::string_view(),
                             .text = text,
                             .caret = caret});
  return changed;
}

bool begin_drop_down(const char* id, const char* preview, std::string_view name) {
  const bool open = ImGui::BeginCombo(id, preview);
  const ImGuiID key = ImGui::GetItemID();
  const ImVec2 min = ImGui::GetItemRectMin(), max = ImGui::GetItemRectMax();
  tab_stop({.role = AccessibleRole::ComboBox,
            .name = name.empty() ? std::string_view(preview) : name,
            .states = kAccessibleExpandable | (open ? kAccessibleExpanded : AccessibleStates(0))});
  if (AccessibilityLayer* layer = accessibility_layer()) {
    // Closed, the list is the entry it shows, for a reader asking its value.
    if (!open)
      accessible_item(
          ImHashStr("##atual", 0, key), min, max,
          {.role = AccessibleRole::MenuItem, .name = preview, .states = kAccessibleSelected, .parent = key});
    else
      layer->enter(key);
  }
  return open;
}

void end_drop_down() {
  if (AccessibilityLayer* layer = accessibility_layer()) layer->leave();
  ImGui::EndCombo();
}

bool drop_down_entry(const char* caption, bool current) {
  const bool chosen = ImGui::Selectable(caption, current);
  if (current) ImGui::SetItemDefaultFocus();
  return accessible_item({.role = AccessibleRole::MenuItem,
                          .name = label_part(caption),
                          .states = current ? kAccessibleSelected : AccessibleStates(0)}) ||
         chosen;
}

bool menu_entry(const char* caption, bool enabled) {
  const bool chosen = ImGui::MenuItem(caption, nullptr, false, enabled);
  return accessible_item({.role = AccessibleRole::MenuItem, .name = label_part(caption), .enabled = enabled}) || chosen;
}

namespace {

// An unwrapped label laid out as the toolkit lays out its own, its lines cut
// with "…" where they stop showing (see text_label and path_label).
void cut_label(std::string_view whole, const char* id, TextCut cut, size_t lead) {
  const BoundedText shown(whole, cut, lead);
  const std::string_view text = shown.view();
  ImGuiWindow* window = ImGui::GetCurrentWindow();
  const ImVec2 pos = window->DC.CursorPos;
  const ImVec2 size = ImGui::CalcTextSize(text.data(), text.data() + text.size());
  // Where the toolkit would clip it: the window's visible area (half its
  // padding in) or the cell's, whichever ends first.
  const float right = visible_right(FLT_MAX);
  if (window->SkipItems || pos.x + size.x <= right) {
    ImGui::TextUnformatted(text.data(), text.data() + text.size());
    accessible_label(text, id);
    return;
  }
  const ImRect box(pos, ImVec2(pos.x + size.x, pos.y + size.y));
  ImGui::ItemSize(size, 0.0f);
  if (ImGui::ItemAdd(box, 0)) {
    ImFont* font = ImGui::GetFont();
    const float font_size = ImGui::GetFontSize();
    const MeasureText measure = [&](std::string_view t) {
      return font->CalcTextSizeA(font_size, FLT_MAX, 0.0f, t.data(), t.data() + t.size()).x;
    };
    const float room = std::max(0.0f, right - pos.x);
    const ImU32 colour = ImGui::GetColorU32(ImGuiCol_Text);
    ImDrawList* draw = window->DrawList;
    // A path is one line; another text is cut line by line.
    std::string_view rest = text;
    for (float y = pos.y;; y += font_size) {
      const size_t br = cut == TextCut::KeepingTheEnd ? std::string_view::npos : rest.find('\n');
      const std::string_view line = rest.substr(0, br);
      const std::string drawn =
          cut == TextCut::KeepingTheEnd ? elide_path(line, room, measure, lead) : elide_line(line, room, measure);
      draw->AddText(font, font_size, ImVec2(pos.x, y), colour, drawn.data(), drawn.data() + drawn.size());
      if (br == std::string_view::npos) break;
      rest.remove_prefix(br + 1);
    }
    if (ImGui::IsItemHovered()) {
      ImGui::BeginTooltip();
      ImGui::PushTextWrapPos(ImGui::GetFontSize() * 40.0f);
      ImGui::TextUnformatted(text.data(), text.data() + text.size());
      ImGui::PopTextWrapPos();
      ImGui::EndTooltip();
    }
  }
  accessible_label(text, id);
}

}  // namespace

void text_label(std::string_view text, bool wrap, const char* id) {
  if (!wrap) return cut_label(text, id, TextCut::AtEnd, 0);
  const BoundedText shown(text);
  ImGui::PushTextWrapPos(0.0f);
  ImGui::TextUnformatted(shown.begin(), shown.end());
  ImGui::PopTextWrapPos();
  accessible_label(shown.view(), id);
}

void path_label(std::string_view lead, std::string_view path, const char* id) {
  std::string text(lead);
  text += path;
  cut_label(text, id, TextCut::KeepingTheEnd, lead.size());
}

// [SECTION] Tables

void hold_column_minimums(std::span<const float> minimums) {
  ImGuiTable* table = ImGui::GetCurrentTable();
  if (!table || table->IsLayoutLocked) return;
  const int count = std::min(static_cast<int>(minimums.size()), static_cast<int>(table->ColumnsCount));
  for (int i = 0; i < count; ++i) {
    ImGuiTableColumn& column = table->Columns[i];
    if ((column.Flags & ImGuiTableColumnFlags_WidthFixed) && column.WidthRequest < minimums[i])
      column.WidthRequest = minimums[i];
  }
}

float inner_width_keeping_column(const char* id, int stretched, float minimum) {
  const ImGuiTable* table = ImGui::TableFindByID(ImGui::GetID(id));
  if (!table || stretched < 0 || stretched >= table->ColumnsCount || table->InnerClipRect.GetWidth() <= 0) return 0;
  const ImGuiTableColumn& column = table->Columns[stretched];
  if (!column.IsEnabled) return 0;
  // The columns end where the last shown one does; with the stretched one
  // at its minimum they would end that much further left (or right), with
  // the outer padding after them.
  float right = column.MaxX;
  for (int c = 0; c < table->ColumnsCount; ++c)
    if (table->Columns[c].IsEnabled) right = std::max(right, table->Columns[c].MaxX);
  const float needed =
      (right - table->WorkRect.Min.x) - (column.WidthGiven - minimum) - table->CellSpacingX2 + table->OuterPaddingX;
  return needed > table->InnerClipRect.GetWidth() ? needed : 0;
}

void highlight_row_under_pointer(float row_height) {
  const ImGuiTable* table = ImGui::GetCurrentTable();
  if (!table || !ImGui::IsWindowHovered()) return;
  const float top = table->RowPosY1;
  if (ImGui::IsMouseHoveringRect(ImVec2(table->InnerClipRect.Min.x, top),
                                 ImVec2(table->InnerClipRect.Max.x, top + row_height), false))
    ImGui::TableSetBgColor(ImGuiTableBgTarget_RowBg1, ImGui::GetColorU32(ImGuiCol_HeaderHovered));
}

void centre_in_row(float row_height, float height) {
  ImGui::SetCursorPosY(ImGui::GetCursorPosY() + std::max(0.0f, (row_height - height) * 0.5f));
}

float text_width(ImFont* font, std::string_view text) {
  return font->CalcTextSizeA(font->FontSize, FLT_MAX, 0.0f, text.data(), text.data() + text.size()).x;
}

float widest_text(std::span<const std::string> texts, ImFont* font) {
  float width = 0.0f;
  for (const std::string& t : texts)
    width = std::max(width, font ? text_width(font, t) : ImGui::CalcTextSize(t.data(), t.data() + t.size()).x);
  return width;
}

}  // namespace tarnwick
