// Fuzz harness: the bytes a broker sends, as a session takes them: framed under a packet
// limit (the answer to a packet above it read from its first bytes), decoded at the session's
// level (the first input byte chooses it), summarised, captured into a small packet ring, and
// PUBLISH payloads read by payload_number.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "mqtt/decode.hpp"
#include "mqtt/engine/payload_number.hpp"
#include "mqtt/engine/summary.hpp"
#include "session/capture.hpp"
#include "session/framing.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace mqtt;
  using namespace mqtt::engine;
  if (size == 0) return 0;
  const MqttVersion version = data[0] & 1 ? MqttVersion::V5 : MqttVersion::V311;
  const std::uint64_t limit = data[0] & 2 ? 64 : max_mqtt_packet;
  ByteView rest(data + 1, size - 1);
  (void)payload_number(rest);
  MqttSessionRecord record;
  record.packet_limit = 4;
  std::uint64_t number = 0;
  while (!rest.empty()) {
    auto framed = frame_bytes(rest, limit);
    if (!framed) {
      if (framed.error().text().empty()) std::abort();
      // A 3.1.1 session answers a dropped PUBLISH from its first bytes.
      if (framed.error().kind == PacketReadError::Kind::TooLarge)
        if (auto h = dropped_header(rest, framed.error().size); h && h->qos > 2) std::abort();
      break;
    }
    if (!*framed) break;
    const ByteView packet = **framed;
    if (packet.size() > limit) std::abort();
    rest = rest.subspan(packet.size());
    DecodeOptions options;
    options.version = version;
    auto d = decode_packet(packet, options);
    RecordedPacket captured;
    if (!d) {
      captured = describe_raw(packet, korv::PacketDirection::received, version);
      captured.summary = d.error().text();
    } else {
      if (d->size != packet.size()) std::abort();
      captured = describe_packet(d->packet, korv::PacketDirection::received, version);
      captured.summary = mqtt_packet_summary(d->packet, std::nullopt, version, 60);
      if (const auto* p = std::get_if<Publish>(&d->packet)) (void)payload_number(p->payload);
      captured.bytes.assign(packet.begin(), packet.end());
    }
    captured.number = ++number;
    if (number > 1) captured.link = number - 1 - (data[0] >> 4 & 3);
    store_packet(record, std::move(captured), 256);
    if (record.packets.empty() || record.packets.size() > 4) std::abort();
  }
  return 0;
}
