#include "icons.h"

#include "invariant.h"

namespace tarnwick {

void paint_icon(ImDrawList* draw, ImVec2 min, float side, uint8_t icon, ImU32 colour, bool enabled) {
  invariant(icon < kIconCount, "icon index");
  const ImU32 c = enabled ? colour : IM_COL32(125, 125, 125, 255);
  const float u = side / 32.0f;
  draw->AddRect(ImVec2(min.x + 4 * u, min.y + 4 * u), ImVec2(min.x + 28 * u, min.y + 28 * u), c, 3 * u);
}

}  // namespace tarnwick
