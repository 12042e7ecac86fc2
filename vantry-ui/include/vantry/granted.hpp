#pragma once
// The requested-versus-granted table: what a client asked for, what the peer granted and
// what is in effect, as a five-column table on the rich grid or as a compact list.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "vantry/rich_grid.hpp"

namespace vantry {

enum class GrantVerdict : std::uint8_t { none = 0, as_requested = 1, revised = 2, accepted = 3, absent = 4, unsupported = 5 };

struct GrantRow {
  std::optional<std::string> requested;
  std::optional<std::string> granted;
  std::optional<std::string> in_effect;
  std::string name;
  std::string unit;
  std::string note;
  GrantVerdict verdict = GrantVerdict::none;
  std::uint8_t requested_faint = 0;
};

struct GrantHeader {
  std::string title;
  std::optional<std::string> suffix;
};

// How a granted table lays its rows out: as a table with a column each, or as a list.
enum class GrantedForm : std::uint8_t { table, list };

struct GrantedTable {
  std::optional<std::uint64_t> selected;
  GrantedForm form = GrantedForm::table;
  float label_width = 176;
  ImGuiID id = 0;
  std::vector<GrantRow> rows;
  std::array<GrantHeader, 5> headers;
};

struct GrantedTableResult {
  std::optional<std::uint64_t> hovered;
  std::optional<std::uint64_t> clicked;
};

// The runs of the table's requested, granted and in-effect columns.
std::array<TextRun, 3> granted_table_runs(const GrantRow& row);
// The value text of one list line.
std::vector<TextRun> granted_list_runs(const GrantRow& row);
// The table's columns with the caller's titles.
std::vector<GridColumn> granted_columns(const std::array<GrantHeader, 5>& headers);

void granted_table(GrantedTableResult& out, const GrantedTable& table);

}  // namespace vantry
