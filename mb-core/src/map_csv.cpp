/*
 * Turns CSV text into registers and registers back into CSV text, one row per register under a
 * header row. Import checks the encoding, picks the separator from the first line, splits the text
 * into records, maps header cells to columns and then reads each record into a register; the first
 * failure ends it with an error and no registers. Export walks the same columns, leaves default
 * values empty and quotes cells where needed. Column names come from the register field table in
 * both directions, so an exported header is one the import recognises.
 */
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
#include "mb/map_columns.hpp"
#include "number_text.hpp"
#include "register_fields.hpp"

namespace mb {
namespace {

using korv::text::trim_white_space;

// The key of the field a column holds, which names the column in the file.
constexpr std::string_view field_key(MapColumn column) {
  // The column is matched to its table entry by the register member it holds, not by position, so
  // the field table may be in any order. A member without an entry gives an empty name, which the
  // assertion below turns into a failed build.
  return visit_column_member(column, [](auto member) {
    for (const auto& field : detail::register_fields) {
      if (field.member == detail::RegisterMember{member}) return field.key;
    }
    return std::string_view{};
  });
}

constexpr std::array<std::string_view, map_column_count> column_names = [] {
  std::array<std::string_view, map_column_count> names{};
  for (std::size_t i = 0; i < map_column_count; ++i) names[i] = field_key(static_cast<MapColumn>(i));
  return names;
}();

static_assert([] {
  for (const auto name : column_names)
    if (name.empty()) return false;
  return true;
}(), "every column holds a field of the table");

// The columns' names joined by commas, made once by the compiler.
constexpr std::size_t header_size = [] {
  // Starts with the commas: the 13 columns need 12 between them. The array below has exactly this
  // size, so its loops must write the same characters that are counted here.
  std::size_t size = map_column_count - 1;
  for (const auto name : column_names) size += name.size();
  return size;
}();
constexpr std::array<char, header_size> header_text = [] {
  std::array<char, header_size> text{};
  std::size_t at = 0;
  for (std::size_t i = 0; i < map_column_count; ++i) {
    if (i) text[at++] = ',';
    for (const char c : column_names[i]) text[at++] = c;
  }
  return text;
}();

std::string_view column_name(MapColumn column) { return column_names[static_cast<std::size_t>(column)]; }

// Expects text already in lower case with hyphens and spaces turned into underscores, as
// import_map_csv prepares it. The field names are tried before the aliases. "Data Type" arrives as
// data_type, matches no field name first and is found as an alias of the type column.
std::optional<MapColumn> column_of_header(std::string_view h) {
  for (std::size_t i = 0; i < map_column_count; ++i) {
    if (column_names[i] == h) return static_cast<MapColumn>(i);
  }
  struct Alias {
    std::string_view text;
    MapColumn column;
  };
  // An alias must be spelled in the normalised form, lower case with underscores, or no header can
  // match it.
  static constexpr Alias aliases[] = {
      {"addr", MapColumn::Address},      {"reg", MapColumn::Address},         {"register", MapColumn::Address},
      {"id", MapColumn::Name},           {"desc", MapColumn::Label},          {"description", MapColumn::Label},
      {"table", MapColumn::Kind},        {"dtype", MapColumn::Type},          {"datatype", MapColumn::Type},
      {"data_type", MapColumn::Type},    {"endian", MapColumn::Order},        {"word_order", MapColumn::Order},
      {"byte_order", MapColumn::Order},  {"factor", MapColumn::Scale},        {"units", MapColumn::Unit},
      {"rw", MapColumn::Writable},       {"access", MapColumn::Writable},     {"minimum", MapColumn::Min},
      {"maximum", MapColumn::Max},       {"sentinels", MapColumn::Sentinel},
  };
  for (const auto& a : aliases) {
    if (a.text == h) return a.column;
  }
  return std::nullopt;
}

// One row as split from the text, cells unquoted but not yet trimmed. The line is where the row
// starts, since a quoted cell may run over several lines.
struct Record {
  std::vector<std::string> cells;
  std::size_t line = 0;
};

// One record together with what is needed to read it by column: the header positions, the line for
// error messages and the way numbers are written.
struct Cells {
  std::vector<std::string> cells;
  std::array<int, map_column_count> index{};  // header position of each column, -1 when absent
  std::size_t line = 0;
  // Set when the separator is a semicolon. Numbers in the scale, offset, min and max columns may
  // then use a decimal comma.
  bool comma_decimal = false;

  // The trimmed cell of a column; empty when the column is absent or the record too short.
  std::string_view get(MapColumn c) const {
    const int i = index[static_cast<std::size_t>(c)];
    if (i < 0 || static_cast<std::size_t>(i) >= cells.size()) return {};
    // The result points into this object's cells, so it must not outlive it.
    return trim_white_space(cells[static_cast<std::size_t>(i)]);
  }

  CsvError error(MapColumn c, std::string message) const {
    return CsvError{CsvError::Kind::Cell, std::move(message), std::string(column_name(c)), line, 0};
  }
};

// Changes each comma, with no notion of digit grouping: "1,5" becomes "1.5", but "1.234,5" becomes
// "1.234.5".
std::string commas_to_points(std::string_view s) {
  std::string out(s);
  std::replace(out.begin(), out.end(), ',', '.');
  return out;
}

CsvError csv_address_error(const Cells& cells) {
  return cells.error(MapColumn::Address, fmt::format("\"{}\" is not an address 0..=65535", cells.get(MapColumn::Address)));
}

// The two layers mean different things: an error is a cell that is not a number, while a value
// holding nothing is an empty cell. The offset turns the latter into 0, and min and max stay
// unset.
std::expected<std::optional<double>, CsvError> csv_number_cell(const Cells& cells, MapColumn c) {
  const std::string_view cell = cells.get(c);
  if (cell.empty()) return std::optional<double>{};
  const std::string text = cells.comma_decimal ? commas_to_points(cell) : std::string(cell);
  const auto v = detail::parse_decimal(text, true);
  if (!v) return std::unexpected(cells.error(c, fmt::format("\"{}\" is not a number", text)));
  return std::optional<double>{*v};
}

// Splits at semicolons, spaces and bars, skipping the empty pieces between neighbouring
// separators. "65535; -1|7" gives 65535, -1 and 7. Order and duplicates are kept, and an empty
// cell gives an empty list.
std::expected<std::vector<std::int64_t>, CsvError> csv_sentinel_values(const Cells& cells) {
  std::vector<std::int64_t> out;
  const std::string_view cell = cells.get(MapColumn::Sentinel);
  std::size_t i = 0;
  while (i < cell.size()) {
    const std::size_t j = cell.find_first_of("; |", i);
    const std::string_view piece = cell.substr(i, j == std::string_view::npos ? std::string_view::npos : j - i);
    // Moves past the separator, or to the end after the last piece, which stops the loop.
    i = j == std::string_view::npos ? cell.size() : j + 1;
    if (piece.empty()) continue;
    std::string_view digits = piece;
    // std::from_chars takes a minus but no plus, so the plus is dropped first. The sign check
    // below then has to refuse "+-5", which would otherwise read as -5.
    if (digits[0] == '+') digits.remove_prefix(1);
    std::int64_t v = 0;
    const auto r = std::from_chars(digits.data(), digits.data() + digits.size(), v);
    const bool sign_ok = !digits.empty() && (digits[0] != '-' || piece[0] != '+');
    // The end pointer must reach the end of the piece, which refuses "12x"; a value too large for
    // 64 bits is refused through the error code.
    if (!sign_ok || digits.empty() || r.ec != std::errc{} || r.ptr != digits.data() + digits.size() ||
        (digits[0] == '-' && digits.size() == 1)) {
      return std::unexpected(cells.error(MapColumn::Sentinel, fmt::format("\"{}\" is not an integer", piece)));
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
    // A moved-from string has no guaranteed content, so it is cleared before the next cell is
    // collected.
    cell.clear();
  };
  auto end_record = [&] {
    end_cell();
    // A row with a single cell of white space is dropped, so blank lines are skipped. A row such
    // as ",," has three cells and is kept.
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
        // Two quotes inside a quoted cell stand for one, and both are consumed here: "a""b" reads
        // as a"b.
        if (i + 1 < text.size() && text[i + 1] == '"') {
          cell.push_back('"');
          i += 2;
          continue;
        }
        quoted = false;
        ++i;
        continue;
      }
      // Counting just the line feed makes a CR LF pair inside quotes one line.
      if (c == '\n') ++line;
      cell.push_back(c);
      ++i;
      continue;
    }
    // Notes the line at the first character of a record, before a quote can open and carry the
    // count further.
    if (!have_record && cell.empty() && current.cells.empty()) record_line = line;
    // A quote opens quoting only when nothing but white space precedes it in the cell. Elsewhere
    // it is an ordinary character, so 5" pipe keeps its quote.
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
    // LF, CR and CR LF each end a record. The pair is stepped over as one, so it adds one to the
    // line count and no blank record.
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
  // The line reported is where the unfinished record starts, which may be above the open quote.
  if (quoted) return std::unexpected(CsvError{CsvError::Kind::UnterminatedQuote, {}, {}, record_line, 0});
  // Finishes a last record that has no line break after it. The flag covers endings where the
  // current cell is empty, such as a closing separator.
  if (have_record || !cell.empty() || !current.cells.empty()) end_record();
  return records;
}

// Accepts a leading plus and leading zeros, then digits alone: "+00040" gives 40. After the zeros
// are gone, at most five digits remain, so the value fits in 32 bits before the range check; 65536
// passes the length test and is refused by the range.
std::expected<std::uint16_t, CsvError> csv_address(const Cells& c) {
  const std::string_view a = c.get(MapColumn::Address);
  std::string_view digits = !a.empty() && a[0] == '+' ? a.substr(1) : a;
  while (digits.size() > 1 && digits[0] == '0') digits.remove_prefix(1);  // 00040 is 40
  const bool ok = !digits.empty() && digits.size() <= 5 &&
                  std::all_of(digits.begin(), digits.end(), [](char ch) { return ch >= '0' && ch <= '9'; });
  std::uint32_t v = 0;
  if (ok) std::from_chars(digits.data(), digits.data() + digits.size(), v);
  if (!ok || v > 65535) return std::unexpected(csv_address_error(c));
  return static_cast<std::uint16_t>(v);
}

// Letter case does not matter, and an empty or absent cell reads as false. A word in neither list
// is an error, quoted in lower case.
std::expected<bool, CsvError> csv_flag(const Cells& c, MapColumn column) {
  const std::string flag = korv::text::ascii_lower(c.get(column));
  static constexpr std::string_view yes[] = {"1", "w", "x", "y", "rw", "yes", "r/w", "true", "write"};
  static constexpr std::string_view no[] = {"", "0", "n", "r", "no", "ro", "read", "false"};
  if (std::find(std::begin(yes), std::end(yes), flag) != std::end(yes)) return true;
  if (std::find(std::begin(no), std::end(no), flag) != std::end(no)) return false;
  return std::unexpected(c.error(column, fmt::format("\"{}\" is not true/false", flag)));
}

// Reads one column's cell of the record into the register. An empty type cell reads by the
// register's kind, so the kind is read before it.
std::expected<void, CsvError> read_cell(MapRegister& r, MapColumn column, const Cells& c) {
  const std::string_view cell = c.get(column);
  switch (column) {
    case MapColumn::Address: {
      auto address = csv_address(c);
      if (!address) return std::unexpected(address.error());
      r.address = *address;
      return {};
    }
    case MapColumn::Name: r.name = std::string(cell); return {};
    case MapColumn::Label: r.label = std::string(cell); return {};
    case MapColumn::Kind: {
      auto kind = parse_register_kind(cell);
      if (!kind) return std::unexpected(c.error(column, kind.error()));
      r.kind = *kind;
      return {};
    }
    case MapColumn::Type: {
      if (cell.empty()) {
        // Registers of a bit table default to Bool, others to U16.
        r.type = DataType::of(is_bit_table(r.kind) ? DataTypeKind::Bool : DataTypeKind::U16);
        return {};
      }
      auto type = parse_data_type(cell);
      if (!type) return std::unexpected(c.error(column, type.error().message()));
      r.type = *type;
      return {};
    }
    case MapColumn::Order: {
      auto order = parse_word_order(cell);
      if (!order) return std::unexpected(c.error(column, order.error()));
      r.order = *order;
      return {};
    }
    case MapColumn::Scale: {
      auto scale = parse_scale(c.comma_decimal ? commas_to_points(cell) : std::string(cell));
      if (!scale) return std::unexpected(c.error(column, scale.error()));
      r.scale = *scale;
      return {};
    }
    case MapColumn::Offset: {
      auto offset = csv_number_cell(c, column);
      if (!offset) return std::unexpected(offset.error());
      if (*offset && !std::isfinite(**offset)) {
        // A map file cannot hold an offset that is not finite.
        return std::unexpected(c.error(
            column, fmt::format("\"{}\" is not a number", c.comma_decimal ? commas_to_points(cell) : std::string(cell))));
      }
      // An empty or absent cell gives an offset of 0.
      r.offset = offset->value_or(0.0);
      return {};
    }
    case MapColumn::Unit: r.unit = std::string(cell); return {};
    case MapColumn::Writable: {
      auto writable = csv_flag(c, column);
      if (!writable) return std::unexpected(writable.error());
      r.writable = *writable;
      return {};
    }
    case MapColumn::Min:
    case MapColumn::Max: {
      auto bound = csv_number_cell(c, column);
      if (!bound) return std::unexpected(bound.error());
      (column == MapColumn::Min ? r.min : r.max) = *bound;
      return {};
    }
    case MapColumn::Sentinel: {
      auto sentinels = csv_sentinel_values(c);
      if (!sentinels) return std::unexpected(sentinels.error());
      // Replaces the whole list, so an empty cell leaves the register without sentinels.
      r.extras.edit().sentinel = std::move(*sentinels);
      return {};
    }
  }
  return {};
}

// The order a record's cells are read in: the first that fails gives the import's error.
constexpr std::array<MapColumn, map_column_count> read_order = {
    MapColumn::Address, MapColumn::Kind,  MapColumn::Type,   MapColumn::Order, MapColumn::Scale, MapColumn::Writable, MapColumn::Sentinel,
    MapColumn::Name,    MapColumn::Label, MapColumn::Offset, MapColumn::Unit,  MapColumn::Min,   MapColumn::Max};
// A column left out would keep its default without any error. A list that is too short is caught
// too, because the array fills the rest with the column numbered 0, which then counts more than
// once or leaves another out.
static_assert(
    [] {
      for (std::size_t i = 0; i < map_column_count; ++i) {
        if (std::count(read_order.begin(), read_order.end(), static_cast<MapColumn>(i)) != 1) return false;
      }
      return true;
    }(),
    "every column is read once");

// Absent columns are read as well, as empty cells. If both the address and the type of a record
// are bad, the address is the one reported, wherever the columns stand in the file.
std::expected<MapRegister, CsvError> read_register(const Cells& c) {
  MapRegister r;
  for (const MapColumn column : read_order) {
    if (auto read = read_cell(r, column, c); !read) return std::unexpected(read.error());
  }
  return r;
}

std::string csv_number(double x) { return korv::text::shortest_decimal(x); }

// The text of a column's cell for a register; empty where the import reads the default.
std::string csv_cell(const MapRegister& r, MapColumn column) {
  switch (column) {
    case MapColumn::Address: return std::to_string(r.address);
    case MapColumn::Name: return r.name;
    case MapColumn::Label: return r.label;
    case MapColumn::Kind: return std::string(kind_keyword(r.kind));
    case MapColumn::Type: return r.type.text();
    case MapColumn::Order: return r.order == WordOrder::ABCD ? std::string() : std::string(word_order_text(r.order));
    case MapColumn::Scale: return r.scale.multiplier() == 1.0 ? std::string() : r.scale.text();
    case MapColumn::Offset: return r.offset == 0.0 ? std::string() : csv_number(r.offset);
    case MapColumn::Unit: return r.unit;
    case MapColumn::Writable: return r.writable ? "true" : "";
    // Empty means no bound; a bound of zero is still written as a number, so the two stay
    // distinct.
    case MapColumn::Min: return r.min ? csv_number(*r.min) : std::string();
    case MapColumn::Max: return r.max ? csv_number(*r.max) : std::string();
    case MapColumn::Sentinel: {
      std::string text;
      // Joined with a semicolon, one of the separators csv_sentinel_values splits at. The values
      // 65535 and -1 give 65535;-1, which write_csv_cell then puts in quotes.
      for (std::size_t i = 0; i < r.extras->sentinel.size(); ++i) {
        if (i) text += ";";
        text += std::to_string(r.extras->sentinel[i]);
      }
      return text;
    }
  }
  return {};
}

}  // namespace

std::string CsvError::text() const {
  switch (kind) {
    case Kind::Empty: return "empty CSV";
    case Kind::MissingColumn: return fmt::format("missing column \"{}\"", column);
    case Kind::UnterminatedQuote: return fmt::format("line {}: unterminated quote", line);
    case Kind::Cell: return fmt::format("line {}, column {}: {}", line, column, message);
    // The stored offset counts from 0 and the message from 1, so a bad first byte is reported as
    // byte 1.
    case Kind::NotUtf8: return fmt::format("the CSV text is not valid UTF-8 (byte {})", offset + 1);
  }
  return {};
}

void write_csv_cell(std::string& out, std::string_view text) {
  // The tests below look at the first and last character, which empty text does not have.
  if (text.empty()) return;
  // Semicolons are quoted although the export separates with commas, and so is text with a space
  // at either end.
  const bool quote = text.find_first_of("\n\r\",;") != std::string_view::npos || text.front() == ' ' || text.back() == ' ';
  if (!quote) {
    out += text;
    return;
  }
  korv::text::append_csv_quoted(out, text);
}

// The array has no terminating null, so the length must be passed along with the pointer.
std::string_view map_csv_header() { return {header_text.data(), header_text.size()}; }

// Cells follow the numeric order of the columns, the same order the header is built in. Each row
// ends in CR LF, the last one too, and an empty list gives the header row alone.
std::string export_map_csv(const std::vector<MapRegister>& registers) {
  std::string out(map_csv_header());
  out += "\r\n";
  for (const auto& r : registers) {
    for (std::size_t i = 0; i < map_column_count; ++i) {
      if (i) out.push_back(',');
      write_csv_cell(out, csv_cell(r, static_cast<MapColumn>(i)));
    }
    out += "\r\n";
  }
  return out;
}

std::expected<std::vector<MapRegister>, CsvError> import_map_csv(std::string_view text) {
  if (const auto bad = korv::text::first_invalid_utf8(text)) {
    return std::unexpected(CsvError{CsvError::Kind::NotUtf8, {}, {}, 0, *bad});
  }
  // A byte order mark left in place would become part of the first header name and keep it from
  // matching. The check above runs before this, so its byte offset counts the mark.
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  std::string_view first_line = text.substr(0, text.find('\n'));
  if (first_line.ends_with('\r')) first_line.remove_suffix(1);
  // Semicolons must outnumber commas: "address;name;scale" has two against none. A tie, such as a
  // header with neither, reads as comma separated. The choice also turns on decimal commas.
  const bool semicolons = std::count(first_line.begin(), first_line.end(), ';') >
                          std::count(first_line.begin(), first_line.end(), ',');
  auto records = read_records(text, semicolons ? ';' : ',');
  if (!records) return std::unexpected(records.error());
  if (records->empty()) return std::unexpected(CsvError{});

  std::array<int, map_column_count> index;
  index.fill(-1);
  const auto& header = records->front().cells;
  for (std::size_t i = 0; i < header.size(); ++i) {
    std::string h = korv::text::ascii_lower(trim_white_space(header[i]));
    std::replace(h.begin(), h.end(), '-', '_');
    std::replace(h.begin(), h.end(), ' ', '_');
    const auto c = column_of_header(h);
    // Unknown headers are ignored, and the first header for a column wins. With "address,reg,name"
    // the address comes from the first cell and the second is not read.
    if (c && index[static_cast<std::size_t>(*c)] < 0) index[static_cast<std::size_t>(*c)] = static_cast<int>(i);
  }
  // The other columns may be missing and then read as empty cells.
  for (const MapColumn required : {MapColumn::Address, MapColumn::Name}) {
    if (index[static_cast<std::size_t>(required)] < 0)
      return std::unexpected(CsvError{CsvError::Kind::MissingColumn, {}, std::string(column_name(required)), 0, 0});
  }

  std::vector<MapRegister> out;
  // The check for no records above guarantees a header row, so this subtraction cannot wrap.
  out.reserve(records->size() - 1);
  for (std::size_t k = 1; k < records->size(); ++k) {
    // The cells are moved out of the record, which is not used again, while the header positions
    // are copied for each one.
    Cells cells{std::move((*records)[k].cells), index, (*records)[k].line, semicolons};
    auto reg = read_register(cells);
    if (!reg) return std::unexpected(reg.error());
    out.push_back(std::move(*reg));
  }
  return out;
}

}  // namespace mb
