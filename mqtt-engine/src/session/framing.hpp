#pragma once
// Cutting whole packets off the front of the bytes a connection has read.
#include <cstdint>
#include <expected>
#include <optional>

#include "mqtt/reader.hpp"
#include "session/context.hpp"

namespace mqtt::engine {

// 268,435,455 plus 5 header bytes: the largest MQTT packet.
inline constexpr std::uint64_t max_mqtt_packet = 268'435'460;

// The next whole packet (a view into the buffer, valid until `consume`), none when more
// bytes are needed, or the framing error.
std::expected<std::optional<ByteView>, PacketReadError> frame_bytes(ByteView buffered, std::uint64_t limit);

inline std::expected<std::optional<ByteView>, PacketReadError> frame_packet(Connection& c, std::uint64_t limit) {
  return frame_bytes(ByteView(c.rbuf).subspan(c.rpos), limit);
}

inline void consume(Connection& c, std::size_t n) {
  c.rpos += n;
  if (c.rpos == c.rbuf.size()) {
    c.rbuf.clear();
    c.rpos = 0;
  } else if (c.rpos > 65536 && c.rpos * 2 > c.rbuf.size()) {
    c.rbuf.erase(c.rbuf.begin(), c.rbuf.begin() + static_cast<std::ptrdiff_t>(c.rpos));
    c.rpos = 0;
  }
}

// What a dropped PUBLISH is still answered with: its QoS and packet identifier (QoS 0 for any
// other packet, which needs no answer).
struct DroppedHeader {
  std::uint8_t qos = 0;
  std::uint16_t pid = 0;
};
// Read from the first bytes of a packet of `size` bytes too large to keep; none until they have
// all arrived. An identifier the packet cannot hold leaves it unanswered.
std::optional<DroppedHeader> dropped_header(ByteView buffered, std::uint64_t size);

// Drops the next `size` bytes of the stream: what is buffered now, and the rest as the reader
// reads it, without keeping it.
inline void drop_packet(Connection& c, std::uint64_t size) {
  const std::size_t buffered = c.rbuf.size() - c.rpos;
  const std::size_t now = size < buffered ? static_cast<std::size_t>(size) : buffered;
  consume(c, now);
  c.skip = size - now;
}

// Where the kept part of a read chunk of `n` bytes begins: past what is left of a dropped packet.
inline std::size_t skip_read(Connection& c, std::size_t n) {
  const std::size_t skipped = c.skip < n ? static_cast<std::size_t>(c.skip) : n;
  c.skip -= skipped;
  return skipped;
}

}  // namespace mqtt::engine
