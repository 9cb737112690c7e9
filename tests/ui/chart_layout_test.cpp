#include "ui/views/chart_layout.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>
#include <vector>

#include "support/tree_builder.h"

namespace tarnwick {
namespace {

using testing::build_tree;
using testing::Item;

constexpr uint64_t kMax = std::numeric_limits<uint64_t>::max();

std::vector<std::pair<uint64_t, ChartRect>> treemap(std::vector<uint64_t> weights, ChartRect rect) {
  std::vector<std::pair<uint64_t, uint64_t>> items;
  for (size_t i = 0; i < weights.size(); ++i) items.emplace_back(weights[i], i);
  std::vector<std::pair<uint64_t, ChartRect>> out;
  layout_treemap(items, rect, out);
  return out;
}

TEST(ChartLayoutTest, TreemapCuts) {
  const ChartRect wide{0, 0, 110, 50};
  EXPECT_TRUE(treemap({}, wide).empty());
  EXPECT_EQ(treemap({7}, wide), (std::vector<std::pair<uint64_t, ChartRect>>{{0, wide}}));
  // Two equal items: the first joins the first half; a cut in the middle.
  auto halves = treemap({1, 1}, ChartRect{0, 0, 100, 50});
  ASSERT_EQ(halves.size(), 2u);
  EXPECT_FLOAT_EQ(halves[0].second.right, 50.0f);
  EXPECT_FLOAT_EQ(halves[1].second.left, 50.0f);
  // 10 and 1: the cut at 10/11 of the width.
  auto lopsided = treemap({10, 1}, wide);
  EXPECT_FLOAT_EQ(lopsided[0].second.right, 100.0f);
  // A square is cut vertically; a tall rectangle horizontally.
  auto square = treemap({1, 1}, ChartRect{0, 0, 40, 40});
  EXPECT_FLOAT_EQ(square[0].second.right, 20.0f);
  EXPECT_FLOAT_EQ(square[0].second.bottom, 40.0f);
  auto tall = treemap({1, 1}, ChartRect{0, 0, 40, 80});
  EXPECT_FLOAT_EQ(tall[0].second.bottom, 40.0f);
  EXPECT_FLOAT_EQ(tall[0].second.right, 40.0f);
  // All zero: every item still gets its (empty) place, none is lost.
  EXPECT_EQ(treemap({0, 0, 0}, wide).size(), 3u);
}

// A block is labelled by its size alone: one line from 56 × 20 points (more
// than), two from a height of more than 40, at the zoom in force; blocks of
// one size get the same label wherever their edges fall.
TEST(ChartLayoutTest, TreemapLabelsFollowTheBlocksSizeOnly) {
  struct Case {
    float width, height, zoom;
    int lines;
  };
  for (const Case& c : std::vector<Case>{{56.0f, 30.0f, 1.0f, 0},
                                         {56.5f, 30.0f, 1.0f, 1},
                                         {80.0f, 20.0f, 1.0f, 0},
                                         {80.0f, 20.5f, 1.0f, 1},
                                         {80.0f, 40.0f, 1.0f, 1},
                                         {80.0f, 40.5f, 1.0f, 2},
                                         {112.0f, 60.0f, 2.0f, 0},
                                         {113.0f, 60.0f, 2.0f, 1},
                                         {113.0f, 81.0f, 2.0f, 2}})
    EXPECT_EQ(treemap_label_lines(c.width, c.height, c.zoom), c.lines)
        << c.width << " x " << c.height << " @ " << c.zoom;

  // Eight equal items in a row of blocks 56 pixels wide inside their
  // 1-pixel gap, the chart at every offset a window may give it.
  int differing = 0;
  for (int k = 0; k < 2000; ++k) {
    const float left = 180.0f + static_cast<float>(k) * 0.173f, top = 90.0f + static_cast<float>(k) * 0.291f;
    const auto blocks = treemap(std::vector<uint64_t>(8, 5), ChartRect{left, top, left + 8 * 58.0f, top + 42.0f});
    ASSERT_EQ(blocks.size(), 8u);
    std::set<int> labels;
    for (const auto& [index, r] : blocks) labels.insert(treemap_label_lines(r.width() - 2, r.height() - 2, 1.0f));
    if (labels.size() != 1) ++differing;
  }
  EXPECT_EQ(differing, 0) << "offsets where blocks of one size were labelled differently";
}

TEST(ChartLayoutTest, TreemapTilesTheRectangleExactlyAndNeverOverflows) {
  const ChartRect rect{0, 0, 640, 480};
  for (const auto& weights : std::vector<std::vector<uint64_t>>{
           {50, 30, 10, 5, 3, 1, 1},
           {kMax, kMax, kMax / 2, 1},
           {kMax, 1},
       }) {
    auto out = treemap(weights, rect);
    ASSERT_EQ(out.size(), weights.size());
    double area = 0;
    for (size_t i = 0; i < out.size(); ++i) {
      EXPECT_EQ(out[i].first, i) << "depth-first order";
      area += double(out[i].second.width()) * out[i].second.height();
      EXPECT_GE(out[i].second.width(), 0);
      EXPECT_GE(out[i].second.height(), 0);
    }
    EXPECT_NEAR(area, 640.0 * 480.0, 1.0);
  }
  // Near 2^64 each: the total must not wrap, so the first item still gets
  // about a third of the area, not all of it.
  auto big = treemap({kMax, kMax, kMax}, rect);
  EXPECT_LT(big[0].second.width() * big[0].second.height(), 0.5f * 640 * 480);
}

TEST(ChartLayoutTest, Segments) {
  // Children: a 30, b 10 (folder), c 10, d 0, e 5 (ids in this order).
  auto built = build_tree({{"a", 30}, {"b/x", 10}, {"c", 10}, {"d", 0}, {"e", 5}});
  const Tree& tree = built.tree;
  auto chart = build_chart_segments(tree, 0, SizeMetric::Tamanho, 40, 0);
  ASSERT_TRUE(chart);
  ASSERT_EQ(chart->segments.size(), 4u) << "zero-sized children are left out";
  // Equal values: the larger id first; colour by rank.
  EXPECT_EQ(chart->segments[0].node, built.id("a"));
  EXPECT_EQ(chart->segments[1].node, std::max(built.id("b"), built.id("c")));
  EXPECT_EQ(chart->segments[0].colour, (ChartColour{79, 99, 210, 255}));
  EXPECT_EQ(chart->segments[3].colour, chart_palette()[3]);
  EXPECT_EQ(chart->total, 55u);

  // max_items equal to the children shown: no rest; one fewer: the rest holds it.
  EXPECT_EQ(build_chart_segments(tree, 0, SizeMetric::Tamanho, 4, 0)->segments.size(), 4u);
  auto cut = build_chart_segments(tree, 0, SizeMetric::Tamanho, 3, 0);
  ASSERT_EQ(cut->segments.size(), 4u);
  EXPECT_EQ(cut->segments[3].label, "Demais itens");
  EXPECT_EQ(cut->segments[3].value, 5u);
  EXPECT_EQ(cut->segments[3].kind, 0u);
  EXPECT_EQ(cut->segments[3].colour, kRestColour);

  // Free space sorts in by value; an equal rest or free space goes after
  // the node of that value.
  auto with_free = build_chart_segments(tree, 0, SizeMetric::Tamanho, 3, 10);
  ASSERT_EQ(with_free->segments.size(), 5u);
  EXPECT_EQ(with_free->segments[0].node, built.id("a"));
  EXPECT_EQ(with_free->segments[1].kind, 1u);
  EXPECT_EQ(with_free->segments[2].kind, 1u);
  EXPECT_EQ(with_free->segments[3].label, "Espaço livre");
  EXPECT_EQ(with_free->total, 65u);

  // Nothing to draw comes before the free space.
  auto empty = build_tree({{"z", 0}, {"y/", 0}});
  EXPECT_FALSE(build_chart_segments(empty.tree, 0, SizeMetric::Tamanho, 40, 1000));
  // Arquivos counts files; Porcentagem measures allocated.
  auto files = build_chart_segments(tree, 0, SizeMetric::Arquivos, 40, 0);
  EXPECT_EQ(files->total, 5u) << "the empty file counts in Arquivos";
  EXPECT_EQ(files->segments.size(), 5u);
}

TEST(ChartLayoutTest, SegmentTotalsSaturateAndTheirSharesMakeOneTurn) {
  auto built = build_tree({{"a", kMax}, {"b", kMax}});
  auto chart = build_chart_segments(built.tree, 0, SizeMetric::Tamanho, 1, kMax);
  ASSERT_TRUE(chart);
  EXPECT_EQ(chart->total, kMax);

  // Sparse files (or a crafted index) whose sizes add up past 2^64: each of
  // three equal children is a third of the chart, the rest of five a fifth
  // each, and the shown rest saturates.
  constexpr uint64_t kHalf = (uint64_t{1} << 63) - 1;
  auto three = build_tree({{"a", kHalf}, {"b", kHalf}, {"c", kHalf}});
  auto five = build_tree({{"a", kHalf}, {"b", kHalf}, {"c", kHalf}, {"d", kHalf}, {"e", kHalf}});
  struct Case {
    const Tree& tree;
    uint32_t max_items;
    std::vector<double> shares;
  } cases[] = {
      {three.tree, 40, {1.0 / 3, 1.0 / 3, 1.0 / 3}},
      {five.tree, 2, {3.0 / 5, 1.0 / 5, 1.0 / 5}},
  };
  for (const Case& c : cases) {
    auto huge = build_chart_segments(c.tree, 0, SizeMetric::Tamanho, c.max_items, 0);
    ASSERT_TRUE(huge);
    EXPECT_EQ(huge->total, kMax);
    ASSERT_EQ(huge->segments.size(), c.shares.size());
    double turn = 0;
    for (size_t i = 0; i < c.shares.size(); ++i) {
      EXPECT_NEAR(huge->segments[i].share, c.shares[i], 1e-12) << i;
      turn += huge->segments[i].share;
    }
    EXPECT_NEAR(turn, 1.0, 1e-12) << "the pie closes after one turn";
    EXPECT_EQ(pie_segment_at(*huge, 0.99), c.shares.size() - 1);
  }
  EXPECT_EQ(build_chart_segments(five.tree, 0, SizeMetric::Tamanho, 2, 0)->segments[0].value, kMax)
      << "the rest of three shows saturated";
}

TEST(ChartLayoutTest, FreeSpaceConditions) {
  struct Case {
    NodeId folder;
    bool drive_root, preference;
    SizeMetric metric;
    bool shown;
  } cases[] = {
      {0, true, true, SizeMetric::Alocado, true},     {0, true, true, SizeMetric::Porcentagem, true},
      {0, true, true, SizeMetric::Arquivos, false},   {3, true, true, SizeMetric::Alocado, false},
      {0, false, true, SizeMetric::Alocado, false},   {0, true, false, SizeMetric::Tamanho, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(chart_shows_free_space(c.folder, c.drive_root, c.preference, c.metric), c.shown);
  }
}

TEST(ChartLayoutTest, PieHitAndHover) {
  EXPECT_NEAR(pie_turn_position(0, -1), 0.0, 1e-12) << "12 o'clock";
  EXPECT_NEAR(pie_turn_position(1, 0), 0.25, 1e-12) << "3 o'clock, clockwise";
  EXPECT_NEAR(pie_turn_position(0, 1), 0.5, 1e-12);
  EXPECT_NEAR(pie_turn_position(-1, 0), 0.75, 1e-12);
  ChartSegments chart;
  chart.segments = {{"a", 1, 1, 3, {}, 0.75}, {"b", 1, 2, 1, {}, 0.25}};
  chart.total = 4;
  EXPECT_EQ(pie_segment_at(chart, 0.0), 0u) << "a slice holds its start";
  EXPECT_EQ(pie_segment_at(chart, 0.75), 1u);
  EXPECT_EQ(pie_segment_at(chart, 0.7499), 0u);
  ChartSegments zero;
  zero.segments = {{"a", 1, 1, 0, {}}};
  EXPECT_FALSE(pie_segment_at(zero, 0.0));
  EXPECT_EQ(hover_colour({79, 99, 210, 255}), (ChartColour{79, 99, 210, 209}));
}

}  // namespace
}  // namespace tarnwick
