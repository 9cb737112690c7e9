// Rasterising the fonts of a toolkit atlas in two halves, so that the slow
// half can run on any thread.
//
// `rasterise_fonts` reads the font files and draws every glyph into an alpha
// texture. It touches no toolkit state (the toolkit's own allocator counts
// its allocations in the current context, which a second thread must not
// do), so it may run while the GUI thread draws frames. `fill_atlas` then
// turns the result into an atlas on the GUI thread: a copy of the pixels and
// the glyph tables, a few milliseconds even for the largest zoom.
//
// The glyphs come out exactly as the toolkit's own stb_truetype builder
// draws them (the same sizes, oversampling, offsets and advances); only their
// places in the texture may differ.
#pragma once

#include <imgui.h>

#include <array>
#include <atomic>
#include <vector>

namespace tarnwick {

// One font source of the atlas, as the toolkit's font configurations give
// them: `config.FontData` (not owned, alive until fill_atlas returns) holds
// a font file, `config.GlyphRanges` the characters asked for, and a source
// with `MergeMode` adds its glyphs to the font of the source before it.
using FontSources = std::vector<ImFontConfig>;

struct RasterisedFonts {
  struct Glyph {
    ImWchar codepoint = 0;
    float x0 = 0, y0 = 0, x1 = 0, y1 = 0;  // the quad from the pen position, before the font's offsets
    float u0 = 0, v0 = 0, u1 = 0, v1 = 0;
    float advance = 0;
  };
  struct Source {
    std::vector<Glyph> glyphs;  // by code point; empty when a source before it gave them all
    float ascent = 0, descent = 0;
  };
  int width = 0, height = 0;
  std::vector<unsigned char> pixels;  // alpha, row after row
  std::vector<Source> sources;        // one per font source, in order
  // Where the toolkit's own rectangles (white pixel, mouse cursors, thick
  // lines) go, in the order of their sizes.
  std::vector<std::array<int, 2>> custom_places;
  bool cancelled = false;
};

// The sizes of the rectangles the toolkit reserves in every atlas, in its
// order; asked of a scratch atlas, on the GUI thread.
std::vector<std::array<int, 2>> toolkit_custom_rects();

// Draws the glyphs of `sources` into one texture; `padding` pixels between
// glyphs (the atlas's TexGlyphPadding). Stops early, with `cancelled`, once
// `cancel` is raised. Any thread.
RasterisedFonts rasterise_fonts(const FontSources& sources, const std::vector<std::array<int, 2>>& custom_rects,
                                int padding, const std::atomic<bool>* cancel = nullptr);

// Builds the empty `atlas` from `sources` and what rasterise_fonts made of
// them: its fonts, glyphs, texture pixels and the toolkit's own rectangles.
// GUI thread.
void fill_atlas(ImFontAtlas& atlas, const FontSources& sources, const RasterisedFonts& fonts);

}  // namespace tarnwick
