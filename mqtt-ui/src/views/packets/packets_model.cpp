/*
 * Turns a session's packet log into what the packets page shows: counts, the filtered list, the
 * selection with its decoding, cell texts and the pcapng export. The lists hold PacketRef pointers
 * into the log, so they must not outlive the entries they point to. Selection runs in steps that
 * share PacketsViewState: settle_selection picks a packet from the visible list, decode_selected
 * decodes it, and decoded_packet hands out the result only while it belongs to the selection.
 */
#include "views/packets/packets_model.hpp"
#include "views/common/wire_length.hpp"

#include <array>

#include <fmt/format.h>

#include "korv/text/durations.hpp"
#include "korv/write_file.hpp"
#include "mqtt/decode.hpp"
#include "mqtt/engine/recording/direction.hpp"
#include "mqtt/engine/recording/manifest.hpp"
#include "mqtt/packet.hpp"
#include "mqtt/pcapng.hpp"
#include "mqtt/reason.hpp"
#include "views/common/glyph.hpp"
#include "views/packets/field_spans.hpp"

namespace mqtt::ui {

using mqtt::engine::RecordedPacket;

PacketCounts packet_counts(const std::deque<RecordedPacket>& log) {
  PacketCounts c;
  c.all = log.size();
  for (const auto& p : log) {
    switch (packet_group(p.packet_type)) {
      case PacketGroup::publish: ++c.publish; break;
      case PacketGroup::acks: ++c.acks; break;
      // Whatever is neither a publish nor an acknowledgement lands here, so the three groups add
      // up to `all`.
      default: ++c.session; break;
    }
  }
  return c;
}

std::vector<PacketRef> visible_packets(const std::deque<RecordedPacket>& log, const PacketFilter& filter) {
  std::vector<PacketRef> out;
  out.reserve(log.size());
  PacketCursor cursor(log);
  while (PacketRef p = next_matching_packet(cursor, filter)) out.push_back(p);
  return out;
}

PacketRef settle_selection(PacketsViewState& state, const std::vector<PacketRef>& visible) {
  // An empty list leaves the state alone, so the selection survives a filter that matches nothing.
  if (visible.empty()) return nullptr;
  PacketRef choice = nullptr;
  if (state.selected)
    for (PacketRef p : visible)
      if (p->number == *state.selected) {
        choice = p;
        break;
      }
  if (!choice) {
    // `visible` runs newest first, so the first DDATA met is the newest one, and front() is the
    // newest packet.
    for (PacketRef p : visible)
      if (p->sparkplug_type == mqtt::sparkplug::SparkplugMessageType::DDATA) {
        choice = p;
        break;
      }
    if (!choice) choice = visible.front();
  }
  // The field is an index into one packet's spans and means nothing for another packet.
  if (!state.selected || *state.selected != choice->number) state.inspector_state.field.reset();
  state.selected = choice->number;
  return choice;
}

void decode_selected(PacketsViewState& state, const RecordedPacket& entry) {
  // `decoded` is engaged after a failure too, so a packet that does not decode is tried once and
  // not on every frame.
  if (state.decoded && state.decoded_seq == entry.number) return;
  mqtt::DecodeOptions options;
  if (entry.topic) options.topic_hint = *entry.topic;
  options.version = entry.version;
  options.record_fields = true;
  state.decoded = mqtt::decode_packet(mqtt::ByteView(entry.bytes.data(), entry.bytes.size()), options);
  state.decoded_seq = entry.number;
  // Cleared before the success check, so a failed decoding does not keep the previous packet's
  // colours.
  state.decoded_colours.clear();
  if (*state.decoded) state.decoded_colours = field_colour_map((*state.decoded)->fields, entry.bytes.size());
}

const mqtt::DecodedPacket* decoded_packet(const PacketsViewState& state) {
  // Something must have been decoded, for the selected number, and with success. The pointer given
  // goes into `state` and lasts until another decoding replaces it.
  if (!state.decoded || !state.decoded_seq || state.decoded_seq != state.selected || !*state.decoded) return nullptr;
  return &**state.decoded;
}

// Finds the entry by arithmetic instead of a search. With newest 120 and 50 entries, oldest is 71,
// so link 75 is at index 4, while link 60 has left the log and gives null.
PacketRef paired_entry(const mqtt::engine::MqttSessionRecord& session, const RecordedPacket& entry) {
  if (!entry.link || session.packets.empty()) return nullptr;
  const std::uint64_t newest = session.packets.back().number;
  const std::uint64_t count = session.packets.size();
  // Keeps the subtraction below from wrapping past zero.
  if (newest + 1 < count) return nullptr;
  const std::uint64_t oldest = newest - count + 1;
  const std::uint64_t n = *entry.link;
  if (n < oldest || n > newest) return nullptr;
  const RecordedPacket& found = session.packets[n - oldest];
  // The index holds only while the numbers are consecutive; on a mismatch there is no pair rather
  // than a wrong one.
  return found.number == n ? &found : nullptr;
}

bool not_acked(const mqtt::engine::MqttSessionRecord& session, const RecordedPacket& entry) {
  return session.acks_held && entry.packet_type == 3 && entry.direction == korv::PacketDirection::received && (entry.qos == 1 || entry.qos == 2) &&
         !entry.link;
}

// The first match wins: a sequence gap hides a missing ack, and either hides the reason code.
ReasonCell reason_cell(const mqtt::engine::MqttSessionRecord& session, const RecordedPacket& entry) {
  if (entry.seq_gap) return {ReasonCell::Kind::seq_gap, fmt::format("seq gap {}", entry.seq_gap->missed)};
  if (not_acked(session, entry)) return {ReasonCell::Kind::not_acked, "not acked"};
  if (entry.code) {
    const std::uint8_t c = *entry.code;
    std::string text = fmt::format(
        "0x{:02X} {}", c,
        mqtt::reason_code_name(c, entry.packet_type, entry.version));
    const bool failure = c >= 0x80 || (entry.packet_type == 14 && c != 0);
    return {failure ? ReasonCell::Kind::failure : ReasonCell::Kind::plain, std::move(text)};
  }
  return {};
}

// PUBLISH (3) and SUBSCRIBE (8) show a digit, with 255 shown as 0. A retained duplicate PUBLISH at
// QoS 1 gives "1" and " R D"; a PINGREQ gives its first byte, "C0".
QosCell qos_cell(const RecordedPacket& entry) {
  QosCell cell;
  const unsigned digit = entry.qos == 255 ? 0u : entry.qos;
  if (entry.packet_type == 3) {
    cell.digit = fmt::format("{}", digit);
    if (entry.retain) cell.flags += " R";
    if (entry.dup) cell.flags += " D";
  } else if (entry.packet_type == 8) {
    cell.digit = fmt::format("{}", digit);
  } else {
    cell.hex = fmt::format("{:02X}", entry.bytes.empty() ? 0u : entry.bytes.front());
  }
  return cell;
}

std::string inspector_subtitle(const RecordedPacket& entry) {
  if (entry.packet_id) return fmt::format("pid {} \u00b7 {} B", *entry.packet_id, wire_length(entry));
  return fmt::format("{} B", wire_length(entry));
}

std::string packets_export_name(std::string_view connection_id, std::int64_t now_ms) {
  std::string id(connection_id);
  for (char& c : id)
    if (c == '/' || c == ':' || c == '\\') c = '-';
  return fmt::format("{}-packets-{}.pcapng", id, now_ms / 1000);
}

std::string packets_export_bytes(const std::vector<PacketRef>& visible) {
  const mqtt::Bytes header = mqtt::pcapng_header_blocks(mqtt::engine::recording_application);
  std::string out(header.begin(), header.end());
  for (auto it = visible.rbegin(); it != visible.rend(); ++it) {
    const RecordedPacket& p = **it;
    // The topic is passed on only when the packet's own topic is empty; otherwise the captured
    // bytes already carry it.
    const std::optional<std::string_view> topic =
        p.topic_empty && p.topic ? std::optional<std::string_view>(*p.topic) : std::nullopt;
    const mqtt::Bytes block = mqtt::pcapng_packet_block(p.time_ms * 1000, mqtt::engine::capture_interface(p.direction),
                                                        mqtt::ByteView(p.bytes.data(), p.bytes.size()),
                                                        mqtt::capture_comment(p.number, topic));
    out.append(block.begin(), block.end());
  }
  return out;
}

ui_request::Notice export_packets(const std::filesystem::path& folder, std::string_view connection_id,
                                  std::int64_t now_ms, const std::vector<PacketRef>& visible) {
  const std::filesystem::path path = folder / packets_export_name(connection_id, now_ms);
  if (auto written = korv::write_text_file(path, packets_export_bytes(visible)); !written)
    return {"Export failed", fmt::format("{}: {}", path.string(), written.error().message()), MQ_GLYPH("circle-x")};
  return {fmt::format("{} packets exported", visible.size()), path.string(), MQ_GLYPH("download")};
}

std::string kept_text(std::uint64_t count, bool recorded) {
  return fmt::format("{} {} \u00b7 newest first", korv::group_digits(count), recorded ? "recorded" : "kept");
}

TlsLabel tls_label(const mqtt::engine::MqttSessionRecord& session) {
  // The summary gives the version and, if known, the cipher suite; without it the `tls` flag still
  // tells that the wire is encrypted.
  if (session.tls_summary) {
    std::string description = session.tls_summary->version;
    if (session.tls_summary->cipher_suite) description += fmt::format(" ({})", *session.tls_summary->cipher_suite);
    return {true, fmt::format("decoded inside the client \u00b7 {} on the wire", description)};
  }
  if (session.tls) return {true, "decoded inside the client \u00b7 TLS on the wire"};
  return {false, "no TLS: this is the wire"};
}

}  // namespace mqtt::ui
