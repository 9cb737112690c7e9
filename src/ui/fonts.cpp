#include "fonts.h"

#include <imgui.h>
#include <stb_truetype.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <string_view>
#include <vector>

#include "atomic_file.h"
#include "fs.h"
#include "invariant.h"
#include "mod.h"
#include "views/views.h"
#include "shell.h"

namespace tarnwick {
namespace {

// [SECTION] Fonts

// Every size some panel asks for. The atlas holds one font per regular size,
// then one per bold size, then the monospace font, in these orders.
// The 32-point face draws the glyphs of the icons (scaled down, never up).
constexpr std::array<float, 12> kRegularSizes{11.0f, 11.5f, 12.0f, 12.5f, 13.0f, 13.5f, 14.5f, 15.5f, 16.0f, 17.0f, 18.0f, 32.0f};
constexpr std::array<float, 2> kBoldSizes{12.0f, 12.5f};
constexpr float kMonospaceSize = 13.0f;
constexpr int kFontCount = kRegularSizes.size() + kBoldSizes.size() + 1;

// Every character the program's own texts use. Glyphs a font lacks are
// drawn as U+FFFD.
constexpr ImWchar kTextRanges[] = {
    0x0020, 0x017F,  // Latin, Latin-1, Latin Extended-A
    0x2010, 0x2027,  // dashes, curly quotes, bullet, ellipsis
    0x2190, 0x2193,  // arrows
    0x2212, 0x2212,  // minus sign
    0xFFFD, 0xFFFD,  // replacement character
    0,
};
// The sizes that also draw names from the disk get the scripts and signs
// that file names most often bring.
constexpr ImWchar kNameRanges[] = {
    0x0020, 0x024F,  // Latin, Latin-1, Latin Extended-A and -B
    0x0370, 0x03FF,  // Greek
    0x0400, 0x04FF,  // Cyrillic
    0x2000, 0x206F,  // general punctuation
    0x20A0, 0x20BF,  // currency signs
    0x2190, 0x21FF,  // arrows
    0x2200, 0x22FF,  // mathematical operators
    0x25A0, 0x25FF,  // geometric shapes
    0xFFFD, 0xFFFD,
    0,
};
// Names appear in rows, cells, chart labels and breadcrumbs: 11.5 to 12.5.
bool draws_names(float size) { return size >= 11.5f && size <= 12.5f; }

constexpr size_t kMaxFontFileBytes = 64u << 20;

// The file's bytes when they hold a font the rasteriser can read.
std::optional<std::string> read_font_file(const std::optional<std::string>& path) {
  if (!path) return std::nullopt;
  auto bytes = read_whole_file(*path, kMaxFontFileBytes);
  if (!bytes) return std::nullopt;
  const auto* data = reinterpret_cast<const unsigned char*>(bytes->data());
  const int offset = stbtt_GetFontOffsetForIndex(data, 0);
  stbtt_fontinfo info;
  if (offset < 0 || !stbtt_InitFont(&info, data, offset)) return std::nullopt;
  return std::move(*bytes);
}

// One font of `size` with the glyphs of `ranges` from `data` (face 0, scale
// 1, no offset), the toolkit's own font merged in behind it for any glyph it
// lacks; the toolkit's font alone without data.
void add_font(ImFontAtlas& atlas, const std::optional<std::string>& data, float size, const ImWchar* ranges) {
  ImFontConfig config;
  config.SizePixels = size;
  if (data) {
    config.FontDataOwnedByAtlas = false;  // the bytes outlive the build; see install_fonts_and_styles
    config.OversampleH = 2;
    config.OversampleV = 1;
    atlas.AddFontFromMemoryTTF(const_cast<char*>(data->data()), static_cast<int>(data->size()), size, &config,
                               ranges);
    ImFontConfig fallback;
    fallback.SizePixels = size;
    fallback.MergeMode = true;
    atlas.AddFontDefault(&fallback);
  } else {
    atlas.AddFontDefault(&config);
  }
}

template <size_t N>
size_t nearest_index(const std::array<float, N>& sizes, float size) {
  size_t best = 0;
  for (size_t i = 1; i < N; ++i)
    if (std::fabs(sizes[i] - size) < std::fabs(sizes[best] - size)) best = i;
  return best;
}

ImFont* atlas_font(size_t index) {
  ImFontAtlas& atlas = *ImGui::GetIO().Fonts;
  invariant(atlas.Fonts.Size == kFontCount, "the fonts are installed");
  return atlas.Fonts[static_cast<int>(index)];
}

// [SECTION] Styles

constexpr Palette kDark{
    {255, 196, 90}, {72, 72, 72},   {214, 214, 214}, {236, 236, 236}, {55, 55, 55}, {66, 66, 66}, {74, 74, 74},
    {145, 145, 145}, {70, 72, 88}, {255, 255, 255}, {36, 36, 36},    {17, 17, 17}, {40, 40, 40}, {32, 32, 32},
};
constexpr Palette kLight{
    {190, 110, 0},   {205, 205, 205}, {48, 48, 48}, {24, 24, 24},    {230, 230, 230}, {222, 222, 222}, {215, 215, 215},
    {112, 112, 112}, {205, 214, 250}, {30, 42, 74}, {246, 246, 246}, {255, 255, 255}, {250, 250, 250}, {243, 243, 243},
};

ImVec4 color(Rgb c, float alpha = 1.0f) { return ImVec4(c.r / 255.0f, c.g / 255.0f, c.b / 255.0f, alpha); }

}  // namespace

SystemFontFiles choose_font_files(const std::optional<std::string>& system_root) {
  SystemFontFiles desktop = system_font_files();
  if (!system_root) return desktop;
  const std::string fonts = join_path(*system_root, "Fonts");
  return {join_path(fonts, "segoeui.ttf"), join_path(fonts, "segoeuib.ttf"), desktop.monospace};
}

void build_font_atlas(float zoom) {
  const char* root = std::getenv("SystemRoot");
  const SystemFontFiles files = choose_font_files(root ? std::optional<std::string>(root) : std::nullopt);
  const std::optional<std::string> regular = read_font_file(files.regular);
  std::optional<std::string> bold = read_font_file(files.bold);
  if (!bold) bold = regular;  // the bold family falls back to the regular one
  const std::optional<std::string> monospace = read_font_file(files.monospace);

  ImGuiIO& io = ImGui::GetIO();
  ImFontAtlas& atlas = *io.Fonts;
  atlas.Clear();
  for (float size : kRegularSizes)
    add_font(atlas, regular, size * zoom, draws_names(size) ? kNameRanges : kTextRanges);
  for (float size : kBoldSizes) add_font(atlas, bold, size * zoom, kNameRanges);
  add_font(atlas, monospace, kMonospaceSize * zoom, kNameRanges);  // paths
  // Built here, so the font bytes (not owned by the atlas) may go once the
  // glyphs are rasterised.
  invariant(atlas.Build(), "the font atlas builds");
  atlas.ClearInputData();
  io.FontDefault = font_of_size(kBodySize);
}

float font_atlas_zoom() { return atlas_font(0)->FontSize / kRegularSizes[0]; }

void install_fonts_and_styles() {
  build_font_atlas(1.0f);
  // A frame is drawn only when something happens, so a blinking text cursor
  // would freeze half the time; it stays visible instead.
  ImGui::GetIO().ConfigInputTextCursorBlink = false;
  ImGui::GetStyle() = make_style(true);
}

float next_zoom(float zoom, bool bigger) {
  return std::clamp(bigger ? zoom * kZoomStep : zoom / kZoomStep, kMinZoom, kMaxZoom);
}

void step_zoom(AppState& state, Toolkit& toolkit, bool bigger) {
  const float zoom = next_zoom(toolkit.zoom, bigger);
  if (zoom == toolkit.zoom) return;
  toolkit.zoom = zoom;
  ImGui::GetStyle() = make_style(state.dark, zoom);
  toolkit.window.request_repaint(std::chrono::milliseconds(0));
}

ImFont* font_of_size(float size, bool bold) {
  if (bold) return atlas_font(kRegularSizes.size() + nearest_index(kBoldSizes, size));
  return atlas_font(nearest_index(kRegularSizes, size));
}

ImFont* monospace_font() { return atlas_font(kFontCount - 1); }

const Palette& palette(bool dark) { return dark ? kDark : kLight; }

ImGuiStyle make_style(bool dark, float zoom) {
  ImGuiStyle style;
  if (dark)
    ImGui::StyleColorsDark(&style);
  else
    ImGui::StyleColorsLight(&style);
  const Palette& p = palette(dark);

  style.ItemSpacing = ImVec2(8, 5);
  style.FramePadding = ImVec2(9, 4);
  style.FrameRounding = 3;
  style.GrabRounding = 3;
  style.TabRounding = 3;
  style.ChildRounding = 3;
  style.ScrollbarRounding = 3;
  style.WindowRounding = 6;
  style.PopupRounding = 4;
  style.WindowBorderSize = 1;
  style.ChildBorderSize = 1;
  // On the light theme a text field's fill is as white as the page under
  // it: without an outline an empty field or check box cannot be seen.
  style.FrameBorderSize = dark ? 0.0f : 1.0f;

  ImVec4* c = style.Colors;
  c[ImGuiCol_Text] = color(p.text);
  c[ImGuiCol_TextDisabled] = color(p.weak_text);
  c[ImGuiCol_WindowBg] = color(p.window_fill);
  c[ImGuiCol_PopupBg] = color(p.window_fill);
  c[ImGuiCol_MenuBarBg] = color(p.panel_fill);
  c[ImGuiCol_Border] = color(p.border);
  c[ImGuiCol_Separator] = color(p.border);
  c[ImGuiCol_FrameBg] = color(p.extreme_bg);
  c[ImGuiCol_Button] = color(p.fill);
  c[ImGuiCol_ButtonHovered] = color(p.fill_hovered);
  c[ImGuiCol_Header] = color(p.selection);
  c[ImGuiCol_HeaderHovered] = color(p.fill_hovered);
  c[ImGuiCol_ScrollbarBg] = color(p.extreme_bg);
  c[ImGuiCol_TableRowBgAlt] = color(p.faint_bg);
  c[ImGuiCol_TextSelectedBg] = color(p.selection);
  c[ImGuiCol_NavHighlight] = color(p.selection_outline);
  if (zoom != 1.0f) style.ScaleAllSizes(zoom);
  return style;
}

void apply_display_preferences(AppState& state, Toolkit& toolkit) {
  bool dark = true;
  switch (state.prefs.tema) {
    case Theme::Escuro:
      dark = true;
      break;
    case Theme::Claro:
      dark = false;
      break;
    case Theme::Auto: {
      const std::optional<bool> desktop = toolkit.system_prefers_dark ? toolkit.system_prefers_dark() : std::nullopt;
      dark = desktop.value_or(true);
      break;
    }
  }
  state.dark = dark;
  ImGui::GetStyle() = make_style(dark, toolkit.zoom);
  toolkit.window.dark_frame = dark;

  set_current_date_format(state.prefs.formato_data);

  state.owners = idle_owners_state();
  state.owner_names.clear();
  clear_view_caches(state);
  state.tree_view.rows_dirty = true;

  state.view = view_shown_in_mode(state.prefs.modo_aplicacao, state.view);
}

}  // namespace tarnwick
