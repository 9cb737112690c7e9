/*
 * Shows the Usuários page. A button starts an owners job for the current folder, but only once the
 * analysis is done and no job is running. While the job exists, the page shows a spinner and the
 * file count, and stops there. Afterwards it shows the stored totals under the folder they were
 * computed for. reset_owners drops any running job and puts the state back to idle.
 */
#include <imgui.h>

#include "base/winutil.h"
#include "ui/jobs/owners_job.h"
#include "ui/state/app_state.h"
#include "ui/views/stats_pages.h"
#include "ui/views/stats_rows.h"
#include "ui/views/stats_table.h"
#include "ui/views/views.h"
#include "ui/widgets/focus.h"
#include "ui/widgets/widgets.h"

namespace tarnwick {

void reset_owners(AppState& state) {
  state.jobs.drop<OwnersJob>();
  state.users.owners = idle_owners_state();
}

void owners_page(AppState& state, const Tree& tree, CommandQueue&) {
  OwnersState& owners = state.users.owners;
  const OwnersJob* job = state.jobs.find<OwnersJob>();
  text_label("Descobrir o proprietário exige consultar arquivo por arquivo, por isso é feito só quando você pede.");
  // The folder's name is painted over an unlabelled button, so that "##" or
  // "%" in it shows as it is.
  const std::string caption = "Calcular para “" + std::string(tree.name(state.current)) + "”";
  // The button's size is the caption plus frame padding on each side, because its own label is
  // empty.
  const ImVec2 text = ImGui::CalcTextSize(caption.data(), caption.data() + caption.size());
  const ImGuiStyle& style = ImGui::GetStyle();
  const bool finished = state.analysis && state.analysis->control && state.analysis->control->done.load();
  const bool enabled = finished && !job;
  ImGui::BeginDisabled(!enabled);
  const ImVec2 pos = ImGui::GetCursorScreenPos();
  const bool clicked =
      push_button("##calcular", ImVec2(text.x + 2 * style.FramePadding.x, text.y + 2 * style.FramePadding.y), caption);
  // Painted at the button's corner, offset by the padding, so it lands where a label would be.
  ImGui::GetWindowDrawList()->AddText(ImVec2(pos.x + style.FramePadding.x, pos.y + style.FramePadding.y),
                                      ImGui::GetColorU32(ImGuiCol_Text), caption.data(),
                                      caption.data() + caption.size());
  ImGui::EndDisabled();
  // Checked with enabled as well, so a click never starts a second job or one before the analysis
  // ends.
  if (clicked && enabled) {
    start_owners_job(state, tree);
    // The owners' table takes the keyboard from the button when it comes.
    focus_page_list_when_it_comes();
  }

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
  // No second column (nullptr), and room is kept for at least three rows.
  build_extension_table("proprietarios", "Proprietário", rows, nullptr, state.metric, state.unit, state.dark, 3,
                        state.panel_keys);
}

}  // namespace tarnwick
