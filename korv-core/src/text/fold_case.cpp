/*
 * Folds case through ICU so that texts can be matched regardless of case, and searches within the
 * folded form.
 */
#include "korv/text/fold_case.hpp"

#include <unicode/bytestream.h>
#include <unicode/casemap.h>
#include <unicode/stringoptions.h>

#include <cstdint>
#include <limits>

namespace korv {

void append_fold_case(std::string& out, std::string_view text) {
  // ICU counts in int32_t; a text past that is compared as written.
  if (text.size() > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())) {
    out.append(text);
    return;
  }
  // The sink appends straight to `out`, so this length is needed to cut off partial output when
  // folding fails.
  const std::size_t before = out.size();
  icu::StringByteSink<std::string> sink(&out, static_cast<std::int32_t>(text.size()));
  UErrorCode status = U_ZERO_ERROR;
  // Folding can change the length: "ß" becomes "ss".
  icu::CaseMap::utf8Fold(U_FOLD_CASE_DEFAULT, icu::StringPiece(text.data(), static_cast<std::int32_t>(text.size())),
                         sink, nullptr, status);
  if (U_FAILURE(status)) {
    out.resize(before);
    out.append(text);
  }
}

std::string fold_case(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  append_fold_case(out, text);
  return out;
}

// Only `text` is folded here. The caller must pass a query already folded, or its capitals will
// not match.
bool folded_contains(std::string_view text, std::string_view folded_query) {
  if (folded_query.empty()) return true;
  return fold_case(text).find(folded_query) != std::string::npos;
}

}  // namespace korv
