// Packet capture: per-packet fields, the bounded ring and the links between packets.
#include "session/capture.hpp"

#include "session/packet_buffers.hpp"

namespace mqtt::engine {

// Fills only what the decoded packet tells. The clocks come later from stamp_packet and the number
// from keep_packet, and the topic text and raw bytes are not set here.
RecordedPacket describe_packet(const MqttPacket& packet, korv::PacketDirection direction, MqttVersion version) {
  RecordedPacket p;
  p.direction = direction;
  p.version = version;
  p.packet_type = packet_type(packet);
  // There is no catch-all overload, so a packet type added to the variant does not compile until
  // it is given its fields here.
  struct Visitor {
    RecordedPacket& p;
    void operator()(const Connect&) const {}
    void operator()(const ConnAck& c) const { p.code = c.code; }
    void operator()(const Publish& m) const {
      // A QoS 0 PUBLISH has no packet identifier on the wire. Leaving the field empty keeps it out
      // of the packet links, which are set only for packets with an identifier.
      if (m.qos != QoS::AtMostOnce) p.packet_id = m.pid;
      p.qos = static_cast<std::uint8_t>(m.qos);
      p.retain = m.retain;
      p.dup = m.dup;
      p.topic_empty = m.topic.empty();
    }
    void ack(const Ack& a) const {
      p.packet_id = a.pid;
      p.code = a.reason;
    }
    void operator()(const PubAck& a) const { ack(a); }
    void operator()(const PubRec& a) const { ack(a); }
    void operator()(const PubRel& a) const { ack(a); }
    void operator()(const PubComp& a) const { ack(a); }
    void operator()(const Subscribe& s) const {
      p.packet_id = s.pid;
      // One record has room for one QoS, so the first filter stands for the whole packet; SUBACK
      // and UNSUBACK likewise give their first code.
      if (!s.filters.empty()) p.qos = static_cast<std::uint8_t>(s.filters.front().opts.qos);
    }
    void operator()(const SubAck& s) const {
      p.packet_id = s.pid;
      if (!s.codes.empty()) p.code = s.codes.front();
    }
    void operator()(const Unsubscribe& u) const { p.packet_id = u.pid; }
    void operator()(const UnsubAck& u) const {
      p.packet_id = u.pid;
      if (!u.codes.empty()) p.code = u.codes.front();
    }
    void operator()(const PingReq&) const {}
    void operator()(const PingResp&) const {}
    void operator()(const Disconnect& d) const { p.code = d.reason; }
  };
  std::visit(Visitor{p}, packet);
  // For a DISCONNECT any reason but 0 is a problem, and a missing reason counts as 0. Elsewhere
  // the problem starts at 0x80: a PUBACK with 0x10, no matching subscribers, is not one.
  if (p.packet_type == 14)
    p.problem = p.code.value_or(0) != 0;
  else
    p.problem = p.code && *p.code >= 0x80;
  return p;
}

RecordedPacket describe_raw(ByteView bytes, korv::PacketDirection direction, MqttVersion version) {
  RecordedPacket p;
  p.direction = direction;
  p.version = version;
  // The packet type is the high four bits of the first byte: 0x32 gives 3, a PUBLISH. No bytes at
  // all give 0, which is no type that MQTT uses.
  p.packet_type = bytes.empty() ? 0 : static_cast<std::uint8_t>(bytes[0] >> 4);
  p.problem = true;
  p.bytes.assign(bytes.begin(), bytes.end());
  return p;
}

namespace {

void prefetch_line(const void* at) {
#if defined(__x86_64__)
  // Written out: GCC 12 drops a __builtin_prefetch at this place.
  asm volatile("prefetcht0 %0" : : "m"(*static_cast<const char*>(at)));
#else
  __builtin_prefetch(at);
#endif
}

// A full list drops its oldest entries next, thousands of captures old and out of the caches:
// fetched now, while the capture goes on, so the next drops do not wait for memory.
void prefetch_next_drops(const std::deque<RecordedPacket>& packets) {
  for (std::size_t i = 0; i < 2 && i < packets.size(); ++i) {
    const char* entry = reinterpret_cast<const char*>(&packets[i]);
    for (std::size_t at = 0; at < sizeof(RecordedPacket); at += 64) prefetch_line(entry + at);
  }
}

}  // namespace

void store_packet(MqttSessionRecord& r, RecordedPacket packet, std::uint64_t byte_cap) {
  // Number, link and length are copied out now because the packet is moved into the list before
  // they are used.
  const std::uint64_t number = packet.number;
  const auto link = packet.link;
  const std::uint64_t length = packet.bytes.size();
  if (packet.direction == korv::PacketDirection::received) {
    ++r.received_packets;
    // A dropped packet counts with its full size on the wire, while packet_bytes below counts only
    // the bytes that are kept.
    r.received_bytes += packet.dropped ? packet.dropped->size : length;
    if (packet.packet_type == 3) ++r.received_publishes;
  } else {
    ++r.sent_packets;
    r.sent_bytes += length;
    if (packet.packet_type == 3) ++r.sent_publishes;
  }
  r.packet_bytes += length;
  // A limit of 0 is treated as 1, so the list always has room for the new packet.
  const std::size_t limit = std::max<std::size_t>(r.packet_limit, 1);
  while (r.packets.size() >= limit) {
    // The size must be subtracted before the buffer is moved away; afterwards it could no longer
    // be relied on and packet_bytes would drift.
    r.packet_bytes -= r.packets.front().bytes.size();
    recycle_packet_buffer(std::move(r.packets.front().bytes));
    r.packets.pop_front();
  }
  r.packets.push_back(std::move(packet));
  // With a cap of 100, kept packets of 60 and 30 bytes and a new one of 50 make 140; dropping the
  // first leaves 80. The size check keeps the new packet even when it alone is over the cap.
  while (r.packets.size() >= 2 && r.packet_bytes > byte_cap) {
    r.packet_bytes -= r.packets.front().bytes.size();
    recycle_packet_buffer(std::move(r.packets.front().bytes));
    r.packets.pop_front();
  }
  if (link && !r.packets.empty()) {
    // Kept numbers run without gaps, so a position follows from the number: with packet 10 newest
    // and 4 kept, the oldest is 7 and link 8 is at index 1. A request already dropped falls below
    // the oldest and is passed over.
    const std::uint64_t oldest = number - (r.packets.size() - 1);
    if (*link >= oldest && *link < number) {
      RecordedPacket& request = r.packets[static_cast<std::size_t>(*link - oldest)];
      if (request.number == *link) request.link = number;
    }
  }
  if (r.packets.size() >= limit) prefetch_next_drops(r.packets);
}

void stamp_packet(const SessionContext& s, RecordedPacket& p, std::uint64_t time_ms) {
  p.time_ms = time_ms;
  p.session_us = session_us(*s.shared);
  p.version = s.is_v5 ? MqttVersion::V5 : MqttVersion::V311;
}

void record_packets(SessionContext& s, std::vector<RecordedPacket> packets) {
  if (packets.empty()) return;
  const std::uint64_t now_ms = unix_now_ms();
  for (RecordedPacket& p : packets) stamp_packet(s, p, now_ms);
  const std::uint64_t cap = s.limits->max_packet_bytes;
  const std::shared_ptr<RecorderLink> recorder = find_recorder(s.shared->recorders, s.shared->active_recordings, s.conn);
  struct Link {
    std::optional<std::uint16_t> packet_id;
    korv::PacketDirection direction;
    std::uint64_t number = 0;
  };
  // Identifiers and directions are saved first, as the packets are moved away under the lock and
  // the links are set after it.
  std::vector<Link> links;
  links.reserve(packets.size());
  for (const RecordedPacket& p : packets) links.push_back(Link{p.packet_id, p.direction});
  update_record(*s.shared, s.conn, [&](MqttSessionRecord& r) {
    for (std::size_t i = 0; i < packets.size(); ++i)
      links[i].number = keep_packet(r, std::move(packets[i]), recorder.get(), cap, [](MqttSessionRecord&, RecordedPacket&) {});
  });
  for (const Link& l : links)
    if (l.packet_id) s.packet_links.set(l.direction, *l.packet_id, l.number);
}

std::uint64_t session_us(const MqttSharedState& shared) {
  const auto d = std::chrono::steady_clock::now() - shared.origin;
  const auto us = std::chrono::duration_cast<std::chrono::microseconds>(d).count();
  return us < 0 ? 0 : static_cast<std::uint64_t>(us);
}

}  // namespace mqtt::engine
