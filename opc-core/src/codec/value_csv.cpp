// Number, date-time and value texts, and the rows of values.csv (writing and reading).
#include "opc/codec/value_csv.hpp"

#include <algorithm>

#include <charconv>
#include <cmath>
#include <limits>

#include <fmt/format.h>

#include "korv/text/csv.hpp"
#include "korv/text/shortest_decimal.hpp"
#include "opc/codec/status_codes.hpp"
#include "opc/codec/value_text.hpp"

namespace opc {
namespace {

// "1e+15" -> "1e15", "1.5e-07" -> "1.5e-7".
std::string reshape_exponent(std::string_view s) {
  auto e = s.find('e');
  if (e == std::string_view::npos) return std::string(s);
  std::string out(s.substr(0, e + 1));
  std::size_t i = e + 1;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
    if (s[i] == '-') out += '-';
    ++i;
  }
  while (i + 1 < s.size() && s[i] == '0') ++i;
  // At least one exponent digit is left, so "2e+00" would give "2e0".
  out += s.substr(i);
  return out;
}

// The plain range includes low and excludes high: with the bounds used below, 1e15 is written
// "1e15", and 1e14 as plain digits. NaN is handled first because it fails every comparison.
template <class F>
std::string float_text(F value, F low, F high) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value > 0 ? "Infinity" : "-Infinity";
  const F magnitude = std::fabs(value);
  // Zero, and a value within the range: its shortest digits written out without an exponent.
  if (value == 0 || (magnitude >= low && magnitude < high)) return korv::text::shortest_decimal(value);
  char buf[64];
  // Without a precision, to_chars writes the fewest digits that read back to the same value, which
  // fit easily in 64 characters.
  const auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
  return reshape_exponent(std::string_view(buf, static_cast<std::size_t>(r.ptr - buf)));
}

// A tick is 100 ns, so a day has 86,400 * 10,000,000 of them. Tick counts start at 1601-01-01.
constexpr std::uint64_t ticks_per_day = 864'000'000'000ull;
constexpr std::uint64_t end_ticks = 2'650'467'744'000'000'000ull;  // 10000-01-01
constexpr std::int64_t days_1601_to_1970 = 134'774;

struct Civil {
  std::int64_t y;
  unsigned m, d;
};
// Days since 1970-01-01 to the proleptic Gregorian date.
Civil civil_from_days(std::int64_t z) {
  // Moves day 0 to 0000-03-01, so that each 400-year era has 146,097 days and a leap day ends its
  // year. For 1970-01-01 this gives 719468, which is era 4, day 135080.
  z += 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const auto doe = static_cast<unsigned>(z - era * 146097);
  // Takes the leap days out before dividing by 365: day 135080 of the era gives (135080 - 92 + 3)
  // / 365 = 369, so the year is 1969, counted from March.
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const std::int64_t y = static_cast<std::int64_t>(yoe) + era * 400;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  // Months count from March as 0, so 10 and 11 are January and February. They belong to the next
  // calendar year, which the return line adds: day 306 gives month 10, so 1969 becomes January
  // 1970.
  const unsigned mp = (5 * doy + 2) / 153;
  const unsigned d = doy - (153 * mp + 2) / 5 + 1;
  const unsigned m = mp < 10 ? mp + 3 : mp - 9;
  return {y + (m <= 2), m, d};
}

bool needs_quotes(std::string_view text) {
  return text.find_first_of("\n\r\",") != std::string_view::npos;
}

std::int64_t saturating_add(std::int64_t a, std::int64_t b) {
  std::int64_t r;
  // A sum overflows only when both operands have the same sign, so the sign of b tells which end
  // was passed.
  if (__builtin_add_overflow(a, b, &r)) return b > 0 ? std::numeric_limits<std::int64_t>::max() : std::numeric_limits<std::int64_t>::min();
  return r;
}
std::int64_t saturating_mul(std::int64_t a, std::int64_t b) {
  std::int64_t r;
  if (__builtin_mul_overflow(a, b, &r))
    return (a < 0) != (b < 0) ? std::numeric_limits<std::int64_t>::min() : std::numeric_limits<std::int64_t>::max();
  return r;
}

std::string scalar_csv_text(const WireValue& v);

}  // namespace

// The float is formatted as a float, not widened first, so 0.1f gives "0.1" rather than the digits
// of its nearest double.
std::string ua_float_text(float value) { return float_text<float>(value, 1e-5f, 1e15f); }
std::string ua_double_text(double value) { return float_text<double>(value, 1e-5, 1e15); }

// Splits ticks since 1601 into calendar fields, and gives nothing from year 10000 on, where four
// digits no longer suffice. Zero is accepted here and means 1601-01-01; datetime_csv_text is what
// treats it as no time. Anything below a millisecond is cut off, not rounded.
std::optional<DateTimeFields> datetime_fields(std::uint64_t ticks) {
  if (ticks >= end_ticks) return std::nullopt;
  auto days = static_cast<std::int64_t>(ticks / ticks_per_day);
  auto civil = civil_from_days(days - days_1601_to_1970);
  std::uint64_t secs = (ticks / 10'000'000ull) % 86'400ull;
  DateTimeFields f;
  f.year = civil.y;
  f.month = civil.m;
  f.day = civil.d;
  f.hour = static_cast<unsigned>(secs / 3600);
  f.minute = static_cast<unsigned>(secs / 60 % 60);
  f.second = static_cast<unsigned>(secs % 60);
  f.millisecond = static_cast<unsigned>((ticks % 10'000'000ull) / 10'000ull);
  return f;
}

std::optional<std::string> datetime_csv_text(std::uint64_t ticks) {
  if (ticks == 0) return std::nullopt;
  auto f = datetime_fields(ticks);
  if (!f) return std::nullopt;
  std::string out = fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}.{:03}", f->year, f->month, f->day, f->hour,
                                f->minute, f->second, f->millisecond);
  // Ticks below a millisecond add four digits, so the fraction has three digits or seven:
  // 1,234,567 ticks past the second print as ".1234567". The full precision survives a round trip
  // through parse_utc_datetime.
  if (ticks % 10'000 != 0) out += fmt::format("{:04}", ticks % 10'000);
  out += 'Z';
  return out;
}

std::string status_code_csv_text(std::uint32_t code) {
  // The name lookup ignores the low 16 bits, so a code that has some is written in hex to keep
  // them: 0x00000480 stays "0x00000480". parse_status_code_text reads both forms.
  if ((code & 0xFFFFu) == 0)
    if (auto name = status_code_name(code)) return std::string(*name);
  return fmt::format("0x{:08X}", code);
}

namespace {
// A null string, XML element or localized text gives the same empty text as an empty one, and the
// locale of a localized text is not written.
std::string scalar_csv_text(const WireValue& v) {
  switch (v.tag()) {
    case WireValue::Boolean: return *v.get_if<WireValue::Boolean>() ? "true" : "false";
    case WireValue::SByte: case WireValue::Byte: case WireValue::Int16: case WireValue::UInt16:
    case WireValue::Int32: case WireValue::UInt32: case WireValue::Int64: case WireValue::UInt64:
      return integer_text(v);
    case WireValue::Float: return ua_float_text(*v.get_if<WireValue::Float>());
    case WireValue::Double: return ua_double_text(*v.get_if<WireValue::Double>());
    case WireValue::String: return v.get_if<WireValue::String>()->value_or(std::string());
    case WireValue::XmlElement: return v.get_if<WireValue::XmlElement>()->value.value_or(std::string());
    case WireValue::LocalizedText: return v.get_if<WireValue::LocalizedText>()->text.value_or(std::string());
    case WireValue::DateTime: {
      auto t = v.get_if<WireValue::DateTime>()->ticks;
      if (t < 0) return {};
      return datetime_csv_text(static_cast<std::uint64_t>(t)).value_or(std::string());
    }
    case WireValue::Guid: return guid_text(*v.get_if<WireValue::Guid>());
    // Two uppercase hex digits per byte without separators: the bytes 1 and 171 give "01AB". A
    // null byte string gives empty text.
    case WireValue::ByteString: {
      std::string out;
      if (const auto& b = *v.get_if<WireValue::ByteString>())
        for (auto byte : *b) out += fmt::format("{:02X}", byte);
      return out;
    }
    case WireValue::NodeId: return node_id_text(*v.get_if<WireValue::NodeId>());
    case WireValue::ExpandedNodeId: return expanded_node_id_text(**v.get_if<WireValue::ExpandedNodeId>());
    case WireValue::StatusCode: return status_code_csv_text(v.get_if<WireValue::StatusCode>()->code);
    case WireValue::QualifiedName: {
      const auto& q = *v.get_if<WireValue::QualifiedName>();
      return fmt::format("{}:{}", q.namespace_index, q.name.value_or(std::string()));
    }
    // Types without a text form of their own are represented by their type name, not by their
    // content.
    default: return std::string(variant_type_name(v));
  }
}
}  // namespace

// A missing value, a null value and a null array all give empty text, while an empty array gives
// "[]". Elements are joined as they are; quoting is applied later to the cell as a whole.
std::string csv_value_text(const VariantValue* value) {
  if (!value || value->is_null()) return {};
  if (const auto* s = value->as_scalar()) return scalar_csv_text(*s);
  const auto& a = *value->as_array();
  if (!a.values) return {};
  std::string out = "[";
  for (std::size_t i = 0; i < a.values->size(); ++i) {
    if (i) out += ", ";
    out += scalar_csv_text((*a.values)[i]);
  }
  out += ']';
  return out;
}

// The path is taken to start below the Objects folder, which is written as a fixed prefix and not
// expected in the input.
std::string browse_path_text(std::span<const QualifiedName> path) {
  std::string out = "/Objects";
  for (const auto& q : path) {
    out += '/';
    // Namespace 0 is left out unless the name is empty, so a segment always has some text: an
    // unnamed entry in namespace 0 becomes "/0:".
    if (q.namespace_index != 0 || !q.name || q.name->empty()) out += fmt::format("{}:", q.namespace_index);
    if (q.name)
      for (char c : *q.name) {
        // Characters with a meaning in OPC UA path syntax get a "&" before them, so "a/b" in
        // namespace 2 is written "/2:a&/b" and does not look like two segments.
        if (std::string_view("!#&./:<>").find(c) != std::string_view::npos) out += '&';
        out += c;
      }
  }
  return out;
}

CsvValueRow csv_value_row(std::int64_t time_ms, std::string node, const RecordedSample& sample) {
  CsvValueRow row;
  row.time_ms = time_ms;
  row.node = std::move(node);
  row.value = sample.value ? csv_value_text(&*sample.value) : std::string();
  // A sample without a status counts as 0, which is Good, whereas missing timestamps stay absent
  // and become empty cells.
  row.status = sample.status.value_or(0);
  row.source_timestamp = sample.source_timestamp;
  row.server_timestamp = sample.server_timestamp;
  return row;
}

std::string csv_quote(std::string_view text) {
  if (!needs_quotes(text)) return std::string(text);
  return korv::text::csv_quoted(text);
}

// Appends one record of six cells, the number that read_values_csv_records requires. The order of
// the cells is the column order of the file, so both ends must change together.
void write_values_csv_row(const CsvValueRow& row, std::string& out) {
  auto ticks_text = [](std::optional<std::int64_t> t) -> std::string {
    // An absent, negative or zero time, or one from year 10000 on, leaves the cell empty.
    if (!t || *t < 0) return {};
    return datetime_csv_text(static_cast<std::uint64_t>(*t)).value_or(std::string());
  };
  // Converts milliseconds since 1970 to ticks since 1601: time 0 becomes 116,444,736,000,000,000.
  // Extreme times saturate to a value outside the printable range, so they end as an empty cell
  // instead of a wrapped date.
  std::int64_t ticks = saturating_mul(saturating_add(row.time_ms, 11'644'473'600'000ll), 10'000);
  out += ticks_text(ticks);
  out += ',';
  out += csv_quote(row.node);
  out += ',';
  out += csv_quote(row.value);
  out += ',';
  out += status_code_csv_text(row.status);
  out += ',';
  out += ticks_text(row.source_timestamp);
  out += ',';
  out += ticks_text(row.server_timestamp);
  out += '\n';
}

namespace {

// The next line of `text` from `at` without its "\n" (a "\r" before it is kept); `at` moves past it.
std::string_view next_raw_line(std::string_view text, std::size_t& at) {
  const std::size_t end = text.find('\n', at);
  std::string_view line = text.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at);
  // After the last line `at` equals the text size, with or without a final line break, and the
  // readers' loop ends there.
  at = end == std::string_view::npos ? text.size() : end + 1;
  return line;
}

// The length of a line (or of a record's last line) without the "\r" of its line end and one
// more trailing "\r".
std::size_t without_carriage_returns(std::string_view line) {
  std::size_t n = line.size();
  for (int i = 0; i < 2 && n > 0 && line[n - 1] == '\r'; ++i) --n;
  return n;
}

// The next line without its line end.
std::string_view next_csv_line(std::string_view text, std::size_t& at) {
  const std::string_view line = next_raw_line(text, at);
  return line.substr(0, without_carriage_returns(line));
}

// Fields at "," outside quotes; a quote outside quotes opens quoting anywhere in a field, two
// quotes inside stand for one, a single one closes.
std::vector<std::string> split_csv_record(std::string_view record) {
  // Starting with one cell makes the count one more than the separators: "a," gives "a" and an
  // empty cell.
  std::vector<std::string> cells(1);
  bool quoted = false;
  for (std::size_t i = 0; i < record.size(); ++i) {
    const char c = record[i];
    if (quoted) {
      if (c != '"') cells.back() += c;
      else if (i + 1 < record.size() && record[i + 1] == '"') {
        cells.back() += '"';
        ++i;
      } else quoted = false;
    } else if (c == '"') {
      quoted = true;
    } else if (c == ',') {
      cells.emplace_back();
    } else {
      cells.back() += c;
    }
  }
  return cells;
}

}  // namespace

// Gathers good records and errors side by side, so one bad line does not hide the rest. Even a
// wrong header is only noted, and reading goes on. Errors and records carry the line their record
// starts on, counted from 1 with the header included.
ValuesCsvRead read_values_csv_records(std::string_view text) {
  ValuesCsvRead out;
  std::size_t at = 0;
  std::size_t line = 1;
  std::string_view first = next_csv_line(text, at);
  // A UTF-8 byte order mark is dropped, as it would make the header comparison fail.
  if (first.starts_with("\xEF\xBB\xBF")) first.remove_prefix(3);
  if (first != values_csv_header)
    out.errors.push_back({fmt::format("line 1: the header is not `{}`", values_csv_header), 1});
  while (at < text.size()) {
    ++line;
    const std::size_t record_line = line;
    // A line break inside a quoted field is part of the value, a "\r" before it too: the writer
    // quotes a value holding one, so "a\r\nb" reads back as it was written.
    std::string record(next_raw_line(text, at));
    // Doubled quotes add two to the count, so an odd count means that a quoted field is still open
    // and the record continues on the next line.
    bool open = std::count(record.begin(), record.end(), '"') % 2 == 1;
    while (open && at < text.size()) {
      ++line;
      record += '\n';
      record += next_raw_line(text, at);
      open = std::count(record.begin(), record.end(), '"') % 2 == 1;
    }
    if (open) {
      out.errors.push_back({fmt::format("line {}: the file ends inside a quoted field", record_line), record_line});
      break;
    }
    // Carriage returns are cut only once the record is complete; before that, one at the end of a
    // line may belong to a quoted value.
    record.resize(without_carriage_returns(record));
    if (record.empty()) continue;
    CsvLine row{record_line, split_csv_record(record)};
    if (row.cells.size() != 6) {
      out.errors.push_back({fmt::format("line {}: {} fields instead of 6", record_line, row.cells.size()), record_line});
      continue;
    }
    out.lines.push_back(std::move(row));
  }
  return out;
}

// The strict form: a single error discards all the records, and the first one found is reported.
std::expected<std::vector<CsvLine>, ValuesCsvError> read_values_csv(std::string_view text) {
  ValuesCsvRead read = read_values_csv_records(text);
  if (!read.errors.empty()) return std::unexpected(std::move(read.errors.front()));
  return std::move(read.lines);
}

std::string values_csv_cell_error(std::size_t line, std::string_view column, std::string_view message) {
  return fmt::format("line {}: `{}`: {}", line, column, message);
}

}  // namespace opc
