#include "ui/frame/app.h"

#ifdef __GLIBC__
#include <malloc.h>
#endif

#include <cstdio>
#include <cstdlib>

#include "base/invariant.h"
#include "base/winutil.h"
#include "desktop/app_paths.h"
#include "desktop/drives.h"
#include "desktop/elevation.h"
#include "desktop/end_signals.h"
#include "desktop/fs.h"
#include "desktop/icon.h"
#include "settings/profile.h"
#include "ui/dialogs/options_dialog.h"
#include "ui/frame/frame.h"
#include "ui/shell/fonts.h"
#include "ui/shell/png_codec.h"
#include "ui/shell/shell.h"
#include "ui/state/analysis.h"
#include "ui/state/display_prefs.h"

namespace tarnwick {
namespace {

// The profile folder of a screenshot run; without it, nothing is read or written.
constexpr const char* kTestProfileVariable = "TRWK_PERFIL_TESTE";

Preferences load_user_preferences() { return stored_preferences(open_app_data(app_data_folder())); }

// A command on a million items makes lists of a million ids (4 MB each) and
// lets them go a frame later. By default the allocator hands such blocks
// back to the system at once and asks for fresh pages the next time, and a
// fresh page costs a fault on first touch: on a busy or virtual machine the
// faults of a few such lists took half of a 50 ms frame. Blocks under 32 MB
// come from the heap, and up to 64 MB of it stays with the program for the
// next command. The tree's own arrays are larger and are mapped as before.
void keep_freed_memory_for_reuse() {
#ifdef __GLIBC__
  mallopt(M_MMAP_THRESHOLD, 32 << 20);
  mallopt(M_TRIM_THRESHOLD, 64 << 20);
#endif
}

// The start paths `ao_iniciar` asks for, of those that still exist, each in
// the folded form the analysis reads: "/a/elo/" is judged as the link
// "/a/elo" and dropped, not taken to sink the start of the others.
std::vector<std::string> startup_roots(const AppState& state) {
  std::vector<std::string> candidates;
  switch (state.prefs.ao_iniciar) {
    case StartAction::Nada:
      break;
    case StartAction::Ultima:
      if (!state.store.recent.empty()) candidates.push_back(state.store.recent.front());
      break;
    case StartAction::Caminhos:
      candidates = state.prefs.caminhos_iniciais;
      break;
  }
  for (std::string& path : candidates) path = make_absolute(path);
  std::erase_if(candidates, [](const std::string& path) { return !is_real_folder(path); });
  return candidates;
}

class MainWindow : public ShellApp {
 public:
  explicit MainWindow(std::unique_ptr<AppState> state) : state_(std::move(state)) {}
  // The window is already off the screen: a save under way, the exports and
  // the confirmed moves finish, within one limit from the close.
  ~MainWindow() override { finish_work_at_close(*state_, std::chrono::steady_clock::now() + kCloseLimit); }
  void update(Toolkit& toolkit) override { update_frame(*state_, toolkit); }

 private:
  std::unique_ptr<AppState> state_;
};

}  // namespace

CommandLine parse_command_line(const std::vector<std::string>& args) {
  CommandLine line;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    const bool has_value = i + 1 < args.size();
    if (!is_valid_utf8(arg)) {
      line.path = arg;
    } else if (arg == "--aba" || arg == "--pagina") {
      if (!has_value) continue;
      const std::string& value = args[++i];
      if (is_valid_utf8(value)) (arg == "--aba" ? line.tab : line.page) = value;
    } else if (arg == "--screenshot") {
      if (has_value) line.screenshot_path = args[++i];
    } else if (arg == "--claro") {
      line.light_switch = true;
    } else if (arg == "--escuro") {
      line.dark_switch = true;
    } else if (arg == "--elevado" || arg == "--sem-elevar") {
      line.no_elevation = true;
    } else {
      line.path = arg;
    }
  }
  return line;
}

const StartupOps& system_startup_ops() {
  static constexpr StartupOps ops{is_process_elevated, load_user_preferences, relaunch_elevated};
  return ops;
}

bool relaunch_elevated_if_asked(const CommandLine& line, const std::vector<std::string>& args, const StartupOps& ops) {
  if (line.screenshot_path || line.no_elevation) return false;
  if (ops.is_elevated()) return false;
  if (!ops.load_preferences().sempre_admin) return false;
  // First, where no option can take it as its value (an option with a value
  // takes the next argument, whatever it is).
  std::vector<std::string> relaunch_args{"--elevado"};
  relaunch_args.insert(relaunch_args.end(), args.begin(), args.end());
  return ops.relaunch(relaunch_args).ok();
}

std::unique_ptr<AppState> create_app(Toolkit& toolkit, CommandLine line, std::optional<SplashHandle> splash) {
  keep_freed_memory_for_reuse();
  install_fonts_and_styles();
  auto state = std::make_unique<AppState>();
  state->repaint = toolkit.repaint;
  const bool screenshot = line.screenshot_path.has_value();

  std::optional<std::string> folder;
  if (screenshot) {
    if (const char* test_profile = std::getenv(kTestProfileVariable); test_profile && *test_profile)
      folder = test_profile;
  } else {
    folder = app_data_folder();
  }
  state->store = open_app_data(std::move(folder));
  state->prefs = stored_preferences(state->store);
  if (line.dark_switch)
    state->prefs.tema = Theme::Escuro;
  else if (line.light_switch)
    state->prefs.tema = Theme::Claro;
  state->metric = stored_size_metric(state->store);
  state->unit = stored_size_unit(state->store);

  const ViewTab first_view = line.tab ? view_tab_by_id(*line.tab).value_or(ViewTab::Detalhes) : ViewTab::Detalhes;
  state->view = first_view;
  state->drives = list_drives();
  state->elevated = is_process_elevated();
  state->screenshot_path = line.screenshot_path;
  // A view whose tab the mode hides gives way here, as it does whenever
  // the display preferences are applied.
  apply_display_preferences(*state, toolkit);

  bool started = false;
  if (line.path) {
    start_analysis_of_path(*state, toolkit.repaint, std::move(*line.path));
    started = true;  // a refused start leaves its message box, not the first steps
  } else if (!screenshot) {
    std::vector<std::string> roots = startup_roots(*state);
    if (!roots.empty()) {
      start_analysis(*state, toolkit.repaint, std::move(roots));
      started = true;
    }
  }
  if (!started) state->show_first_steps = state->prefs.inicio;

  if (line.tab == "opcoes") {
    const uint8_t page = line.page ? options_page_by_id(*line.page).value_or(0) : 0;
    state->options_dialog = open_options_dialog(state->prefs, page);
    state->show_first_steps = false;
  } else if (line.tab == "arquivo") {
    state->file_menu = 0;
    state->show_first_steps = false;
  }

  state->splash = std::move(splash);
  return state;
}

WindowOptions main_window_options(const CommandLine& line) {
  auto icon = decode_png(window_icon_png());
  invariant(icon.ok(), "ícone válido");
  WindowOptions options;
  options.title = "Tarnwick";
  options.app_id = "tarnwick";
  options.width = 1213;
  options.height = 716;
  options.min_width = 820;
  options.min_height = 520;
  options.icon = std::move(*icon);
  options.background = line.screenshot_path.has_value();
  return options;
}

int app_main(int argc, char** argv) {
  const std::vector<std::string> args(argv + std::min(argc, 1), argv + argc);
  CommandLine line = parse_command_line(args);
  if (relaunch_elevated_if_asked(line, args)) return 0;

  const WindowOptions options = main_window_options(line);
  std::optional<SplashHandle> splash;
  if (!line.screenshot_path) splash = start_splash();
  auto result = run_native(options, [&line, &splash](Toolkit& toolkit) -> std::unique_ptr<ShellApp> {
    auto state = create_app(toolkit, std::move(line), std::move(splash));
    // A logout or a closed terminal ends the program as the close does: no
    // temporary file is left, and the earlier files stay as they were.
    end_on_termination_signals(state->temporaries);
    return std::make_unique<MainWindow>(std::move(state));
  });
  if (splash) close_splash(*splash);
  if (!result) {
    std::fprintf(stderr, "Error: %s\n", result.error().c_str());
    return 1;
  }
  return *result;
}

}  // namespace tarnwick
