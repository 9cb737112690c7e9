// The navigation bar under the analysis-target bar: back, forward, up, the
// address frame with the current folder's breadcrumbs (or its full path in a
// read-only field, to copy), and the refresh of the open folder.
//
// The decisions here need no toolkit; `nav_bar` (panels.h) draws them. The
// tree is always the open analysis's, under the caller's read lock.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/model.h"
#include "ui/shell/fonts.h"

namespace tarnwick {

struct AppState;

// [SECTION] Buttons

enum class NavButtonState : uint8_t { Disabled, Pressed, Hovered, Normal };
// The pointer held down on an enabled button wins over hovering.
NavButtonState nav_button_state(bool enabled, bool held, bool hovered);

struct NavButtonColours {
  std::optional<Rgb> fill;  // none: transparent
  Rgb outline;
  Rgb foreground;  // icon and caption
  bool operator==(const NavButtonColours&) const = default;
};
NavButtonColours nav_button_colours(NavButtonState state, bool dark);

// Which of the four buttons may act, before the shared enabled test of
// their commands. `has_parent`: a tree is present and the current folder is
// not the root.
struct NavBarButtons {
  bool back = false, forward = false, up = false, refresh = false;
  bool operator==(const NavBarButtons&) const = default;
};
NavBarButtons nav_bar_buttons(const AppState& state, bool has_parent, const Tree* tree);

// The address frame's width: what is left beside the refresh button, never
// under 80 points; widths in pixels at `zoom`.
float address_frame_width(float available, bool wide, float spacing, float zoom = 1.0f);

// The current folder can be shown: a tree is present and neither the folder
// nor an ancestor is out of range or removed.
bool current_folder_displayable(const Tree* tree, NodeId current);

// [SECTION] Breadcrumbs

// One level of the path from its top down to the current folder. Levels
// above the analysed root have no node.
struct BreadcrumbSegment {
  std::string label;  // valid UTF-8; may hold any character a name holds
  std::optional<NodeId> node;
  bool operator==(const BreadcrumbSegment&) const = default;
};

// The levels of the root path, then one per folder from below the root down
// to `current`. The root path is folded first (repeated and trailing "/"
// and "." dropped) and climbs to "/", the only level whose label is not a
// single name; a relative root (an index written elsewhere) climbs to its
// first name. An empty root path gives one level named like the root node.
std::vector<BreadcrumbSegment> build_breadcrumb_segments(const Tree& tree, NodeId current);

// How many leading segments go behind the "…" button so that the rest fits
// in `available`: none when all fit or there is only one; the last one is
// never hidden, even when it alone does not fit.
size_t breadcrumb_hidden_count(std::span<const float> widths, float available, float overflow);

// The path as text with a trailing "/" ("/" stays "/", "" stays ""); invalid
// UTF-8 replaced.
std::string path_text_with_trailing_separator(std::string_view path);

// [SECTION] Address field

// Drops the address text when it belongs to another analysis or folder.
void drop_stale_address_edit(AppState& state);

}  // namespace tarnwick
