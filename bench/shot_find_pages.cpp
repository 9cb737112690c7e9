// Not a benchmark: screenshots of the Buscar page with hits and of the
// Duplicados page with marked groups, over a real folder, through the real
// window and its screenshot run. Each capture is its own window.
//
//   xvfb-run -a shot_find_pages PATH OUT_PREFIX
//
// writes OUT_PREFIX-buscar-escuro.png, -buscar-claro.png,
// -duplicados-escuro.png and -duplicados-claro.png.
#include <cstdio>
#include <string>

#include "ui/frame/app.h"
#include "ui/frame/frame.h"
#include "ui/jobs/move_job.h"
#include "ui/state/app_state.h"
#include "ui/views/duplicate_rows.h"

// After the program's headers: Xlib's macros would rename their identifiers.
#include <X11/Xlib.h>

using namespace tarnwick;

namespace {

// The main window, with the page's state filled in once the scan has ended.
class PageShot : public ShellApp {
 public:
  PageShot(std::unique_ptr<AppState> state, bool duplicates) : state_(std::move(state)), duplicates_(duplicates) {}
  void update(Toolkit& toolkit) override {
    AppState& s = *state_;
    if (!filled_ && s.analysis && s.analysis->control->done.load()) {
      filled_ = true;
      s.show_first_steps = false;
      if (duplicates_) fill_duplicates(s);
      else fill_find(s);
    }
    update_frame(s, toolkit);
  }

 private:
  static void fill_find(AppState& s) {
    s.view = ViewTab::Buscar;
    s.find.query.text = "*.jpg;*.pdf";
    s.find.min_mb = 0.01;
    s.find.rerun = true;
  }
  static void fill_duplicates(AppState& s) {
    s.view = ViewTab::Duplicados;
    s.duplicates.criterion = DuplicateCriterion::name_size;
    s.duplicates.min_kib = 4;
    DuplicateProgress progress;
    {
      auto tree = s.analysis->tree->read();
      s.duplicates.result =
          find_duplicates(collect_duplicate_candidates(*tree, 0, 4096), s.duplicates.criterion, progress);
    }
    apply_mark_toggles(s.duplicates.marks.marked, mark_copies_toggles(*s.duplicates.result));
    s.duplicates.marks.unreadable = 3;  // shows how the count reads after the summary
  }
  std::unique_ptr<AppState> state_;
  bool duplicates_;
  bool filled_ = false;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "uso: shot_find_pages PASTA PREFIXO\n");
    return 2;
  }
  XInitThreads();
  int status = 0;
  for (bool duplicates : {false, true}) {
    for (bool dark : {true, false}) {
      CommandLine line;
      line.path = argv[1];
      line.screenshot_path = std::string(argv[2]) + (duplicates ? "-duplicados" : "-buscar") +
                             (dark ? "-escuro.png" : "-claro.png");
      line.dark_switch = dark;
      line.light_switch = !dark;
      line.no_elevation = true;
      WindowOptions options;
      options.title = "Tarnwick";
      options.width = 1213;
      options.height = 716;
      options.background = true;
      auto result = run_native(options, [&](Toolkit& toolkit) -> std::unique_ptr<ShellApp> {
        return std::make_unique<PageShot>(create_app(toolkit, line, std::nullopt), duplicates);
      });
      if (!result || *result != 0) status = 1;
    }
  }
  finish_moves(kExitItemLimit, std::chrono::seconds(60));
  std::fflush(nullptr);
  std::_Exit(status);
}
