#pragma once
// The one caseless-matching rule of the explorer searches: Unicode full case folding.
#include <string>
#include <string_view>

namespace korv {

// The text under Unicode full case folding (ICU's default folding, no Turkic special case):
// "Öl-Pumpe", "öl-pumpe" and "ÖL-PUMPE" all become "öl-pumpe", and "Straße" becomes "strasse".
// A query and a text folded alike match whatever case either was typed in. Ill-formed UTF-8
// bytes are kept as they are; the folded text may be longer or shorter than the input.
std::string fold_case(std::string_view text);
// The same folding appended to `out`: a caller that reuses `out` folds without allocating once
// it has grown.
void append_fold_case(std::string& out, std::string_view text);

// Whether `folded_query` (already folded, e.g. the explorer's query) occurs in `text` once the
// text is folded; an empty query occurs in every text.
bool folded_contains(std::string_view text, std::string_view folded_query);

}  // namespace korv
