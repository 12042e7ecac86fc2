#include "korv/text/slug.hpp"

#include <unicode/uchar.h>

#include "korv/text/unicode.hpp"

namespace korv {

std::string file_name_slug(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  bool dash = false;
  for (std::size_t at = 0; at < text.size();) {
    const text::DecodedChar c = text::decode_utf8_at(text, at);
    at += c.length;
    if (!c.valid || !(text::is_alphabetic(c.code) || text::is_numeric(c.code))) {
      dash = !out.empty();
      continue;
    }
    if (dash) out.push_back('-');
    dash = false;
    // The simple lower-case mapping: one character for one, so a slug never grows past its letters.
    text::append_utf8(out, static_cast<char32_t>(u_tolower(static_cast<UChar32>(c.code))));
  }
  return out;
}

}  // namespace korv
