// The options dialog's working state and its page table.
//
// The dialog edits a private copy of the preferences; nothing reaches the
// preferences in force, the profile or the file-manager entries until the
// user applies. The three list preferences are edited as multi-line texts
// and parsed back only when applying.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "integration.h"
#include "prefs.h"

namespace tarnwick {

struct OptionsPage {
  const char* group;
  const char* title;
  const char* id;  // what --pagina names
  const char* search_words;
  uint8_t icon;
  uint8_t index;
};
inline constexpr size_t kOptionsPageCount = 19;
// "exibir" first, "menu-contexto" last.
const std::array<OptionsPage, kOptionsPageCount>& options_pages();
// The page whose identifier equals `id` byte for byte.
std::optional<uint8_t> options_page_by_id(std::string_view id);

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

// A dialog opened at `page` on a copy of `prefs`. Reads whether the two
// file-manager entries are installed; one that cannot be read counts as not
// installed. Cannot fail.
OptionsDialogState open_options_dialog(const Preferences& prefs, uint8_t page, const VerbOps& ops = system_verb_ops());

// The entries of a multi-line list text: lines split at LF (a CR before it
// goes with the break), trimmed, stripped of double quotes at both ends and
// of every "|" (the list separator of the profile), empty ones left out.
std::vector<std::string> parse_text_lines(std::string_view text);

}  // namespace tarnwick
