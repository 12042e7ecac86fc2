/*
 * Rebuilds a session record in the engine's form from a loaded recording, so that views written
 * for live sessions can draw it. Packets are converted one by one in the reader's order, the
 * placeholder profile takes its id, name and URL from the new session, and the recording itself is
 * moved into the result at the end.
 */
#include "views/recordings/recorded_session.hpp"

#include <algorithm>

#include <fmt/format.h>

namespace mqtt::ui {

RecordedSession recorded_session(mqtt::engine::LoadedMqttRecording recording, std::string_view name) {
  RecordedSession out;
  // Any text other than "3.1.1", an empty one included, counts as MQTT 5.
  out.mqtt5 = recording.summary.meta.mqtt_version != "3.1.1";
  auto& s = out.session;
  s.conn = fmt::format("rec:{}", name);
  s.name = std::string(name);
  // A placeholder under the reserved top-level name that never resolves, so it cannot lead to a
  // real broker.
  s.url = "mqtt://recording.invalid:1883";
  s.is_v5 = out.mqtt5;
  s.phase.tag = mqtt::engine::PhaseTag::Disconnected;
  // Equal to the number of packets, so the limit leaves room for the whole recording.
  s.packet_limit = recording.packets.size();
  for (const auto& p : recording.packets) {
    mqtt::engine::RecordedPacket r;
    r.number = p.position;
    r.link = p.pair;
    r.bytes = p.bytes;
    r.summary = p.summary;
    r.topic = p.topic;
    r.time_ms = p.time_ms;
    r.session_us = p.since_first_us;
    // The flags decide, not the values: a reason of 0 is a real code, success, and must stay apart
    // from a packet that has none.
    if (p.has_packet_id) r.packet_id = p.packet_id;
    if (p.has_reason) r.code = p.reason;
    r.direction = p.from_client ? korv::PacketDirection::sent : korv::PacketDirection::received;
    r.version = p.is_v5 ? mqtt::MqttVersion::V5 : mqtt::MqttVersion::V311;
    r.retain = p.retain != 0;
    r.dup = p.dup != 0;
    r.topic_empty = p.alias_only != 0;
    r.problem = p.flagged != 0;
    r.qos = p.qos;
    r.sparkplug_type = p.sparkplug_type;
    r.packet_type = p.kind;
    // The gap's time is signed in the recording and unsigned in the record, so a negative one is
    // raised to 0 first; a plain cast would turn -1 into a huge time.
    if (p.gap_subject)
      r.seq_gap = mqtt::engine::SeqGap{.message = *p.gap_subject,
                                       .at_ms = static_cast<std::uint64_t>(std::max<std::int64_t>(p.gap_time_ms, 0)),
                                       .expected = p.gap_expected,
                                       .got = p.gap_got,
                                       .missed = p.gap_lost};
    s.packets.push_back(std::move(r));
  }
  s.packet_counter = s.packets.size();
  out.profile.id = s.conn;
  out.profile.name = s.name;
  out.profile.color = "#6E7380";
  out.profile.url = s.url;
  // Has to stay after the loop and the version test, which read from the recording; moved earlier,
  // it would leave them nothing to read.
  out.recording = std::move(recording);
  return out;
}

}  // namespace mqtt::ui
