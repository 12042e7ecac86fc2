// values.csv back into value series: the codec's splitting, then each row's checks and points.
#include "opc/recording/values_reader.hpp"

#include <array>
#include <charconv>
#include <cmath>

#include <fmt/format.h>

#include "opc/codec/text_readers.hpp"
#include "opc/codec/value_csv.hpp"
#include "opc/recording/folder.hpp"

namespace opc {

namespace {

// Rebuilds one value series per node from a recording's manifest and its CSV rows. The table is
// first given the manifest's item facts, then the initial values, then the rows; each step finds
// or creates a series through series_for_node. A row must pass its time, node, status and
// timestamp checks before it touches the table, and a failed check becomes a problem while reading
// goes on. Points are added only for numeric values whose status is not bad, whereas the last
// value and status follow each accepted row.
constexpr std::int64_t ms_1601_to_1970 = 11'644'473'600'000;
constexpr std::string_view not_a_timestamp = "not an ISO 8601 UTC timestamp";

bool numeric_type(const std::optional<std::string>& type) {
  static constexpr std::array<std::string_view, 10> numbers = {"Byte",   "SByte",  "Int16", "UInt16", "Int32",
                                                               "UInt32", "Int64", "UInt64", "Float", "Double"};
  if (!type) return false;
  for (auto n : numbers)
    if (*type == n) return true;
  return false;
}

// Tests the top bit of the status code: 0x80000000 is bad, while 0x40000000, an uncertain status,
// is not.
bool is_bad(std::uint32_t status) { return (status >> 31) != 0; }

// A decimal number with an optional sign and exponent, nothing around it; finite only.
std::optional<double> finite_number(std::string_view text, bool as_float) {
  // std::from_chars does not accept a leading plus, so it is removed here. A second sign is
  // refused, as "+-5" would otherwise be read as -5.
  if (text.starts_with('+')) {
    text.remove_prefix(1);
    if (text.starts_with('-') || text.starts_with('+')) return std::nullopt;
  }
  if (text.empty()) return std::nullopt;
  // Keeps out "inf" and "nan", which std::from_chars would accept.
  for (char c : text)
    if (!((c >= '0' && c <= '9') || c == '.' || c == '-' || c == '+' || c == 'e' || c == 'E')) return std::nullopt;
  double value = 0;
  const char* end = text.data() + text.size();
  // Parsing as float keeps the precision and range of the recorded type: "0.1" becomes the float
  // nearest to 0.1, and "1e39" is refused although a double could hold it.
  if (as_float) {
    float f = 0;
    auto [p, ec] = std::from_chars(text.data(), end, f);
    if (ec != std::errc() || p != end) return std::nullopt;
    value = f;
  } else {
    auto [p, ec] = std::from_chars(text.data(), end, value);
    if (ec != std::errc() || p != end) return std::nullopt;
  }
  if (!std::isfinite(value)) return std::nullopt;
  return value;
}

std::int64_t ticks_to_unix_ms(std::int64_t ticks) {
  std::int64_t ms = ticks / 10'000;
  // Division truncates towards zero, so a negative remainder needs one step down to round towards
  // the past: -1 tick is ms -1, not 0.
  if (ticks % 10'000 < 0) --ms;
  return ms - ms_1601_to_1970;
}

// An empty cell is allowed and gives no time; `bad` is what tells it apart from a cell that fails
// to parse. It is only ever set here, so the caller must start it as false.
std::optional<std::int64_t> timestamp_cell(std::string_view cell, bool& bad) {
  if (cell.empty()) return std::nullopt;
  auto t = parse_utc_datetime(cell);
  if (!t) bad = true;
  return t;
}

}  // namespace

SeriesTable::SeriesTable(const Manifest& manifest) {
  // When the manifest lists a node twice, the later item's facts win.
  for (const auto& item : manifest.items) items.insert_or_assign(item.node, ItemFacts{item.name, item.unit, item.data_type});
}

// Returns an index rather than a reference because adding a series may reallocate the vector. A
// reference taken from table.series must not be held across another call.
std::size_t series_for_node(SeriesTable& table, const std::string& node) {
  if (auto it = table.index.find(node); it != table.index.end()) return it->second;
  ValueSeries s;
  s.node = node;
  if (auto item = table.items.find(node); item != table.items.end()) {
    s.name = item->second.name;
    s.unit = item->second.unit;
    s.data_type = item->second.data_type;
  } else {
    s.name = node;
  }
  s.numeric = numeric_type(s.data_type);
  table.series.push_back(std::move(s));
  table.index.emplace(node, table.series.size() - 1);
  return table.series.size() - 1;
}

void add_initial_values(SeriesTable& table, const Manifest& manifest) {
  for (const auto& item : manifest.items) {
    ValueSeries& s = table.series[series_for_node(table, item.node)];
    // The series has already been created, so an item without an initial value still appears in
    // the table, with no points.
    if (!item.initial) continue;
    // A status text that does not parse is taken as 0, which is good.
    const std::uint32_t status = parse_status_code_text(item.initial->status).value_or(0);
    if (s.numeric && !is_bad(status)) {
      auto value = finite_number(item.initial->value, s.data_type == "Float");
      if (value) s.points.emplace_back(static_cast<std::int64_t>(manifest.started_ms), *value);
    }
    s.last_value = item.initial->value;
    s.last_status = status;
  }
}

std::uint64_t read_values_rows(std::string_view text, SeriesTable& table, RecordingProblems& problems) {
  auto problem = [&](std::string message) { problems.add(fmt::format("{}: {}", values_file_name, message)); };
  ValuesCsvRead read = read_values_csv_records(text);
  // The codec's record errors and the cell checks below come in file order together.
  std::size_t next_error = 0;
  // Reports the codec's errors up to and including the given line, and remembers where it stopped
  // so that each is reported once. This needs read.errors to be in line order.
  auto errors_before = [&](std::size_t line) {
    while (next_error < read.errors.size()) {
      const auto& e = read.errors[next_error];
      if (e.line > line) break;
      problem(e.message);
      ++next_error;
    }
  };
  std::uint64_t accepted = 0;
  for (const CsvLine& row : read.lines) {
    errors_before(row.line);
    const auto& cells = row.cells;
    auto time = parse_utc_datetime(cells[0]);
    if (!time) {
      problem(values_csv_cell_error(row.line, "time", not_a_timestamp));
      continue;
    }
    if (cells[1].empty()) {
      problem(values_csv_cell_error(row.line, "node", "empty"));
      continue;
    }
    auto status = parse_status_code_text(cells[3]);
    if (!status) {
      problem(values_csv_cell_error(row.line, "status", "not a status name or 0x code"));
      continue;
    }
    bool bad = false;
    auto source = timestamp_cell(cells[4], bad);
    if (bad) {
      problem(values_csv_cell_error(row.line, "source_timestamp", not_a_timestamp));
      continue;
    }
    auto server = timestamp_cell(cells[5], bad);
    if (bad) {
      problem(values_csv_cell_error(row.line, "server_timestamp", not_a_timestamp));
      continue;
    }
    // Looked up only after all the checks, so a rejected row never creates a series.
    ValueSeries& s = table.series[series_for_node(table, cells[1])];
    ++s.rows;
    ++accepted;
    const std::string& value = cells[2];
    // Without a declared type, the latest non-empty value decides: "12" makes the series numeric
    // and a following "abc" ends that, though the points already stored remain.
    if (!s.data_type && !value.empty()) s.numeric = finite_number(value, false).has_value();
    if (s.numeric && !is_bad(*status)) {
      if (auto number = finite_number(value, s.data_type == "Float")) {
        // The server time is preferred over the source time. If neither is present, or the chosen
        // one is 0 ticks, the row's own time is used.
        std::optional<std::int64_t> chosen = server ? server : source;
        const std::int64_t ticks = chosen && *chosen != 0 ? *chosen : *time;
        s.points.emplace_back(ticks_to_unix_ms(ticks), *number);
      }
    }
    s.last_value = value;
    s.last_status = *status;
  }
  // Flushes the codec errors that lie after the last row it could split.
  errors_before(SIZE_MAX);
  return accepted;
}

}  // namespace opc
