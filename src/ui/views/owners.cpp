#include <imgui.h>

#include "focus.h"
#include "mod.h"
#include "views/stats_pages.h"
#include "views/stats_rows.h"
#include "views/stats_table.h"
#include "views/views.h"
#include "widgets.h"
#include "winutil.h"

namespace tarnwick {

void start_owners_job(AppState& state, const Tree& tree, OwnerNameLookup lookup) {
  if (!state.analysis) return;
  const NodeId folder = state.current;
  const uint64_t total = tree.is_live(folder) ? tree.files(folder) : 0;
  auto cancel = std::make_shared<std::atomic<bool>>(false);
  auto progress = std::make_shared<std::atomic<uint64_t>>(0);
  std::optional<JobHandle<std::vector<OwnerTotal>>> handle = start_job_thread<std::vector<OwnerTotal>>(
      cancel, [shared = state.analysis->tree, folder, lookup = std::move(lookup), cancel, progress,
               repaint = state.repaint](const std::atomic<bool>&, Sender<std::vector<OwnerTotal>> sender) mutable {
        run_owners_job(std::move(shared), folder, lookup, cancel, progress, std::move(sender), std::move(repaint));
      });
  if (!handle) {
    show_message(state, "Usuários", "Não foi possível iniciar o cálculo dos proprietários.");
    return;
  }
  // Replacing the state drops an older job's handle, which raises its flag.
  OwnersState next = idle_owners_state();
  next.job.emplace(std::move(*handle));
  next.progress = progress;
  next.total = total;
  next.folder = folder;
  state.owners = std::move(next);
}

void take_owners_result(AppState& state) {
  OwnersState& owners = state.owners;
  if (!owners.job) return;
  if (auto message = owners.job->receiver.try_receive()) {
    owners.result = std::move(*message);
    owners.job.reset();
  } else if (owners.job->receiver.disconnected()) {
    owners.job.reset();
    show_message(state, "Usuários", "O cálculo dos proprietários falhou e foi interrompido.");
  }
}

void owners_page(AppState& state, const Tree& tree, CommandQueue&) {
  take_owners_result(state);
  OwnersState& owners = state.owners;
  text_label("Descobrir o proprietário exige consultar arquivo por arquivo, por isso é feito só quando você pede.");
  // The folder's name is painted over an unlabelled button, so that "##" or
  // "%" in it shows as it is.
  const std::string caption = "Calcular para “" + std::string(tree.name(state.current)) + "”";
  const ImVec2 text = ImGui::CalcTextSize(caption.data(), caption.data() + caption.size());
  const ImGuiStyle& style = ImGui::GetStyle();
  const bool finished = state.analysis && state.analysis->control && state.analysis->control->done.load();
  const bool enabled = finished && !owners.running();
  ImGui::BeginDisabled(!enabled);
  const ImVec2 pos = ImGui::GetCursorScreenPos();
  const bool clicked =
      push_button("##calcular", ImVec2(text.x + 2 * style.FramePadding.x, text.y + 2 * style.FramePadding.y), caption);
  ImGui::GetWindowDrawList()->AddText(ImVec2(pos.x + style.FramePadding.x, pos.y + style.FramePadding.y),
                                      ImGui::GetColorU32(ImGuiCol_Text), caption.data(),
                                      caption.data() + caption.size());
  ImGui::EndDisabled();
  if (clicked && enabled) start_owners_job(state, tree);

  if (owners.running()) {
    spinner(ImGui::GetFontSize() * 0.6f);
    ImGui::SameLine();
    const std::string counter = format_count(owners.progress ? owners.progress->load() : 0) + " de " +
                                format_count(owners.total) + " arquivos (Esc cancela)";
    text_label(counter, false, "##progresso");
    return;
  }
  if (!owners.result || !owners.folder) return;
  const std::string heading =
      "Resultado para: " + (tree.is_live(*owners.folder) ? display_text(node_path(tree, *owners.folder)) : std::string());
  text_label(heading, false, "##resultado");
  const auto rows = owner_table_rows(*owners.result);
  build_extension_table("proprietarios", "Proprietário", rows, nullptr, state.metric, state.unit, state.dark);
}

}  // namespace tarnwick
