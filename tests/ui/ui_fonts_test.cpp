// Fonts and styles, built without any display.
#include <gtest/gtest.h>
#include <imgui.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "ui/shell/font_raster.h"
#include "ui/shell/fonts.h"
#include "ui/ui_support.h"

namespace tarnwick {
namespace {

using testing::UiTest;

class FontsTest : public UiTest {};

// Every character the program's own texts use beyond Latin-1.
constexpr ImWchar kTextCharacters[] = {0x2026, 0x2014, 0x2212, 0xFFFD, 0x201C, 0x201D, 0x2190,
                                       0x2191, 0x2192, 0x2193, 0x00E7, 0x00E3, 0x00E9, 0x00CD};

TEST_F(FontsTest, EveryFontCoversTheProgramsCharacters) {
  make_app();
  const ImFontAtlas& atlas = *ImGui::GetIO().Fonts;
  ASSERT_TRUE(atlas.IsBuilt());
  for (const ImFont* font : atlas.Fonts)
    for (ImWchar c : kTextCharacters) EXPECT_NE(font->FindGlyphNoFallback(c), nullptr) << std::hex << c;
  EXPECT_EQ(ImGui::GetIO().FontDefault, font_of_size(kBodySize));
  EXPECT_FLOAT_EQ(font_of_size(kBodySize)->FontSize, 12.5f);
  EXPECT_FLOAT_EQ(font_of_size(kHeadingSize)->FontSize, 18.0f);
  EXPECT_FLOAT_EQ(font_of_size(13.4f)->FontSize, 13.5f);
  EXPECT_FLOAT_EQ(font_of_size(12.5f, true)->FontSize, 12.5f);
  // Missing glyphs show as the replacement character.
  EXPECT_EQ(font_of_size(kBodySize)->FallbackChar, 0xFFFD);
}

float advance(const ImFont* font, ImWchar c) { return font->FindGlyphNoFallback(c)->AdvanceX; }

TEST_F(FontsTest, SystemRootNamesTheFontsAndAMissingBoldFallsBackToRegular) {
  // A monospace face in the place of the regular one makes its origin visible.
  const auto mono = choose_font_files(std::nullopt).monospace;
  ASSERT_TRUE(mono);
  const std::string root = home.dir("windows");
  home.dir("windows/Fonts");
  std::filesystem::copy_file(*mono, root + "/Fonts/segoeui.ttf");
  env.set("SystemRoot", root);
  make_app();
  const ImFont* regular = font_of_size(kBodySize);
  const ImFont* bold = font_of_size(kBodySize, true);
  EXPECT_FLOAT_EQ(advance(regular, 'i'), advance(regular, 'W'));
  EXPECT_FLOAT_EQ(advance(bold, 'i'), advance(regular, 'i'));
  EXPECT_FLOAT_EQ(advance(bold, 'W'), advance(regular, 'W'));
}

TEST_F(FontsTest, WithoutSystemRootTheDesktopFontsServe) {
  make_app();
  const ImFont* regular = font_of_size(kBodySize);
  const ImFont* bold = font_of_size(kBodySize, true);
  EXPECT_NE(advance(regular, 'i'), advance(regular, 'W'));  // proportional
  EXPECT_GT(advance(bold, 'W') + advance(bold, 'm'), advance(regular, 'W') + advance(regular, 'm'));
  const SystemFontFiles files = choose_font_files(std::nullopt);
  EXPECT_TRUE(files.regular);
  EXPECT_NE(files.regular, files.bold);
  // A root never makes the working folder a source of fonts.
  const SystemFontFiles windows = choose_font_files(std::string("C:/Windows"));
  EXPECT_EQ(windows.regular, "C:/Windows/Fonts/segoeui.ttf");
  EXPECT_EQ(windows.bold, "C:/Windows/Fonts/segoeuib.ttf");
}

TEST_F(FontsTest, UnreadableFontsLeaveTheToolkitsOwn) {
  env.set("SystemRoot", home.dir("sem-fontes"));
  make_app();
  const ImFont* regular = font_of_size(kBodySize);
  EXPECT_NE(regular->FindGlyphNoFallback('A'), nullptr);
  // The toolkit's own font holds Latin-1 only.
  EXPECT_EQ(regular->FindGlyphNoFallback(0x2026), nullptr);
}

std::string file_bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// The glyph's pixels in its atlas, row after row.
std::vector<unsigned char> glyph_pixels(const ImFontAtlas& atlas, const ImFontGlyph& g) {
  const int x0 = static_cast<int>(std::lround(g.U0 * atlas.TexWidth)),
            x1 = static_cast<int>(std::lround(g.U1 * atlas.TexWidth));
  const int y0 = static_cast<int>(std::lround(g.V0 * atlas.TexHeight)),
            y1 = static_cast<int>(std::lround(g.V1 * atlas.TexHeight));
  std::vector<unsigned char> out;
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x) out.push_back(atlas.TexPixelsAlpha8[y * atlas.TexWidth + x]);
  return out;
}

// Fonts rasterised away from the GUI thread are the toolkit's own: from the
// same sources (odd zoomed sizes, oversampling, a font merged behind
// another, the toolkit's font alone) its builder and ours give the same
// metrics, glyph boxes, advances and glyph pixels.
TEST_F(FontsTest, TheRasterisedAtlasIsWhatTheToolkitsBuilderMakes) {
  const SystemFontFiles files = choose_font_files(std::nullopt);
  ASSERT_TRUE(files.regular && files.monospace);
  const std::string regular = file_bytes(*files.regular), mono = file_bytes(*files.monospace);
  static const ImWchar ranges[] = {0x0020, 0x024F, 0x0370, 0x03FF, 0x2190, 0x21FF, 0xFFFD, 0xFFFD, 0};

  ImFontAtlas toolkit_built;
  auto add = [&](const std::string& file, float size, int oversample) {
    ImFontConfig config;
    config.SizePixels = size;
    config.OversampleH = oversample;
    config.FontDataOwnedByAtlas = false;
    toolkit_built.AddFontFromMemoryTTF(const_cast<char*>(file.data()), static_cast<int>(file.size()), size, &config,
                                       ranges);
    ImFontConfig behind;
    behind.SizePixels = size;
    behind.MergeMode = true;
    toolkit_built.AddFontDefault(&behind);
  };
  add(regular, 12.5f * 1.1f, 2);
  add(regular, 32.0f * 2.5f, 2);
  add(mono, 13.0f * 0.6f, 3);
  ImFontConfig alone;
  alone.SizePixels = 17.0f * 1.331f;
  toolkit_built.AddFontDefault(&alone);
  FontSources sources(toolkit_built.ConfigData.begin(), toolkit_built.ConfigData.end());
  for (ImFontConfig& c : sources) c.DstFont = nullptr;

  ImFontAtlas ours;
  fill_atlas(ours, sources, rasterise_fonts(sources, toolkit_custom_rects(), ours.TexGlyphPadding));
  ASSERT_TRUE(toolkit_built.Build());

  ASSERT_EQ(ours.Fonts.Size, toolkit_built.Fonts.Size);
  for (int f = 0; f < ours.Fonts.Size; ++f) {
    const ImFont& a = *toolkit_built.Fonts[f];
    const ImFont& b = *ours.Fonts[f];
    SCOPED_TRACE(f);
    EXPECT_EQ(b.FontSize, a.FontSize);
    EXPECT_EQ(b.Ascent, a.Ascent);
    EXPECT_EQ(b.Descent, a.Descent);
    EXPECT_EQ(b.FallbackChar, a.FallbackChar);
    EXPECT_EQ(b.EllipsisChar, a.EllipsisChar);
    ASSERT_EQ(b.Glyphs.Size, a.Glyphs.Size);
    for (int i = 0; i < a.Glyphs.Size; ++i) {
      const ImFontGlyph& ga = a.Glyphs[i];
      const ImFontGlyph* gb = b.FindGlyphNoFallback(static_cast<ImWchar>(ga.Codepoint));
      ASSERT_NE(gb, nullptr) << ga.Codepoint;
      EXPECT_EQ(gb->X0, ga.X0) << ga.Codepoint;
      EXPECT_EQ(gb->Y0, ga.Y0) << ga.Codepoint;
      EXPECT_EQ(gb->X1, ga.X1) << ga.Codepoint;
      EXPECT_EQ(gb->Y1, ga.Y1) << ga.Codepoint;
      EXPECT_EQ(gb->AdvanceX, ga.AdvanceX) << ga.Codepoint;
      EXPECT_EQ(glyph_pixels(ours, *gb), glyph_pixels(toolkit_built, ga)) << ga.Codepoint;
    }
  }
  // The toolkit's own rectangles are drawn where ours put them.
  unsigned char* pixels = nullptr;
  int w = 0, h = 0;
  ours.GetTexDataAsAlpha8(&pixels, &w, &h);
  const ImVec2 white = ours.TexUvWhitePixel;
  EXPECT_EQ(pixels[static_cast<int>(white.y * h) * w + static_cast<int>(white.x * w)], 0xFF);
}

// A zoom step is rasterised on another thread while frames go on at the old
// zoom; the finished atlas goes in force between frames, even when the
// steps moved on meanwhile, and the next rasterising follows.
TEST_F(FontsTest, TheFontsFollowTheZoomFromTheBackground) {
  make_app();
  std::atomic<int> repaints = 0;
  const RepaintHandle repaint([&] { ++repaints; });
  // Calls follow_zoom between frames until the fonts change (at most 20 s).
  auto until_changed = [&](int steps) {
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < limit) {
      if (follow_zoom(steps, repaint)) return true;
      frame();
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return false;
  };
  EXPECT_FALSE(follow_zoom(0, repaint)) << "nothing to do at the zoom in force";
  EXPECT_FALSE(follow_zoom(5, repaint));
  EXPECT_EQ(ui_zoom(), 1.0f) << "the old fonts serve until the new ones are done";
  frame();
  EXPECT_FALSE(follow_zoom(7, repaint));
  ASSERT_TRUE(until_changed(7)) << "the rasterising of step 5 did not end";
  EXPECT_EQ(ui_zoom(), zoom_of_steps(5));
  EXPECT_EQ(font_of_size(kBodySize)->FontSize, kBodySize * zoom_of_steps(5));
  EXPECT_GE(repaints.load(), 1) << "the window is woken when the fonts are done";
  frame();
  EXPECT_EQ(ImGui::GetStyle().ItemSpacing.x, make_style(true, zoom_of_steps(5)).ItemSpacing.x);
  ASSERT_TRUE(until_changed(7)) << "the rasterising of step 7 did not end";
  EXPECT_EQ(ui_zoom(), zoom_of_steps(7));
  EXPECT_EQ(font_of_size(kHeadingSize)->FontSize, kHeadingSize * zoom_of_steps(7));
  // Back to 0: exactly 100 %, the fonts as they were at the start.
  ASSERT_TRUE(until_changed(0));
  EXPECT_EQ(ui_zoom(), 1.0f);
  EXPECT_EQ(font_of_size(kBodySize)->FontSize, kBodySize);
  // A rasterising still under way when the window goes ends on its own;
  // its wake goes nowhere once the window has let go of the handle, as the
  // shell does (the counter lives on this test's stack).
  EXPECT_FALSE(follow_zoom(kMaxZoomSteps, repaint));
  repaint.disconnect();
}

TEST(StyleTest, ThemesTakeTheProgramsColours) {
  struct Case {
    bool dark;
    ImU32 text, window, button;
  };
  const Case cases[] = {{true, IM_COL32(214, 214, 214, 255), IM_COL32(40, 40, 40, 255), IM_COL32(55, 55, 55, 255)},
                        {false, IM_COL32(48, 48, 48, 255), IM_COL32(250, 250, 250, 255),
                         IM_COL32(230, 230, 230, 255)}};
  for (const Case& c : cases) {
    const ImGuiStyle style = make_style(c.dark);
    EXPECT_EQ(ImGui::ColorConvertFloat4ToU32(style.Colors[ImGuiCol_Text]), c.text);
    EXPECT_EQ(ImGui::ColorConvertFloat4ToU32(style.Colors[ImGuiCol_WindowBg]), c.window);
    EXPECT_EQ(ImGui::ColorConvertFloat4ToU32(style.Colors[ImGuiCol_Button]), c.button);
    EXPECT_EQ(style.ItemSpacing.x, 8);
    EXPECT_EQ(style.ItemSpacing.y, 5);
    EXPECT_EQ(style.FramePadding.x, 9);
    EXPECT_EQ(style.FramePadding.y, 4);
    EXPECT_EQ(style.WindowRounding, 6);
    EXPECT_EQ(style.PopupRounding, 4);
    EXPECT_EQ(style.FrameRounding, 3);
  }
  EXPECT_EQ(palette(true).accent, (Rgb{255, 196, 90}));
  EXPECT_EQ(palette(false).selection_outline, (Rgb{30, 42, 74}));
}

}  // namespace
}  // namespace tarnwick
