#pragma once
// How many bytes a logged packet took on the wire: its kept bytes, or, for one read past
// without being kept (above this client's Maximum Packet Size), the size it was announced with.
#include <cstdint>

#include "mqtt/engine/records.hpp"

namespace mqtt::ui {

inline std::uint64_t wire_length(const mqtt::engine::RecordedPacket& packet) {
  return packet.dropped ? packet.dropped->size : packet.bytes.size();
}

}  // namespace mqtt::ui
