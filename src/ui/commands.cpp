#include "commands.h"

#include "analysis.h"
#include "invariant.h"
#include "mod.h"

namespace tarnwick {
namespace {

template <class... Ts>
struct Overloaded : Ts... {
  using Ts::operator()...;
};
template <class... Ts>
Overloaded(Ts...) -> Overloaded<Ts...>;

}  // namespace

void execute_command(AppState& state, Toolkit& toolkit, Command command) {
  std::visit(Overloaded{
                 [&](Analyze& c) { start_analysis_of_path(state, toolkit.repaint, std::move(c.path)); },
                 [&](ApplyOptions& c) {
                   invariant(c.prefs != nullptr, "options to apply");
                   apply_options(state, toolkit, std::move(*c.prefs));
                 },
                 [&](ShowMessage& c) { show_message_owned_text(state, c.title, std::move(c.text)); },
                 [&](SelectView& c) { state.view = c.view; },
                 [&](ShowHelp&) { state.show_help = true; },
                 [&](auto&) {},
             },
             command);
}

bool can_run(const AppState&, const Tree*, const Command&) { return true; }

}  // namespace tarnwick
