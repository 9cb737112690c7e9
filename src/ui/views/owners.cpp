#include <imgui.h>

#include "base/winutil.h"
#include "ui/jobs/jobs.h"
#include "ui/jobs/start_registered.h"
#include "ui/state/app_state.h"
#include "ui/views/stats_pages.h"
#include "ui/views/stats_rows.h"
#include "ui/views/stats_table.h"
#include "ui/views/views.h"
#include "ui/widgets/focus.h"
#include "ui/widgets/widgets.h"

namespace tarnwick {

void start_owners_job(AppState& state, const Tree& tree, OwnerNameLookup lookup) {
  if (!state.analysis) return;
  const NodeId folder = state.current;
  const uint64_t total = tree.is_live(folder) ? tree.files(folder) : 0;
  auto cancel = new_cancel_flag();
  auto progress = std::make_shared<std::atomic<uint64_t>>(0);
  // An older computation gives way: dropping it raises its flag.
  const OwnersJob* job = start_registered<OwnersJob>(
      state.jobs, {.repaint = state.repaint, .cancel = cancel, .tree = state.analysis->tree, .replace = true},
      [folder, lookup = std::move(lookup), cancel, progress, repaint = state.repaint](
          TreeAccess& access, const std::atomic<bool>&, const Sender<std::vector<OwnerTotal>>& sender) {
        run_owners_job(access, folder, lookup, cancel, progress, sender, repaint);
      },
      progress, total, folder);
  if (!job) {
    show_message(state, "Usuários", "Não foi possível iniciar o cálculo dos proprietários.");
    return;
  }
  state.owners = idle_owners_state();
}

bool OwnersJob::step(AppState& state, Toolkit&) {
  if (auto message = receiver.try_receive()) {
    state.owners.result = std::move(*message);
    state.owners.folder = folder;
    return false;
  }
  if (!receiver.disconnected()) return true;
  show_message(state, "Usuários", "O cálculo dos proprietários falhou e foi interrompido.");
  return false;
}

void OwnersJob::stopped(AppState& state) { state.owners = idle_owners_state(); }

void reset_owners(AppState& state) {
  state.jobs.drop<OwnersJob>();
  state.owners = idle_owners_state();
}

void owners_page(AppState& state, const Tree& tree, CommandQueue&) {
  OwnersState& owners = state.owners;
  const OwnersJob* job = state.jobs.find<OwnersJob>();
  text_label("Descobrir o proprietário exige consultar arquivo por arquivo, por isso é feito só quando você pede.");
  // The folder's name is painted over an unlabelled button, so that "##" or
  // "%" in it shows as it is.
  const std::string caption = "Calcular para “" + std::string(tree.name(state.current)) + "”";
  const ImVec2 text = ImGui::CalcTextSize(caption.data(), caption.data() + caption.size());
  const ImGuiStyle& style = ImGui::GetStyle();
  const bool finished = state.analysis && state.analysis->control && state.analysis->control->done.load();
  const bool enabled = finished && !job;
  ImGui::BeginDisabled(!enabled);
  const ImVec2 pos = ImGui::GetCursorScreenPos();
  const bool clicked =
      push_button("##calcular", ImVec2(text.x + 2 * style.FramePadding.x, text.y + 2 * style.FramePadding.y), caption);
  ImGui::GetWindowDrawList()->AddText(ImVec2(pos.x + style.FramePadding.x, pos.y + style.FramePadding.y),
                                      ImGui::GetColorU32(ImGuiCol_Text), caption.data(),
                                      caption.data() + caption.size());
  ImGui::EndDisabled();
  if (clicked && enabled) start_owners_job(state, tree);

  if (job) {
    spinner(ImGui::GetFontSize() * 0.6f);
    ImGui::SameLine();
    const std::string counter =
        format_count(job->progress->load()) + " de " + format_count(job->total) + " arquivos (Esc cancela)";
    text_label(counter, false, "##progresso");
    return;
  }
  if (!owners.result || !owners.folder) return;
  const std::string heading =
      "Resultado para: " + (tree.is_live(*owners.folder) ? display_text(node_path(tree, *owners.folder)) : std::string());
  text_label(heading, false, "##resultado");
  const auto rows = owner_table_rows(*owners.result);
  build_extension_table("proprietarios", "Proprietário", rows, nullptr, state.metric, state.unit, state.dark, 3,
                        state.panel_keys);
}

}  // namespace tarnwick
