// Framing MQTT packets from a byte stream.
#include "session/framing.hpp"

namespace mqtt::engine {

std::expected<std::optional<ByteView>, PacketReadError> frame_bytes(ByteView b, std::uint64_t limit) {
  if (b.size() < 2) return std::optional<ByteView>{};
  std::uint64_t length = 0;
  std::size_t i = 1;
  for (;; ++i) {
    if (i >= b.size()) return std::optional<ByteView>{};
    const std::uint8_t byte = b[i];
    length |= static_cast<std::uint64_t>(byte & 0x7F) << (7 * (i - 1));
    if (!(byte & 0x80)) break;
    if (i == 4) return std::unexpected(PacketReadError{PacketReadError::Kind::RemainingLengthTooLong, 0, 0});
  }
  const std::uint64_t size = 1 + i + length;
  if (size > limit) return std::unexpected(PacketReadError{PacketReadError::Kind::TooLarge, size, limit});
  if (b.size() < size) return std::optional<ByteView>{};
  return std::optional<ByteView>(b.first(static_cast<std::size_t>(size)));
}

}  // namespace mqtt::engine
