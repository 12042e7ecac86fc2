// Fuzz harness: MQTT packet decoding in both versions with rows, decoding at unknown level,
// re-encoding of every packet that decodes, and the capture readers.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "mqtt/decode.hpp"
#include "mqtt/encode.hpp"
#include "mqtt/pcapng.hpp"

namespace {

void round_trip(const mqtt::DecodedPacket& d) {
  auto encoded = mqtt::encode_packet(d.packet, d.version, true);
  if (!encoded) std::abort();  // everything that decodes fits the wire
  mqtt::DecodeOptions options;
  options.version = d.version;
  auto again = mqtt::decode_packet(encoded->bytes, options);
  if (!again || again->trailing != 0 || !(again->packet == d.packet) || again->version != d.version) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const mqtt::ByteView bytes(data, size);
  for (auto version : {mqtt::MqttVersion::V5, mqtt::MqttVersion::V311}) {
    mqtt::DecodeOptions options;
    options.version = version;
    options.record_fields = true;
    auto d = mqtt::decode_packet(bytes, options);
    if (d) {
      if (d->size + d->trailing != size) std::abort();
      for (const auto& f : d->fields)
        if (f.start > f.end || f.end > d->size) std::abort();
      round_trip(*d);
    } else {
      (void)d.error().text();
    }
    options.record_fields = false;
    auto plain = mqtt::decode_packet(bytes, options);
    if (plain.has_value() != d.has_value()) std::abort();
  }
  (void)mqtt::decode_packet_any_level(bytes);
  (void)mqtt::exported_pdu_payload(bytes);
  (void)mqtt::parse_capture_comment(std::string_view(reinterpret_cast<const char*>(data), size));
  return 0;
}
