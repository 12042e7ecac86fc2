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

}  // namespace mqtt::engine
