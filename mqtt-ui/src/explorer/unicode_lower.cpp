/*
 * Lower-cases through ICU's UTF-16 string under the root locale, so the result does not depend on
 * the user's language.
 */
#include "explorer/unicode_lower.hpp"

#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <limits>

namespace mqtt::ui {

std::string full_lower(std::string_view text) {
  // ICU takes a 32-bit length; a longer text comes back unchanged.
  if (text.size() > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())) return std::string(text);
  icu::UnicodeString s = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<std::int32_t>(text.size())));
  s.toLower(icu::Locale::getRoot());
  std::string out;
  s.toUTF8String(out);
  return out;
}

}  // namespace mqtt::ui
