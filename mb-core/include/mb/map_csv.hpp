#pragma once
// CSV export and import of a device map's registers. The export writes commas and decimal
// points; the import also reads semicolon files with decimal commas.
#include <cstddef>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "mb/map.hpp"

namespace mb {

// The export's first line: the columns in their order (mb/map_columns.hpp), each named by the map
// file's key of the field it holds.
std::string_view map_csv_header();

struct CsvError {
  enum class Kind : std::uint8_t { Empty, MissingColumn, UnterminatedQuote, Cell, NotUtf8 };
  Kind kind = Kind::Empty;
  std::string message;  // Cell: the cell's message
  std::string column;   // MissingColumn, Cell: the canonical column name
  std::size_t line = 0; // UnterminatedQuote, Cell
  std::size_t offset = 0;  // NotUtf8: the byte offset of the first bad sequence

  std::string text() const;
  bool operator==(const CsvError&) const = default;
};

std::string export_map_csv(const std::vector<MapRegister>& registers);
std::expected<std::vector<MapRegister>, CsvError> import_map_csv(std::string_view text);

// Appends one cell, quoted when it holds a line break, a quote, a comma or a semicolon, or
// starts or ends with a space.
void write_csv_cell(std::string& out, std::string_view text);

}  // namespace mb
