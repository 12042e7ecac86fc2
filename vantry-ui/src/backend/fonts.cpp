/*
 * Decides which embedded faces and sizes form the kit's fonts, bakes them into the ImGui atlas and
 * finds the right ImFont for a FontId. bake() does the full build: it replaces the fonts, keeps
 * the plain coverage, applies the glyph gamma and adds the fallback glyphs again. Installing the
 * fonts or changing the content scale leads there. Between bakes, glyphs that texts turned out to
 * need are added in batches by kit_fonts_bake_wanted. Other code learns of changes through the
 * generation counter and the upload request, both kept in the shared KitContext.
 */
#include "vantry/kit_fonts.hpp"

#include <imgui_freetype.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <vector>

#include "backend/fallback_atlas.hpp"
#include "backend/font_metrics.hpp"
#include "backend/fallback_faces.hpp"
#include "backend/glyph_demand.hpp"
#include "backend/kit_context.hpp"
#include "backend/missing_box.hpp"
#include "vantry/fonts.hpp"
#include "vantry/want_glyphs.hpp"

namespace vantry {
namespace {

// The glyphs added between two frames at most: a frame that meets thousands of new ones gets
// them over the next few frames, each wait a few milliseconds.
constexpr std::size_t kGlyphsBetweenFrames = 512;

// Sizes are in unscaled units and ascending; kit_im_font answers a size missing here with the
// nearest one and counts a miss.
constexpr float kProportionalSizes[] = {10.5f, 11, 12, 13, 14, 15};
constexpr float kMonospaceSizes[] = {10.5f, 11, 12, 12.5f, 13};
constexpr float kMediumSizes[] = {10.5f, 11, 12, 13, 14};
constexpr float kSemiboldSizes[] = {7.5f, 9, 11, 12, 13, 15, 22};
constexpr float kMonoMediumSizes[] = {10, 10.5f, 11, 11.5f, 12, 12.5f, 13};
constexpr float kIconSizes[] = {11, 12, 14, 16, 20};
constexpr float kMonoItalicSizes[] = {12.5f};

// The order fixes the positions in k.fonts, and glyphs_wanted and fallback_glyphs use the same
// positions, so it has to be the same from one bake to the next.
constexpr FontFamily kFamilies[] = {FontFamily::proportional, FontFamily::monospace, FontFamily::inter_medium,
                                    FontFamily::inter_semibold, FontFamily::mono_medium, FontFamily::icons,
                                    FontFamily::mono_italic};

// Text faces: Latin and the symbol ranges of the subsets; the icon font: its private range.
const ImWchar kTextRanges[] = {0x0020, 0x03FF, 0x2000, 0x27FF, 0};
// Both tables hold pairs of inclusive bounds ended by 0. The atlas keeps the pointer until it
// builds, so they must outlive add_font.
const ImWchar kIconRanges[] = {0xE000, 0xE6FF, 0};

std::span<const unsigned char> font_bytes(std::string_view name) {
  for (const auto& f : fonts::embedded_fonts())
    if (f.name == name) return f.bytes;
  return {};
}

// With `merge` the glyphs go into the font added last instead of a new one. Returns null when no
// embedded face has that name.
ImFont* add_font(ImFontAtlas* atlas, std::string_view name, float pixels, bool merge, const ImWchar* ranges) {
  auto bytes = font_bytes(name);
  if (bytes.empty()) return nullptr;
  ImFontConfig cfg;
  // The bytes are embedded in the program; the atlas must not free them.
  cfg.FontDataOwnedByAtlas = false;
  cfg.MergeMode = merge;
  cfg.OversampleH = 1;
  cfg.OversampleV = 1;
  cfg.PixelSnapH = false;
  std::snprintf(cfg.Name, sizeof(cfg.Name), "%.*s %.1f", static_cast<int>(name.size()), name.data(), pixels);
  return atlas->AddFontFromMemoryTTF(const_cast<unsigned char*>(bytes.data()), static_cast<int>(bytes.size()), pixels,
                                     &cfg, ranges);
}

void bake(float scale) {
  auto& k = detail::kit();
  ImFontAtlas* atlas = ImGui::GetIO().Fonts;
  // Destroys the ImFonts handed out so far, so the font list and the lookup cache, which point to
  // them, are emptied as well. ImGui forbids this while a frame is open.
  atlas->Clear();
  atlas->FontBuilderIO = ImGuiFreeType::GetBuilderForFreeType();
  atlas->TexDesiredWidth = 2048;
  k.fonts.clear();
  k.font_lookup = {};
  ++k.bakes;
  struct Box {
    ImFont* font;
    int rect;
  };
  std::vector<Box> boxes;
  for (FontFamily fam : kFamilies) {
    auto list = kit_family_fonts(fam);
    for (float size : kit_baked_sizes(fam)) {
      float px = size * scale;
      ImFont* font = nullptr;
      bool first = true;
      for (std::string_view name : list) {
        // The icon face is limited to its private range even when merged into a text font, so it
        // cannot supply letters.
        const ImWchar* ranges = name == "lucide" ? kIconRanges : kTextRanges;
        ImFont* f = add_font(atlas, name, px, !first, ranges);
        if (first) font = f;
        first = false;
      }
      // The box only gets its rectangle here; its pixels can be painted once the atlas is built.
      if (font != nullptr && fam != FontFamily::icons) boxes.push_back({font, detail::add_missing_box(atlas, font, px)});
      // Pushed even when null, so that later fonts keep their positions.
      k.fonts.push_back({FontId{fam, size}, font});
    }
  }
  unsigned char* pixels = nullptr;
  int w = 0, h = 0;
  // Asking for the pixels is what makes ImGui build the atlas.
  atlas->GetTexDataAsAlpha8(&pixels, &w, &h);
  for (const Box& b : boxes) detail::paint_missing_box(atlas, b.font, b.rect, pixels, w);
  // Fonts are baked at device pixels but measured in unscaled units: size 13 at scale 2 is baked
  // at 26 and drawn at half of that.
  for (auto& b : k.fonts)
    if (b.font) b.font->Scale = 1.0f / scale;
  if (!k.fonts.empty() && k.fonts.front().font) ImGui::GetIO().FontDefault = kit_im_font(proportional(13));
  // Taken after the boxes are painted and before any gamma, so the copy holds both boxes and
  // glyphs as plain coverage.
  k.coverage.assign(pixels, pixels + static_cast<std::size_t>(w) * h);
  k.coverage_w = w;
  k.coverage_h = h;
  k.content_scale = scale;
  // Must be set before the two calls below that change the atlas, as apply_glyph_gamma and
  // add_fallback_glyphs do nothing without it.
  k.fonts_installed = true;
  k.applied_gamma = 1.0f;
  float gamma = k.theme_applied ? k.style.glyph_gamma : 1.0f;
  detail::apply_glyph_gamma(gamma);
  k.upload_requested = true;
  // The glyphs added from the fallback faces before are added again, at this scale.
  detail::reset_fallback_rows();
  if (k.glyphs_wanted.size() < k.fallback_glyphs.size()) k.glyphs_wanted.resize(k.fallback_glyphs.size());
  for (std::size_t i = 0; i < k.fallback_glyphs.size(); ++i) {
    auto& wanted = k.glyphs_wanted[i];
    // Moves what was added before back into the wish list; add_fallback_glyphs records the glyphs
    // again as it succeeds, so the old record is cleared.
    wanted.insert(wanted.begin(), k.fallback_glyphs[i].begin(), k.fallback_glyphs[i].end());
    k.fallback_glyphs[i].clear();
  }
  // No limit here, so text already on screen does not fall back to boxes for a few frames after a
  // change of scale.
  detail::add_fallback_glyphs(SIZE_MAX);
}

}  // namespace

namespace detail {
// Works from the plain coverage, not from the current pixels, so changing the gamma repeatedly
// does not compound. With gamma 2 a coverage of 64 becomes 128, while 0 and 255 stay as they are.
void apply_glyph_gamma(float gamma) {
  auto& k = kit();
  if (!k.fonts_installed) return;
  ImFontAtlas* atlas = ImGui::GetIO().Fonts;
  if (atlas->TexPixelsAlpha8 == nullptr || k.coverage.empty()) return;
  unsigned char lut[256];
  for (int i = 0; i < 256; ++i)
    lut[i] = static_cast<unsigned char>(std::lround(255.0 * std::pow(i / 255.0, 1.0 / gamma)));
  for (std::size_t i = 0; i < k.coverage.size(); ++i) atlas->TexPixelsAlpha8[i] = lut[k.coverage[i]];
  if (atlas->TexPixelsRGBA32 != nullptr) {
    IM_FREE(atlas->TexPixelsRGBA32);
    atlas->TexPixelsRGBA32 = nullptr;
  }
  // add_fallback_glyphs builds its table from this value.
  k.applied_gamma = gamma;
  k.upload_requested = true;
}
}  // namespace detail

const char* font_family_name(FontFamily family) {
  // Indexed by the enum's value, so the order must follow FontFamily, and a new family needs an
  // entry.
  static const char* const names[] = {"proportional", "monospace", "inter-medium", "inter-semibold", "mono-medium",
                                      "icons", "mono-italic"};
  return names[static_cast<int>(family)];
}

// The one without a suffix is the semibold face, not the regular one.
FontId kit_font(float size) { return {FontFamily::inter_semibold, size}; }
FontId kit_font_medium(float size) { return {FontFamily::inter_medium, size}; }
FontId kit_font_mono_medium(float size) { return {FontFamily::mono_medium, size}; }
FontId kit_font_icons(float size) { return {FontFamily::icons, size}; }

// The order is precedence: on merging, ImGui keeps the first face's glyph for a code point and
// takes from later faces only what is still missing. For the proportional family Inter-Regular
// appears twice, and the second time adds nothing.
std::vector<std::string_view> kit_text_family(std::span<const std::string_view> stock, std::string_view primary) {
  std::vector<std::string_view> out{primary, "Inter-Regular"};
  out.insert(out.end(), stock.begin(), stock.end());
  out.push_back("lucide");
  return out;
}

// Inter fills in what the monospace faces lack, so such characters may not keep the column width.
// The icon face is not merged here.
std::vector<std::string_view> kit_mono_font(std::span<const std::string_view> stock, std::string_view primary) {
  std::vector<std::string_view> out{primary, "JetBrainsMono-Regular", "Inter-Regular"};
  out.insert(out.end(), stock.begin(), stock.end());
  return out;
}

std::vector<std::string_view> kit_family_fonts(FontFamily family) {
  // ImGui ships no stock fallback fonts with emoji or symbol coverage: that part is empty.
  std::span<const std::string_view> stock{};
  // The symbol face stands behind the two faces that show what others wrote (payloads,
  // values, names) and the symbols of fixed texts; each baked size costs atlas room, so the
  // weights that draw only the kit's own labels go without it.
  static constexpr std::string_view symbols[] = {"DejaVuSans"};
  switch (family) {
    case FontFamily::proportional: return kit_text_family(symbols, "Inter-Regular");
    case FontFamily::monospace: return kit_mono_font(symbols, "JetBrainsMono-Regular");
    case FontFamily::inter_medium: return kit_text_family(stock, "Inter-Medium");
    case FontFamily::inter_semibold: return kit_text_family(stock, "Inter-SemiBold");
    case FontFamily::mono_medium: return kit_mono_font(stock, "JetBrainsMono-Medium");
    case FontFamily::icons: return {"lucide"};
    case FontFamily::mono_italic: return kit_mono_font(stock, "JetBrainsMono-Italic");
  }
  return {};
}

// The spans refer to the static tables above and stay valid.
std::span<const float> kit_baked_sizes(FontFamily family) {
  switch (family) {
    case FontFamily::proportional: return kProportionalSizes;
    case FontFamily::monospace: return kMonospaceSizes;
    case FontFamily::inter_medium: return kMediumSizes;
    case FontFamily::inter_semibold: return kSemiboldSizes;
    case FontFamily::mono_medium: return kMonoMediumSizes;
    case FontFamily::icons: return kIconSizes;
    case FontFamily::mono_italic: return kMonoItalicSizes;
  }
  return {};
}

// The same families at the same scale are the configuration in use already: no change.
void kit_install_fonts() {
  if (detail::kit().fonts_installed) return;
  detail::fallback_faces();  // found and mapped now; read only where a text needs them
  bake(detail::kit().content_scale);
}

void kit_fonts_set_content_scale(float scale) {
  // The negated comparison refuses NaN along with zero and negative scales.
  if (!(scale > 0) || !std::isfinite(scale)) return;
  auto& k = detail::kit();
  // Before the first installation even an unchanged scale goes on to bake, which installs the
  // fonts; kit_install_fonts then has nothing left to do.
  if (k.fonts_installed && std::fabs(scale - k.content_scale) < 1e-4f) return;
  bake(scale);
}

float kit_fonts_content_scale() { return detail::kit().content_scale; }
// Also advances when glyphs are added in place, not only on a full bake.
std::uint64_t kit_fonts_generation() { return detail::kit().bakes; }

void kit_want_glyphs(std::string_view text) { detail::want_glyphs(ImGui::GetFont(), text); }

// The limit is shared by the fonts: 1300 drawable glyphs take three calls, 512, 512 and 276. False
// can also mean that queued code points were dropped because none could be added.
bool kit_fonts_bake_wanted() {
  auto& k = detail::kit();
  if (!k.fonts_installed || !k.glyphs_queued) return false;
  return detail::add_fallback_glyphs(kGlyphsBetweenFrames) > 0;
}

FontAtlasFigures kit_font_atlas_figures() {
  const auto& k = detail::kit();
  FontAtlasFigures out;
  out.width = k.coverage_w;
  out.height = k.coverage_h;
  // Counted per font, so one character added to two fonts counts twice.
  for (const auto& glyphs : k.fallback_glyphs) out.fallback_glyphs += glyphs.size();
  out.bakes = k.bakes;
  return out;
}

// Reading clears the request: a caller that gets true has to do the upload, since the next call
// won't repeat it.
bool kit_fonts_take_upload_request() {
  auto& k = detail::kit();
  bool r = k.upload_requested;
  k.upload_requested = false;
  return r;
}

// Tries a 16-slot cache first, then the list of baked fonts. Only exact matches are cached, so a
// size that was not baked searches the list and counts a miss on each call.
ImFont* kit_im_font(FontId id) {
  auto& k = detail::kit();
  std::uint32_t size_bits = 0;
  std::memcpy(&size_bits, &id.size, sizeof size_bits);
  // The top four bits of the sum choose the slot. Different ids can land in the same one, which is
  // why the stored id is compared as well.
  auto& slot = k.font_lookup[((static_cast<std::uint32_t>(id.family) * 7 + size_bits * 2654435761u) >> 28) & 15];
  if (slot.font != nullptr && slot.id == id) return slot.font;
  ImFont* nearest = nullptr;
  float best = 1e9f;
  for (const auto& b : k.fonts) {
    if (b.id.family != id.family) continue;
    if (b.id.size == id.size) {
      slot = b;
      return b.font;
    }
    float d = std::fabs(b.id.size - id.size);
    // Strictly less, so the earlier, smaller size wins a tie: monospace 12.25 lies 0.25 from both
    // 12 and 12.5 and gets 12.
    if (d < best) {
      best = d;
      nearest = b.font;
    }
  }
  ++k.font_misses;
  // Null when nothing of the family was baked; ImGui's current font then stands in.
  if (nearest) return nearest;
  return ImGui::GetFont();
}

std::size_t kit_font_misses() { return detail::kit().font_misses; }
void kit_font_reset_misses() { detail::kit().font_misses = 0; }

float kit_font_row_height(FontId id) { return detail::font_metrics(id).row_height; }

}  // namespace vantry
