// Splitting the recording's CSV files into rows, and the small numbers of a seq-gap detail.
#include <cstring>

#include "mqtt/engine/recording/library.hpp"

namespace mqtt::engine {

// Returns true when the text ends inside quotes, and that unfinished row is not handed over. The
// row passed to `row_done` is overwritten by the next one, so a callback must copy what it keeps.
bool for_each_csv_row(std::string_view text, const std::function<void(const std::vector<std::string>&)>& row_done) {
  // One row's fields, reused from row to row so their buffers stay.
  std::vector<std::string> row(1);
  std::size_t fields = 1;
  bool quoted = false;
  bool row_open = false;
  const auto next_field = [&] {
    // After a row of five fields the vector still has five strings while `fields` is back at 1.
    // Old text is cleared as each field is reached, and end_row cuts off the strings not reached.
    if (++fields > row.size()) row.emplace_back();
    row[fields - 1].clear();
  };
  const auto end_row = [&] {
    row.resize(fields);
    row_done(row);
    fields = 1;
    row[0].clear();
    row_open = false;
  };
  const char* p = text.data();
  const char* const end = p + text.size();
  while (p < end) {
    std::string& field = row[fields - 1];
    if (quoted) {
      const char* q = static_cast<const char*>(std::memchr(p, '"', static_cast<std::size_t>(end - p)));
      if (!q) {
        field.append(p, end);
        p = end;
        break;
      }
      field.append(p, q);
      // A doubled quote stands for one: `"a""b"` gives a"b.
      if (q + 1 < end && q[1] == '"') {
        field += '"';
        p = q + 2;
      } else {
        quoted = false;
        p = q + 1;
      }
      continue;
    }
    // Marks a row as begun, so a last line without a newline is still delivered and a final
    // newline adds no empty row.
    row_open = true;
    // Plain bytes up to the next byte that means something.
    const char* q = p;
    while (q < end && *q != ',' && *q != '\n' && *q != '\r' && *q != '"') ++q;
    field.append(p, q);
    p = q;
    if (p == end) break;
    // A carriage return matches no branch below and is dropped, so CRLF ends a row just as LF
    // does.
    const char c = *p++;
    if (c == ',')
      next_field();
    else if (c == '\n')
      end_row();
    else if (c == '"')
      quoted = true;
  }
  if (quoted) return true;
  if (row_open) end_row();
  return false;
}

CsvRows split_csv_rows(std::string_view text) {
  CsvRows out;
  out.ended_in_quotes = for_each_csv_row(text, [&](const std::vector<std::string>& row) { out.rows.push_back(row); });
  return out;
}

// Passes over numbers above 255: "300 12" gives 12. The cursor is left behind the number, so
// repeated calls read one after another.
std::optional<std::uint8_t> next_small_number(std::string_view text, std::size_t& cursor) {
  while (cursor < text.size()) {
    while (cursor < text.size() && !(text[cursor] >= '0' && text[cursor] <= '9')) ++cursor;
    const std::size_t start = cursor;
    unsigned value = 0;
    bool fits = true;
    while (cursor < text.size() && text[cursor] >= '0' && text[cursor] <= '9') {
      value = value * 10 + static_cast<unsigned>(text[cursor] - '0');
      // Held at 256, so a long run of digits cannot overflow and come back into range.
      if (value > 255) fits = false, value = 256;
      ++cursor;
    }
    if (cursor > start && fits) return static_cast<std::uint8_t>(value);
  }
  return std::nullopt;
}

}  // namespace mqtt::engine
