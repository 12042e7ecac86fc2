#include "backend/glyph_demand.hpp"

#include <imgui_internal.h>

#include <algorithm>
#include <cstdint>
#include <optional>

#include "backend/fallback_faces.hpp"
#include "backend/kit_context.hpp"
#include "vantry/repaint.hpp"

namespace vantry::detail {
namespace {

// Of a long text (an editor's payload of megabytes), the start is what shows without scrolling:
// only that much is looked through each frame.
constexpr std::size_t kWantedPrefix = 64 * 1024;

// The index of `font` among the kit's baked fonts; none for the icon font (its own glyphs
// only) and for fonts that are not the kit's.
std::optional<std::size_t> baked_index(const KitContext& k, const ImFont* font) {
  for (std::size_t i = 0; i < k.fonts.size(); ++i)
    if (k.fonts[i].font == font) {
      if (k.fonts[i].id.family == FontFamily::icons) return std::nullopt;
      return i;
    }
  return std::nullopt;
}

// True when `c` was looked up for the font before; marks it looked up.
bool asked_before(std::vector<std::uint64_t>& asked, unsigned c) {
  if (asked.empty()) asked.assign(0x10000 / 64, 0);
  std::uint64_t& word = asked[c / 64];
  const std::uint64_t bit = std::uint64_t{1} << (c % 64);
  if (word & bit) return true;
  word |= bit;
  return false;
}

}  // namespace

void want_glyphs(ImFont* font, std::string_view text) {
  if (font == nullptr) return;
  const char* p = text.data();
  const char* const end = p + std::min(text.size(), kWantedPrefix);
  while (p < end && static_cast<unsigned char>(*p) < 0x80) ++p;
  if (p == end) return;
  KitContext& k = kit();
  std::optional<std::size_t> index;
  bool looked = false;
  while (p < end) {
    unsigned c = static_cast<unsigned char>(*p);
    if (c < 0x80) {
      ++p;
      continue;
    }
    // Two- and three-byte sequences inline: a frame of such text reads every one of them.
    const auto b1 = p + 1 < end ? static_cast<unsigned char>(p[1]) : 0u;
    const auto b2 = p + 2 < end ? static_cast<unsigned char>(p[2]) : 0u;
    if ((c & 0xE0) == 0xC0 && (b1 & 0xC0) == 0x80 && c >= 0xC2) {
      c = ((c & 0x1F) << 6) | (b1 & 0x3F);
      p += 2;
    } else if ((c & 0xF0) == 0xE0 && (b1 & 0xC0) == 0x80 && (b2 & 0xC0) == 0x80) {
      c = ((c & 0x0F) << 12) | ((b1 & 0x3F) << 6) | (b2 & 0x3F);
      p += 3;
      if (c < 0x800) continue;
    } else {
      const int n = ImTextCharFromUtf8(&c, p, end);
      p += n > 0 ? n : 1;
    }
    if (c >= 0x10000 || c == IM_UNICODE_CODEPOINT_INVALID) continue;
    if (static_cast<int>(c) < font->IndexLookup.Size && font->IndexLookup.Data[c] != static_cast<ImWchar>(-1)) continue;
    if (!looked) {
      index = baked_index(k, font);
      looked = true;
      if (!index) return;
      if (k.glyphs_asked.size() < k.fonts.size()) k.glyphs_asked.resize(k.fonts.size());
      if (k.glyphs_wanted.size() < k.fonts.size()) k.glyphs_wanted.resize(k.fonts.size());
    }
    if (asked_before(k.glyphs_asked[*index], c)) continue;
    if (!fallback_face_for(c)) continue;  // no face has it: the missing-glyph box stays
    k.glyphs_wanted[*index].push_back(static_cast<ImWchar>(c));
    if (!k.glyphs_queued) kit_request_repaint_after(0);  // the next frame draws them
    k.glyphs_queued = true;
  }
}

}  // namespace vantry::detail
