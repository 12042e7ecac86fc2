#pragma once
// The History page of an OPC UA connection: its record per connection, the first-show prefill,
// the toolbar's fit, the submit, the results header's texts, and the frame that draws it all
// from the record and writes the user's wishes back into it.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "views/history/history_state.hpp"
#include "actions/node_notation.hpp"
#include "model/model.hpp"
#include "views/page.hpp"
#include "views/history/chart.hpp"

namespace opc::ui::views {

// The connection's record, created with the defaults when there is none.
HistoryState& history_state_for(std::map<std::string, HistoryState>& states, const std::string& connection);
// A node given from elsewhere (the explorer, the node page): the text replaces the typed one
// and the page submits it once when it is next drawn.
void open_history_node(std::map<std::string, HistoryState>& states, const std::string& connection,
                       std::string node_text);

// The NodeId of the first chartable item of the connection's engine-backed data subscriptions
// (the "nsu=" form under the namespace-URI notation); empty when none qualifies.
std::string prefill_node_text(const LiveConnection& connection, NodeNotation notation);

// The node field's width and whether the HistoryRead button shows its glyph alone.
struct HistoryToolbarFit {
  float field = 0;
  bool compact = false;
  friend bool operator==(const HistoryToolbarFit&, const HistoryToolbarFit&) = default;
};
HistoryToolbarFit history_toolbar_fit(float available, float segments, float button, bool processed);

// No query waiting, no next page wished, and the last read (if any) not Reading.
bool history_read_enabled(const HistoryState& state);
// Builds the query; on an error only the sentence is kept.
void history_submit(HistoryState& state, const std::vector<std::string>& namespaces, std::int64_t now_ms);

// "ReadRawModifiedDetails · NumValuesPerNode 1000 · ReturnBounds true" or
// "ReadProcessedDetails · Average (i=2342) · 5 min".
std::string history_details_text(const HistoryQuery& query);
// Whether the details text has room beside the count line.
bool history_details_fit(float width_after_count);

// The series label (display name, browse name, the string identifier's last part, or the
// NodeId) and the node's unit, from the connection's items and index.
std::string history_series_label(const LiveConnection& connection, const HistoryQuery& query);
std::string history_node_unit(const LiveConnection& connection, const NodeId& node);

// The row of `rows` that shows the selection, if any.
std::optional<std::size_t> selected_row_position(const HistoryResult& result, const HistorySelection& selection);
// The frame's clicks: the table's row wins over the chart's pick; nothing leaves it as it is.
void apply_history_clicks(HistoryState& state, std::optional<std::size_t> table_row, const ChartPick& chart);

// Draws the page for one frame.
void history_read_page(NodeNotation notation, std::map<std::string, HistoryState>& states,
                       const LiveConnection& connection, std::int64_t now_ms);

}  // namespace opc::ui::views
