/*
 * Writes CSV fields that are always quoted, with inner quotes doubled: a"b becomes "a""b".
 */
#include "korv/text/csv.hpp"

namespace korv::text {

void append_csv_quoted(std::string& out, std::string_view text) {
  out += '"';
  for (char c : text) {
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
}

std::string csv_quoted(std::string_view text) {
  std::string out;
  // Room for the outer quotes; doubled ones may still grow it.
  out.reserve(text.size() + 2);
  append_csv_quoted(out, text);
  return out;
}

}  // namespace korv::text
