// What the accessibility layer costs a frame of the main window: a finished
// analysis of 1,000,000 nodes with every folder and file group of the tree
// expanded, drawn headless, frame after frame, with the layer off (no
// bridge: what the program does without a bus) and on (the widgets'
// reports, the kept tree brought up to date, and the bridge's events with
// their messages on the bus). Four kinds of frame:
//   - "parado": nothing changes;
//   - "rolando": the tree scrolls one row a frame (rows leave and come);
//   - "renomeando": the size unit switches every frame, so every row's name
//     changes (announced once a second per row) and two of the ribbon's unit
//     toggles change state (announced every frame);
//   - "lista": the current folder switches every frame between the root and
//     a sub-folder, so every row and cell of the Detalhes table goes and
//     another comes.
// The bridge is the real one (ATK and its AT-SPI adaptor) when a session bus
// is there, else the layer runs alone. Whether a client listens depends on
// the bus: bench/access_bench.sh runs both cases on a private bus.
// Prints key=value pairs on its last line: medians of the CPU microseconds
// of a frame without the layer (off), with it (on), their difference (the
// layer's cost: the widgets' reports and the end of the frame), and of the
// end of the frame alone (the kept tree brought up to date, the bridge's
// signals, and the messages sent).
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench_support.h"
#include "headless_window.h"
#include "ui/access/accessibility.h"
#include "ui/panels/tree_view.h"

using namespace tarnwick;

namespace {

ImGuiWindow* tree_rows_window() {
  for (ImGuiWindow* w : ImGui::GetCurrentContext()->Windows)
    if (std::string_view(w->Name).ends_with("##arvore-linhas") ||
        std::string_view(w->Name).find("##arvore-linhas_") != std::string_view::npos)
      return w;
  return nullptr;
}

}  // namespace

int main(int argc, char** argv) {
  const int frames = argc > 1 ? std::atoi(argv[1]) : 2000;
  bench::HeadlessWindow window;
  std::unique_ptr<AppState>& state = window.state;
  state->analysis = wrap_loaded_tree(bench::build_synthetic_tree(1000000));
  state->analysis->control->elapsed_ms.store(4321);
  state->roots = {"/bench/raiz"};
  state->show_first_steps = false;
  {
    const auto locked = state->analysis->tree->read();
    expand_all_folders(state->tree_view, *locked, UINT64_MAX, true);
  }

  std::unique_ptr<AccessibilityBridge> bridge = AccessibilityBridge::start("/bench/raiz - Tarnwick", [] {});
  AccessibilityLayer* layer = accessibility_layer();
  const bool on_bus = bridge != nullptr;
  // Without a bus, the layer alone, with a bridge that does nothing.
  struct Silent : AccessibleSink {
    uint64_t changes = 0;  // objects added or removed, names announced
    void created(AccessibleNode&) override {}
    void added(AccessibleNode&, size_t, AccessibleNode&) override { ++changes; }
    void removed(AccessibleNode&, size_t, AccessibleNode&) override { ++changes; }
    void destroyed(AccessibleNode&) override {}
    void renamed(AccessibleNode&) override { ++changes; }
    void state_changed(AccessibleNode&, AccessibleStates, bool) override {}
    void focus_moved(AccessibleNode*, AccessibleNode*) override {}
  } silent;
  std::unique_ptr<AccessibilityLayer> alone;
  if (!layer) {
    alone = std::make_unique<AccessibilityLayer>("Tarnwick", "/bench/raiz - Tarnwick");
    layer = alone.get();
  }

  // One frame, the layer on or off; its CPU time (this thread), and the part
  // spent bringing the kept tree up to date and sending what changed.
  struct Times {
    double frame = 0, end = 0;
  };
  auto frame = [&](bool with_layer) {
    Times t;
    const double start = bench::thread_cpu_seconds();
    set_accessibility_layer(with_layer ? layer : nullptr);
    if (with_layer) bridge ? bridge->begin_frame() : layer->begin_frame();
    window.frame();
    if (with_layer) {
      const double end_start = bench::thread_cpu_seconds();
      const AccessibleWindow facts{"/bench/raiz - Tarnwick", true, ImGui::GetFocusID(), {0, 0, 1213, 716}};
      bridge ? (void)bridge->end_frame(facts) : (void)layer->end_frame(facts, AccessibilityLayer::Clock::now(), silent);
      if (bridge) bridge->serve();  // the messages go out
      t.end = bench::thread_cpu_seconds() - end_start;
    }
    t.frame = bench::thread_cpu_seconds() - start;
    return t;
  };
  for (int i = 0; i < 20; ++i) frame(true);  // the scan-end step, the first layouts, every object made

  using Change = void (*)(AppState&, int);
  const Change still = nullptr;
  const Change scroll = [](AppState&, int n) {
    if (ImGuiWindow* rows = tree_rows_window()) ImGui::SetScrollY(rows, static_cast<float>((n % 5000) * 22));
  };
  const Change rename = [](AppState& s, int n) { s.unit = n % 2 ? SizeUnit::KB : SizeUnit::MB; };
  static NodeId other_folder = 0;
  {
    const auto locked = state->analysis->tree->read();
    for (NodeId child : locked->children(0))
      if (locked->is_folder(child) && locked->child_count(child) > 5) other_folder = child;
  }
  const Change list = [](AppState& s, int n) { s.current = n % 2 ? other_folder : 0; };

  // Frames with and without the layer alternate, so that what else the
  // machine does weighs on both alike; medians, in microseconds.
  struct Phase {
    const char* name;
    Change change;
    double off = 0, on = 0, end = 0;
    uint64_t changes = 0;  // without a bus only
  } phases[] = {{"parado", still}, {"rolando", scroll}, {"renomeando", rename}, {"lista", list}};
  auto median_us = [](std::vector<double> v) {
    std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(v.size() / 2), v.end());
    return 1e6 * v[v.size() / 2];
  };
  for (Phase& p : phases) {
    const uint64_t changes_before = silent.changes;
    std::vector<double> off, on, end;
    for (int i = 0; i < frames; ++i) {
      if (p.change) p.change(*state, i);
      const bool first_on = i % 2 == 0;
      const Times a = frame(first_on);
      const Times b = frame(!first_on);
      const Times& with = first_on ? a : b;
      off.push_back((first_on ? b : a).frame);
      on.push_back(with.frame);
      end.push_back(with.end);
    }
    p.off = median_us(off);
    p.on = median_us(on);
    p.end = median_us(end);
    p.changes = silent.changes - changes_before;
  }

  std::printf("bridge=%s objects=%zu frames=%d", on_bus ? "on" : "off", layer->size(), frames);
  for (const Phase& p : phases)
    std::printf(" %s_off_us=%.1f %s_on_us=%.1f %s_layer_us=%.1f %s_end_frame_us=%.1f", p.name, p.off, p.name, p.on,
                p.name, p.on - p.off, p.name, p.end);
  if (!on_bus)
    for (const Phase& p : phases) std::printf(" %s_changes=%llu", p.name, static_cast<unsigned long long>(p.changes));
  std::printf("\n");
  set_accessibility_layer(bridge ? layer : nullptr);
  return 0;
}
