/*
 * Tells whether a log line opens with a UTC timestamp in fixed columns and one of five level names
 * padded to equal width; the text after them is not looked at.
 */
#pragma once
// The shape every log line starts with: "YYYY-MM-DDTHH:MM:SS.ffffffZ LEVEL ".
#include <cstddef>
#include <string_view>

namespace korv_test_log {

inline bool has_line_start(std::string_view line) {
  constexpr std::string_view shape = "dddd-dd-ddTdd:dd:dd.ddddddZ ";
  // The shape is 28 characters, so 34 are needed; this also keeps the indexing and substr below in
  // range.
  if (line.size() < shape.size() + 6) return false;
  for (std::size_t i = 0; i < shape.size(); ++i) {
    const char c = line[i];
    if (shape[i] == 'd' ? (c < '0' || c > '9') : c != shape[i]) return false;
  }
  const std::string_view level = line.substr(shape.size(), 6);
  return level == "TRACE " || level == "DEBUG " || level == " INFO " || level == " WARN " || level == "ERROR ";
}

}  // namespace korv_test_log
