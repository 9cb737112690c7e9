// The program's own commands: options, help, exit, restart with
// administrator rights, messages, the first-steps tasks and the quick search.
#include <array>

#include "base/invariant.h"
#include "ui/commands/commands_internal.h"
#include "ui/dialogs/options_dialog.h"
#include "ui/state/analysis.h"
#include "ui/state/app_state.h"
#include "ui/views/view_memo.h"

namespace tarnwick {
namespace {

constexpr std::array<const char*, kTaskCount> kTaskTexts{
    "Analisar o espaço em disco e exportar um relatório",
    "Mostrar os 100 maiores arquivos",
    "Mostrar estatísticas sobre tipos de arquivo",
    "Mostrar estatísticas sobre os proprietários dos arquivos",
    "Encontrar arquivos duplicados",
    "Encontrar arquivos muito antigos",
    "Encontrar arquivos muito grandes",
    "Localizar arquivos temporários",
};

// The views of the tasks that only switch the view.
constexpr std::array<ViewTab, 5> kTaskViews{ViewTab::Detalhes, ViewTab::Maiores, ViewTab::Extensoes,
                                            ViewTab::Usuarios, ViewTab::Duplicados};

constexpr const char* kTemporaryMasks = "*.tmp;*.temp;~$*;*.bak;*.dmp";

// Files of any size and age whose name matches `text`; the Buscar view runs
// the search when it is drawn next.
void ask_for_find(AppState& state, std::string text, bool is_regex = false) {
  state.find.query = FindQuery{};
  state.find.query.text = std::move(text);
  state.find.query.is_regex = is_regex;
  state.find.query.kind = FindKind::Arquivos;
  state.find.min_mb = 0;
  state.find.rerun = true;
  state.view = ViewTab::Buscar;
}

}  // namespace

const char* task_text(uint8_t task) {
  invariant(task < kTaskCount, "a task id in range");
  return kTaskTexts[task];
}

void run_command(AppState& state, Toolkit&, OpenOptions& c) {
  const uint8_t page = c.page < kOptionsPageCount ? c.page : 0;
  state.options_dialog = open_options_dialog(state.prefs, page);
}

void run_command(AppState& state, Toolkit& toolkit, ApplyOptions& c) {
  invariant(c.prefs != nullptr, "options to apply");
  apply_options(state, toolkit, std::move(*c.prefs));
}

void run_command(AppState& state, Toolkit&, ShowHelp&) { state.show_help = true; }

void run_command(AppState&, Toolkit& toolkit, Exit&) { toolkit.window.close = true; }

void run_command(AppState& state, Toolkit& toolkit, RestartAsAdmin&) {
  std::vector<std::string> args{"--elevado"};
  // The root's own bytes: a name that is not UTF-8 must reach the new
  // instance unchanged, or it would analyse another path.
  if (!state.source_index && state.roots.size() == 1 && state.analysis) args.push_back(state.roots[0]);
  auto relaunched = command_ops(state).relaunch_elevated(args);
  if (relaunched)
    toolkit.window.close = true;
  else
    show_message_owned_text(state, "Iniciar como administrador", std::move(relaunched.error()));
}

void run_command(AppState& state, Toolkit&, QuickSearch& c) {
  // The previous result stays on screen until the new search has run.
  ask_for_find(state, std::move(c.text), c.is_regex);
}

void run_command(AppState& state, Toolkit& toolkit, RunTask& c) {
  if (c.task >= kTaskCount) return;
  if (state.show_first_steps || !state.analysis) {
    // The picker is asked before anything changes: cancelling it leaves the
    // window and the analysis as they were.
    if (!choose_and_analyze(state, toolkit)) return;
    state.show_first_steps = false;
    if (!state.analysis) return;
  }
  state.selection.clear();
  if (c.task < kTaskViews.size()) {
    state.view = view_shown_in_mode(state.prefs.modo_aplicacao, kTaskViews[c.task]);
    return;
  }
  switch (c.task) {
    case 5:
      ask_for_find(state, {});
      state.find.query.unchanged_days = 1095;
      break;
    case 6:
      ask_for_find(state, {});
      state.find.min_mb = 100;
      break;
    default:
      ask_for_find(state, kTemporaryMasks);
      break;
  }
  state.find.result.reset();
}

void run_command(AppState& state, Toolkit&, ShowMessage& c) {
  show_message_owned_text(state, c.title, std::move(c.text));
}

}  // namespace tarnwick
