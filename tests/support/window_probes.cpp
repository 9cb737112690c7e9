/*
 * Finds where controls and list rows sit in the real window and sends input that waits for the
 * window to draw. ribbon_control_rect runs the ribbon's own plan on the app state, inside the
 * window's read, and offsets the chosen box by the band window's rectangle. drag and act count
 * frames before sending input and wait for a later one. list_row_rect uses table_drawn_with on the
 * GUI thread to rebuild the row's id inside the table found this frame.
 */
#include "support/window_probes.h"

#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include "ui/panels/ribbon.h"
#include "ui/panels/table_rows.h"
#include "ui/state/app_state.h"

namespace tarnwick::testing {

std::optional<PixelRect> ribbon_control_rect(RealWindow& window, std::string_view caption) {
  const auto band = window.window_rect("##faixa");
  if (!band) return std::nullopt;
  return window
      .read<std::optional<PixelRect>>([&](AppState& s, Toolkit& t) -> std::optional<PixelRect> {
        const Tree* tree = nullptr;
        // The read lock lives in `locked` until the lambda returns, so `tree` stays valid while
        // the plan uses it; with no analysis the plan gets null.
        std::optional<LockedTree::Read> locked;
        if (s.analysis) {
          locked.emplace(s.analysis->tree->read());
          tree = &**locked;
        }
        const RibbonBodyPlan plan = plan_ribbon_body(s, t, tree);
        for (size_t i = 0; i < plan.controls.size(); ++i) {
          if (plan.controls[i].caption != caption) continue;
          // Controls and layout boxes share one index; boxes are relative to the band, so band
          // left 10 with x 4, w 20 gives left 14, right 34.
          const RibbonBox& b = plan.layout.controls[i];
          return PixelRect{band->left + static_cast<int>(b.x), band->top + static_cast<int>(b.y),
                           band->left + static_cast<int>(b.x + b.w), band->top + static_cast<int>(b.y + b.h)};
        }
        return std::nullopt;
      })
      .value_or(std::nullopt);
}

void drag(RealWindow& window, int x, int y, int dx) {
  // Each step stands until the window has drawn two frames after it (the
  // first may have begun before it): on a busy machine a fixed pause can be
  // shorter than a frame.
  const auto step = [&](const auto& send) {
    const uint64_t before = window.frames();
    send();
    (void)window.drawn_after(before + 1, std::chrono::milliseconds(5000));
  };
  step([&] { window.move(x, y); });
  step([&] { window.button(1, true); });
  // Integer steps of a tenth: dx 55 gives 5, 11, 16 at i 1 to 3, and i 10 lands exactly on x + dx.
  for (int i = 1; i <= 10; ++i) step([&] { window.move(x + dx * i / 10, y); });
  step([&] { window.button(1, false); });
}

ImGuiTable* table_drawn_with(int columns) {
  ImGuiContext& g = *ImGui::GetCurrentContext();
  // The first table in the pool that was active in the current frame with this column count wins.
  for (int i = 0; i < g.Tables.GetMapSize(); ++i)
    if (ImGuiTable* t = g.Tables.TryGetMapData(i);
        t && t->ColumnsCount == columns && t->LastFrameActive == g.FrameCount)
      return t;
  return nullptr;
}

void act(RealWindow& window, const std::function<void()>& input, std::chrono::milliseconds quiet) {
  const uint64_t before = window.frames();
  input();
  EXPECT_TRUE(window.drawn_after(before + 1)) << "no frame after the input";
  window.settle(quiet);
}

void click_middle(RealWindow& window, const PixelRect& r) {
  act(window, [&] { window.click(mid_x(r), mid_y(r)); });
}

std::optional<PixelRect> list_row_rect(RealWindow& window, NodeId node) {
  return window.focused_item_rect([&]() -> std::optional<RealWindow::FocusTarget> {
    ImGuiTable* table = table_drawn_with(static_cast<int>(kListColumnCount));
    if (!table) return std::nullopt;
    // A row's selectable: its node id pushed inside the table's own id.
    const int n = static_cast<int>(node);
    return RealWindow::FocusTarget{ImHashStr("##r", 0, ImHashData(&n, sizeof(n), table->ID)), table->InnerWindow};
  });
}

}  // namespace tarnwick::testing
