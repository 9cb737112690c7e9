// The shared widgets' geometry with an injected text width, and the icons
// on a painter that records every shape.
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <cmath>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "ui/ui_support.h"
#include "ui/widgets/icons.h"
#include "ui/widgets/widget_geometry.h"
#include "ui/widgets/widgets.h"

namespace tarnwick {
namespace {

// Every code point 10 wide, "…" included.
float ten_per_character(std::string_view text) {
  float w = 0;
  for (char c : text)
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) w += 10;
  return w;
}

// What a one-line painter shows of `text` in `width`.
struct ElideCase {
  std::string text;
  float width;
  std::string shown;
};

TEST(ElideLine, CutsAtCharacterBoundariesAndFirstLine) {
  const std::vector<ElideCase> cases{
      {"", 100, ""},
      {"abc", 30, "abc"},
      {"abcdef", 40, "abc…"},
      {"ãéîõü", 30, "ãé…"},  // two bytes each: never half a character
      {"ab\ncd", 100, "ab…"},
      {"ab\r\ncd", 100, "ab…"},
      {"\nsecond", 100, "…"},
      {"abcdef", 5, "…"},
      {"abcdef", -20, "…"},
      {std::string(100000, 'w'), 50, "wwww…"},
  };
  for (const ElideCase& c : cases)
    EXPECT_EQ(elide_line(c.text, c.width, ten_per_character), c.shown) << c.text.substr(0, 20);
}

TEST(ElidePath, KeepsTheEndAndTheLabelBeforeIt) {
  struct Case {
    std::string text;
    float width;
    std::string shown;
    size_t lead = 0;
  };
  const std::vector<Case> cases{
      {"", 100, ""},
      {"/srv/d07", 80, "/srv/d07"},
      {"/srv/dados/d07", 100, "…dados/d07"},  // as much of the end as fits
      {"/srv/dados/d07", 50, "…/d07"},
      {"/srv/dados/d07", 5, "…"},
      {"/srv/ãé/ĩõü", 70, "…ãé/ĩõü"},  // never half a character
      {"/srv/ãé/ĩõü", 35, "…õü"},
      {"/srv/x\xE9\xE9/y", 40, "…\xE9/y"},  // an invalid byte is a character of its own
      {"/srv/a\nb", 100, "/srv/a…"},        // a line break: the first line, as elide_line cuts it
      // Two copies of one file: what tells them apart stays.
      {"/home/ana/Análise Disco/A/foto.jpg", 150, "…sco/A/foto.jpg"},
      {"/home/ana/Análise Disco/B/foto.jpg", 150, "…sco/B/foto.jpg"},
      // A label before the path stays whole, while it leaves room for "…".
      {"12 KB   /srv/dados/d07", 220, "12 KB   /srv/dados/d07", 8},
      {"12 KB   /srv/dados/d07", 150, "12 KB   …os/d07", 8},
      {"12 KB   /srv/dados/d07", 90, "12 KB   …", 8},
      {"12 KB   /srv/dados/d07", 85, "12 KB  …", 8},
      {"12 KB   ", 50, "12 K…", 8},
  };
  for (const Case& c : cases)
    EXPECT_EQ(elide_path(c.text, c.width, ten_per_character, c.lead), c.shown) << c.text << " in " << c.width;
}

}  // namespace

void PrintTo(const RowPiece& piece, std::ostream* os) { *os << "{\"" << piece.text << "\", " << piece.x << "}"; }

namespace {

// Texts on one line, cut at the window's edge: nothing runs past it without
// "…" saying so.
TEST(FitRow, TheFirstTextPastTheEdgeEndsInAnEllipsis) {
  const std::string_view texts[] = {"abc", "defgh", "ij"};
  const float gaps[] = {0, 20, 20};  // "abc" 0-30, "defgh" 50-100, "ij" 120-140
  struct Case {
    float width;
    std::vector<RowPiece> pieces;
  };
  const std::vector<Case> cases{
      {200, {{"abc", 0}, {"defgh", 50}, {"ij", 120}}},
      {140, {{"abc", 0}, {"defgh", 50}, {"ij", 120}}},
      {130, {{"abc", 0}, {"defgh", 50}, {"…", 120}}},
      {115, {{"abc", 0}, {"defgh", 50}, {"…", 105}}},  // no room after the gap: "…" in it
      {105, {{"abc", 0}, {"defg…", 50}, {}}},          // nor in the gap: the text before gives up its end
      {80, {{"abc", 0}, {"de…", 50}, {}}},
      {45, {{"abc", 0}, {"…", 35}, {}}},
      {25, {{"a…", 0}, {}, {}}},
      {5, {{"…", 0}, {}, {}}},
  };
  for (const Case& c : cases) EXPECT_EQ(fit_row(texts, gaps, c.width, ten_per_character), c.pieces) << c.width;
}

TEST(ShareBarGeometry, ClampsFractionAndKeepsMinimumWidth) {
  struct Case {
    float available, fraction, width, filled;
  };
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const std::vector<Case> cases{
      {200, 0.5f, 200, 100}, {200, 0, 200, 0},     {200, 1, 200, 200},  {200, nan, 200, 0},
      {200, -0.2f, 200, 0},  {200, 1.5f, 200, 200}, {20, 1, 40, 40},     {-5, 0.25f, 40, 10},
  };
  for (const Case& c : cases) {
    const ShareBarGeometry bar = share_bar_geometry(c.available, c.fraction);
    EXPECT_FLOAT_EQ(bar.width, c.width) << c.available << " " << c.fraction;
    EXPECT_FLOAT_EQ(bar.filled, c.filled) << c.available << " " << c.fraction;
  }
}

// A name column beside a column of paths: 138 of its own, 20 of icon and
// padding, the paths keep 160.
TEST(NameColumnWidth, NamesKeepTheirRoomUpToHalfAndThePathsKeepTheirLeast) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    const char* what;
    float widest, shared, width;
  };
  const std::vector<Case> cases{
      {"short names keep the column's own width", 60, 800, 138},
      {"no names in view", 0, 800, 138},
      {"a long name shows whole, its fraction rounded up", 230.4f, 800, 251},
      {"names take half the shared room at most", 700, 800, 400},
      {"half of a narrower table", 700, 400, 200},
      {"the paths keep their least before the names get half", 700, 300, 140},
      {"too narrow for both: the column's own width", 700, 250, 138},
      {"a width that is no number counts as no names", nan, 800, 138},
  };
  for (const Case& c : cases)
    EXPECT_FLOAT_EQ(name_column_width(c.widest, {.shared = c.shared, .least = 138, .path_least = 160, .extra = 20}),
                    c.width)
        << c.what;
}

// [SECTION] Number fields

TEST(NumberText, TypedTextIsReadWithACommaOrAPointAndNeverGivesANonNumber) {
  const NumberRange megabytes{0, 10'000'000, 1}, money{0, 1'000'000, 2}, days{0, 36'500, 0};
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    const char* typed;
    double start;
    NumberRange range;
    std::optional<double> stored;  // none: the field keeps its value
  };
  const Case cases[] = {
      {"1,5", 0, megabytes, 1.5},
      {"1.5", 0, megabytes, 1.5},
      {" 2,25 ", 0, money, 2.25},
      {"1.500,25", 0, money, 1500.25},  // the last mark is the decimal one
      {"1,500.25", 0, money, 1500.25},
      {"1,55", 0, megabytes, 1.6},  // rounded to what the field shows
      {"2,5", 0, days, 3},
      {"-5", 7, days, 0},
      {"99999999999999999999", 7, days, 36'500},
      {"1e400", 7, days, 36'500},
      {"1e-400", 7, megabytes, 0},
      {"1e", 7, megabytes, 1},  // the number as typed so far
      {"+5", 500, megabytes, 505},
      {"+-5", 500, megabytes, 495},
      {"*1,5", 10, money, 15},
      {"/4", 10, money, 2.5},
      {"/0", 10, money, 10},
      {"*1e400", 5, money, 1'000'000},
      {"*1e400", 0, money, std::nullopt},  // 0 × infinity
      {"", 7, days, std::nullopt},
      {"-", 7, days, std::nullopt},
      {"*", 7, days, std::nullopt},
      {"nan", 7, days, std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(typed_number(c.typed, c.start, c.range), c.stored) << c.typed;
  EXPECT_EQ(fit_number(std::numeric_limits<double>::quiet_NaN(), money), 0);
  EXPECT_EQ(fit_number(-inf, money), 0);
  EXPECT_EQ(fit_number(inf, money), 1'000'000);

  EXPECT_EQ(number_field_text(1.5, 1), "1,5");
  EXPECT_EQ(number_field_text(0, 2), "0,00");
  EXPECT_EQ(number_field_text(-0.0, 1), "0,0");
  EXPECT_EQ(number_field_text(1'000'000, 2), "1000000,00");  // no grouping: it can be typed back
  EXPECT_EQ(number_field_text(36'500, 0), "36500");
}

// One field alone at the window's top left corner; a Ctrl+click there types,
// a click elsewhere ends the edit. What the field shows is read from the
// toolkit's text log.
class NumberFieldTest : public testing::UiTest {
 protected:
  NumberFieldTest() { make_app(); }
  std::string field(const std::function<void()>& body, ImVec2 mouse, bool down, bool ctrl) {
    ImGuiIO& io = ImGui::GetIO();
    io.MousePos = mouse;
    io.MouseDown[0] = down;
    io.KeyCtrl = ctrl;
    ImGui::NewFrame();
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImVec2(400, 100));
    ImGui::Begin("campo", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings);
    ImGui::LogToBuffer();
    body();
    const std::string shown = GImGui->LogBuffer.c_str();
    ImGui::LogFinish();
    ImGui::End();
    ImGui::Render();
    return shown;
  }
  // Types `text` and ends the edit; returns what the field shows then.
  std::string type_into(const std::function<void()>& body, const char* text) {
    const ImVec2 at(40, 8 + ImGui::GetFrameHeight() / 2);
    field(body, at, false, false);
    field(body, at, true, true);
    field(body, at, false, false);
    ImGui::GetIO().AddInputCharactersUTF8(text);
    field(body, at, false, false);
    field(body, ImVec2(300, 90), true, false);
    field(body, ImVec2(300, 90), false, false);
    return field(body, ImVec2(300, 90), false, false);
  }
};

TEST_F(NumberFieldTest, TypedTextReachesTheValueAndTheFieldShowsItWithAComma) {
  struct Case {
    const char* typed;
    uint64_t days;
    double megabytes, cost;
    const char* shown_megabytes;
    const char* shown_cost;
  };
  const Case cases[] = {
      {"1,5", 2, 1.5, 1.5, "1,5 MB", "R$ 1,50"},
      {"1.5", 2, 1.5, 1.5, "1,5 MB", "R$ 1,50"},
      {"-5", 0, 0, 0, "0,0 MB", "R$ 0,00"},
      {"1e400", 36'500, 10'000'000, 1'000'000, "10000000,0 MB", "R$ 1000000,00"},
      {"x1;2", 12, 12, 12, "12,0 MB", "R$ 12,00"},  // what a number cannot hold is not taken
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    uint64_t days = 7;
    double megabytes = 7, cost = 0;
    type_into([&] { number_field("##dias", days, {.range = {0, 36'500}, .suffix = " dias"}); }, c.typed);
    EXPECT_EQ(days, c.days);
    const std::string megabytes_shown = type_into(
        [&] {
          number_field("##mb", megabytes, {.range = {0, 10'000'000, 1}, .suffix = " MB"});
        },
        c.typed);
    EXPECT_EQ(megabytes, c.megabytes);
    EXPECT_NE(megabytes_shown.find(c.shown_megabytes), std::string::npos) << megabytes_shown;
    const std::string cost_shown = type_into(
        [&] {
          number_field("##custo", cost, {.range = {0, 1'000'000, 2}, .speed = 0.01f, .prefix = "R$ "});
        },
        c.typed);
    EXPECT_EQ(cost, c.cost);
    EXPECT_NE(cost_shown.find(c.shown_cost), std::string::npos) << cost_shown;
  }
  // An operator works on the value the typing began with; a result that is
  // not a number leaves the value as it was.
  double cost = 0;
  const auto cost_field = [&] { number_field("##custo", cost, {.range = {0, 1'000'000, 2}, .prefix = "R$ "}); };
  EXPECT_NE(type_into(cost_field, "*1e400").find("R$ 0,00"), std::string::npos);
  EXPECT_EQ(cost, 0);
  cost = 500;
  type_into(cost_field, "+5");
  EXPECT_EQ(cost, 505);
  type_into(cost_field, "*1e400");
  EXPECT_EQ(cost, 1'000'000);
}

TEST_F(NumberFieldTest, EscWhileTypingBringsBackTheValue) {
  double megabytes = 3;
  const auto body = [&] { number_field("##mb", megabytes, {.range = {0, 100, 1}, .suffix = " MB"}); };
  const ImVec2 at(40, 8 + ImGui::GetFrameHeight() / 2);
  field(body, at, false, false);
  field(body, at, true, true);
  field(body, at, false, false);
  ImGui::GetIO().AddInputCharactersUTF8("42");
  field(body, at, false, false);
  EXPECT_EQ(megabytes, 42);  // stored at each keystroke
  ImGuiIO& io = ImGui::GetIO();
  io.KeysDown[io.KeyMap[ImGuiKey_Escape]] = true;
  field(body, at, false, false);
  io.KeysDown[io.KeyMap[ImGuiKey_Escape]] = false;
  EXPECT_EQ(field(body, at, false, false).find("3,0 MB") != std::string::npos, true);
  EXPECT_EQ(megabytes, 3);
}

TEST(OneLineText, ControlCharactersAndBadBytesBecomeReplacement) {
  EXPECT_EQ(one_line_text("a\nb"), "a\xEF\xBF\xBD" "b");
  EXPECT_EQ(one_line_text("tab\there\x7F"), "tab\xEF\xBF\xBDhere\xEF\xBF\xBD");
  EXPECT_EQ(one_line_text("c1\xC2\x85!"), "c1\xEF\xBF\xBD!");
  EXPECT_EQ(one_line_text("bad\xFF"), "bad\xEF\xBF\xBD");
  EXPECT_EQ(one_line_text("São Paulo/ação"), "São Paulo/ação");
}

// [SECTION] Icons

struct Recorded {
  std::string kind;
  std::vector<ImVec2> points;
  ImU32 colour = 0;
  float radius = 0;
  float width = 0;
  std::string text;
};

class RecordingPainter : public IconPainter {
 public:
  std::vector<Recorded> shapes;
  void box(ImVec2 a, ImVec2 b, ImU32 c, float r) override { add("box", {a, b}, c, r, 0); }
  void frame(ImVec2 a, ImVec2 b, ImU32 c, float r, float w) override { add("frame", {a, b}, c, r, w); }
  void polygon(std::span<const ImVec2> p, ImU32 c) override { add("polygon", {p.begin(), p.end()}, c, 0, 0); }
  void line(std::span<const ImVec2> p, ImU32 c, float w) override { add("line", {p.begin(), p.end()}, c, 0, w); }
  void disc(ImVec2 p, float r, ImU32 c) override { add("disc", {p}, c, r, 0); }
  void ring(ImVec2 p, float r, ImU32 c, float w) override { add("ring", {p}, c, r, w); }
  void glyph(std::string_view t, ImVec2 p, float s, ImU32 c) override { add("glyph", {p}, c, 0, s, t); }

 private:
  void add(std::string kind, std::vector<ImVec2> points, ImU32 c, float r, float w, std::string_view text = {}) {
    shapes.push_back(Recorded{std::move(kind), std::move(points), c, r, w, std::string(text)});
  }
};

std::vector<Recorded> record(uint8_t icon, ImVec2 min, ImVec2 max, bool enabled = true,
                             ImU32 colour = IM_COL32(10, 20, 30, 255)) {
  RecordingPainter painter;
  paint_icon(painter, min, max, icon, colour, enabled);
  return painter.shapes;
}

void expect_point(ImVec2 p, float x, float y) {
  EXPECT_NEAR(p.x, x, 1e-4);
  EXPECT_NEAR(p.y, y, 1e-4);
}

TEST(Icons, GridAtUnitScaleAndScaledAndCentred) {
  // Icon 0: box (3, 6)–(15, 12) and box (3, 9)–(29, 27).
  const auto unit = record(0, {0, 0}, {32, 32});
  ASSERT_EQ(unit.size(), 2u);
  expect_point(unit[1].points[0], 3, 9);
  expect_point(unit[1].points[1], 29, 27);
  EXPECT_EQ(unit[1].colour, IM_COL32(255, 176, 46, 255));
  EXPECT_FLOAT_EQ(unit[1].radius, 2);  // 1.5 rounds away from zero

  const auto half = record(0, {100, 200}, {116, 216});
  expect_point(half[1].points[0], 101.5f, 204.5f);
  expect_point(half[1].points[1], 114.5f, 213.5f);
  EXPECT_FLOAT_EQ(half[1].radius, 1);  // 0.75 → 1

  // 40 × 24: u = 0.75, the 24-point square centred with 8 points each side.
  const auto wide = record(1, {0, 0}, {40, 24});
  expect_point(wide[0].points[0], 8 + 7 * 0.75f, 7 * 0.75f);
  expect_point(wide[0].points[1], 8 + 25 * 0.75f, 25 * 0.75f);
}

TEST(Icons, SmallScaleKeepsStrokesAndRoundsRadii) {
  // u = 0.25: boxes square (0.375 → 0), frames radius 1 (0.5 → 1), strokes 1.
  const auto drive = record(7, {0, 0}, {8, 8});
  ASSERT_EQ(drive.size(), 3u);
  EXPECT_EQ(drive[0].kind, "frame");
  EXPECT_FLOAT_EQ(drive[0].radius, 1);
  EXPECT_FLOAT_EQ(drive[0].width, 1);
  // The stroke lies inside the rectangle: its middle line is half a width in.
  expect_point(drive[0].points[0], 3 * 0.25f + 0.5f, 9 * 0.25f + 0.5f);
  expect_point(drive[0].points[1], 29 * 0.25f - 0.5f, 24 * 0.25f - 0.5f);
  EXPECT_EQ(drive[1].kind, "box");
  EXPECT_FLOAT_EQ(drive[1].radius, 0);
  EXPECT_FLOAT_EQ(drive[2].radius, 0.5f);  // the disc's radius scales, no rounding

  for (uint8_t icon = 0; icon < kIconCount; ++icon) {
    for (const Recorded& s : record(icon, {0, 0}, {8, 8})) {
      if (s.kind == "line" || s.kind == "ring" || s.kind == "frame") {
        EXPECT_GE(s.width, 1.0f) << int(icon);
      }
    }
  }
}

TEST(Icons, PolygonsAreClockwiseOnScreen) {
  for (uint8_t icon = 0; icon < kIconCount; ++icon)
    for (const Recorded& s : record(icon, {0, 0}, {32, 32})) {
      if (s.kind != "polygon") continue;
      float twice_area = 0;
      for (size_t i = 0; i < s.points.size(); ++i) {
        const ImVec2 a = s.points[i], b = s.points[(i + 1) % s.points.size()];
        twice_area += a.x * b.y - b.x * a.y;
      }
      EXPECT_GT(twice_area, 0) << int(icon);
    }
  // The ruler wedge is listed the other way round; it comes out reversed.
  const auto wedge = record(10, {0, 0}, {32, 32});
  expect_point(wedge[0].points[0], 28, 5);
  expect_point(wedge[0].points[2], 4, 27);
}

TEST(Icons, DisabledGreysEveryColourAndGivenFollowsCaller) {
  const ImU32 grey = IM_COL32(115, 115, 115, 255);
  for (uint8_t icon = 0; icon < kIconCount; ++icon)
    for (const Recorded& s : record(icon, {0, 0}, {32, 32}, false)) EXPECT_EQ(s.colour, grey) << int(icon);
  const auto emblem = record(33, {0, 0}, {32, 32}, false);
  ASSERT_EQ(emblem.size(), 5u);

  // Icons that take the caller's colour change with it; the others do not.
  const std::vector<int> follows{2, 7, 11, 12, 14, 15, 17, 20, 21, 22, 23, 25, 26, 29, 30, 31, 37, 39, 40, 42, 43, 44};
  for (uint8_t icon = 0; icon < kIconCount; ++icon) {
    const auto a = record(icon, {0, 0}, {32, 32}, true, IM_COL32(1, 2, 3, 255));
    const auto b = record(icon, {0, 0}, {32, 32}, true, IM_COL32(200, 100, 50, 255));
    bool differs = false;
    for (size_t i = 0; i < a.size(); ++i) differs = differs || a[i].colour != b[i].colour;
    EXPECT_EQ(differs, std::find(follows.begin(), follows.end(), icon) != follows.end()) << int(icon);
  }
}

TEST(Icons, GearSpokesAndGlyphs) {
  const auto gear = record(15, {0, 0}, {32, 32});
  ASSERT_EQ(gear.size(), 9u);
  expect_point(gear[0].points[0], 23, 16);
  expect_point(gear[0].points[1], 29, 16);
  EXPECT_NEAR(gear[1].points[0].x, 20.95f, 0.01f);
  EXPECT_NEAR(gear[1].points[1].y, 25.192f, 0.01f);
  EXPECT_EQ(gear[8].kind, "ring");

  const auto help = record(27, {0, 0}, {16, 16});
  ASSERT_EQ(help.size(), 2u);
  EXPECT_EQ(help[1].text, "?");
  EXPECT_FLOAT_EQ(help[1].width, 10);  // size 20 at u = 0.5
  expect_point(help[1].points[0], 8, 8);
}

TEST(Icons, DegenerateRectangles) {
  EXPECT_TRUE(record(33, {5, 5}, {5, 5}).empty());
  const auto thin = record(33, {0, 0}, {3, 200});  // a 3-point icon, centred vertically
  ASSERT_EQ(thin.size(), 5u);
  expect_point(thin[0].points[0], 0, 98.5f);
  expect_point(thin[0].points[1], 3, 101.5f);
}

TEST(IconsDeathTest, IndexAboveRangeIsAnInvariant) {
  RecordingPainter painter;
  EXPECT_DEATH(paint_icon(painter, {0, 0}, {32, 32}, kIconCount, IM_COL32_WHITE), "");
}

}  // namespace
}  // namespace tarnwick
