#pragma once
// The message panel of the wire trace: one captured message with its pair, time, channel,
// size, notes, fields and bytes, and the clicks it reports back to the trace view.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "trace/view/selection_input.hpp"
#include "vantry/hex_view.hpp"

namespace opc::ui {

// The dissected rows as the kit's field list and hex view read them.
class TraceFieldRows final : public vantry::HexFieldSource {
 public:
  explicit TraceFieldRows(const DissectedChunkView& view) : view_(view) {}
  std::size_t len() const override { return view_.fields.size(); }
  vantry::HexField get(std::size_t index) const override;

 private:
  const DissectedChunkView& view_;
};

// The field list's height: 24 per row and 30, within 78 to 252.
float trace_field_list_height(std::size_t rows);
// The hex view's height: 20 per 16-byte line and 8, at most 212.
float trace_hex_height(std::size_t bytes);

struct TraceMessageInput {
  TraceMessageTexts view;
  const TraceRecord& record;
  const RecordDissection& dissection;
  std::optional<std::size_t> selected_field;
  bool field_scroll = false;
  const std::string& key;
};

void trace_message_panel(const TraceMessageInput& input, TraceMessageClicks& outcome);

}  // namespace opc::ui
