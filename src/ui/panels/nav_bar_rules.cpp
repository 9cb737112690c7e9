/*
 * Works out the navigation bar's decisions without any toolkit: button states and colours, which
 * of back, forward, up and refresh may act, the address frame's width, the breadcrumb levels, how
 * many of them go behind the overflow button, and when a pending address edit is dropped. Each
 * function reads only its arguments and the AppState fields it names. The breadcrumb builder walks
 * parent links of the tree it is given and folds the root path with a local helper.
 */
#include <algorithm>

#include "base/winutil.h"
#include "ui/panels/nav_bar.h"
#include "ui/panels/tree_view.h"
#include "ui/state/app_state.h"

namespace tarnwick {

// [SECTION] Buttons

NavButtonState nav_button_state(bool enabled, bool held, bool hovered) {
  if (!enabled) return NavButtonState::Disabled;
  if (held) return NavButtonState::Pressed;
  if (hovered) return NavButtonState::Hovered;
  return NavButtonState::Normal;
}

NavButtonColours nav_button_colours(NavButtonState state, bool dark) {
  const auto grey = [](uint8_t v) { return Rgb{v, v, v}; };
  switch (state) {
    case NavButtonState::Disabled:
      // Each return lists fill, outline and foreground in that order; a disabled button has no
      // fill.
      return {std::nullopt, grey(dark ? 60 : 212), grey(dark ? 112 : 150)};
    case NavButtonState::Pressed:
      // The accent colours, in both themes.
      return {Rgb{255, 176, 46}, Rgb{255, 176, 46}, Rgb{30, 42, 74}};
    case NavButtonState::Hovered:
      return {grey(dark ? 92 : 214), grey(dark ? 170 : 120), grey(dark ? 255 : 10)};
    case NavButtonState::Normal:
      break;
  }
  // The Normal state leaves the switch and lands here.
  return {grey(dark ? 64 : 255), grey(dark ? 112 : 160), grey(dark ? 240 : 24)};
}

NavBarButtons nav_bar_buttons(const AppState& state, bool has_parent, const Tree* tree) {
  NavBarButtons b;
  b.back = !state.back_stack.empty();
  b.forward = !state.forward_stack.empty();
  b.up = has_parent;
  // The order of the tests matters: can_refresh_folder is reached only with a tree and a live
  // current folder.
  b.refresh = tree && tree->is_live(state.current) && can_refresh_folder(state, *tree, state.current);
  return b;
}

float address_frame_width(float available, bool wide, float spacing, float zoom) {
  const float refresh = (wide ? 140.0f : 36.0f) * zoom;
  // Example: wide, 500 available, spacing 8, zoom 1.5 gives 500 − 210 − 8 = 282; narrow, 100
  // available at zoom 1 gives 56, which is raised to 80.
  return std::max(available - refresh - spacing, 80.0f * zoom);
}

bool current_folder_displayable(const Tree* tree, NodeId current) { return tree && tree->is_live(current); }

// [SECTION] Breadcrumbs

namespace {

// The root path's names from the top, folded: "/srv//dados/./" gives
// {"/", "srv", "dados"}; a relative path starts with its first name.
std::vector<std::string_view> root_levels(std::string_view root) {
  std::vector<std::string_view> levels;
  if (root.starts_with('/')) levels.push_back("/");
  size_t at = 0;
  while (at < root.size()) {
    // find gives npos on the last name and min clamps that to the end; empty names from doubled
    // slashes and "." are skipped, while ".." is kept.
    const size_t end = std::min(root.find('/', at), root.size());
    const std::string_view name = root.substr(at, end - at);
    if (!name.empty() && name != ".") levels.push_back(name);
    at = end + 1;
  }
  return levels;
}

}  // namespace

std::vector<BreadcrumbSegment> build_breadcrumb_segments(const Tree& tree, NodeId current) {
  std::vector<NodeId> below;
  // Collects current and its ancestors bottom-up, stopping before the root (id 0), at kNoNode or
  // at an id the tree does not contain.
  for (NodeId n = current; n != 0 && n != kNoNode && tree.contains(n); n = tree.parent(n)) below.push_back(n);

  std::vector<BreadcrumbSegment> segments;
  const std::vector<std::string_view> levels = root_levels(tree.root_path());
  segments.reserve(std::max<size_t>(levels.size(), 1) + below.size());
  if (levels.empty()) {
    segments.push_back({std::string(tree.name(0)), NodeId{0}});
  } else {
    for (std::string_view level : levels) segments.push_back({display_text(level), std::nullopt});
    segments.back().node = 0;
  }
  for (auto it = below.rbegin(); it != below.rend(); ++it) segments.push_back({std::string(tree.name(*it)), *it});
  return segments;
}

size_t breadcrumb_hidden_count(std::span<const float> widths, float available, float overflow) {
  const size_t n = widths.size();
  if (n <= 1) return 0;
  float sum = 0;
  for (float w : widths) sum += w;
  if (sum <= available) return 0;
  // Starts from the last segment plus the "…" button, then adds earlier segments right to left
  // until the sum exceeds the room; that segment and all before it are hidden. Example: widths
  // {50, 60, 70}, room 150, overflow 20: 90, then 150 still fits, then 200 does not, so 1 is
  // hidden.
  float acc = overflow + widths[n - 1];
  for (size_t k = n - 1; k >= 1; --k) {
    acc += widths[k - 1];
    if (acc > available) return k;
  }
  return 0;
}

std::string path_text_with_trailing_separator(std::string_view path) {
  std::string text = display_text(path);
  if (!text.empty() && text.back() != '/') text.push_back('/');
  return text;
}

// [SECTION] Address field

void drop_stale_address_edit(AppState& state) {
  // The edit is dropped when the view generation or the current folder no longer match the ones it
  // was made for.
  if (state.address_edit &&
      (state.address_edit->view_generation != state.view_generation || state.address_edit->current != state.current))
    state.address_edit.reset();
}

}  // namespace tarnwick
