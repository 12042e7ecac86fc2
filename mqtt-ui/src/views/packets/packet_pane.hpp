#pragma once
// The packet inspector's content: the jump to the paired packet, the property rows, the
// notes, the field table linked to the hex view, and its footer.
#include <cstdint>
#include <optional>
#include <span>

#include "mqtt/engine/records.hpp"
#include "vantry/buttons.hpp"
#include "vantry/hex_view.hpp"
#include "views/packets/packets_state.hpp"

namespace mqtt::ui {

struct InspectorResult {
  std::optional<std::uint64_t> jump;
  bool open_in_decoder = false;
};

void paired_packet_button(const mqtt::engine::RecordedPacket& paired, const mqtt::engine::RecordedPacket& entry,
                          std::optional<std::uint64_t>& jump);
void packet_inspector_body(const mqtt::engine::RecordedPacket& entry, const mqtt::engine::MqttSessionRecord& session,
                           const mqtt::engine::RecordedPacket* paired, const mqtt::DecodedPacket* decoded,
                           std::span<const std::uint8_t> colours, PacketInspectorState& state, InspectorResult& result);
void packet_inspector_footer(bool is_v5, bool& open_in_decoder);

// A 30-pt band with a title, a hint and an action area; gives whether its button was clicked.
bool section_band(std::string_view title, std::string_view hint, const std::optional<vantry::KitButton>& button);

// The field table over the hex view, linked under `link`; a click toggles or selects the
// field in `selected`.
void linked_fields(std::span<const std::uint8_t> bytes, const std::vector<vantry::HexField>& spans, ImGuiID link,
                   std::optional<std::size_t>& selected);
// A click on row `p` of the table: selects it, or clears it when it was selected.
void toggle_field(std::optional<std::size_t>& selected, std::size_t p);

}  // namespace mqtt::ui
