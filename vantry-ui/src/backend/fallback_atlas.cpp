/*
 * Puts characters the baked fonts lack into the ImGui atlas that is already built, without
 * rebuilding it. A pass walks KitContext::glyphs_wanted font by font, renders a code point from a
 * system face, finds it a spot in rows under the builder's glyphs and writes it twice: plain
 * coverage into the kit's copy, gamma-corrected alpha into the texture. The row cursor is a pixel
 * position in the current texture, so reset_fallback_rows has to run after an atlas build and
 * before glyphs are added to it.
 */
#include "backend/fallback_atlas.hpp"

#include <imgui_internal.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "backend/fallback_faces.hpp"
#include "backend/kit_context.hpp"
#include "vantry/repaint.hpp"

namespace vantry::detail {
namespace {

constexpr int kPad = 1;  // blank pixels between glyphs, as the builder leaves

// The first row below every rectangle the builder packed.
int packed_bottom(const ImFontAtlas* atlas) {
  int bottom = 0;
  // Glyphs keep only texture coordinates, so V1 times the height gives the pixel row back: 0.3 of
  // 1024 is 307.2, rounded up to 308.
  for (const ImFont* f : atlas->Fonts)
    for (const ImFontGlyph& g : f->Glyphs)
      bottom = std::max(bottom, static_cast<int>(std::ceil(g.V1 * static_cast<float>(atlas->TexHeight))));
  for (const ImFontAtlasCustomRect& r : atlas->CustomRects)
    if (r.IsPacked()) bottom = std::max(bottom, r.Y + r.Height);
  return bottom;
}

// Doubles the texture's height below its pixels; every texture coordinate follows.
bool grow(ImFontAtlas* atlas, KitContext& k) {
  const int w = atlas->TexWidth, old_h = atlas->TexHeight, new_h = old_h * 2;
  // From 4096 the doubling reaches 8192 and is allowed; from 5000 it would pass the cap, and
  // nothing has been changed yet when it is refused.
  if (old_h <= 0 || new_h > kMaxAtlasHeight) return false;
  const std::size_t old_size = static_cast<std::size_t>(w) * old_h, new_size = static_cast<std::size_t>(w) * new_h;
  auto* pixels = static_cast<unsigned char*>(IM_ALLOC(new_size));
  // The width stays the same, so old rows keep their byte offsets and one copy moves them. The
  // rest is zeroed because later only glyph rectangles are written.
  std::memcpy(pixels, atlas->TexPixelsAlpha8, old_size);
  std::memset(pixels + old_size, 0, new_size - old_size);
  IM_FREE(atlas->TexPixelsAlpha8);
  atlas->TexPixelsAlpha8 = pixels;
  atlas->TexHeight = new_h;
  // Pixels stay put while the height they are divided by doubles: V 0.8 of 1024 rows becomes 0.4
  // of 2048, the same row. U coordinates don't change, which is why only y and w of the line
  // entries are scaled.
  const float s = static_cast<float>(old_h) / static_cast<float>(new_h);
  for (ImFont* f : atlas->Fonts)
    for (ImFontGlyph& g : f->Glyphs) {
      g.V0 *= s;
      g.V1 *= s;
    }
  atlas->TexUvScale = ImVec2(1.0f / static_cast<float>(w), 1.0f / static_cast<float>(new_h));
  atlas->TexUvWhitePixel.y *= s;
  for (ImVec4& line : atlas->TexUvLines) {
    line.y *= s;
    line.w *= s;
  }
  // The plain coverage is indexed exactly like the texture and must grow with it, or
  // add_fallback_glyphs refuses to run on the size mismatch.
  k.coverage.resize(new_size, 0);
  k.coverage_h = new_h;
  return true;
}

// Room for a w x h bitmap in the rows below the packed glyphs: its top-left, or none when the
// texture cannot grow enough.
std::optional<ImVec2> place(ImFontAtlas* atlas, KitContext& k, int w, int h) {
  auto& row = k.fallback_row;
  if (w + kPad > atlas->TexWidth) return std::nullopt;
  // At width 2048 with row.x at 2030, a bitmap 20 wide needs 2051 and starts a new row; the
  // tallest bitmap of the old row decides how far down that is.
  if (row.x + w + kPad > atlas->TexWidth) {
    row.y += row.height + kPad;
    row.x = 0;
    row.height = 0;
  }
  while (row.y + h + kPad > atlas->TexHeight)
    if (!grow(atlas, k)) return std::nullopt;
  const ImVec2 at(static_cast<float>(row.x + kPad), static_cast<float>(row.y + kPad));
  row.x += w + kPad;
  row.height = std::max(row.height, h);
  return at;
}

// Adds one glyph of a fallback face to `font`; false when no face draws it or there is no room.
bool add_glyph(ImFontAtlas* atlas, KitContext& k, ImFont* font, float pixels, ImWchar c, const unsigned char* lut) {
  const auto face = fallback_face_for(c);
  if (!face) return false;
  const auto g = render_fallback_glyph(*face, c, pixels);
  if (!g) return false;
  ImVec2 at(0, 0);
  if (g->width > 0 && g->height > 0) {
    const auto room = place(atlas, k, g->width, g->height);
    if (!room) return false;
    at = *room;
    // Read after place(), which may have replaced the pixel buffer and changed the height; the
    // coordinates below need the new values too.
    const int tw = atlas->TexWidth;
    for (int y = 0; y < g->height; ++y)
      for (int x = 0; x < g->width; ++x) {
        const std::size_t i = static_cast<std::size_t>(at.y + static_cast<float>(y)) * tw +
                              static_cast<std::size_t>(at.x + static_cast<float>(x));
        const unsigned char a = g->alpha[static_cast<std::size_t>(y) * g->width + x];
        k.coverage[i] = a;
        atlas->TexPixelsAlpha8[i] = lut[a];
      }
  }
  const float x0 = static_cast<float>(g->left);
  // FreeType counts top upwards from the baseline, ImGui downwards from the top of the line: an
  // ascent of 14.6 rounds to 15, and a top of 11 gives y0 = 4.
  const float y0 = std::round(font->Ascent) - static_cast<float>(g->top);
  const float tw = static_cast<float>(atlas->TexWidth), th = static_cast<float>(atlas->TexHeight);
  font->AddGlyph(nullptr, c, x0, y0, x0 + static_cast<float>(g->width), y0 + static_cast<float>(g->height), at.x / tw,
                 at.y / th, (at.x + static_cast<float>(g->width)) / tw, (at.y + static_cast<float>(g->height)) / th,
                 g->advance);
  return true;
}

}  // namespace

void reset_fallback_rows() {
  auto& k = kit();
  k.fallback_row = {};
  k.fallback_row.y = packed_bottom(ImGui::GetIO().Fonts);
}

std::size_t add_fallback_glyphs(std::size_t budget) {
  auto& k = kit();
  ImFontAtlas* atlas = ImGui::GetIO().Fonts;
  k.glyphs_queued = false;
  if (!k.fonts_installed || atlas->TexPixelsAlpha8 == nullptr) return 0;
  // One index addresses both buffers, so their sizes must agree before anything is written.
  if (k.coverage.size() != static_cast<std::size_t>(atlas->TexWidth) * atlas->TexHeight) return 0;
  unsigned char lut[256];
  // Built from the gamma already in the texture, so added glyphs match the weight of those around
  // them.
  for (int i = 0; i < 256; ++i)
    lut[i] = static_cast<unsigned char>(std::lround(255.0 * std::pow(i / 255.0, 1.0 / k.applied_gamma)));
  if (k.fallback_glyphs.size() < k.glyphs_wanted.size()) k.fallback_glyphs.resize(k.glyphs_wanted.size());
  std::size_t added = 0;
  for (std::size_t i = 0; i < k.glyphs_wanted.size() && i < k.fonts.size(); ++i) {
    auto& wanted = k.glyphs_wanted[i];
    ImFont* font = k.fonts[i].font;
    if (wanted.empty() || font == nullptr) continue;
    const float pixels = k.fonts[i].id.size * k.content_scale;
    std::size_t taken = 0;
    bool changed = false;
    // Only glyphs really added use up the budget. Code points already present or that cannot be
    // drawn are still consumed, so they don't hold up the queue.
    for (; taken < wanted.size() && added < budget; ++taken) {
      const ImWchar c = wanted[taken];
      if (font->FindGlyphNoFallback(c) != nullptr || !add_glyph(atlas, k, font, pixels, c, lut)) continue;
      auto& have = k.fallback_glyphs[i];
      have.insert(std::upper_bound(have.begin(), have.end(), c), c);
      changed = true;
      ++added;
    }
    wanted.erase(wanted.begin(), wanted.begin() + static_cast<std::ptrdiff_t>(taken));
    // Once per font after its batch: the rebuild goes over the font's whole glyph list, and
    // FindGlyph does not see added glyphs before it.
    if (changed) font->BuildLookupTable();
    if (!wanted.empty()) k.glyphs_queued = true;
  }
  if (added > 0) {
    // The RGBA copy was derived from the alpha pixels and is now out of date; with it gone, ImGui
    // converts again when asked.
    if (atlas->TexPixelsRGBA32 != nullptr) {
      IM_FREE(atlas->TexPixelsRGBA32);
      atlas->TexPixelsRGBA32 = nullptr;
    }
    ++k.bakes;  // advances changed: layouts and kept vertices of the atlas before are stale
    k.upload_requested = true;
  }
  if (k.glyphs_queued) kit_request_repaint_after(0);  // the rest in the frames after
  return added;
}

}  // namespace vantry::detail
