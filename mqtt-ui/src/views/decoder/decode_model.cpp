/*
 * Decodes one frame into the summary, notes, info lines and fields that the decoder view draws.
 * The format "spb" goes to the Sparkplug payload reader, any other to the MQTT packet decoder. A
 * failure on either path ends in one helper, which keeps the fields the decoder handed back, so
 * the view can still list them beside the error.
 */
#include "views/decoder/decode_model.hpp"

#include <fmt/format.h>

#include "mqtt/decode.hpp"
#include "mqtt/packet.hpp"
#include "mqtt/reason.hpp"
#include "mqtt/sparkplug/payload.hpp"
#include "mqtt/sparkplug/topic.hpp"
#include "views/packets/packet_pane_model.hpp"

namespace mqtt::ui {
namespace {

// The one reason code a packet's notes name, if it has one.
std::optional<std::uint8_t> noted_code(const mqtt::MqttPacket& packet) {
  return std::visit(
      [](const auto& p) -> std::optional<std::uint8_t> {
        using T = std::decay_t<decltype(p)>;
        // The tests must be `if constexpr`: each branch names members that only its own packet
        // types have, and the others would not compile.
        if constexpr (std::is_same_v<T, mqtt::ConnAck>) return p.code;
        else if constexpr (std::is_base_of_v<mqtt::Ack, T>) return p.reason;
        else if constexpr (std::is_same_v<T, mqtt::SubAck> || std::is_same_v<T, mqtt::UnsubAck>)
          return p.codes.empty() ? std::nullopt : std::optional<std::uint8_t>(p.codes.front());
        else if constexpr (std::is_base_of_v<mqtt::Disconnect, T>) return p.reason;
        else return std::nullopt;
      },
      packet);
}

// `ok` keeps its default of false, which makes the view draw the summary in the danger colour.
DecodedFrame failed(std::string sentence, std::size_t offset, mqtt::Fields fields) {
  DecodedFrame f;
  f.summary = fmt::format("Stopped at byte {}", offset);
  f.error = DecoderError{std::move(sentence), offset};
  f.fields = std::move(fields);
  return f;
}

DecodedFrame sparkplug_frame(std::span<const std::uint8_t> bytes) {
  auto decoded = mqtt::sparkplug::decode_sparkplug_payload(mqtt::ByteView(bytes.data(), bytes.size()));
  if (!decoded.result)
    return failed(decoded.result.error().message, decoded.result.error().at, std::move(decoded.rows));
  const auto& payload = *decoded.result;
  DecodedFrame f;
  f.ok = true;
  const std::size_t n = payload.metrics.size();
  f.summary = fmt::format("Sparkplug B \u00b7 {} metric{}", n, n == 1 ? "" : "s");
  if (payload.seq) f.summary += fmt::format(" \u00b7 seq {}", *payload.seq);
  for (const auto& m : payload.metrics)
    if (!m.name) {
      // One nameless metric is enough for the note, and the break below keeps it from being added
      // again for the next.
      f.info.push_back(
          "Metrics carry aliases and no names: this is NDATA or DDATA. The names are in the BIRTH of the same edge "
          "node; a decoder without it can only show the aliases.");
      break;
    }
  f.fields = std::move(decoded.rows);
  return f;
}

}  // namespace

DecodedFrame decode_frame(std::string_view format, std::span<const std::uint8_t> bytes) {
  if (format == "spb") return sparkplug_frame(bytes);
  const mqtt::ByteView view(bytes.data(), bytes.size());
  std::expected<mqtt::DecodedPacket, mqtt::PacketDecodeError> decoded;
  // The packet type sits in the high four bits, so 0x10 gives 1, CONNECT. A CONNECT states its own
  // protocol level, so the chosen format is not consulted. The empty test must come first, as it
  // guards the read of bytes[0].
  if (!bytes.empty() && (bytes[0] >> 4) == 1) {
    decoded = mqtt::decode_packet_any_level(view);
  } else {
    mqtt::DecodeOptions options;
    options.version = format == "mqtt311" ? mqtt::MqttVersion::V311 : mqtt::MqttVersion::V5;
    options.record_fields = true;
    decoded = mqtt::decode_packet(view, options);
  }
  if (!decoded) return failed(decoded.error().message, decoded.error().offset, std::move(decoded.error().fields));

  const auto& d = *decoded;
  const std::uint8_t type = mqtt::packet_type(d.packet);
  const bool v5 = d.version == mqtt::MqttVersion::V5;
  DecodedFrame f;
  f.ok = true;
  f.summary = fmt::format("MQTT {} \u00b7 {}", v5 ? "5" : "3.1.1", mqtt::packet_type_name(type));
  // span::first needs a count no greater than the span's size, hence the min.
  const std::size_t header = fixed_header_size(bytes.first(std::min(d.size, bytes.size())));
  // A PUBACK of 4 bytes with a 2-byte header leaves 2. The comparison keeps the unsigned
  // subtraction from wrapping.
  const std::size_t remaining = d.size > header ? d.size - header : 0;
  f.notes.push_back({true, fmt::format("Remaining Length {} matches", remaining)});
  if (d.trailing > 0) f.notes.push_back({false, fmt::format("{} bytes left over", d.trailing)});
  // MQTT 5 reason codes from 0x80 up report failure, so a success such as 0x00 adds no warning.
  if (auto code = noted_code(d.packet); code && *code >= 0x80)
    f.notes.push_back({false, fmt::format("0x{:02X} {}", *code, mqtt::reason_code_name(*code, type, d.version))});
  // The payload is read only under a Sparkplug topic, and one that does not decode adds no note.
  if (const auto* publish = std::get_if<mqtt::Publish>(&d.packet); publish && mqtt::sparkplug::is_sparkplug_topic(publish->topic)) {
    if (auto stamp = mqtt::sparkplug::read_sparkplug_payload(publish->payload))
      f.notes.push_back({true, fmt::format("payload: Sparkplug B, {} metrics", stamp->metrics.size())});
  }
  // Types 4 to 7 are PUBACK, PUBREC, PUBREL and PUBCOMP. With 2 bytes remaining they hold just the
  // packet identifier; type 14, DISCONNECT, with none remaining also leaves its reason code out.
  const bool ack = type >= 4 && type <= 7;
  if (v5 && ((ack && remaining == 2) || (type == 14 && remaining == 0)))
    f.info.push_back("Without a reason code this packet reads the same in MQTT 3.1.1 and 5: Success is implied.");
  f.fields = d.fields;
  return f;
}

void decoder_click(std::optional<std::size_t>& selection, std::size_t clicked) {
  // An empty optional equals no index, so a click with nothing selected sets the selection.
  if (selection == clicked) selection.reset();
  else selection = clicked;
}

std::string offset_text(std::size_t start, std::size_t end) {
  return fmt::format("{}\u2013{}", start, end > 0 ? end - 1 : 0);
}

}  // namespace mqtt::ui
