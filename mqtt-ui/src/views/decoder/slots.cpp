// The MQTT share of the frame decoder: the detection of a packet or a Sparkplug B payload, and
// the decoded view.
#include "views/decoder/slots.hpp"

#include "views/decoder/decode_view.hpp"
#include "views/decoder/samples.hpp"
#include "mqtt/decode.hpp"
#include "mqtt/sparkplug/payload.hpp"

namespace mqtt::ui {
namespace {

// Gives a copy of the listed format with this id, so a detected frame carries the same label as
// the format list.
korv::DecoderFormat format_of(std::string_view id) {
  for (auto& f : mqtt_decoder_formats())
    if (f.id == id) return f;
  // An id that is not listed gets the first format.
  return mqtt_decoder_formats().front();
}

}  // namespace

std::optional<korv::FrameDetection> detect_mqtt_frame(std::span<const std::uint8_t> bytes) {
  // The packet type sits in the high four bits and 0 is reserved, so a first byte under 0x10
  // cannot open a packet.
  if (bytes.size() >= 2 && bytes[0] >= 0x10) {
    auto packet = mqtt::decode_packet_any_level(mqtt::ByteView(bytes.data(), bytes.size()));
    if (packet && packet->trailing == 0) {
      const auto f = format_of(packet->version == mqtt::MqttVersion::V5 ? "mqtt5" : "mqtt311");
      return korv::FrameDetection{f.id, f.label};
    }
  }
  // 0x12 also passes the packet test above, so such bytes get here when they were not one whole
  // packet.
  if (!bytes.empty() && (bytes[0] == 0x08 || bytes[0] == 0x12)) {
    auto payload = mqtt::sparkplug::read_sparkplug_payload(mqtt::ByteView(bytes.data(), bytes.size()));
    if (payload && !payload->metrics.empty()) return korv::FrameDetection{"spb", "Sparkplug B payload"};
  }
  return std::nullopt;
}

void draw_decoded_view(std::optional<std::size_t>& selection, korv::DrawArea, std::string_view format,
                       std::span<const std::uint8_t> bytes, korv::ShellCtx&) {
  mqtt_decode_view(format, bytes, selection);
}

}  // namespace mqtt::ui
