#include "ui/shell/font_raster.h"

#include <imgui_internal.h>
// The rasteriser and the rectangle packer of the system's stb library, with
// the C library's allocator: nothing here reaches the toolkit's context.
#include <stb_rect_pack.h>
#include <stb_truetype.h>

#include <algorithm>
#include <bitset>
#include <cmath>
#include <cstring>
#include <memory>

#include "base/invariant.h"

namespace tarnwick {
namespace {

// As tall as an atlas may grow while it is packed; the texture is then cut
// to the next power of two above what the glyphs took.
constexpr int kPackingHeight = 1024 * 32;

// The toolkit's choice of texture width from the area of all rectangles.
int texture_width(long long surface) {
  const int side = static_cast<int>(std::sqrt(static_cast<double>(surface))) + 1;
  return side >= 4096 * 0.7 ? 4096 : side >= 2048 * 0.7 ? 2048 : side >= 1024 * 0.7 ? 1024 : 512;
}

int next_power_of_two(int v) {
  int p = 1;
  while (p < v) p <<= 1;
  return p;
}

// The packing context of stb_truetype, ended however the build ends.
struct Packing {
  stbtt_pack_context context{};
  bool begun = false;
  ~Packing() {
    if (begun) stbtt_PackEnd(&context);
  }
  void begin(int width, int padding) {
    invariant(stbtt_PackBegin(&context, nullptr, width, kPackingHeight, 0, padding, nullptr) != 0,
              "the glyph packer starts");
    begun = true;
  }
  stbrp_context* packer() { return static_cast<stbrp_context*>(context.pack_info); }
};

}  // namespace

std::vector<std::array<int, 2>> toolkit_custom_rects() {
  ImFontAtlas scratch;
  ImFontAtlasBuildInit(&scratch);
  std::vector<std::array<int, 2>> sizes;
  for (const ImFontAtlasCustomRect& r : scratch.CustomRects) sizes.push_back({r.Width, r.Height});
  return sizes;
}

RasterisedFonts rasterise_fonts(const FontSources& sources, const std::vector<std::array<int, 2>>& custom_rects,
                                int padding, const std::atomic<bool>* cancel) {
  RasterisedFonts out;
  const auto cancelled = [&] { return cancel && cancel->load(std::memory_order_relaxed); };
  const size_t n = sources.size();
  std::vector<stbtt_fontinfo> faces(n);
  std::vector<std::vector<int>> codepoints(n);

  // The glyphs each source gives its font: the characters asked for that the
  // file has and that no source before it (merged into the same font) gave.
  std::unique_ptr<std::bitset<0x10000>> taken;
  for (size_t i = 0; i < n; ++i) {
    const ImFontConfig& c = sources[i];
    const auto* data = static_cast<const unsigned char*>(c.FontData);
    const int offset = stbtt_GetFontOffsetForIndex(data, c.FontNo);
    invariant(offset >= 0 && stbtt_InitFont(&faces[i], data, offset) != 0, "a font source the rasteriser reads");
    if (!c.MergeMode || !taken) taken = std::make_unique<std::bitset<0x10000>>();
    for (const ImWchar* r = c.GlyphRanges; r[0] && r[1]; r += 2)
      for (unsigned cp = r[0]; cp <= r[1]; ++cp) {
        if (taken->test(cp) || stbtt_FindGlyphIndex(&faces[i], static_cast<int>(cp)) == 0) continue;
        taken->set(cp);
        codepoints[i].push_back(static_cast<int>(cp));
      }
    std::sort(codepoints[i].begin(), codepoints[i].end());
  }

  // Every glyph's rectangle, at the source's size and oversampling.
  std::vector<stbtt_pack_range> ranges(n);
  std::vector<std::vector<stbtt_packedchar>> packed(n);
  std::vector<std::vector<stbrp_rect>> rects(n);
  long long surface = 0;
  {
    Packing measure;
    measure.begin(512, padding);
    for (size_t i = 0; i < n; ++i) {
      const ImFontConfig& c = sources[i];
      packed[i].resize(codepoints[i].size());
      rects[i].resize(codepoints[i].size());
      stbtt_pack_range& range = ranges[i];
      range.font_size = c.SizePixels;
      range.first_unicode_codepoint_in_range = 0;
      range.array_of_unicode_codepoints = codepoints[i].data();
      range.num_chars = static_cast<int>(codepoints[i].size());
      range.chardata_for_range = packed[i].data();
      if (range.num_chars == 0) continue;
      stbtt_PackSetOversampling(&measure.context, static_cast<unsigned>(c.OversampleH),
                                static_cast<unsigned>(c.OversampleV));
      stbtt_PackFontRangesGatherRects(&measure.context, &faces[i], &range, 1, rects[i].data());
      for (const stbrp_rect& r : rects[i]) surface += static_cast<long long>(r.w) * r.h;
    }
  }
  for (const auto& [w, h] : custom_rects) surface += static_cast<long long>(w) * h;

  // Places: the toolkit's rectangles first, then each source's glyphs.
  Packing packing;
  out.width = texture_width(surface);
  packing.begin(out.width, padding);
  int used_height = 0;
  std::vector<stbrp_rect> custom(custom_rects.size());
  for (size_t i = 0; i < custom.size(); ++i) {
    custom[i].w = custom_rects[i][0];
    custom[i].h = custom_rects[i][1];
  }
  if (!custom.empty()) stbrp_pack_rects(packing.packer(), custom.data(), static_cast<int>(custom.size()));
  for (const stbrp_rect& r : custom) {
    invariant(r.was_packed != 0, "the toolkit's rectangles fit the atlas");
    out.custom_places.push_back({r.x, r.y});
    used_height = std::max(used_height, r.y + r.h);
  }
  for (size_t i = 0; i < n; ++i) {
    if (rects[i].empty()) continue;
    stbrp_pack_rects(packing.packer(), rects[i].data(), static_cast<int>(rects[i].size()));
    for (const stbrp_rect& r : rects[i]) {
      invariant(r.was_packed != 0, "every glyph fits the atlas");
      used_height = std::max(used_height, r.y + r.h);
    }
  }
  out.height = next_power_of_two(std::max(used_height, 1));

  // The glyphs, source by source.
  out.pixels.assign(static_cast<size_t>(out.width) * out.height, 0);
  packing.context.pixels = out.pixels.data();
  packing.context.height = out.height;
  out.sources.resize(n);
  for (size_t i = 0; i < n; ++i) {
    if (cancelled()) {
      out.cancelled = true;
      return out;
    }
    if (rects[i].empty()) continue;
    stbtt_PackFontRangesRenderIntoRects(&packing.context, &faces[i], &ranges[i], 1, rects[i].data());

    RasterisedFonts::Source& source = out.sources[i];
    int ascent = 0, descent = 0, gap = 0;
    stbtt_GetFontVMetrics(&faces[i], &ascent, &descent, &gap);
    const float scale = stbtt_ScaleForPixelHeight(&faces[i], sources[i].SizePixels);
    // One pixel further out, cut toward zero, as the toolkit measures them.
    source.ascent = ImFloor(ascent * scale + (ascent > 0 ? 1.0f : -1.0f));
    source.descent = ImFloor(descent * scale + (descent > 0 ? 1.0f : -1.0f));
    source.glyphs.reserve(codepoints[i].size());
    for (size_t g = 0; g < codepoints[i].size(); ++g) {
      stbtt_aligned_quad q;
      float x = 0, y = 0;
      stbtt_GetPackedQuad(packed[i].data(), out.width, out.height, static_cast<int>(g), &x, &y, &q, 0);
      source.glyphs.push_back({static_cast<ImWchar>(codepoints[i][g]), q.x0, q.y0, q.x1, q.y1, q.s0, q.t0, q.s1, q.t1,
                               packed[i][g].xadvance});
    }
  }
  return out;
}

void fill_atlas(ImFontAtlas& atlas, const FontSources& sources, const RasterisedFonts& fonts) {
  invariant(!fonts.cancelled && fonts.sources.size() == sources.size(), "a whole rasterisation of these sources");
  // As AddFont does, without the copy of the font file it makes of data it
  // does not own: the bytes are the caller's, and only read until the end.
  for (const ImFontConfig& c : sources) {
    invariant(!c.MergeMode || !atlas.Fonts.empty(), "a merged source follows a font");
    if (!c.MergeMode) atlas.Fonts.push_back(IM_NEW(ImFont));
    atlas.ConfigData.push_back(c);
    ImFontConfig& added = atlas.ConfigData.back();
    added.FontDataOwnedByAtlas = false;
    added.DstFont = atlas.Fonts.back();
    if (added.DstFont->EllipsisChar == static_cast<ImWchar>(-1)) added.DstFont->EllipsisChar = c.EllipsisChar;
  }
  ImFontAtlasBuildInit(&atlas);
  invariant(static_cast<size_t>(atlas.CustomRects.Size) == fonts.custom_places.size(),
            "the toolkit's rectangles were placed");
  for (size_t i = 0; i < fonts.custom_places.size(); ++i) {
    ImFontAtlasCustomRect& r = atlas.CustomRects[static_cast<int>(i)];
    r.X = static_cast<unsigned short>(fonts.custom_places[i][0]);
    r.Y = static_cast<unsigned short>(fonts.custom_places[i][1]);
  }

  atlas.TexWidth = fonts.width;
  atlas.TexHeight = fonts.height;
  atlas.TexUvScale = ImVec2(1.0f / static_cast<float>(fonts.width), 1.0f / static_cast<float>(fonts.height));
  atlas.TexPixelsAlpha8 = static_cast<unsigned char*>(IM_ALLOC(fonts.pixels.size()));
  std::memcpy(atlas.TexPixelsAlpha8, fonts.pixels.data(), fonts.pixels.size());

  for (size_t i = 0; i < sources.size(); ++i) {
    const RasterisedFonts::Source& source = fonts.sources[i];
    if (source.glyphs.empty()) continue;
    ImFontConfig& config = atlas.ConfigData[static_cast<int>(i)];
    ImFont* font = config.DstFont;
    ImFontAtlasBuildSetupFont(&atlas, font, &config, source.ascent, source.descent);
    const float dx = config.GlyphOffset.x;
    const float dy = config.GlyphOffset.y + IM_ROUND(font->Ascent);
    for (const RasterisedFonts::Glyph& g : source.glyphs)
      font->AddGlyph(&config, g.codepoint, g.x0 + dx, g.y0 + dy, g.x1 + dx, g.y1 + dy, g.u0, g.v0, g.u1, g.v1,
                     g.advance);
  }
  ImFontAtlasBuildFinish(&atlas);
  atlas.ClearInputData();  // the fonts no longer need their files
}

}  // namespace tarnwick
