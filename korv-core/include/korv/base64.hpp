#pragma once
// Standard base64 (alphabet A-Z a-z 0-9 + /, "=" padding), with a strict decoder: only the
// canonical text of a byte string is accepted.
#include <expected>
#include <string>
#include <string_view>

namespace korv {

// The padded encoding of the bytes.
std::string base64_encode(std::string_view bytes);

// The bytes of a canonical encoding. The error text names the fault: a symbol outside the
// alphabet (with its value and offset), a length that is not a multiple of four, padding in
// the wrong place, or set bits after the last full byte.
std::expected<std::string, std::string> base64_decode(std::string_view text);

}  // namespace korv
