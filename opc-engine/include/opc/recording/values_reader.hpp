#pragma once
// Reading a recording's values.csv back into one value series per node, with chartable points;
// rows that do not check are problems and the reading goes on.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "opc/recording/manifest.hpp"
#include "opc/recording/problems.hpp"

namespace opc {

struct ValueSeries {
  std::string node;  // as written in recording.json or values.csv
  std::string name;  // the manifest item's name, else the node text
  std::string unit;
  std::optional<std::string> data_type;
  std::vector<std::pair<std::int64_t, double>> points;  // (ms since 1970, value), in file order
  std::string last_value;
  std::uint64_t rows = 0;
  std::uint32_t last_status = 0;
  bool numeric = false;
};

// The series of one recording being opened, with the manifest's items keyed by node text.
struct SeriesTable {
  std::vector<ValueSeries> series;
  std::unordered_map<std::string, std::size_t> index;
  struct ItemFacts {
    std::string name, unit;
    std::optional<std::string> data_type;
  };
  std::unordered_map<std::string, ItemFacts> items;  // a later item of a node wins

  explicit SeriesTable(const Manifest& manifest);
};

// The index of the node's series, added at the end (from its manifest item when it has one) when
// there is none yet.
std::size_t series_for_node(SeriesTable& table, const std::string& node);

// The manifest's initial values as the series' last values, and a point at `started_ms` for a
// numeric series whose status is not Bad.
void add_initial_values(SeriesTable& table, const Manifest& manifest);

// Every row of a values.csv text into the table; returns the count of rows accepted. Problems
// read "values.csv: line 4: `node`: empty" and the like.
std::uint64_t read_values_rows(std::string_view text, SeriesTable& table, RecordingProblems& problems);

}  // namespace opc
