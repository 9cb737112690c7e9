#include "ui/state/display_prefs.h"

#include <imgui.h>

#include <optional>

#include "base/format.h"
#include "ui/shell/fonts.h"
#include "ui/shell/shell.h"
#include "ui/state/app_state.h"
#include "ui/views/stats_pages.h"
#include "ui/views/view_memo.h"
#include "ui/views/views.h"

namespace tarnwick {

void follow_zoom_in_style(AppState& state) {
  if (state.style_zoom == ui_zoom()) return;
  ImGui::GetStyle() = make_style(state.dark, ui_zoom());
  state.style_zoom = ui_zoom();
}

void apply_display_preferences(AppState& state, Toolkit& toolkit) {
  bool dark = true;
  switch (state.prefs.tema) {
    case Theme::Escuro:
      dark = true;
      break;
    case Theme::Claro:
      dark = false;
      break;
    case Theme::Auto: {
      const std::optional<bool> desktop = toolkit.system_prefers_dark ? toolkit.system_prefers_dark() : std::nullopt;
      dark = desktop.value_or(true);
      break;
    }
  }
  state.dark = dark;
  ImGui::GetStyle() = make_style(dark, ui_zoom());
  state.style_zoom = ui_zoom();
  toolkit.window.dark_frame = dark;

  set_current_date_format(state.prefs.formato_data);

  reset_owners(state);
  state.users.names.clear();
  clear_view_caches(state);
  state.tree_view.rows_dirty = true;

  state.view = view_shown_in_mode(state.prefs.modo_aplicacao, state.view);
}

}  // namespace tarnwick
