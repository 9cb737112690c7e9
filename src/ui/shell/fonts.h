// Fonts, the dark and light styles, and the display preferences.
//
// The window draws in the desktop's interface typeface (regular and bold) at
// the few sizes the panels use; each size is one font of the toolkit's
// atlas, rasterised at that size × the zoom. Both styles start from the
// toolkit's own dark and light styles with the program's colours, spacing
// and rounding on top; `palette` gives the colours by role for the widgets
// that paint themselves.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "ui/shell/repaint.h"
#include "ui/shell/system_fonts.h"

struct ImFont;
struct ImGuiStyle;
struct ImVec2;

namespace tarnwick {

struct Toolkit;

// [SECTION] Fonts

// Text styles; Body also serves buttons. Sizes are in points (pixels at
// 100 %); the fonts are rasterised at points × the zoom.
inline constexpr float kSmallSize = 11.0f;
inline constexpr float kBodySize = 12.5f;
inline constexpr float kHeadingSize = 18.0f;

// Reads the font files, registers the fonts in the current toolkit context
// and builds its atlas at 100 %, then sets the dark style. Run once, before
// the first frame. A missing or unreadable font file leaves the toolkit's
// own font in its place; nothing fails. The files are read once: later
// atlases of the context are rasterised from the same bytes.
void install_fonts_and_styles();

// Rasterises every font at its size × `zoom` and puts the new atlas in
// force at once, on the calling thread. Only between frames; the caller
// then uploads the atlas's texture.
void build_font_atlas(float zoom);

// The regular or bold font of that size in points (of the nearest size
// installed), rasterised at the zoom in force. The bold family is the
// regular one when no bold file could be read.
ImFont* font_of_size(float size, bool bold = false);
// The monospace family, at the zoom in force.
ImFont* monospace_font();

// Where the font files come from: "segoeui.ttf" and "segoeuib.ttf" in the
// Fonts folder of `system_root` when it is set (the SystemRoot variable),
// otherwise the desktop's own choice; never the working folder. The
// monospace face is always the desktop's.
SystemFontFiles choose_font_files(const std::optional<std::string>& system_root);

// [SECTION] Zoom
//
// The zoom is a whole number of steps: 1.1 to the power of the steps, held
// within 60 % and 250 %. Counting steps rather than multiplying factors is
// what brings the same number of steps back to exactly 100 %.
//
// What the keys and buttons ask (`Toolkit::zoom_steps`) and what the window
// shows may differ for a moment: the fonts of a new zoom are rasterised in
// the background, and until they are in force every frame draws at the
// zoom of the fonts it has, so that text and the sizes around it always
// agree.

inline constexpr float kMinZoom = 0.6f;
inline constexpr float kMaxZoom = 2.5f;
inline constexpr float kZoomStep = 1.1f;
// The steps from 100 % at which the zoom reaches its limits: 1.1^-6 is the
// first power below 60 %, 1.1^10 the first above 250 %.
inline constexpr int kMinZoomSteps = -6;
inline constexpr int kMaxZoomSteps = 10;

// 1.1^steps within 0.6 to 2.5; exactly 1 at 0 steps.
float zoom_of_steps(int steps);
// Presses of the zoom keys or buttons (positive: larger), taken one by one
// within the limits: a press at a limit changes nothing. Asks for a frame
// when the zoom moved.
void step_zoom(Toolkit& toolkit, int presses);

// The zoom of the fonts in force (1 before any are installed).
float ui_zoom();
// A size in points as pixels at the zoom in force. Every size a panel draws
// (rows, columns, margins, icons, line widths above a hairline) goes
// through here; sizes keep their design values in points in the code.
inline float px(float points) { return points * ui_zoom(); }
ImVec2 px(float x, float y);

// Between frames, on the GUI thread: brings the fonts to `steps`. When they
// differ and no rasterising runs, starts one in the background (`repaint`
// is asked for a frame when it is done); puts a finished one in force. True
// when the fonts in force changed: the caller uploads the atlas's texture
// before the next frame. A finished atlas goes in force even when the steps
// moved on meanwhile (the window shows each zoom it reaches); the next one
// is then started for the steps of the moment, so the presses that came
// during a rasterising cost one more rasterising in all.
bool follow_zoom(int steps, const RepaintHandle& repaint);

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

}  // namespace tarnwick
