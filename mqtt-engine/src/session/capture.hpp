#pragma once
// Capturing one packet: numbered, counted, kept in the bounded packet list, linked to the
// packet it answers and offered to the connection's recorder.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "recording/recorder.hpp"
#include "session/clock.hpp"
#include "session/context.hpp"
#include "shared/wake.hpp"

namespace mqtt::engine {

// The fields that come from the packet itself, with the computed problem rule.
RecordedPacket describe_packet(const MqttPacket& packet, korv::PacketDirection direction, MqttVersion version);
// The same for bytes that did not decode: the type from the first byte, the problem set.
RecordedPacket describe_raw(ByteView bytes, korv::PacketDirection direction, MqttVersion version);
// Appends to the ring, dropping from the front by count and then by bytes (never the new
// entry), and links the request it answers.
void store_packet(MqttSessionRecord& r, RecordedPacket packet, std::uint64_t byte_cap);
std::uint64_t session_us(const MqttSharedState& shared);

// The fields a packet gets when it is captured: the wall clock (now, or the given time), the
// session clock and the level.
void stamp_packet(const SessionContext& s, RecordedPacket& p, std::uint64_t time_ms = unix_now_ms());

// Under the write lock: draws the packet's number, runs `extra(record, packet)`, offers the
// packet to the recorder (when there is one) and stores it. Gives the number.
template <class Extra>
std::uint64_t keep_packet(MqttSessionRecord& r, RecordedPacket p, const RecorderLink* recorder, std::uint64_t byte_cap,
                          Extra&& extra) {
  const std::uint64_t number = ++r.packet_counter;
  p.number = number;
  extra(r, p);
  if (recorder) offer_to_recorder(*recorder, p);
  store_packet(r, std::move(p), byte_cap);
  return number;
}

// `extra(record, packet)` runs under the same lock once the number is drawn. Gives the
// packet number, 0 when the record is gone.
template <class Extra>
std::uint64_t record_packet(SessionContext& s, RecordedPacket p, Extra&& extra) {
  stamp_packet(s, p);
  const auto packet_id = p.packet_id;
  const auto direction = p.direction;
  const std::uint64_t cap = s.limits->max_packet_bytes;
  // With no recording running this is one atomic read.
  const std::shared_ptr<RecorderLink> recorder = find_recorder(s.shared->recorders, s.shared->active_recordings, s.conn);
  std::uint64_t number = 0;
  update_record(*s.shared, s.conn, [&](MqttSessionRecord& r) { number = keep_packet(r, std::move(p), recorder.get(), cap, extra); });
  if (packet_id) s.packet_links.set(direction, *packet_id, number);
  return number;
}

inline std::uint64_t record_packet(SessionContext& s, RecordedPacket p) {
  return record_packet(s, std::move(p), [](MqttSessionRecord&, RecordedPacket&) {});
}

// Captures several packets, in their order, under one write lock (each as `record_packet`).
void record_packets(SessionContext& s, std::vector<RecordedPacket> packets);

}  // namespace mqtt::engine
