// Packet identifiers, the QoS 1 and 2 exchanges both ways and held acknowledgements.
#include "mqtt/engine/summary.hpp"
#include "session/capture.hpp"
#include "session/send.hpp"
#include "session/session.hpp"

namespace mqtt::engine {

// Allots packet identifiers and moves the QoS 1 and 2 exchanges on as acknowledgements come and
// go. Messages the client sent wait in s.inflight, and the broker's answers advance or erase them;
// each erasure frees a place that drain_publish_queue can fill. Messages from the broker are
// tracked in s.awaiting_release and s.held_acks, and the count of both is copied to the session
// record after a change. A received acknowledgement is recorded before its answer or the next
// queued PUBLISH is sent, so the packet list keeps cause before effect.
std::uint16_t next_packet_id(SessionContext& s) {
  for (int tries = 0; tries < 65536; ++tries) {
    // The counter wraps from 65535 to 1 because MQTT does not allow identifier 0.
    s.last_packet_id = s.last_packet_id == 65535 ? 1 : static_cast<std::uint16_t>(s.last_packet_id + 1);
    const std::uint16_t id = s.last_packet_id;
    // An identifier is skipped while a publish, subscribe or unsubscribe still waits for its
    // answer, as a reuse would pair that answer with the wrong request. Identifiers in
    // s.awaiting_release are chosen by the broker and do not clash with these.
    if (s.inflight.count(id) || s.pending_subscribes.count(id) || s.pending_unsubscribes.count(id)) continue;
    return id;
  }
  return 1;
}

// Held PUBRECs are left out of the first sum because acknowledge_publish has already put their
// identifiers in awaiting_release. One held PUBACK and one held PUBREC give 1 + 1 = 2, not 3.
std::uint64_t inbound_in_flight(const SessionContext& s) {
  std::uint64_t held_pubacks = 0;
  for (const auto& h : s.held_acks)
    if (std::holds_alternative<PubAck>(h.ack)) ++held_pubacks;
  return held_pubacks + s.awaiting_release.size();
}

void publish_inbound_in_flight(SessionContext& s) {
  const std::uint64_t n = inbound_in_flight(s);
  update_record(*s.shared, s.conn, [&](MqttSessionRecord& r) { r.inbound_in_flight = n; });
}

namespace {

// The acknowledgement outcome on the row of a completed message.
void book_ack(std::optional<std::uint64_t> row, std::uint8_t code, Clock::time_point sent_at, bool pubrec,
              MqttSessionRecord& r) {
  // A message sent without a request key has no row to book.
  if (!row) return;
  for (auto& pr : r.publish_rows)
    if (pr.row_id == *row) {
      pr.code = code;
      pr.round_trip_ms = elapsed_ms(sent_at, Clock::now());
      // A code from 0x80 up is a refusal whichever packet brought it. Below that, a PUBREC is an
      // intermediate outcome, which the later PUBCOMP overwrites with a round trip measured from
      // the same sent_at.
      const OutcomeKind kind = code >= 0x80 ? OutcomeKind::RefusedByBroker : (pubrec ? OutcomeKind::PubrecReceived : OutcomeKind::Acknowledged);
      pr.outcome = PublishOutcome{kind, code, {}};
      break;
    }
}

// A client acknowledgement, linked to the broker's packet with that identifier.
Step send_ack(SessionContext& s, MqttPacket ack, std::optional<std::uint64_t> link) {
  auto r = co_await send_packet(s, ack, std::nullopt, link);
  if (!r) co_return r.error();
  co_return std::nullopt;
}

}  // namespace

Step on_puback_or_pubcomp(SessionContext& s, const MqttPacket& packet, ByteView bytes) {
  const Ack& a = std::holds_alternative<PubAck>(packet) ? static_cast<const Ack&>(std::get<PubAck>(packet))
                                                         : static_cast<const Ack&>(std::get<PubComp>(packet));
  const auto link = s.link(korv::PacketDirection::sent, a.pid);
  std::optional<InflightPublish> done;
  // The entry is taken out before anything is sent, which frees both its identifier and its place
  // in the window. An unknown identifier leaves `done` empty: the packet is still recorded, but no
  // row changes.
  if (auto it = s.inflight.find(a.pid); it != s.inflight.end()) {
    done = std::move(it->second);
    s.inflight.erase(it);
  }
  RecordedPacket rec = describe_packet(packet, korv::PacketDirection::received, s.version());
  rec.summary = mqtt_packet_summary(packet, std::nullopt, s.version(), s.keep_alive_s());
  rec.link = link;
  rec.bytes.assign(bytes.begin(), bytes.end());
  if (done) rec.topic = done->message.topic;
  record_packet(s, std::move(rec), [&](MqttSessionRecord& r, RecordedPacket&) {
    if (done) book_ack(done->publish_row, a.reason, done->sent_at, false, r);
  });
  co_return co_await drain_publish_queue(s);
}

Step on_pubrec(SessionContext& s, const PubRec& a, ByteView bytes) {
  const auto link = s.link(korv::PacketDirection::sent, a.pid);
  auto it = s.inflight.find(a.pid);
  const bool found = it != s.inflight.end();
  std::optional<std::uint64_t> row;
  Clock::time_point sent_at{};
  std::optional<std::string> topic;
  if (found) {
    // The entry stays until the PUBCOMP, so a QoS 2 message holds its identifier and its place in
    // the window through both round trips.
    it->second.phase = InflightPhase::AwaitingPubcomp;
    row = it->second.publish_row;
    sent_at = it->second.sent_at;
    topic = it->second.message.topic;
  }
  const bool failure = a.reason >= 0x80;
  // A PUBREC with a failure code ends the exchange without a PUBREL. The row, time and topic were
  // copied above because this erase invalidates `it`.
  if (failure && found) s.inflight.erase(it);
  RecordedPacket rec = describe_packet(MqttPacket(a), korv::PacketDirection::received, s.version());
  rec.summary = mqtt_packet_summary(MqttPacket(a), std::nullopt, s.version(), s.keep_alive_s());
  rec.link = link;
  rec.topic = topic;
  rec.bytes.assign(bytes.begin(), bytes.end());
  record_packet(s, std::move(rec), [&](MqttSessionRecord& r, RecordedPacket&) {
    if (found) book_ack(row, a.reason, sent_at, true, r);
  });
  if (failure) co_return co_await drain_publish_queue(s);
  PubRel rel;
  rel.pid = a.pid;
  // 0x92 is MQTT 5's Packet Identifier not found; 3.1.1 has no reason codes, so it gets 0.
  rel.reason = found ? 0 : (s.is_v5 ? 0x92 : 0);
  // The link is looked up after the PUBREC was recorded, so the PUBREL points to that PUBREC and
  // not to an older packet with the same identifier.
  co_return co_await send_ack(s, MqttPacket(rel), s.link(korv::PacketDirection::received, a.pid));
}

Step on_pubrel(SessionContext& s, const PubRel& a, ByteView bytes) {
  RecordedPacket rec = describe_packet(MqttPacket(a), korv::PacketDirection::received, s.version());
  rec.summary = mqtt_packet_summary(MqttPacket(a), std::nullopt, s.version(), s.keep_alive_s());
  rec.link = s.link(korv::PacketDirection::sent, a.pid);
  rec.bytes.assign(bytes.begin(), bytes.end());
  record_packet(s, std::move(rec));
  // A repeated PUBREL finds nothing to erase but is still answered with a PUBCOMP, since the
  // broker keeps its side open until it gets one.
  const bool was_there = s.awaiting_release.erase(a.pid) > 0;
  publish_inbound_in_flight(s);
  PubComp comp;
  comp.pid = a.pid;
  comp.reason = was_there ? 0 : (s.is_v5 ? 0x92 : 0);
  co_return co_await send_ack(s, MqttPacket(comp), s.link(korv::PacketDirection::received, a.pid));
}

Step acknowledge_publish(SessionContext& s, const Publish& p, std::uint64_t number) {
  if (p.qos == QoS::AtMostOnce) co_return std::nullopt;
  MqttPacket ack;
  if (p.qos == QoS::AtLeastOnce) {
    PubAck a;
    a.pid = p.pid;
    ack = a;
  } else {
    // The identifier is noted even when the PUBREC is about to be held, because the exchange is
    // open from the moment the PUBLISH arrives.
    s.awaiting_release.insert(p.pid);
    PubRec a;
    a.pid = p.pid;
    ack = a;
  }
  if (s.hold_acks) {
    s.held_acks.push_back(HeldAck{std::move(ack), number});
    publish_inbound_in_flight(s);
    co_return std::nullopt;
  }
  // A QoS 1 message acknowledged at once never enters the count, so the record needs no update for
  // it.
  if (p.qos == QoS::ExactlyOnce) publish_inbound_in_flight(s);
  co_return co_await send_ack(s, std::move(ack), number);
}

}  // namespace mqtt::engine
