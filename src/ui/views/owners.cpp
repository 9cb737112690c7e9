#include <imgui.h>

#include <cmath>
#include <numbers>
#include <system_error>
#include <thread>

#include "mod.h"
#include "owners.h"
#include "views/stats_pages.h"
#include "views/stats_table.h"
#include "views/views.h"
#include "widgets.h"
#include "winutil.h"

namespace tarnwick {
namespace {

void start_owners_job(AppState& state, const Tree& tree) {
  std::vector<OwnerWorkItem> items = collect_owner_items(tree, state.current);
  const uint64_t total = items.size();
  auto cancel = std::make_shared<std::atomic<bool>>(false);
  auto progress = std::make_shared<std::atomic<uint64_t>>(0);
  auto [sender, receiver] = make_channel<std::vector<OwnerTotal>>();
  RepaintHandle repaint = state.repaint;
  try {
    std::thread([items = std::move(items), cancel, progress, sender = std::move(sender), repaint]() mutable {
      auto cache = std::make_shared<OwnerCache>();
      run_owners_job(std::move(items),
                     [cache](const std::string& path) { return lookup_owner_name(path, *cache); }, cancel, progress,
                     std::move(sender), repaint);
    }).detach();
  } catch (const std::system_error&) {
    show_message(state, "Usuários", "Não foi possível iniciar o cálculo dos proprietários.");
    return;
  }
  // Replacing the state drops an older job's handle, which raises its flag.
  OwnersState next = idle_owners_state();
  next.job.emplace(std::move(receiver), cancel);
  next.progress = progress;
  next.total = total;
  next.folder = state.current;
  state.owners = std::move(next);
}

}  // namespace

void owners_page(AppState& state, const Tree& tree, CommandQueue&) {
  OwnersState& owners = state.owners;
  if (owners.job) {
    if (auto message = owners.job->receiver.try_receive()) {
      owners.result = std::move(*message);
      owners.job.reset();
    }
  }
  ImGui::TextUnformatted(
      "Descobrir o proprietário exige consultar arquivo por arquivo, por isso é feito só quando você pede.");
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
      ImGui::Button("##calcular", ImVec2(text.x + 2 * style.FramePadding.x, text.y + 2 * style.FramePadding.y));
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
    ImGui::TextUnformatted(counter.data(), counter.data() + counter.size());
    return;
  }
  if (!owners.result || !owners.folder) return;
  const std::string heading =
      "Resultado para: " + (tree.is_live(*owners.folder) ? display_text(node_path(tree, *owners.folder)) : std::string());
  ImGui::TextUnformatted(heading.data(), heading.data() + heading.size());
  const auto rows = owner_table_rows(*owners.result);
  build_extension_table("proprietarios", "Proprietário", rows, nullptr, state.metric, state.unit, state.dark);
}

}  // namespace tarnwick
