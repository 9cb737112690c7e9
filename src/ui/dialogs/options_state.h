// The options dialog's working state: a private copy of the preferences and
// the texts being edited, applied only when the user says so.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "settings/prefs.h"

namespace tarnwick {

struct OptionsDialogState {
  std::optional<size_t> editor_group;  // the group the editor texts hold
  Preferences prefs;
  std::string search_text;
  std::string group_name_text;
  std::string group_extensions_text;
  std::string exclude_text;      // one mask per line
  std::string include_text;      // one mask per line
  std::string start_paths_text;  // one path per line
  size_t selected_group = 0;
  std::array<bool, 2> verbs_now{};      // by ExplorerVerb: the check boxes
  std::array<bool, 2> verbs_at_open{};  // by ExplorerVerb: last known installed state
  uint8_t page = 0;
};

}  // namespace tarnwick
