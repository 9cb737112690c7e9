#include "ui/shell/fonts.h"

#include <imgui.h>
#include <imgui_internal.h>
#include <stb_truetype.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <memory>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

#include "base/invariant.h"
#include "desktop/atomic_file.h"
#include "desktop/fs.h"
#include "ui/jobs/job_runner.h"
#include "ui/shell/font_raster.h"
#include "ui/shell/shell.h"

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

// The font files of a run, read once; shared with the rasterisings under
// way, which may outlive the window.
struct FontFiles {
  std::optional<std::string> regular, bold, monospace;
  std::string toolkit;  // the toolkit's own font file, behind every face
};

// The fonts of one toolkit context: their files, the zoom of the atlas in
// force and the rasterising under way. Lives as long as the context.
struct FontSet {
  std::shared_ptr<const FontFiles> files;
  std::vector<std::array<int, 2>> custom_rects;  // the toolkit's own rectangles
  int padding = 1;
  float zoom = 1.0f;
  struct Build {
    float zoom = 1.0f;
    FontSources sources;
    JobHandle<RasterisedFonts> job;
  };
  std::optional<Build> build;
};

// The font set rides on the toolkit context as a hook of its own, which
// also ends it when the context is destroyed; no state of the process
// holds it.
const ImGuiID kFontSetOwner = 0x7472776Bu;  // "trwk"

FontSet* font_set() {
  ImGuiContext* context = ImGui::GetCurrentContext();
  if (!context) return nullptr;
  for (const ImGuiContextHook& hook : context->Hooks)
    if (hook.Owner == kFontSetOwner && hook.Type == ImGuiContextHookType_Shutdown)
      return static_cast<FontSet*>(hook.UserData);
  return nullptr;
}

FontSet& attach_font_set() {
  if (FontSet* set = font_set()) {
    *set = FontSet{};
    return *set;
  }
  ImGuiContextHook hook;
  hook.Type = ImGuiContextHookType_Shutdown;
  hook.Owner = kFontSetOwner;
  hook.UserData = new FontSet;
  hook.Callback = [](ImGuiContext*, ImGuiContextHook* h) {
    delete static_cast<FontSet*>(h->UserData);
    h->UserData = nullptr;
  };
  ImGui::AddContextHook(ImGui::GetCurrentContext(), &hook);
  return *static_cast<FontSet*>(hook.UserData);
}

FontSet& installed_font_set() {
  FontSet* set = font_set();
  invariant(set != nullptr, "the fonts are installed");
  return *set;
}

// The toolkit's own font file, as the toolkit unpacks it.
std::string toolkit_font_file() {
  ImFontAtlas scratch;
  ImFontConfig config;
  scratch.AddFontDefault(&config);
  const ImFontConfig& added = scratch.ConfigData[0];
  return std::string(static_cast<const char*>(added.FontData), static_cast<size_t>(added.FontDataSize));
}

std::shared_ptr<const FontFiles> read_font_files() {
  const char* root = std::getenv("SystemRoot");
  const SystemFontFiles files = choose_font_files(root ? std::optional<std::string>(root) : std::nullopt);
  auto out = std::make_shared<FontFiles>();
  out->regular = read_font_file(files.regular);
  out->bold = read_font_file(files.bold);
  if (!out->bold) out->bold = out->regular;  // the bold family falls back to the regular one
  out->monospace = read_font_file(files.monospace);
  out->toolkit = toolkit_font_file();
  return out;
}

ImFontConfig font_source(const std::string& file, float size, const ImWchar* ranges, bool merge) {
  ImFontConfig config;
  config.FontData = const_cast<char*>(file.data());
  config.FontDataSize = static_cast<int>(file.size());
  config.FontDataOwnedByAtlas = false;
  config.SizePixels = size;
  config.GlyphRanges = ranges;
  config.MergeMode = merge;
  return config;
}

// The toolkit's own font at `size`, with the settings its AddFontDefault
// gives it: the Latin-1 range, one pixel lower per 13 of size, and its own
// ellipsis character.
ImFontConfig toolkit_source(const FontFiles& files, float size, bool merge) {
  ImFontConfig config = font_source(files.toolkit, size, ImGui::GetIO().Fonts->GetGlyphRangesDefault(), merge);
  config.EllipsisChar = static_cast<ImWchar>(0x0085);
  config.GlyphOffset.y = std::floor(size / 13.0f);
  return config;
}

// One font of `size` with the glyphs of `ranges` from `file` (face 0, scale
// 1, no offset), the toolkit's own font merged in behind it for any glyph it
// lacks; the toolkit's font alone without a file.
void add_font(FontSources& sources, const FontFiles& files, const std::optional<std::string>& file, float size,
              const ImWchar* ranges) {
  if (!file) {
    sources.push_back(toolkit_source(files, size, false));
    return;
  }
  ImFontConfig config = font_source(*file, size, ranges, false);
  config.OversampleH = 2;
  config.OversampleV = 1;
  sources.push_back(config);
  sources.push_back(toolkit_source(files, size, true));
}

// Every font of the atlas at `zoom`: the regular sizes, the bold sizes,
// then the monospace font.
FontSources font_sources(const FontFiles& files, float zoom) {
  FontSources sources;
  for (float size : kRegularSizes)
    add_font(sources, files, files.regular, size * zoom, draws_names(size) ? kNameRanges : kTextRanges);
  for (float size : kBoldSizes) add_font(sources, files, files.bold, size * zoom, kNameRanges);
  add_font(sources, files, files.monospace, kMonospaceSize * zoom, kNameRanges);  // paths
  return sources;
}

// Puts a new atlas in force: the toolkit context takes it over (and deletes
// it with itself); the old one goes.
void put_in_force(FontSet& set, const FontSources& sources, const RasterisedFonts& glyphs, float zoom) {
  ImGuiIO& io = ImGui::GetIO();
  invariant(!io.Fonts->Locked, "the fonts change between frames");
  ImFontAtlas* atlas = IM_NEW(ImFontAtlas)();
  fill_atlas(*atlas, sources, glyphs);
  IM_DELETE(io.Fonts);
  io.Fonts = atlas;
  set.zoom = zoom;
  io.FontDefault = font_of_size(kBodySize);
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
  FontSet& set = installed_font_set();
  set.build.reset();  // an atlas of another zoom must not follow this one
  const FontSources sources = font_sources(*set.files, zoom);
  put_in_force(set, sources, rasterise_fonts(sources, set.custom_rects, set.padding), zoom);
}

void install_fonts_and_styles() {
  FontSet& set = attach_font_set();
  set.files = read_font_files();
  set.custom_rects = toolkit_custom_rects();
  set.padding = ImFontAtlas().TexGlyphPadding;
  build_font_atlas(1.0f);
  // A frame is drawn only when something happens, so a blinking text cursor
  // would freeze half the time; it stays visible instead.
  ImGui::GetIO().ConfigInputTextCursorBlink = false;
  ImGui::GetStyle() = make_style(true);
}

float zoom_of_steps(int steps) {
  return std::clamp(static_cast<float>(std::pow(static_cast<double>(kZoomStep), steps)), kMinZoom, kMaxZoom);
}

void step_zoom(Toolkit& toolkit, int presses) {
  const int before = toolkit.zoom_steps;
  for (; presses > 0; --presses) toolkit.zoom_steps = std::min(toolkit.zoom_steps + 1, kMaxZoomSteps);
  for (; presses < 0; ++presses) toolkit.zoom_steps = std::max(toolkit.zoom_steps - 1, kMinZoomSteps);
  if (toolkit.zoom_steps != before) toolkit.window.request_repaint(std::chrono::milliseconds(0));
}

ImVec2 px(float x, float y) { return ImVec2(px(x), px(y)); }

float ui_zoom() {
  const FontSet* set = font_set();
  return set ? set->zoom : 1.0f;
}

bool follow_zoom(int steps, const RepaintHandle& repaint) {
  FontSet& set = installed_font_set();
  bool changed = false;
  if (set.build) {
    if (std::optional<RasterisedFonts> done = set.build->job.receiver.try_receive()) {
      FontSet::Build build = std::move(*set.build);
      set.build.reset();
      put_in_force(set, build.sources, *done, build.zoom);
      changed = true;
    }
  }
  const float wanted = zoom_of_steps(steps);
  if (!set.build && wanted != set.zoom) {
    FontSources sources = font_sources(*set.files, wanted);
    // The thread keeps the files its sources point into. A thread that
    // cannot be started leaves the fonts as they are; the next frame asks again.
    std::optional<JobHandle<RasterisedFonts>> job =
        start_job<RasterisedFonts>("fontes", new_cancel_flag(), repaint,
                                   [files = set.files, sources, custom = set.custom_rects, padding = set.padding](
                                       const std::atomic<bool>& cancel, const Sender<RasterisedFonts>& sender) {
                                     RasterisedFonts glyphs = rasterise_fonts(sources, custom, padding, &cancel);
                                     if (!glyphs.cancelled) sender.send(std::move(glyphs));
                                   });
    if (!job) return changed;
    set.build.emplace(FontSet::Build{wanted, std::move(sources), std::move(*job)});
  }
  return changed;
}

ImFont* font_of_size(float size, bool bold) {
  if (bold) return atlas_font(kRegularSizes.size() + nearest_index(kBoldSizes, size));
  return atlas_font(nearest_index(kRegularSizes, size));
}

ImFont* monospace_font() { return atlas_font(kFontCount - 1); }

const Palette& palette(bool dark) { return dark ? kDark : kLight; }

// The two styles' window fills are far apart: (40, 40, 40) and (250, 250, 250).
bool style_is_dark() { return ImGui::GetStyle().Colors[ImGuiCol_WindowBg].x < 0.5f; }

const Palette& style_palette() { return palette(style_is_dark()); }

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
  // Buttons, tabs and header cells are frameless in both styles; the light
  // style's fields get their outline where they are drawn (FieldOutline).
  style.FrameBorderSize = 0.0f;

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
  // The toolkit's own focus outline (header buttons, rows, fields) is the
  // accent that the program's widgets draw theirs in: one colour for the
  // keyboard focus.
  c[ImGuiCol_NavHighlight] = color(p.accent);
  if (zoom != 1.0f) style.ScaleAllSizes(zoom);
  return style;
}

}  // namespace tarnwick
