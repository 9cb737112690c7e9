// The Gráfico view's segments and the memo that keeps the last ones built,
// apart from the layout's decisions so that the view's state can hold them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/format.h"
#include "engine/model.h"

namespace tarnwick {

// RGBA, premultiplied as the chart colours are given.
struct ChartColour {
  uint8_t r = 0, g = 0, b = 0, a = 255;
  bool operator==(const ChartColour&) const = default;
};

struct ChartSegment {
  std::string label;  // the child's display name, "Demais itens" or "Espaço livre"
  uint32_t kind = 0;  // 1 a node; 0 the rest or the free space
  NodeId node = 0;
  uint64_t value = 0;  // saturated at the 64-bit maximum (only the rest can reach it)
  ChartColour colour;
  double share = 0;  // of the chart's total, summed without overflow: the shares add up to 1
  bool operator==(const ChartSegment&) const = default;
};

struct ChartSegments {
  std::vector<ChartSegment> segments;  // by value, largest first
  uint64_t total = 0;                  // shown values + rest + free space, saturated
};

// The last segments built, with what they were built from: a frame that
// asks again with the same inputs draws the same picture without reading
// the folder's children again.
struct ChartMemo {
  bool valid = false;
  uint64_t view_generation = 0;
  uint64_t tree_generation = 0;
  NodeId folder = 0;
  SizeMetric metric = SizeMetric::Alocado;
  uint32_t max_items = 0;
  uint64_t free_space = 0;
  std::optional<ChartSegments> chart;
};

}  // namespace tarnwick
