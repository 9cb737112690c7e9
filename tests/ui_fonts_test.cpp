// Fonts and styles, built without any display.
#include <gtest/gtest.h>
#include <imgui.h>

#include <filesystem>

#include "fonts.h"
#include "ui_support.h"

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
