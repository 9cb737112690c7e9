/*
 * Turns the target field's text into a path and then into an Analyze or ChooseFolder command. It
 * also builds the drive menu label, the current folder's totals pieces and their one-line form.
 * take_enter_key removes an unmodified Enter from the frame's key list, editing the list in place.
 */
#include <GLFW/glfw3.h>

#include <algorithm>

#include "base/text.h"
#include "base/winutil.h"
#include "ui/panels/target_bar.h"

namespace tarnwick {

std::optional<std::string> target_path_from_text(std::string_view text, std::string_view shown_path) {
  std::string_view path = trim_unicode(text);
  // Trimming comes before the quotes are stripped, so a blank text gives none, while "\"\"" gives
  // an empty path.
  if (path.empty()) return std::nullopt;
  while (!path.empty() && path.front() == '"') path.remove_prefix(1);
  while (!path.empty() && path.back() == '"') path.remove_suffix(1);
  if (!shown_path.empty()) {
    const std::string shown = display_text(shown_path);
    // Only a shown path whose display text differs from its bytes is mapped back. The match must
    // end at the whole path or at a "/" boundary: with shown "/a", a typed "/ab" does not match.
    const bool begins = shown != shown_path && path.starts_with(shown) &&
                        (path.size() == shown.size() || path[shown.size()] == '/' || shown.back() == '/');
    // The typed rest after the display prefix is appended to the original bytes.
    if (begins) return std::string(shown_path).append(path.substr(shown.size()));
  }
  return std::string(path);
}

std::optional<Command> target_enter_command(std::string_view text, std::string_view shown_path) {
  if (auto path = target_path_from_text(text, shown_path)) return Analyze{std::move(*path)};
  return std::nullopt;
}

Command target_play_command(std::string_view text, std::string_view shown_path) {
  if (auto path = target_path_from_text(text, shown_path)) return Analyze{std::move(*path)};
  return ChooseFolder{};
}

std::string drive_menu_label(const DriveInfo& drive) {
  return display_text(drive.root) + "   (" + format_size(drive.free, SizeUnit::Auto) + " livres)";
}

std::vector<TotalsPiece> target_totals(const Tree& tree, NodeId folder, SizeUnit unit, const char* dates) {
  return {
      {"Tamanho:", format_size(tree.size(folder), unit)},
      {"Alocados:", format_size(tree.allocated(folder), unit)},
      {"Arquivos:", format_count(tree.files(folder))},
      {"Pastas:", format_count(tree.folders(folder))},
      {"Última modificação:", format_timestamp(tree.modified(folder), dates)},
      {"Último acesso:", format_timestamp(tree.accessed(folder), dates)},
  };
}

std::string target_totals_text(const std::vector<TotalsPiece>& pieces) {
  std::string text;
  for (const TotalsPiece& p : pieces) {
    // Pieces are joined by three spaces, and each caption is joined to its value by one space.
    if (!text.empty()) text += "   ";
    text += p.caption + " " + p.value;
  }
  return text;
}

bool take_enter_key(KeyList& keys) {
  const auto it = std::find_if(keys.begin(), keys.end(), [](const KeyPress& k) {
    return (k.key == GLFW_KEY_ENTER || k.key == GLFW_KEY_KP_ENTER) &&
           (k.mods & (GLFW_MOD_CONTROL | GLFW_MOD_ALT | GLFW_MOD_SUPER)) == 0;
  });
  // Only the first matching Enter is erased, so a second Enter in the same frame stays in the
  // list.
  if (it == keys.end()) return false;
  keys.erase(it);
  return true;
}

}  // namespace tarnwick
