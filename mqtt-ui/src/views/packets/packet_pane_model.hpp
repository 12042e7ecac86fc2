#pragma once
// The packet inspector's texts: the size of a fixed header, the Time and Size rows and the
// notes on what is special about a packet.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "mqtt/engine/records.hpp"
#include "mqtt/packet.hpp"

namespace mqtt::ui {

// 1 and the Remaining Length bytes; 2 when the bytes end inside the encoding or it runs past
// four bytes.
std::size_t fixed_header_size(std::span<const std::uint8_t> bytes);
// "1,234 B" and " · Remaining Length 197" (0 without a decoding).
struct SizeRow {
  std::string size;
  std::string remaining;
};
SizeRow size_row(const mqtt::engine::RecordedPacket& entry, const mqtt::DecodedPacket* decoded);
// " · 12 ms before PUBACK".
std::string time_difference_text(const mqtt::engine::RecordedPacket& entry, const mqtt::engine::RecordedPacket& paired);
// What stands in place of the fields of a packet without a decoding: why the client read past
// it without keeping it, as its row and the log say, or that its bytes do not decode.
std::string undecoded_text(const mqtt::engine::RecordedPacket& entry);

// One part of a note: plain (muted), bold or a topic.
struct NotePart {
  enum class Style : std::uint8_t { plain, bold, topic };
  std::string text;
  Style style = Style::plain;
};
struct InspectorNote {
  std::string glyph;
  bool highlighted = false;
  std::vector<NotePart> parts;
  std::string text() const;
};
std::vector<InspectorNote> inspector_notes(const mqtt::engine::MqttSessionRecord& session,
                                           const mqtt::engine::RecordedPacket& entry, const mqtt::DecodedPacket* decoded);

}  // namespace mqtt::ui
