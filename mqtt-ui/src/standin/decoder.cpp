// The MQTT decoder formats until the packet views are in: detection of a packet or a
// Sparkplug B payload, and the decoded rows as name, value and bytes lines.
#include <fmt/format.h>

#include "korv/hex.hpp"
#include "lib/module.hpp"
#include "mqtt/decode.hpp"
#include "mqtt/sparkplug/payload.hpp"
#include "vantry/text.hpp"
#include "vantry/theme.hpp"

namespace mqtt::ui {
namespace {

// An id that is not known falls back to MQTT 5, the same choice decode_view makes for its protocol
// version.
korv::DecoderFormat format_of(std::string_view id) {
  if (id == "mqtt311") return {"mqtt311", "MQTT 3.1.1"};
  if (id == "spb") return {"spb", "Sparkplug B payload"};
  return {"mqtt5", "MQTT 5"};
}

// The rows as lines: "{name}  {value}  {bytes}", indented by depth.
std::vector<std::string> row_lines(const mqtt::Fields& rows, std::span<const std::uint8_t> bytes) {
  std::vector<std::string> out;
  for (const auto& r : rows) {
    std::string hex;
    // The end is exclusive, so a row from 2 to 4 shows bytes 2 and 3. An empty range, or one past
    // the buffer, leaves the bytes column blank, because subspan must not be asked for more than
    // there is.
    if (r.start < r.end && r.end <= bytes.size()) hex = korv::hex_pairs_text(bytes.subspan(r.start, r.end - r.start));
    out.push_back(fmt::format("{}{}  {}  {}", std::string(2u * r.depth, ' '), r.name, r.value, hex));
  }
  return out;
}

}  // namespace

std::vector<korv::DecoderFormat> MqttModule::decoder_formats() const {
  return {format_of("mqtt5"), format_of("mqtt311"), format_of("spb")};
}

std::optional<korv::FrameDetection> MqttModule::detect_frame(std::span<const std::uint8_t> bytes) const {
  // An MQTT packet has at least a type byte and a length byte, and the upper four bits of the
  // first hold the packet type, where 0 is reserved. This turns most other data away before the
  // costlier decode.
  if (bytes.size() >= 2 && bytes[0] >= 0x10) {
    auto packet = mqtt::decode_packet_any_level(mqtt::ByteView(bytes.data(), bytes.size()));
    // Bytes left over after the packet mean the buffer is not exactly one packet, so the guess is
    // dropped.
    if (packet && packet->trailing == 0) {
      const auto f = format_of(packet->version == mqtt::MqttVersion::V5 ? "mqtt5" : "mqtt311");
      return korv::FrameDetection{f.id, f.label};
    }
  }
  // A buffer starting with 0x08 is below 0x10 and comes straight here, while one starting with
  // 0x12 has already failed the packet test. Packets therefore win when both would fit.
  if (!bytes.empty() && (bytes[0] == 0x08 || bytes[0] == 0x12)) {
    auto payload = mqtt::sparkplug::read_sparkplug_payload(mqtt::ByteView(bytes.data(), bytes.size()));
    // A payload that reads without a single metric is too weak a sign to claim the format.
    if (payload && !payload->metrics.empty()) return korv::FrameDetection{"spb", "Sparkplug B payload"};
  }
  return std::nullopt;
}

void MqttModule::decode_view(korv::DrawArea, std::string_view format, std::span<const std::uint8_t> bytes, korv::ShellCtx&) {
  const vantry::Palette pal = vantry::kit_theme();
  std::vector<std::string> lines;
  std::optional<std::string> error;
  const mqtt::ByteView view(bytes.data(), bytes.size());
  if (format == "spb") {
    auto decoded = mqtt::sparkplug::decode_sparkplug_payload(view);
    lines = row_lines(decoded.rows, bytes);
    if (!decoded.result) error = fmt::format("{} (at byte {})", decoded.result.error().message, decoded.result.error().at);
  } else {
    mqtt::DecodeOptions options;
    options.version = format == "mqtt311" ? mqtt::MqttVersion::V311 : mqtt::MqttVersion::V5;
    // The rows shown below are built from the recorded fields.
    options.record_fields = true;
    auto decoded = mqtt::decode_packet(view, options);
    if (decoded) {
      lines = row_lines(decoded->fields, bytes);
    } else {
      // A failed decode still carries the fields read up to the error, so the user sees how far it
      // got, with the error under the rows.
      lines = row_lines(decoded.error().fields, bytes);
      error = decoded.error().text();
    }
  }
  for (const auto& line : lines) vantry::kit_paragraph(line, vantry::monospace(12), pal[vantry::Role::text]);
  if (error) vantry::kit_paragraph(*error, vantry::proportional(13), pal[vantry::Role::danger]);
}

}  // namespace mqtt::ui
