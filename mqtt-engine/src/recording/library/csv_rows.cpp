// Splitting the recording's CSV files into rows, and the small numbers of a seq-gap detail.
#include "mqtt/engine/recording/library.hpp"

namespace mqtt::engine {

CsvRows split_csv_rows(std::string_view text) {
  CsvRows out;
  std::vector<std::string> row;
  std::string field;
  bool quoted = false;
  bool row_open = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (quoted) {
      if (c == '"') {
        if (i + 1 < text.size() && text[i + 1] == '"') {
          field += '"';
          ++i;
        } else {
          quoted = false;
        }
      } else {
        field += c;
      }
      continue;
    }
    row_open = true;
    if (c == ',') {
      row.push_back(std::move(field));
      field.clear();
    } else if (c == '\n') {
      row.push_back(std::move(field));
      field.clear();
      out.rows.push_back(std::move(row));
      row.clear();
      row_open = false;
    } else if (c == '\r') {
    } else if (c == '"') {
      quoted = true;
    } else {
      field += c;
    }
  }
  if (quoted) {
    out.ended_in_quotes = true;
  } else if (row_open) {
    row.push_back(std::move(field));
    out.rows.push_back(std::move(row));
  }
  return out;
}

std::optional<std::uint8_t> next_small_number(std::string_view text, std::size_t& cursor) {
  while (cursor < text.size()) {
    while (cursor < text.size() && !(text[cursor] >= '0' && text[cursor] <= '9')) ++cursor;
    const std::size_t start = cursor;
    unsigned value = 0;
    bool fits = true;
    while (cursor < text.size() && text[cursor] >= '0' && text[cursor] <= '9') {
      value = value * 10 + static_cast<unsigned>(text[cursor] - '0');
      if (value > 255) fits = false, value = 256;
      ++cursor;
    }
    if (cursor > start && fits) return static_cast<std::uint8_t>(value);
  }
  return std::nullopt;
}

}  // namespace mqtt::engine
