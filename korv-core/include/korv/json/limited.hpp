#pragma once
// An nlohmann value read from a text whose nesting is counted first, so that no text can
// exhaust the stack while its tree is built.
//
//   auto doc = korv::json::parse_limited(text, 64);
//   if (!doc) return doc.error().too_deep ? "nesting deeper than 64 levels" : doc.error().message;
#include <cstddef>
#include <expected>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace korv::json {

struct LimitedError {
  bool too_deep = false;  // a container past the limit (the top one counting as 1)
  // Otherwise nlohmann's message with its line and column; bytes of a broken UTF-8 sequence
  // that it quotes become '?', since the message is shown to people.
  std::string message;
};

// The whole text as one value (white space around it allowed, anything else after it not).
std::expected<nlohmann::json, LimitedError> parse_limited(std::string_view text, std::size_t max_depth);

}  // namespace korv::json
