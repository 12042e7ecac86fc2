#pragma once
// Lower-casing a text for display: Unicode full lower-case mapping under the root locale.
// Matching a user's query is caseless through `korv::fold_case` instead, which also folds
// "ß" to "ss"; this keeps a shown word as it is spelt.
#include <string>
#include <string_view>

namespace korv::text {

// "Öl-Pumpe" becomes "öl-pumpe", "PLC" becomes "plc", "Straße" stays "straße". Ill-formed
// UTF-8 bytes become U+FFFD.
std::string lower_case(std::string_view text);

}  // namespace korv::text
