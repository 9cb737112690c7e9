// The analysis-target bar: the path field, the drop-down of drives and
// recent paths, the play button and the current folder's totals. It only
// queues commands; whether a path exists is for the analysis start to say.
//
// The decisions here need no toolkit; `target_bar_panel` (panels.h) draws.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/format.h"
#include "desktop/drives.h"
#include "engine/model.h"
#include "ui/commands/commands.h"
#include "ui/shell/keys.h"

namespace tarnwick {

struct AppState;

// The path a typed target names: white space trimmed from both ends, then
// every double quote at both ends. None for a blank text; "\"\"" gives "".
// A relative path stays relative (the analysis start resolves it).
// `shown_path` is the path the field was set from: when its display text
// (a name that is not UTF-8 shows U+FFFD) begins the typed path, as the
// whole path or followed by "/", those characters stand for its bytes.
std::optional<std::string> target_path_from_text(std::string_view text, std::string_view shown_path = {});
// Enter in the field: analyse the path; nothing for a blank text.
std::optional<Command> target_enter_command(std::string_view text, std::string_view shown_path = {});
// The play button: analyse the path, or ask for a folder when blank.
Command target_play_command(std::string_view text, std::string_view shown_path = {});

// "/   (229,4 GB livres)": the mount point and its free space (Auto unit).
std::string drive_menu_label(const DriveInfo& drive);

// The totals of the current folder, as caption and value pairs in showing
// order. `dates` is the pattern of the preferred date format.
struct TotalsPiece {
  std::string caption;
  std::string value;
  bool operator==(const TotalsPiece&) const = default;
};
std::vector<TotalsPiece> target_totals(const Tree& tree, NodeId folder, SizeUnit unit, const char* dates);
// The same as one line, for the hover text of a cut row.
std::string target_totals_text(const std::vector<TotalsPiece>& pieces);

// Takes the first Enter or keypad Enter (without Ctrl, Alt or Super) out of
// the frame's key list.
bool take_enter_key(KeyList& keys);

// The bar itself, with the frame's key list (null: no keys this frame).
void target_bar(AppState& state, CommandQueue& queue, const Tree* tree, KeyList* keys);

}  // namespace tarnwick
