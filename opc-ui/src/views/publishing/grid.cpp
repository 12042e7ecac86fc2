// The cells of the publishing grid: asked against revised, values per minute and overflows.
#include "views/publishing/grid.hpp"

#include <fmt/format.h>

#include "model/text/value_text.hpp"
#include "views/publishing/legend.hpp"

namespace opc::ui::views {

// The position in this array is the column number that publishing_cell_text switches on, so a
// column moved or added here needs the same change there. Each "rev" column follows the "req"
// column it answers.
const std::array<PublishingColumn, 9> publishing_columns{{
    {"h", "", 34, true, false},
    {"item", "", 130, false, true},
    {"sampling", "req", 100, true, false},
    {"rev", "", 44, true, false},
    {"queue", "req", 84, true, false},
    {"rev", "", 44, true, false},
    {"filter", "", 108, false, false},
    {"values", "/min", 94, true, false},
    {"overflow", "", 72, true, false},
}};

namespace {
constexpr std::uint8_t text = 12, faint = 14, warning = 20;
const char* const dash = "\u2014";
}  // namespace

// Gives the text and colour of one cell without drawing anything. A dash stands for a figure that
// is not there, and the warning colour marks a revised value that differs from the request or a
// queue that overflowed.
CellText publishing_cell_text(const PublishingRow& row, std::size_t column,
                              const std::unordered_map<std::uint32_t, ItemName>& names, double publishing_ms,
                              bool highlighted) {
  switch (column) {
    case 0:
      return {.text = std::to_string(row.handle), .role = highlighted ? text : faint, .second = {}};
    case 1: {
      const auto it = names.find(row.handle);
      // An item whose name is not known is shown by its handle, for example "Item 7".
      if (it == names.end()) return {.text = fmt::format("Item {}", row.handle), .role = text, .second = {}};
      return {.text = it->second.name,
              .role = text,
              .second = it->second.label.empty() ? std::string{} : " " + it->second.label};
    }
    case 2: {
      // A negative request stands for the publishing interval, so that interval is shown in its
      // place; a request of 0 stays "0".
      const double ms = row.requested_sampling_ms < 0 ? publishing_ms : row.requested_sampling_ms;
      return {.text = std::to_string(rounded_ms(ms)), .role = faint, .second = {}};
    }
    case 3: {
      if (!row.revised) return {.text = dash, .role = faint, .second = {}};
      const double ms = row.revised->sampling_ms > 0 ? row.revised->sampling_ms : publishing_ms;
      std::string t = std::to_string(rounded_ms(ms));
      // Compares the texts as shown and not the doubles, so 100 against 100.3 both read "100" and
      // raise no warning. The call goes to column 2, which does not call back, so it ends after
      // one step.
      const bool same = t == publishing_cell_text(row, 2, names, publishing_ms, highlighted).text;
      return {.text = std::move(t), .role = same ? text : warning, .second = {}};
    }
    case 4:
      return {.text = std::to_string(row.requested_queue_size), .role = faint, .second = {}};
    case 5:
      if (!row.revised) return {.text = dash, .role = faint, .second = {}};
      return {.text = std::to_string(row.revised->queue_size),
              .role = row.revised->queue_size == row.requested_queue_size ? text : warning,
              .second = {}};
    case 6:
      return {.text = "StatusValue", .role = faint, .second = {}};
    case 7:
      if (row.state != 1) return {.text = dash, .role = faint, .second = {}};
      return {.text = number_text(static_cast<double>(row.values_last_minute), 0), .role = text, .second = {}};
    // Takes the overflow column and any index past it.
    default:
      if (row.overflow_count == 0) return {.text = "0", .role = faint, .second = {}};
      return {.text = number_text(static_cast<double>(row.overflow_count), 0), .role = warning, .second = {}};
  }
}

std::optional<std::size_t> highlighted_row(const PublishingModel& model, std::optional<std::uint32_t> selection) {
  // A selected handle that is no longer among the rows falls through to the overflow search, as if
  // nothing were selected.
  if (selection)
    for (std::size_t i = 0; i < model.rows.size(); ++i)
      if (model.rows[i].handle == *selection) return i;
  for (std::size_t i = 0; i < model.rows.size(); ++i)
    if (model.rows[i].overflowing) return i;
  if (model.rows.empty()) return std::nullopt;
  return 0;
}

}  // namespace opc::ui::views
