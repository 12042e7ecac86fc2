// Framing MQTT packets from a byte stream.
#include "session/framing.hpp"

namespace mqtt::engine {

// An empty optional means more bytes are needed, and the caller tries again from the same start. A
// framed packet is a view into b, not a copy.
std::expected<std::optional<ByteView>, PacketReadError> frame_bytes(ByteView b, std::uint64_t limit) {
  if (b.size() < 2) return std::optional<ByteView>{};
  std::uint64_t length = 0;
  std::size_t i = 1;
  for (;; ++i) {
    if (i >= b.size()) return std::optional<ByteView>{};
    const std::uint8_t byte = b[i];
    // Seven bits per byte, lowest first: C1 02 gives 65 + 256 = 321, and the packet is 1 + 2 + 321
    // = 324 bytes.
    length |= static_cast<std::uint64_t>(byte & 0x7F) << (7 * (i - 1));
    if (!(byte & 0x80)) break;
    if (i == 4) return std::unexpected(PacketReadError{PacketReadError::Kind::RemainingLengthTooLong, 0, 0});
  }
  const std::uint64_t size = 1 + i + length;
  // Checked before waiting for the body, so an oversized packet is reported from its header alone.
  if (size > limit) return std::unexpected(PacketReadError{PacketReadError::Kind::TooLarge, size, limit});
  if (b.size() < size) return std::optional<ByteView>{};
  return std::optional<ByteView>(b.first(static_cast<std::size_t>(size)));
}

// Nothing returned means more bytes are needed; a default header means there is no identifier to
// read.
std::optional<DroppedHeader> dropped_header(ByteView b, std::uint64_t size) {
  if (b.empty() || b[0] >> 4 != 3) return DroppedHeader{};
  const std::uint8_t qos = b[0] >> 1 & 3;
  if (qos == 0 || qos == 3) return DroppedHeader{};
  std::size_t at = 1;
  while (at < b.size() && at < 5 && (b[at] & 0x80)) ++at;
  ++at;  // past the last length byte: the topic's length
  if (b.size() < at + 2) return std::nullopt;
  const std::size_t pid_at = at + 2 + (static_cast<std::size_t>(b[at]) << 8 | b[at + 1]);
  if (pid_at + 2 > size) return DroppedHeader{};
  if (b.size() < pid_at + 2) return std::nullopt;
  return DroppedHeader{qos, static_cast<std::uint16_t>(b[pid_at] << 8 | b[pid_at + 1])};
}

}  // namespace mqtt::engine
