/*
 * Resolves a string to icon text: a single UTF-8 character stands for itself, anything else is
 * looked up as a name.
 */
#include "vantry/glyph_of.hpp"

#include "korv/text/unicode.hpp"

namespace vantry {

IconText kit_glyph_of(std::string_view glyph_or_name) {
  if (glyph_or_name.empty()) return {};
  const auto first = korv::text::decode_utf8_at(glyph_or_name, 0);
  if (first.valid && first.length == glyph_or_name.size()) return utf8_of(first.code);
  if (auto code = find_icon_codepoint(glyph_or_name)) return utf8_of(*code);
  return {};
}

}  // namespace vantry
