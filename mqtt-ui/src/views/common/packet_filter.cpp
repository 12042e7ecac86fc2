/*
 * Sorts packet types into the list's groups and walks a log backwards to the next packet that
 * passes a filter. The cursor keeps its place between calls, so repeated calls with one cursor
 * yield the matches in turn.
 */
#include "views/common/packet_filter.hpp"

#include <array>

namespace mqtt::ui {

PacketGroup packet_group(std::uint8_t packet_type) {
  using enum PacketGroup;
  // Types 3 to 11, in order: PUBLISH, PUBACK, PUBREC, PUBREL, PUBCOMP, SUBSCRIBE, SUBACK,
  // UNSUBSCRIBE, UNSUBACK.
  static constexpr std::array<PacketGroup, 9> groups{publish, acks, acks, acks, acks, session, acks, session, acks};
  // Keeps the index below within the nine entries: type 3 reads entry 0, type 11 entry 8.
  if (packet_type < 3 || packet_type > 11) return session;
  return groups[packet_type - 3];
}

bool packet_matches(const mqtt::engine::RecordedPacket& packet, const PacketFilter& filter) {
  if (filter.group != PacketGroup::all && packet_group(packet.packet_type) != filter.group) return false;
  if (filter.problems_only && !packet.problem) return false;
  if (filter.paused_at && packet.number > *filter.paused_at) return false;
  if (filter.topic) {
    const std::string_view topic = packet.topic ? std::string_view(*packet.topic) : std::string_view();
    const std::string& want = *filter.topic;
    // A trailing slash asks for a whole branch: "a/" passes "a/b" but not "a".
    if (!want.empty() && want.back() == '/') return topic.starts_with(want);
    return topic == want;
  }
  return true;
}

const mqtt::engine::RecordedPacket* next_matching_packet(PacketCursor& cursor, const PacketFilter& filter) {
  while (cursor.left > 0) {
    const auto& packet = (*cursor.log)[--cursor.left];
    if (packet_matches(packet, filter)) return &packet;
  }
  return nullptr;
}

}  // namespace mqtt::ui
