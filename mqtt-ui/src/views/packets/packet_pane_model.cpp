/*
 * Works out the texts of the packet inspector without drawing anything: the size row, the time
 * between paired packets, the reason a packet has no decoding, and the explanatory notes. The
 * functions read the recorded packet, its session and an optional decoding, and return plain
 * values for the pane to style. Limits the client did not announce in its CONNECT fall back to the
 * MQTT 5 defaults.
 */
#include "views/packets/packet_pane_model.hpp"
#include "views/common/wire_length.hpp"

#include <fmt/format.h>

#include "korv/text/durations.hpp"
#include "mqtt/properties.hpp"
#include "mqtt/sparkplug/topic.hpp"
#include "views/common/glyph.hpp"
#include "views/packets/packets_model.hpp"

namespace mqtt::ui {

using mqtt::engine::RecordedPacket;

// Skips the type byte and looks for the first length byte whose top bit is clear. For 30 C1 02 the
// byte at index 1 continues and the one at index 2 ends the length, so the header is 3 bytes.
// Input that stops too early, or four bytes that all continue, gives 2, the smallest fixed header.
std::size_t fixed_header_size(std::span<const std::uint8_t> bytes) {
  for (std::size_t i = 1; i <= 4; ++i) {
    if (i >= bytes.size()) return 2;
    if ((bytes[i] & 0x80) == 0) return 1 + i;
  }
  return 2;
}

namespace {

// The Remaining Length of a packet of `total` bytes: what is left after the type byte and the
// one to four bytes that encode it.
std::uint64_t remaining_of(std::uint64_t total) {
  // `limit` is the first value that no longer fits in k length bytes: 128, then 16384, and so on.
  // A total of 200 fails for k = 1, as 198 is not below 128, and gives 197 for k = 2. The test on
  // `total` comes first because the unsigned subtraction would wrap for tiny totals. Totals that
  // fit no length give 0.
  std::uint64_t limit = 128;
  for (std::uint64_t k = 1; k <= 4; ++k, limit *= 128)
    if (total >= 1 + k && total - 1 - k < limit) return total - 1 - k;
  return 0;
}

}  // namespace

SizeRow size_row(const RecordedPacket& entry, const mqtt::DecodedPacket* decoded) {
  std::uint64_t remaining = 0;
  if (entry.dropped) {
    // Read past without being kept: its size is the one it was announced with.
    remaining = remaining_of(entry.dropped->size);
  } else if (decoded) {
    const std::size_t header = fixed_header_size(entry.bytes);
    // The comparison keeps the unsigned subtraction from wrapping; otherwise the remaining length
    // stays 0. A decoded size of 15 with a 2-byte header gives 13.
    if (decoded->size > header) remaining = decoded->size - header;
  }
  return {fmt::format("{} B", korv::group_digits(wire_length(entry))),
          fmt::format(" \u00b7 Remaining Length {}", korv::group_digits(remaining))};
}

std::string time_difference_text(const RecordedPacket& entry, const RecordedPacket& paired) {
  const std::uint64_t a = entry.time_ms, b = paired.time_ms;
  // The times are unsigned, so the smaller is subtracted from the larger and the word carries the
  // sign. An entry at 1000 paired with one at 1012 reads "12 ms before"; equal times read "0 ms
  // after".
  return fmt::format(" \u00b7 {} ms {} {}", a > b ? a - b : b - a, a < b ? "before" : "after",
                     mqtt::packet_type_name(paired.packet_type));
}

std::string undecoded_text(const RecordedPacket& entry) {
  if (entry.dropped) return fmt::format("{} \u00b7 dropped unread", entry.dropped->reason);
  return "These bytes do not decode as a packet.";
}

std::string InspectorNote::text() const {
  std::string out;
  for (const auto& p : parts) out += p.text;
  return out;
}

namespace {

std::optional<std::uint32_t> property_number(const mqtt::Properties& props, mqtt::PropertyKind kind) {
  // The first property of the kind decides, and later ones are not looked at.
  for (const auto& p : props)
    if (p.kind == kind) return p.number();
  return std::nullopt;
}

// Points into the session, so it must not be kept beyond it. Null means no CONNECT was recorded,
// and callers then use the default limit.
const mqtt::Properties* connect_properties(const mqtt::engine::MqttSessionRecord& session) {
  return session.connect_request ? &session.connect_request->properties : nullptr;
}

}  // namespace

// Notes are shown in the order they are added here, and several can apply to one packet.
std::vector<InspectorNote> inspector_notes(const mqtt::engine::MqttSessionRecord& session, const RecordedPacket& entry,
                                           const mqtt::DecodedPacket* decoded) {
  using Style = NotePart::Style;
  std::vector<InspectorNote> notes;
  if (const auto& tls = session.tls_summary) {
    notes.push_back({MQ_GLYPH("lock"), false,
                     {{fmt::format("On the wire these bytes travel inside {} records{}. Korvel shows the packet as "
                                   "the client read or wrote it.",
                                   tls->version, tls->cipher_suite ? fmt::format(" ({})", *tls->cipher_suite) : ""),
                       Style::plain}}});
  }
  // The packet carried no topic name, yet `entry.topic` holds one, so the note can show which
  // topic the alias stood for.
  if (entry.topic_empty && decoded && entry.topic) {
    if (const auto* publish = std::get_if<mqtt::Publish>(&decoded->packet)) {
      if (auto alias = property_number(publish->props, mqtt::PropertyKind::TopicAlias)) {
        const mqtt::Properties* connect = connect_properties(session);
        // In MQTT 5 an absent Topic Alias Maximum means 0, so a missing property and a missing
        // CONNECT both report 0.
        const std::uint32_t maximum =
            connect ? property_number(*connect, mqtt::PropertyKind::TopicAliasMaximum).value_or(0) : 0;
        notes.push_back({MQ_GLYPH("waypoints"), false,
                         {{"Topic Name is empty: ", Style::plain},
                          {fmt::format("Topic Alias {}", *alias), Style::bold},
                          {" stands for ", Style::plain},
                          {*entry.topic, Style::topic},
                          {fmt::format(", set earlier in this session. The client allowed {} aliases (CONNECT Topic "
                                       "Alias Maximum).",
                                       maximum),
                           Style::plain}}});
      }
    }
  }
  if (const auto& gap = entry.seq_gap) {
    notes.push_back({MQ_GLYPH("alert-triangle"), false,
                     {{"Sequence gap.", Style::bold},
                      {fmt::format(" Expected seq {}, got {}: {} Sparkplug message{} never arrived. NDATA and DDATA are "
                                   "QoS 0, so nothing retries; a host should ask for a Rebirth.",
                                   gap->expected, gap->got, gap->missed, gap->missed == 1 ? "" : "s"),
                       Style::plain}}});
  }
  // Type 3 is PUBLISH. STATE topics are ruled out before the message type is compared, and a topic
  // that does not parse as Sparkplug gets no note.
  if (entry.packet_type == 3 && entry.retain && entry.topic) {
    if (auto t = mqtt::sparkplug::parse_sparkplug_topic(*entry.topic);
        t && t->shape != mqtt::sparkplug::SparkplugTopic::Shape::State &&
        (t->message_type == mqtt::sparkplug::SparkplugMessageType::NCMD ||
         t->message_type == mqtt::sparkplug::SparkplugMessageType::DCMD)) {
      notes.push_back({MQ_GLYPH("shield-alert"), true,
                       {{"A retained command.", Style::bold},
                        {" Sparkplug forbids retain on NCMD and DCMD: the broker hands this to the edge node on every "
                         "reconnect. Clear it with an empty retained publish.",
                         Style::plain}}});
    }
  }
  // NDEATH is tested first, so it never gets the general QoS 0 note as well.
  if (entry.sparkplug_type == mqtt::sparkplug::SparkplugMessageType::NDEATH) {
    notes.push_back({MQ_GLYPH("info"), false, {{"Sparkplug NDEATH is the edge node's will, QoS 1.", Style::plain}}});
  } else if (entry.sparkplug_type && entry.qos == 0) {
    notes.push_back({MQ_GLYPH("info"), false,
                     {{"Sparkplug BIRTH and DATA messages are QoS 0, not retained: no packet identifier, no "
                       "acknowledgement.",
                       Style::plain}}});
  }
  if (not_acked(session, entry)) {
    const mqtt::Properties* connect = connect_properties(session);
    // 65535 is the MQTT 5 default when Receive Maximum is absent. The in-flight count beside it
    // belongs to the whole session, not to this packet.
    const std::uint32_t maximum =
        connect ? property_number(*connect, mqtt::PropertyKind::ReceiveMaximum).value_or(65535) : 65535;
    notes.push_back({MQ_GLYPH("hourglass"), false,
                     {{fmt::format("Not acknowledged yet: the client holds its acks (slow consumer). With {} of {} in "
                                   "flight the broker must stop sending QoS 1 and 2 (Receive Maximum).",
                                   session.inbound_in_flight, maximum),
                       Style::plain}}});
  }
  return notes;
}

}  // namespace mqtt::ui
