/*
 * Draws the shared widgets with the toolkit's internal API, taking their cut and fill decisions
 * from widget_geometry. number_field draws a drag frame until a click, Tab or navigation asks for
 * typing; from then on the toolkit's temporary input id names the item, and each frame hands it to
 * type_number until the edit ends. The text painters measure with the same font and size they draw
 * with, so the cut point matches what is shown.
 */
#include "widgets.h"

#include <imgui_internal.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <numbers>
#include <string>

#include "fonts.h"
#include "widget_geometry.h"

namespace tarnwick {
namespace {

ImU32 rgb(uint8_t r, uint8_t g, uint8_t b) { return IM_COL32(r, g, b, 255); }
ImU32 rgb(const Rgb& c) { return IM_COL32(c.r, c.g, c.b, 255); }

// What a number's text field takes: digits, the decimal marks, an exponent
// and the toolkit's operators.
int number_character(ImGuiInputTextCallbackData* data) {
  // Returning nonzero from the character filter drops the typed character, so any other character
  // never reaches the buffer.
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
  // Copying at most size - 1 bytes into the zeroed buffer keeps it terminated even for a text of
  // 64 bytes or more.
  std::memcpy(text, shown.data(), std::min(shown.size(), sizeof text - 1));
  const bool starting = g.TempInputId != item;
  // Clearing the active id lets InputTextEx take the item as a fresh edit in the frame typing
  // begins.
  if (starting) ImGui::ClearActiveID();
  // ItemSize in number_field already moved the cursor past the frame; the text field is put back
  // over the same rectangle.
  g.CurrentWindow->DC.CursorPos = frame.Min;
  const bool edited = ImGui::InputTextEx(
      id, nullptr, text, sizeof text, ImVec2(frame.Max.x - frame.Min.x, frame.Max.y - frame.Min.y),
      ImGuiInputTextFlags_AutoSelectAll | ImGuiInputTextFlags_CallbackCharFilter |
          static_cast<int>(ImGuiInputTextFlags_NoMarkEdited) | static_cast<int>(ImGuiInputTextFlags_MergedItem),
      number_character);
  // Once the toolkit has activated the field, the temporary input id makes TempInputIsActive true,
  // so the next frames come back here.
  if (starting && g.ActiveId == item) g.TempInputId = item;
  if (!edited) return false;
  double start = value;
  // With no edit state or an empty initial text, the start falls back to the current value.
  if (const ImGuiInputTextState* state = ImGui::GetInputTextState(item); state && !state->InitialTextA.empty())
    start = typed_number(state->InitialTextA.Data, start, field.range).value_or(start);
  const std::optional<double> typed = typed_number(text, start, field.range);
  // A text that does not read as a number, or reads as the same value, changes nothing and reports
  // false.
  if (!typed || *typed == value) return false;
  value = *typed;
  // The NoMarkEdited flag keeps the toolkit from marking the item at each keystroke, so it is
  // marked only when the value really changed.
  ImGui::MarkItemEdited(item);
  return true;
}

}  // namespace

bool number_field(const char* id, double& value, const NumberField& field) {
  ImGuiWindow* window = ImGui::GetCurrentWindow();
  // SkipItems is set while the window is collapsed or hidden: nothing is drawn and nothing
  // changes.
  if (window->SkipItems) return false;
  ImGuiContext& g = *GImGui;
  const ImGuiStyle& style = g.Style;
  const ImGuiID item = window->GetID(id);
  const ImVec2 at = window->DC.CursorPos;
  const ImRect frame(at, ImVec2(at.x + field.width, at.y + g.FontSize + style.FramePadding.y * 2));
  ImGui::ItemSize(frame, style.FramePadding.y);
  // A clipped item stops here; the Inputable flag lets Tab and navigation reach the field.
  if (!ImGui::ItemAdd(frame, item, &frame, ImGuiItemFlags_Inputable)) return false;

  // Clicks, Tab and keyboard navigation as in the toolkit's drag fields.
  const bool hovered = ImGui::ItemHoverable(frame, item);
  bool typing = ImGui::TempInputIsActive(item);
  if (!typing) {
    const bool tabbed = (g.LastItemData.StatusFlags & ImGuiItemStatusFlags_FocusedByTabbing) != 0;
    const bool clicked = hovered && g.IO.MouseClicked[0];
    const bool double_clicked = hovered && g.IO.MouseDoubleClicked[0];
    if (tabbed || clicked || double_clicked || g.NavActivateId == item || g.NavActivateInputId == item) {
      // Becoming the active item lets DragBehavior move it; the Left and Right mask keeps those
      // arrows for the drag instead of navigation.
      ImGui::SetActiveID(item, window);
      ImGui::SetFocusID(item, window);
      ImGui::FocusWindow(window);
      g.ActiveIdUsingNavDirMask = (1 << ImGuiDir_Left) | (1 << ImGuiDir_Right);
      // A plain click only starts a drag; Ctrl+click, a double click, Tab or a navigation input
      // request switches to typing.
      typing = tabbed || (clicked && g.IO.KeyCtrl) || double_clicked || g.NavActivateInputId == item;
    }
  }
  if (typing) return type_number(frame, item, id, value, field);

  const ImU32 fill = ImGui::GetColorU32(g.ActiveId == item ? ImGuiCol_FrameBgActive
                                        : hovered          ? ImGuiCol_FrameBgHovered
                                                           : ImGuiCol_FrameBg);
  ImGui::RenderNavHighlight(frame, item);
  ImGui::RenderFrame(frame.Min, frame.Max, fill, true, style.FrameRounding);
  // The toolkit rounds a drag to the decimals of this format, keeping the
  // rest for the next movement, so slow drags of whole numbers still move.
  char rounding[16];
  // "%%" gives a literal percent sign: with 2 decimals the format reads "%.2f".
  std::snprintf(rounding, sizeof rounding, "%%.%uf", field.range.decimals);
  double dragged = value;
  // The drag works on a copy clamped to the range; `value` is written only after fit_number, and a
  // drag that fits back to the same value reports no change.
  bool changed = ImGui::DragBehavior(item, ImGuiDataType_Double, &dragged, field.speed, &field.range.min,
                                     &field.range.max, rounding, ImGuiSliderFlags_AlwaysClamp);
  if (changed) {
    dragged = fit_number(dragged, field.range);
    changed = dragged != value;
    value = dragged;
    if (changed) ImGui::MarkItemEdited(item);
  }
  const std::string text = field.prefix + number_field_text(value, field.range.decimals) + field.suffix;
  // The text is passed as a span with a null text size and centred both ways, so "%" or "##" in
  // prefix or suffix shows as it is.
  ImGui::RenderTextClipped(frame.Min, frame.Max, text.data(), text.data() + text.size(), nullptr, ImVec2(0.5f, 0.5f));
  return changed;
}

void paint_elided_text(ImDrawList* draw, ImVec2 min, ImVec2 max, std::string_view text, ImU32 colour, float size,
                       bool bold) {
  if (text.empty()) return;
  ImFont* font = font_of_size(size, bold);
  // The measure uses the painter's font and size with no wrap width, so the cut found is the one
  // drawn.
  const std::string line = elide_line(text, max.x - min.x, [&](std::string_view t) {
    return font->CalcTextSizeA(size, FLT_MAX, 0.0f, t.data(), t.data() + t.size()).x;
  });
  // Vertical centring takes the line height to be the font size.
  const float y = (min.y + max.y) * 0.5f - size * 0.5f;
  // The clip hides any part of a lone ellipsis wider than the rectangle.
  draw->PushClipRect(min, max, true);
  draw->AddText(font, size, ImVec2(min.x, y), colour, line.data(), line.data() + line.size());
  draw->PopClipRect();
}

bool show_in_sized_cell(std::string_view text, CellAlign align) {
  const ImVec2 pos = ImGui::GetCursorScreenPos();
  // At least 1 wide, so the Dummy item has an area to hover even in a collapsed column.
  const float width = std::max(1.0f, ImGui::GetContentRegionAvail().x);
  const float height = ImGui::GetTextLineHeight();
  // Not a button: the row under the cell keeps its clicks.
  ImGui::Dummy(ImVec2(width, height));
  const bool hovered = ImGui::IsItemHovered();
  ImFont* font = ImGui::GetFont();
  const float size = ImGui::GetFontSize();
  const float full = font->CalcTextSizeA(size, FLT_MAX, 0.0f, text.data(), text.data() + text.size()).x;
  const ImU32 colour = ImGui::GetColorU32(ImGuiCol_Text);
  // A line break forces the elided path even when the text measures narrow, so only its first line
  // is painted.
  const bool fits = full <= width && text.find_first_of("\r\n") == std::string_view::npos;
  if (fits) {
    // Right-aligned text starts width - full in: a 100-wide cell and a 40-wide text start at pos.x
    // + 60.
    const float x = align == CellAlign::Right ? pos.x + width - full : pos.x;
    ImGui::GetWindowDrawList()->AddText(font, size, ImVec2(x, pos.y), colour, text.data(), text.data() + text.size());
  } else {
    paint_elided_text(ImGui::GetWindowDrawList(), pos, ImVec2(pos.x + width, pos.y + height), text, colour, size);
    if (hovered) {
      ImGui::BeginTooltip();
      // Wrapping at 40 font sizes keeps a long name's tooltip from spanning the screen.
      ImGui::PushTextWrapPos(ImGui::GetFontSize() * 40.0f);
      ImGui::TextUnformatted(text.data(), text.data() + text.size());
      ImGui::PopTextWrapPos();
      ImGui::EndTooltip();
    }
  }
  return hovered;
}

bool accent_button(const char* label, ImVec2 min_size) {
  ImGui::PushStyleColor(ImGuiCol_Button, rgb(255, 176, 46));
  ImGui::PushStyleColor(ImGuiCol_ButtonHovered, rgb(255, 190, 80));
  ImGui::PushStyleColor(ImGuiCol_ButtonActive, rgb(235, 160, 30));
  ImGui::PushStyleColor(ImGuiCol_Text, rgb(30, 42, 74));
  ImGui::PushFont(font_of_size(kBodySize, true));
  // Hiding what follows "##" measures only the visible part of the label.
  const ImVec2 text = ImGui::CalcTextSize(label, nullptr, true);
  const ImVec2 padding = ImGui::GetStyle().FramePadding;
  const ImVec2 size(std::max(min_size.x, text.x + 2 * padding.x), std::max(min_size.y, text.y + 2 * padding.y));
  const bool clicked = ImGui::Button(label, size);
  ImGui::PopFont();
  // Four colours are pushed above; this count must follow any change there.
  ImGui::PopStyleColor(4);
  return clicked;
}

void paint_share_bar(float fraction, std::string_view label, bool dark) {
  const ShareBarGeometry bar = share_bar_geometry(ImGui::GetContentRegionAvail().x, fraction);
  const ImVec2 min = ImGui::GetCursorScreenPos();
  const ImVec2 max(min.x + bar.width, min.y + 18.0f);
  // The Dummy reserves the strip's space so the next item is laid out below it.
  ImGui::Dummy(ImVec2(bar.width, 18.0f));
  ImDrawList* draw = ImGui::GetWindowDrawList();
  const Palette& colours = palette(dark);
  draw->AddRect(min, max, rgb(colours.border), 3.0f);
  if (bar.filled > 0.0f)
    draw->AddRectFilled(min, ImVec2(min.x + bar.filled, max.y), dark ? rgb(62, 66, 94) : rgb(255, 214, 138), 3.0f);
  ImFont* font = font_of_size(12.0f);
  const ImVec2 text = font->CalcTextSizeA(12.0f, FLT_MAX, 0.0f, label.data(), label.data() + label.size());
  // The label sits 6 points inside the right edge and is centred vertically.
  draw->AddText(font, 12.0f, ImVec2(max.x - 6.0f - text.x, (min.y + max.y - text.y) * 0.5f),
                ImGui::GetColorU32(ImGuiCol_Text), label.data(), label.data() + label.size());
}

void spinner(float radius) {
  const ImVec2 pos = ImGui::GetCursorScreenPos();
  ImGui::Dummy(ImVec2(radius * 2, radius * 2));
  const ImVec2 centre(pos.x + radius, pos.y + radius);
  // The start angle turns 6 radians per second, wrapped below 2π so the float keeps its precision
  // as the time grows.
  const float start = static_cast<float>(std::fmod(ImGui::GetTime() * 6.0, 2 * std::numbers::pi));
  ImDrawList* draw = ImGui::GetWindowDrawList();
  // The 4.2-radian arc leaves a gap that shows the turning; the radius 2 points smaller keeps the
  // 2.5-wide stroke inside the reserved square.
  draw->PathArcTo(centre, radius - 2, start, start + 4.2f, 24);
  draw->PathStroke(ImGui::GetColorU32(ImGuiCol_Text), 0, 2.5f);
}

}  // namespace tarnwick
