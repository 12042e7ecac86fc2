#pragma once
// The traffic tab and its body: the toolbar (unit chips, function select, Errors only, Pause,
// Clear, exports), the header line, the frame table and the frame inspector.
#include <cstdint>
#include <optional>
#include <string_view>

#include "views/traffic/traffic_model.hpp"
#include "views/common/workspace.hpp"
#include "vantry/hex_view.hpp"

namespace mb::ui {

// The kit's field source over a frame's rows, for the hex pane and the linked field list.
class FieldRowsSource final : public vantry::HexFieldSource {
 public:
  explicit FieldRowsSource(const std::vector<FrameFieldRow>& rows) : rows_(rows) {}
  std::size_t len() const override { return rows_.size(); }
  vantry::HexField get(std::size_t index) const override;

 private:
  const std::vector<FrameFieldRow>& rows_;
};
// The colour class of each byte: MBAP header, function, slave address and CRC.
std::vector<std::uint8_t> frame_byte_classes(std::span<const std::uint8_t> frame, bool mbap);

// A frame's bytes in the kit's hex view and its rows in the linked field list, under one id.
void frame_fields_pane(const char* salt, std::span<const std::uint8_t> bytes, bool mbap, const std::vector<FrameFieldRow>& rows);

// The body of a frame row's context menu: "Copy frames", and "Open in decoder" when the frame
// has a reply; sets the flag of the button clicked.
void frame_context_menu(bool& copy_requested, const engine::FrameLogEntry& entry, bool& open_requested);

// The traffic tab of a connection: the connection checks, the toolbar, then the body.
void traffic_tab(ModbusViewContext& ctx, TrafficViewState& state);
// The body: header, table and inspector; a fixed unit filters by that unit alone.
void traffic_view(ModbusViewContext& ctx, const engine::ConnectionState& connection, std::optional<std::uint8_t> fixed_unit,
                  TrafficViewState& state);

}  // namespace mb::ui
