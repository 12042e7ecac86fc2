#pragma once
// The packet list's filter: the groups of packet types, and the walk that finds the next
// packet of a log, newest first, that passes the group, problem, pause and topic tests.
#include <cstdint>
#include <deque>
#include <optional>
#include <string>

#include "mqtt/engine/records.hpp"

namespace mqtt::ui {

// The packet list's groups: all packets, or one group of types.
enum class PacketGroup : std::uint8_t { all, publish, acks, session };

// PUBLISH publish; PUBACK, PUBREC, PUBREL, PUBCOMP, SUBACK and UNSUBACK acks; every other type
// session.
PacketGroup packet_group(std::uint8_t packet_type);

struct PacketFilter {
  std::optional<std::uint64_t> paused_at;
  std::optional<std::string> topic;
  bool problems_only = false;
  PacketGroup group = PacketGroup::all;
};

bool packet_matches(const mqtt::engine::RecordedPacket& packet, const PacketFilter& filter);

// A cursor walking a log from its newest entry back to its oldest.
struct PacketCursor {
  const std::deque<mqtt::engine::RecordedPacket>* log = nullptr;
  std::size_t left = 0;  // entries not yet passed, counted from the oldest
  explicit PacketCursor(const std::deque<mqtt::engine::RecordedPacket>& packets) : log(&packets), left(packets.size()) {}
};

// The next matching entry before the cursor, which then stands just past it; none when the
// log is exhausted (the cursor then stands at its start).
const mqtt::engine::RecordedPacket* next_matching_packet(PacketCursor& cursor, const PacketFilter& filter);

}  // namespace mqtt::ui
