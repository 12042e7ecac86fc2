/*
 * Writes draw records as JSON, one object per line, with positions and sizes multiplied by a
 * scale. Strings are cleaned to valid UTF-8 before they are escaped, and numbers are rounded to
 * one decimal.
 */
#include "vantry/trace.hpp"

#include <cmath>

#include <fmt/format.h>

#include "korv/json/string.hpp"
#include "korv/text/unicode.hpp"

namespace vantry {
namespace {

// Non-finite values become 0 because JSON has no way to write them. 12.34 is written as 12.3, and
// -0.04 rounds to zero.
void append_number(std::string& out, float value) {
  double v = std::isfinite(value) ? std::round(static_cast<double>(value) * 10.0) / 10.0 : 0.0;
  if (v == 0) v = 0;  // no "-0"
  fmt::format_to(std::back_inserter(out), "{}", v);
}

}  // namespace

void append_json_string(std::string& out, std::string_view text) {
  korv::append_json_string(out, korv::text::sanitize_utf8(text), true);
}

std::string kit_trace_lines(std::span<const DrawRecord> records, float scale) {
  // A zero, negative, NaN or infinite scale falls back to 1.
  if (!(scale > 0) || !std::isfinite(scale)) scale = 1.0f;
  std::string out;
  for (const auto& r : records) {
    // Only text, focus and marker records with some text that were actually shown produce a line.
    if ((r.kind != DrawKind::text && r.kind != DrawKind::focus && r.kind != DrawKind::marker) || r.text.empty() ||
        r.unshown)
      continue;
    out += "{\"text\": ";
    append_json_string(out, r.text);
    out += ", \"x\": ";
    append_number(out, r.min.x * scale);
    out += ", \"y\": ";
    append_number(out, r.min.y * scale);
    out += ", \"w\": ";
    append_number(out, (r.max.x - r.min.x) * scale);
    out += ", \"h\": ";
    append_number(out, (r.max.y - r.min.y) * scale);
    out += ", \"id\": ";
    // Widget 0 means no widget and is written as null.
    if (r.widget != 0) fmt::format_to(std::back_inserter(out), "{}", r.widget);
    else out += "null";
    out += ", \"role\": ";
    append_json_string(out, r.role.empty() ? std::string_view("label") : r.role);
    out += ", \"font\": ";
    append_json_string(out, font_family_name(r.font.family));
    out += "}\n";
  }
  return out;
}

}  // namespace vantry
