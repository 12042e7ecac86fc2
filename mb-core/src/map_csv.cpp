#include "mb/map_csv.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <fmt/format.h>
#include <optional>

#include "korv/text/csv.hpp"
#include "korv/text/shortest_decimal.hpp"
#include "korv/text/unicode.hpp"
#include "number_text.hpp"

namespace mb {
namespace {

using korv::text::trim_white_space;

enum Column : int { Address, Name, Label, Kind, Type, Order, ScaleCol, Offset, Unit, Writable, Min, Max, Sentinel, Count };

constexpr std::array<std::string_view, Count> column_names = {
    "address", "name", "label", "kind", "type", "order", "scale", "offset", "unit", "writable", "min", "max", "sentinel"};

int column_of_header(std::string_view h) {
  struct Alias {
    std::string_view text;
    Column column;
  };
  static constexpr Alias aliases[] = {
      {"address", Address}, {"addr", Address},     {"reg", Address},        {"register", Address},
      {"name", Name},       {"id", Name},          {"label", Label},        {"desc", Label},
      {"description", Label}, {"kind", Kind},      {"table", Kind},         {"type", Type},
      {"dtype", Type},      {"datatype", Type},    {"data_type", Type},     {"order", Order},
      {"endian", Order},    {"word_order", Order}, {"byte_order", Order},   {"scale", ScaleCol},
      {"factor", ScaleCol}, {"offset", Offset},    {"unit", Unit},          {"units", Unit},
      {"writable", Writable}, {"rw", Writable},    {"access", Writable},    {"min", Min},
      {"minimum", Min},     {"max", Max},          {"maximum", Max},        {"sentinel", Sentinel},
      {"sentinels", Sentinel},
  };
  for (const auto& a : aliases) {
    if (a.text == h) return a.column;
  }
  return -1;
}

struct Record {
  std::vector<std::string> cells;
  std::size_t line = 0;
};

struct Cells {
  std::vector<std::string> cells;
  std::array<int, Count> index{};  // header position of each column, -1 when absent
  std::size_t line = 0;
  bool comma_decimal = false;

  // The trimmed cell of a column; empty when the column is absent or the record too short.
  std::string_view get(Column c) const {
    const int i = index[c];
    if (i < 0 || static_cast<std::size_t>(i) >= cells.size()) return {};
    return trim_white_space(cells[static_cast<std::size_t>(i)]);
  }

  CsvError error(Column c, std::string message) const {
    return CsvError{CsvError::Kind::Cell, std::move(message), std::string(column_names[c]), line, 0};
  }
};

std::string commas_to_points(std::string_view s) {
  std::string out(s);
  std::replace(out.begin(), out.end(), ',', '.');
  return out;
}

CsvError csv_address_error(const Cells& cells) {
  return cells.error(Address, fmt::format("\"{}\" is not an address 0..=65535", cells.get(Address)));
}

std::expected<std::optional<double>, CsvError> csv_number_cell(const Cells& cells, Column c) {
  const std::string_view cell = cells.get(c);
  if (cell.empty()) return std::optional<double>{};
  const std::string text = cells.comma_decimal ? commas_to_points(cell) : std::string(cell);
  const auto v = detail::parse_decimal(text, true);
  if (!v) return std::unexpected(cells.error(c, fmt::format("\"{}\" is not a number", text)));
  return std::optional<double>{*v};
}

std::expected<std::vector<std::int64_t>, CsvError> csv_sentinel_values(const Cells& cells) {
  std::vector<std::int64_t> out;
  const std::string_view cell = cells.get(Sentinel);
  std::size_t i = 0;
  while (i < cell.size()) {
    const std::size_t j = cell.find_first_of("; |", i);
    const std::string_view piece = cell.substr(i, j == std::string_view::npos ? std::string_view::npos : j - i);
    i = j == std::string_view::npos ? cell.size() : j + 1;
    if (piece.empty()) continue;
    std::string_view digits = piece;
    if (digits[0] == '+') digits.remove_prefix(1);
    std::int64_t v = 0;
    const auto r = std::from_chars(digits.data(), digits.data() + digits.size(), v);
    const bool sign_ok = !digits.empty() && (digits[0] != '-' || piece[0] != '+');
    if (!sign_ok || digits.empty() || r.ec != std::errc{} || r.ptr != digits.data() + digits.size() ||
        (digits[0] == '-' && digits.size() == 1)) {
      return std::unexpected(cells.error(Sentinel, fmt::format("\"{}\" is not an integer", piece)));
    }
    out.push_back(v);
  }
  return out;
}

// Reads the text into records; fails only on a quote left open.
std::expected<std::vector<Record>, CsvError> read_records(std::string_view text, char separator) {
  std::vector<Record> records;
  Record current;
  std::string cell;
  std::size_t line = 1;
  std::size_t record_line = 1;
  bool quoted = false;
  bool have_record = false;  // cells already read in the current record
  auto end_cell = [&] {
    current.cells.push_back(std::move(cell));
    cell.clear();
  };
  auto end_record = [&] {
    end_cell();
    const bool blank = current.cells.size() == 1 && trim_white_space(current.cells[0]).empty();
    if (!blank) {
      current.line = record_line;
      records.push_back(std::move(current));
    }
    current = Record{};
    have_record = false;
  };
  std::size_t i = 0;
  while (i < text.size()) {
    const char c = text[i];
    if (quoted) {
      if (c == '"') {
        if (i + 1 < text.size() && text[i + 1] == '"') {
          cell.push_back('"');
          i += 2;
          continue;
        }
        quoted = false;
        ++i;
        continue;
      }
      if (c == '\n') ++line;
      cell.push_back(c);
      ++i;
      continue;
    }
    if (!have_record && cell.empty() && current.cells.empty()) record_line = line;
    if (c == '"' && trim_white_space(cell).empty()) {
      quoted = true;
      have_record = true;
      ++i;
      continue;
    }
    if (c == separator) {
      end_cell();
      have_record = true;
      ++i;
      continue;
    }
    if (c == '\n' || c == '\r') {
      end_record();
      if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
      ++i;
      ++line;
      continue;
    }
    cell.push_back(c);
    have_record = true;
    ++i;
  }
  if (quoted) return std::unexpected(CsvError{CsvError::Kind::UnterminatedQuote, {}, {}, record_line, 0});
  if (have_record || !cell.empty() || !current.cells.empty()) end_record();
  return records;
}

std::expected<MapRegister, CsvError> read_register(const Cells& c) {
  MapRegister r;
  // address
  {
    std::string_view a = c.get(Address);
    std::string_view digits = !a.empty() && a[0] == '+' ? a.substr(1) : a;
    while (digits.size() > 1 && digits[0] == '0') digits.remove_prefix(1);  // 00040 is 40
    const bool ok = !digits.empty() && digits.size() <= 5 &&
                    std::all_of(digits.begin(), digits.end(), [](char ch) { return ch >= '0' && ch <= '9'; });
    std::uint32_t v = 0;
    if (ok) std::from_chars(digits.data(), digits.data() + digits.size(), v);
    if (!ok || v > 65535) return std::unexpected(csv_address_error(c));
    r.address = static_cast<std::uint16_t>(v);
  }
  {
    auto kind = parse_register_kind(c.get(Kind));
    if (!kind) return std::unexpected(c.error(Kind, kind.error()));
    r.kind = *kind;
  }
  {
    const std::string_view cell = c.get(Type);
    if (cell.empty()) {
      r.type = DataType::of(is_bit_table(r.kind) ? DataTypeKind::Bool : DataTypeKind::U16);
    } else {
      auto type = parse_data_type(cell);
      if (!type) return std::unexpected(c.error(Type, type.error().message()));
      r.type = *type;
    }
  }
  {
    auto order = parse_word_order(c.get(Order));
    if (!order) return std::unexpected(c.error(Order, order.error()));
    r.order = *order;
  }
  {
    const std::string_view cell = c.get(ScaleCol);
    auto scale = parse_scale(c.comma_decimal ? commas_to_points(cell) : std::string(cell));
    if (!scale) return std::unexpected(c.error(ScaleCol, scale.error()));
    r.scale = *scale;
  }
  {
    const std::string flag = korv::text::ascii_lower(c.get(Writable));
    static constexpr std::string_view yes[] = {"1", "w", "x", "y", "rw", "yes", "r/w", "true", "write"};
    static constexpr std::string_view no[] = {"", "0", "n", "r", "no", "ro", "read", "false"};
    if (std::find(std::begin(yes), std::end(yes), flag) != std::end(yes)) {
      r.writable = true;
    } else if (std::find(std::begin(no), std::end(no), flag) == std::end(no)) {
      return std::unexpected(c.error(Writable, fmt::format("\"{}\" is not true/false", flag)));
    }
  }
  {
    auto sentinels = csv_sentinel_values(c);
    if (!sentinels) return std::unexpected(sentinels.error());
    r.sentinel = std::move(*sentinels);
  }
  r.name = std::string(c.get(Name));
  r.label = std::string(c.get(Label));
  {
    auto offset = csv_number_cell(c, Offset);
    if (!offset) return std::unexpected(offset.error());
    if (*offset && !std::isfinite(**offset)) {
      // A map file cannot hold an offset that is not finite.
      const std::string_view cell = c.get(Offset);
      return std::unexpected(c.error(
          Offset, fmt::format("\"{}\" is not a number", c.comma_decimal ? commas_to_points(cell) : std::string(cell))));
    }
    r.offset = offset->value_or(0.0);
  }
  r.unit = std::string(c.get(Unit));
  {
    auto min = csv_number_cell(c, Min);
    if (!min) return std::unexpected(min.error());
    r.min = *min;
    auto max = csv_number_cell(c, Max);
    if (!max) return std::unexpected(max.error());
    r.max = *max;
  }
  return r;
}

std::string csv_number(double x) { return korv::text::shortest_decimal(x); }

}  // namespace

std::string CsvError::text() const {
  switch (kind) {
    case Kind::Empty: return "empty CSV";
    case Kind::MissingColumn: return fmt::format("missing column \"{}\"", column);
    case Kind::UnterminatedQuote: return fmt::format("line {}: unterminated quote", line);
    case Kind::Cell: return fmt::format("line {}, column {}: {}", line, column, message);
    case Kind::NotUtf8: return fmt::format("the CSV text is not valid UTF-8 (byte {})", offset + 1);
  }
  return {};
}

void write_csv_cell(std::string& out, std::string_view text) {
  if (text.empty()) return;
  const bool quote = text.find_first_of("\n\r\",;") != std::string_view::npos || text.front() == ' ' || text.back() == ' ';
  if (!quote) {
    out += text;
    return;
  }
  korv::text::append_csv_quoted(out, text);
}

std::string export_map_csv(const std::vector<MapRegister>& registers) {
  std::string out(map_csv_header);
  out += "\r\n";
  for (const auto& r : registers) {
    std::array<std::string, Count> cells;
    cells[Address] = std::to_string(r.address);
    cells[Name] = r.name;
    cells[Label] = r.label;
    cells[Kind] = std::string(kind_keyword(r.kind));
    cells[Type] = r.type.text();
    if (r.order != WordOrder::ABCD) cells[Order] = std::string(word_order_text(r.order));
    if (r.scale.multiplier() != 1.0) cells[ScaleCol] = r.scale.text();
    if (r.offset != 0.0) cells[Offset] = csv_number(r.offset);
    cells[Unit] = r.unit;
    if (r.writable) cells[Writable] = "true";
    if (r.min) cells[Min] = csv_number(*r.min);
    if (r.max) cells[Max] = csv_number(*r.max);
    for (std::size_t i = 0; i < r.sentinel.size(); ++i) {
      if (i) cells[Sentinel] += ";";
      cells[Sentinel] += std::to_string(r.sentinel[i]);
    }
    for (std::size_t i = 0; i < cells.size(); ++i) {
      if (i) out.push_back(',');
      write_csv_cell(out, cells[i]);
    }
    out += "\r\n";
  }
  return out;
}

std::expected<std::vector<MapRegister>, CsvError> import_map_csv(std::string_view text) {
  if (const auto bad = korv::text::first_invalid_utf8(text)) {
    return std::unexpected(CsvError{CsvError::Kind::NotUtf8, {}, {}, 0, *bad});
  }
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  std::string_view first_line = text.substr(0, text.find('\n'));
  if (first_line.ends_with('\r')) first_line.remove_suffix(1);
  const bool semicolons = std::count(first_line.begin(), first_line.end(), ';') >
                          std::count(first_line.begin(), first_line.end(), ',');
  auto records = read_records(text, semicolons ? ';' : ',');
  if (!records) return std::unexpected(records.error());
  if (records->empty()) return std::unexpected(CsvError{});

  std::array<int, Count> index;
  index.fill(-1);
  const auto& header = records->front().cells;
  for (std::size_t i = 0; i < header.size(); ++i) {
    std::string h = korv::text::ascii_lower(trim_white_space(header[i]));
    std::replace(h.begin(), h.end(), '-', '_');
    std::replace(h.begin(), h.end(), ' ', '_');
    const int c = column_of_header(h);
    if (c >= 0 && index[static_cast<std::size_t>(c)] < 0) index[static_cast<std::size_t>(c)] = static_cast<int>(i);
  }
  if (index[Address] < 0) return std::unexpected(CsvError{CsvError::Kind::MissingColumn, {}, "address", 0, 0});
  if (index[Name] < 0) return std::unexpected(CsvError{CsvError::Kind::MissingColumn, {}, "name", 0, 0});

  std::vector<MapRegister> out;
  out.reserve(records->size() - 1);
  for (std::size_t k = 1; k < records->size(); ++k) {
    Cells cells{std::move((*records)[k].cells), index, (*records)[k].line, semicolons};
    auto reg = read_register(cells);
    if (!reg) return std::unexpected(reg.error());
    out.push_back(std::move(*reg));
  }
  return out;
}

}  // namespace mb
