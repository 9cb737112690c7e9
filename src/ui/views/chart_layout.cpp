#include "chart_layout.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <numbers>

#include "ui/panels/tree_view.h"

namespace tarnwick {
namespace {

using Wide = unsigned __int128;
constexpr Wide kMaxFigure = std::numeric_limits<uint64_t>::max();

}  // namespace

const std::array<ChartColour, 10>& chart_palette() {
  static const std::array<ChartColour, 10> colours{{
      {79, 99, 210, 255},
      {28, 150, 136, 255},
      {214, 132, 20, 255},
      {170, 76, 150, 255},
      {66, 135, 190, 255},
      {188, 82, 72, 255},
      {96, 140, 60, 255},
      {126, 100, 180, 255},
      {150, 118, 70, 255},
      {96, 110, 128, 255},
  }};
  return colours;
}

ChartColour hover_colour(ChartColour c) {
  // The colours are premultiplied: scaling every channel by 0.82 is the same
  // colour at 82 % opacity, which is how the toolkit (straight alpha) takes it.
  const int alpha = std::clamp(static_cast<int>(c.a * 0.82 + 0.5), 0, 255);
  return {c.r, c.g, c.b, static_cast<uint8_t>(alpha)};
}

std::optional<ChartSegments> build_chart_segments(const Tree& tree, NodeId folder, SizeMetric metric,
                                                  uint32_t max_items, uint64_t free_space) {
  // The shown children are kept in a heap of at most `max_items` whose top
  // is the smallest; everything pushed out of it goes to the rest. A folder
  // of a million children is read once and nothing of it is stored.
  auto larger = [](const auto& a, const auto& b) { return a.first != b.first ? a.first > b.first : a.second > b.second; };
  const size_t limit = max_items;
  std::vector<std::pair<uint64_t, NodeId>> pairs;
  pairs.reserve(std::min<size_t>(limit, 256));
  // Sums are wide: children of sparse files can add up past 2^64, and the
  // shares must still add up to one turn. Only the figures shown saturate.
  Wide rest = 0;
  // A removed node has left its parent's list, so the children are live.
  // They are read a batch at a time, each with its figure.
  const Tree::Figure figure = measure_figure(metric);
  std::array<std::pair<uint64_t, NodeId>, 512> batch;
  NodeId cursor = tree.first_child(folder);
  while (const size_t n = tree.read_children(cursor, figure, batch)) {
    for (size_t i = 0; i < n; ++i) {
      const std::pair<uint64_t, NodeId> pair = batch[i];
      if (pair.first == 0) continue;
      if (pairs.size() < limit) {
        pairs.push_back(pair);
        std::push_heap(pairs.begin(), pairs.end(), larger);
      } else if (limit > 0 && larger(pair, pairs.front())) {
        rest += pairs.front().first;
        std::pop_heap(pairs.begin(), pairs.end(), larger);
        pairs.back() = pair;
        std::push_heap(pairs.begin(), pairs.end(), larger);
      } else {
        rest += pair.first;
      }
    }
  }
  if (pairs.empty() && rest == 0) return std::nullopt;
  std::sort_heap(pairs.begin(), pairs.end(), larger);
  const size_t shown = pairs.size();

  Wide total = rest + free_space;
  for (size_t rank = 0; rank < shown; ++rank) total += pairs[rank].first;
  auto share = [&](Wide value) { return std::min(1.0, static_cast<double>(value) / static_cast<double>(total)); };
  auto shown_figure = [](Wide value) { return static_cast<uint64_t>(std::min<Wide>(value, kMaxFigure)); };

  ChartSegments chart;
  chart.segments.reserve(shown + 2);
  for (size_t rank = 0; rank < shown; ++rank) {
    const auto [value, node] = pairs[rank];
    chart.segments.push_back({std::string(tree.name(node)), 1, node, value, chart_palette()[rank % 10], share(value)});
  }
  if (rest > 0) chart.segments.push_back({"Demais itens", 0, 0, shown_figure(rest), kRestColour, share(rest)});
  if (free_space > 0) chart.segments.push_back({"Espaço livre", 0, 0, free_space, kFreeSpaceColour, share(free_space)});
  chart.total = shown_figure(total);
  std::stable_sort(chart.segments.begin(), chart.segments.end(),
                   [](const ChartSegment& a, const ChartSegment& b) { return a.value > b.value; });
  return chart;
}

bool chart_shows_free_space(NodeId folder, bool root_is_drive_root, bool preference, SizeMetric metric) {
  return folder == 0 && root_is_drive_root && preference && metric != SizeMetric::Arquivos;
}

namespace {

void layout_range(std::span<const std::pair<uint64_t, uint64_t>> items, ChartRect rect,
                  std::vector<std::pair<uint64_t, ChartRect>>& out) {
  // An explicit stack keeps a long, lopsided list from growing the call
  // stack with it.
  struct Job {
    size_t begin, end;
    ChartRect rect;
  };
  std::vector<Job> stack{{0, items.size(), rect}};
  while (!stack.empty()) {
    const Job job = stack.back();
    stack.pop_back();
    const size_t n = job.end - job.begin;
    if (n == 0) continue;
    if (n == 1) {
      out.emplace_back(items[job.begin].second, job.rect);
      continue;
    }
    Wide total = 0;
    for (size_t i = job.begin; i < job.end; ++i) total += items[i].first;
    Wide acc = 0;
    size_t j = 0;
    while (j < n - 1) {
      const uint64_t w = items[job.begin + j].first;
      if (!(2 * acc + w - (w % 2) < total)) break;
      acc += w;
      ++j;
    }
    if (j == 0) {
      j = 1;
      acc = items[job.begin].first;
    }
    const double ratio = total == 0 ? 0.0 : std::min(1.0, static_cast<double>(acc) / static_cast<double>(total));
    ChartRect first = job.rect, second = job.rect;
    if (job.rect.width() >= job.rect.height()) {
      const float x = job.rect.left + static_cast<float>(ratio * job.rect.width());
      first.right = x;
      second.left = x;
    } else {
      const float y = job.rect.top + static_cast<float>(ratio * job.rect.height());
      first.bottom = y;
      second.top = y;
    }
    // The second part is pushed first so the first is laid out first.
    stack.push_back({job.begin + j, job.end, second});
    stack.push_back({job.begin, job.begin + j, first});
  }
}

}  // namespace

int treemap_label_lines(float width, float height, float zoom) {
  const auto snapped = [](float v) { return std::round(v * 8.0f) / 8.0f; };
  const float w = snapped(width), h = snapped(height);
  if (!(h > 20 * zoom && w > 56 * zoom)) return 0;
  return h > 40 * zoom ? 2 : 1;
}

void layout_treemap(std::span<const std::pair<uint64_t, uint64_t>> items, ChartRect rect,
                    std::vector<std::pair<uint64_t, ChartRect>>& out) {
  layout_range(items, rect, out);
}

double pie_turn_position(double dx, double dy) {
  double p = std::fmod((std::atan2(dy, dx) + std::numbers::pi / 2) / (2 * std::numbers::pi), 1.0);
  if (p < 0) p += 1.0;
  if (p >= 1.0) p = 0.0;
  return p;
}

std::optional<size_t> pie_segment_at(const ChartSegments& chart, double p) {
  double start = 0;
  for (size_t i = 0; i < chart.segments.size(); ++i) {
    const double end = start + chart.segments[i].share;
    if (start <= p && p < end) return i;
    start = end;
  }
  return std::nullopt;
}

}  // namespace tarnwick
