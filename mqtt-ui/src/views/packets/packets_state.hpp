#pragma once
// PacketsViewState: what one packets page (or a recording's packet list) keeps between
// frames: its filters, the selected packet, the inspector's field and the decoded packet.
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "mqtt/packet.hpp"
#include "views/common/packet_filter.hpp"

namespace mqtt::ui {

struct PacketInspectorState {
  std::optional<std::size_t> field;  // an index into the packet's field spans
};

struct PacketsViewState {
  std::optional<std::uint64_t> paused_at;
  std::optional<std::uint64_t> selected;
  PacketInspectorState inspector_state;
  std::optional<std::string> topic;
  std::optional<std::uint64_t> decoded_seq;
  // The decoding of `decoded_seq`: the packet with its fields, or the failure (not retried).
  std::optional<std::expected<mqtt::DecodedPacket, mqtt::PacketDecodeError>> decoded;
  std::vector<std::uint8_t> decoded_colours;  // each byte's field colour in that decoding
  bool problems_only = false;
  bool recorded = false;
  PacketGroup group = PacketGroup::all;

  PacketFilter filter() const { return {paused_at, topic, problems_only, group}; }
  // Selects `seq` and clears every filter, so that nothing hides it.
  void jump_to(std::uint64_t seq);
};

}  // namespace mqtt::ui
