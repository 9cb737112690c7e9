#include "support/drawn_text.h"

#include <imgui_internal.h>

#include <array>
#include <cmath>
#include <map>

namespace tarnwick::testing {
namespace {

struct GlyphRef {
  const ImFont* font = nullptr;
  const ImFontGlyph* glyph = nullptr;
};
using UvKey = std::array<float, 4>;

// Every visible glyph of the atlas by its texture rectangle: each glyph has
// a rectangle of its own, so the rectangle names the glyph and its font.
std::map<UvKey, GlyphRef> glyphs_by_uv() {
  std::map<UvKey, GlyphRef> out;
  const ImFontAtlas& atlas = *ImGui::GetIO().Fonts;
  for (const ImFont* font : atlas.Fonts)
    for (const ImFontGlyph& g : font->Glyphs)
      if (g.Visible) out.emplace(UvKey{g.U0, g.V0, g.U1, g.V1}, GlyphRef{font, &g});
  return out;
}

void append_utf8(std::string& out, unsigned c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// The run being read: where the pen stands after its last glyph.
struct Pen {
  const ImFont* font = nullptr;
  float scale = 0, x = 0, top = 0;
};

}  // namespace

std::vector<DrawnText> drawn_texts(const ImDrawList& list) {
  const std::map<UvKey, GlyphRef> glyphs = glyphs_by_uv();
  std::vector<DrawnText> runs;
  Pen pen;
  bool open = false;
  for (const ImDrawCmd& cmd : list.CmdBuffer) {
    if (cmd.UserCallback) continue;
    const ImVec4 clip = cmd.ClipRect;
    const ImDrawIdx* idx = list.IdxBuffer.Data + cmd.IdxOffset;
    const ImDrawVert* vtx = list.VtxBuffer.Data + cmd.VtxOffset;
    for (unsigned i = 0; i + 3 <= cmd.ElemCount;) {
      const unsigned a = idx[i];
      const bool quad = i + 6 <= cmd.ElemCount && idx[i + 1] == a + 1 && idx[i + 2] == a + 2 && idx[i + 3] == a &&
                        idx[i + 4] == a + 2 && idx[i + 5] == a + 3;
      if (!quad) {
        i += 3;
        continue;
      }
      i += 6;
      const ImDrawVert& v0 = vtx[a];
      const ImDrawVert& v2 = vtx[a + 2];
      const auto found = glyphs.find(UvKey{v0.uv.x, v0.uv.y, v2.uv.x, v2.uv.y});
      if (found == glyphs.end()) continue;
      const ImFontGlyph& g = *found->second.glyph;
      const ImFont* font = found->second.font;
      const float scale = g.X1 != g.X0 ? (v2.pos.x - v0.pos.x) / (g.X1 - g.X0) : (v2.pos.y - v0.pos.y) / (g.Y1 - g.Y0);
      const float x = v0.pos.x - g.X0 * scale;  // where the pen stood for this glyph
      const float top = v0.pos.y - g.Y0 * scale;
      const bool outside = v2.pos.x <= clip.x || v0.pos.x >= clip.z || v2.pos.y <= clip.y || v0.pos.y >= clip.w;
      // A glyph's box holds a little blank around its ink: a pixel of it
      // past the clip hides nothing.
      const bool partly =
          v0.pos.x < clip.x - 1 || v2.pos.x > clip.z + 1 || v0.pos.y < clip.y - 1 || v2.pos.y > clip.w + 1;

      // The same run while the glyph stands where the pen left off, or whole
      // spaces further on.
      int spaces = -1;
      if (open && font == pen.font && std::fabs(scale - pen.scale) < 1e-3f && std::fabs(top - pen.top) < 0.5f) {
        const ImFontGlyph* space = font->FindGlyphNoFallback(' ');
        const float step = (space ? space->AdvanceX : font->FallbackAdvanceX) * scale;
        const float k = (x - pen.x) / step;
        if (k > -0.05f && std::fabs(k - std::round(k)) < 0.05f && std::round(k) <= 8) spaces = static_cast<int>(std::round(k));
      }
      if (spaces < 0) {
        runs.push_back({});
        runs.back().min = ImVec2(v0.pos.x, v0.pos.y);
        runs.back().max = ImVec2(v2.pos.x, v2.pos.y);
        open = true;
      }
      DrawnText& run = runs.back();
      pen = {font, scale, x + g.AdvanceX * scale, top};
      if (outside) {
        run.clipped = true;
        continue;
      }
      run.clipped |= partly;
      if (run.text.empty()) {
        run.min = ImVec2(v0.pos.x, v0.pos.y);
        run.max = ImVec2(v2.pos.x, v2.pos.y);
      }
      run.text.append(static_cast<size_t>(std::max(spaces, 0)), ' ');
      append_utf8(run.text, g.Codepoint);
      run.min = ImVec2(std::min(run.min.x, v0.pos.x), std::min(run.min.y, v0.pos.y));
      run.max = ImVec2(std::max(run.max.x, v2.pos.x), std::max(run.max.y, v2.pos.y));
    }
    open = false;  // a new command is a new draw call
  }
  std::erase_if(runs, [](const DrawnText& r) { return r.text.empty(); });
  return runs;
}

std::vector<DrawnText> drawn_texts_in(std::string_view part) {
  std::vector<DrawnText> out;
  const ImGuiContext& g = *ImGui::GetCurrentContext();
  for (const ImGuiWindow* w : g.Windows) {
    if (!w->Active || w->Hidden || std::string_view(w->Name).find(part) == std::string_view::npos) continue;
    for (DrawnText& t : drawn_texts(*w->DrawList)) out.push_back(std::move(t));
  }
  return out;
}

std::vector<DrawnText> all_drawn_texts() { return drawn_texts_in(""); }

bool shows_end_of(std::string_view drawn, std::string_view whole, std::string_view must_show) {
  if (drawn == whole) return true;
  constexpr std::string_view kEllipsis = "\xE2\x80\xA6";
  if (!drawn.starts_with(kEllipsis)) return false;
  const std::string_view end = drawn.substr(kEllipsis.size());
  return end.size() < whole.size() && whole.ends_with(end) && end.find(must_show) != std::string_view::npos;
}

}  // namespace tarnwick::testing
