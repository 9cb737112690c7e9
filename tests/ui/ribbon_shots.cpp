// Pictures of the ribbon for looking at: the real window, one tab shown,
// optionally with one of its drop-down menus open, captured like a
// screenshot run.
//   ribbon_shots OUT.png escuro|claro TAB [expandir|exportar] FOLDER
#include <imgui.h>
#include <imgui_internal.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "ui/frame/app.h"
#include "ui/frame/frame.h"
#include "ui/panels/ribbon_controls.h"
#include "ui/state/app_state.h"

using namespace tarnwick;

namespace {

// The menu button's popup id: the body band's child window, then the tab
// and the control's place in the table, as the body pushes them.
ImGuiID menu_id(uint8_t tab, int control) {
  for (ImGuiWindow* w : GImGui->Windows) {
    if (!std::string_view(w->Name).starts_with("##janela/##faixa")) continue;
    const int t = tab;
    ImGuiID seed = ImHashData(&t, sizeof(int), w->ID);
    seed = ImHashData(&control, sizeof(int), seed);
    return ImHashStr("##menu", 0, seed);
  }
  return 0;
}

class Shots : public ShellApp {
 public:
  Shots(std::unique_ptr<AppState> state, uint8_t tab, int menu) : state_(std::move(state)), tab_(tab), menu_(menu) {}
  void update(Toolkit& toolkit) override {
    state_->ribbon_tab = tab_;
    state_->show_first_steps = false;
    if (tab_ == kContextualTab && state_->selection.empty() && state_->listed_rows.size() > 2)
      state_->selection = {state_->listed_rows[0], state_->listed_rows[2]};
    if (menu_ >= 0 && ++frames_ == 90) ImGui::OpenPopupEx(menu_id(tab_, menu_));
    update_frame(*state_, toolkit);
  }

 private:
  std::unique_ptr<AppState> state_;
  uint8_t tab_;
  int menu_;
  int frames_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 5) {
    std::fprintf(stderr, "ribbon_shots OUT.png escuro|claro TAB [expandir|exportar] FOLDER\n");
    return 2;
  }
  CommandLine line;
  line.screenshot_path = argv[1];
  line.dark_switch = std::string(argv[2]) == "escuro";
  line.light_switch = !line.dark_switch;
  const auto tab = static_cast<uint8_t>(std::atoi(argv[3]));
  int menu = -1;
  if (argc > 5) menu = std::string(argv[4]) == "exportar" ? 13 : (tab == 3 ? 34 : 12);
  line.path = argv[argc - 1];
  line.no_elevation = true;
  WindowOptions options;
  options.title = "Tarnwick";
  options.width = 1213;
  options.height = 716;
  options.background = true;
  auto result = run_native(options, [&](Toolkit& toolkit) -> std::unique_ptr<ShellApp> {
    return std::make_unique<Shots>(create_app(toolkit, line, std::nullopt), tab, menu);
  });
  if (!result) {
    std::fprintf(stderr, "%s\n", result.error().c_str());
    return 1;
  }
  return *result;
}
