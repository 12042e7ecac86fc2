#pragma once
// Number, date-time and value texts that leave the program, and the rows of values.csv with
// the reading side's splitting, unquoting and error texts.
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "opc/codec/values.hpp"

namespace opc {

std::string ua_float_text(float value);
std::string ua_double_text(double value);

struct DateTimeFields {
  std::int64_t year = 1601;
  unsigned month = 1, day = 1, hour = 0, minute = 0, second = 0, millisecond = 0;
  friend bool operator==(const DateTimeFields&, const DateTimeFields&) = default;
};
// Calendar fields of 100-ns ticks since 1601; none from the year 10000 on (or negative).
std::optional<DateTimeFields> datetime_fields(std::uint64_t ticks);
// "2024-03-01T08:15:30.250Z" (and four more digits when the ticks need them); none for 0.
std::optional<std::string> datetime_csv_text(std::uint64_t ticks);

std::string csv_value_text(const VariantValue* value);
// The table name when the low 16 bits are 0 and the code is known, else "0x%08X".
std::string status_code_csv_text(std::uint32_t code);
// "/Objects/2:Pumps/P-101".
std::string browse_path_text(std::span<const QualifiedName> path);

inline constexpr std::string_view values_csv_header = "time,node,value,status,source_timestamp,server_timestamp";

struct RecordedSample {
  std::optional<std::int64_t> source_timestamp;
  std::optional<std::int64_t> server_timestamp;
  std::optional<VariantValue> value;
  std::optional<std::uint32_t> status;
};

struct CsvValueRow {
  std::int64_t time_ms = 0;
  std::string node;
  std::string value;
  std::uint32_t status = 0;
  std::optional<std::int64_t> source_timestamp;
  std::optional<std::int64_t> server_timestamp;
  friend bool operator==(const CsvValueRow&, const CsvValueRow&) = default;
};

CsvValueRow csv_value_row(std::int64_t time_ms, std::string node, const RecordedSample& sample);
// Appends one line (ending in a line feed).
void write_values_csv_row(const CsvValueRow& row, std::string& out);
// A field quoted when it holds a line feed, a carriage return, a double quote or a comma.
std::string csv_quote(std::string_view text);

// Reading values.csv back: the header line, then lines of six unquoted cells.
struct CsvLine {
  std::size_t line = 0;            // 1-based line number where the record starts
  std::vector<std::string> cells;  // six unquoted cells
};
struct ValuesCsvError {
  std::string message;  // "line 3: 5 fields instead of 6"
  std::size_t line = 0;  // the record's first line
};
// The whole file read on past bad records: a header (after an optional UTF-8 byte-order mark)
// that is not the header is reported and the line dropped; empty lines are skipped; a record
// whose quotes are open goes on over the next line; each record without six fields, and a
// file ending inside quotes, is reported and left out.
struct ValuesCsvRead {
  std::vector<CsvLine> lines;
  std::vector<ValuesCsvError> errors;  // in file order
};
ValuesCsvRead read_values_csv_records(std::string_view text);
// The same reading, stopped at the first bad record.
std::expected<std::vector<CsvLine>, ValuesCsvError> read_values_csv(std::string_view text);
// "line {}: `{}`: {}" for a cell that does not read, the message coming from its column.
std::string values_csv_cell_error(std::size_t line, std::string_view column, std::string_view message);

}  // namespace opc
