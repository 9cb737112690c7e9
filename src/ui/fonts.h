// Fonts, the dark and light styles, and the display preferences.
//
// The window draws in the desktop's interface typeface (regular and bold) at
// the few sizes the panels use; each size is one font of the toolkit's
// atlas, built once when the state is created. Both styles start from the
// toolkit's own dark and light styles with the program's colours, spacing
// and rounding on top; `palette` gives the colours by role for the widgets
// that paint themselves.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "system_fonts.h"

struct ImFont;
struct ImGuiStyle;

namespace tarnwick {

struct AppState;
struct Toolkit;

// [SECTION] Fonts

// Text styles; Body also serves buttons.
inline constexpr float kSmallSize = 11.0f;
inline constexpr float kBodySize = 12.5f;
inline constexpr float kHeadingSize = 18.0f;

// Registers the fonts in the current toolkit context and builds its atlas,
// then sets the dark style. Run once, before the first frame. A missing or
// unreadable font file leaves the toolkit's own font in its place; nothing
// fails.
void install_fonts_and_styles();

// Rasterises every font again at its size × `zoom` (1 after
// install_fonts_and_styles). Only between frames: the caller then uploads
// the atlas's new texture.
void build_font_atlas(float zoom);
// The zoom the atlas was last built for.
float font_atlas_zoom();

// The regular or bold font of that size, or of the nearest size installed.
// The bold family is the regular one when no bold file could be read.
ImFont* font_of_size(float size, bool bold = false);
// The toolkit's monospace family.
ImFont* monospace_font();

// Where the font files come from: "segoeui.ttf" and "segoeuib.ttf" in the
// Fonts folder of `system_root` when it is set (the SystemRoot variable),
// otherwise the desktop's own choice; never the working folder. The
// monospace face is always the desktop's.
SystemFontFiles choose_font_files(const std::optional<std::string>& system_root);

// [SECTION] Zoom

inline constexpr float kMinZoom = 0.6f;
inline constexpr float kMaxZoom = 2.5f;
inline constexpr float kZoomStep = 1.1f;

// The factor after one step up (× 1.1) or down (÷ 1.1), within 0.6 to 2.5.
float next_zoom(float zoom, bool bigger);
// One zoom step, as the keys and the ribbon's buttons take it: sets the
// toolkit's factor and the scaled style at once, and asks for a frame; the
// fonts follow before that frame. Nothing happens at a limit.
void step_zoom(AppState& state, Toolkit& toolkit, bool bigger);

// [SECTION] Styles

struct Rgb {
  uint8_t r = 0, g = 0, b = 0;
  bool operator==(const Rgb&) const = default;
};

// The program's colours of one style, by role.
struct Palette {
  Rgb accent;              // border of hovered and pressed widgets
  Rgb border;              // non-interactive frames and separators
  Rgb text;                // labels and widgets at rest
  Rgb strong_text;         // hovered, pressed and open widgets
  Rgb fill;                // buttons and framed widgets at rest
  Rgb fill_hovered;
  Rgb fill_open;
  Rgb weak_text;
  Rgb selection;
  Rgb selection_outline;
  Rgb faint_bg;            // striped rows
  Rgb extreme_bg;          // text boxes, scroll troughs
  Rgb window_fill;
  Rgb panel_fill;
};
const Palette& palette(bool dark);
// Whether the toolkit style in force is the dark one, and its palette.
bool style_is_dark();
const Palette& style_palette();

// The toolkit style of the dark or the light theme, its sizes × `zoom`.
ImGuiStyle make_style(bool dark, float zoom = 1.0f);

// [SECTION] Display preferences

// Puts the theme, the date format and the simple-mode view rule of
// `state.prefs` in force: sets `dark`, the toolkit style and the window
// frame's theme; resets the owners computation and the owner names; marks
// the folder-tree rows for rebuilding. With the theme "auto" the desktop's
// preference decides once, now (dark when it tells nothing).
void apply_display_preferences(AppState& state, Toolkit& toolkit);

}  // namespace tarnwick
