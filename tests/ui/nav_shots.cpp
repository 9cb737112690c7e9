// Pictures of the target bar, the navigation bar, the file page and the
// first steps for looking at: the real window, captured like a screenshot
// run, with the state that no command-line switch reaches.
//   nav_shots OUT.png escuro|claro WHAT [FOLDER]
// WHAT: lado1 .. lado4 (the file page showing that side page), primeiros (the
// first-steps window), estreito (a window 1000 px wide), fundo (a folder
// 4,000 levels deep built in memory is current), fundo-menu (the same with
// the hidden levels' popup open).
#include <imgui.h>
#include <imgui_internal.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "ui/frame/app.h"
#include "ui/frame/frame.h"
#include "ui/state/app_state.h"

using namespace tarnwick;

namespace {

// The hidden levels' popup id: the navigation band's child window, where
// the breadcrumbs ask for it without an id pushed.
ImGuiID hidden_levels_menu_id() {
  for (ImGuiWindow* w : GImGui->Windows)
    if (std::string_view(w->Name).starts_with("##janela/##navegacao")) return ImHashStr("##niveis-ocultos", 0, w->ID);
  return 0;
}

OpenAnalysis deep_analysis(NodeId& deepest) {
  Tree tree("/fundo");
  deepest = 0;
  for (int i = 0; i < 4000; ++i) {
    ScanEntry e;
    e.name = "nivel-" + std::to_string(i);
    e.flags = kFolder;
    std::vector<ScanEntry> one;
    one.push_back(std::move(e));
    add_scanned_children(tree, deepest, std::move(one));
    deepest = tree.first_child(deepest);
  }
  OpenAnalysis analysis{make_shared_tree(std::move(tree)), std::make_shared<ScanControl>(),
                        std::chrono::steady_clock::now()};
  analysis.control->done.store(true);
  return analysis;
}

class Shots : public ShellApp {
 public:
  Shots(std::unique_ptr<AppState> state, std::string what) : state_(std::move(state)), what_(std::move(what)) {}
  void update(Toolkit& toolkit) override {
    ++frames_;
    state_->show_first_steps = what_ == "primeiros";
    if (what_.starts_with("lado")) state_->file_menu = static_cast<uint8_t>(what_.back() - '0');
    if (what_.starts_with("fundo") && frames_ == 1) {
      NodeId deepest = 0;
      state_->analysis = deep_analysis(deepest);
      state_->roots = {"/fundo"};
      state_->target_text = "/fundo";
      state_->current = deepest;
    }
    if (what_ == "fundo-menu" && frames_ == 90) ImGui::OpenPopupEx(hidden_levels_menu_id());
    update_frame(*state_, toolkit);
  }

 private:
  std::unique_ptr<AppState> state_;
  std::string what_;
  int frames_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "nav_shots OUT.png escuro|claro WHAT [FOLDER]\n");
    return 2;
  }
  CommandLine line;
  line.screenshot_path = argv[1];
  line.dark_switch = std::string(argv[2]) == "escuro";
  line.light_switch = !line.dark_switch;
  const std::string what = argv[3];
  if (argc > 4) line.path = argv[4];
  line.no_elevation = true;
  WindowOptions options;
  options.title = "Tarnwick";
  options.width = what == "estreito" ? 1000 : 1213;
  options.height = 716;
  options.background = true;
  auto result = run_native(options, [&](Toolkit& toolkit) -> std::unique_ptr<ShellApp> {
    return std::make_unique<Shots>(create_app(toolkit, line, std::nullopt), what);
  });
  if (!result) {
    std::fprintf(stderr, "%s\n", result.error().c_str());
    return 1;
  }
  return *result;
}
