#pragma once
// The one-line summary of an MQTT packet and the description of a DER certificate, as the
// packet list, the session record and the recordings show them.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "mqtt/engine/records.hpp"
#include "mqtt/packet.hpp"

namespace mqtt::engine {

// Never fails; `topic` replaces a PUBLISH's own topic (the one an alias stood for);
// `keep_alive_s` is used by PINGREQ only.
std::string mqtt_packet_summary(const MqttPacket& packet, std::optional<std::string_view> topic, MqttVersion version,
                                std::uint16_t keep_alive_s);

// Never fails: the fingerprint covers every byte given; names and times stay empty and 0
// when the bytes are not exactly one certificate.
CertificateInfo certificate_fingerprint_text(ByteView der);

}  // namespace mqtt::engine
