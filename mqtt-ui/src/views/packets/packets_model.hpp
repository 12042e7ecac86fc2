#pragma once
// The packets page's model, apart from drawing: the counts of the whole log, the visible
// list, the selection rule and its decoding, the paired packet, the cells' texts and rules,
// and the export of what the list shows.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "mqtt/engine/records.hpp"
#include "actions/ui_request.hpp"
#include "views/packets/packets_state.hpp"

namespace mqtt::ui {

using PacketRef = const mqtt::engine::RecordedPacket*;

struct PacketCounts {
  std::uint64_t all = 0, publish = 0, acks = 0, session = 0;
  friend bool operator==(const PacketCounts&, const PacketCounts&) = default;
};
// Over the whole log, whatever the filters.
PacketCounts packet_counts(const std::deque<mqtt::engine::RecordedPacket>& log);

// The entries the filter lets through, newest first.
std::vector<PacketRef> visible_packets(const std::deque<mqtt::engine::RecordedPacket>& log, const PacketFilter& filter);

// Keeps the selection while it is visible, else the newest DDATA, else the newest packet;
// a changed choice clears the inspector's field. None for an empty list.
PacketRef settle_selection(PacketsViewState& state, const std::vector<PacketRef>& visible);
// Decodes the selected packet once per selection.
void decode_selected(PacketsViewState& state, const mqtt::engine::RecordedPacket& entry);
// The decoded packet of `state` for its selection, or none when it failed.
const mqtt::DecodedPacket* decoded_packet(const PacketsViewState& state);

// The entry `entry` is paired with, while it is still in the log.
PacketRef paired_entry(const mqtt::engine::MqttSessionRecord& session, const mqtt::engine::RecordedPacket& entry);

// A received QoS 1 or 2 PUBLISH, with no answer yet, while the client holds its acks.
bool not_acked(const mqtt::engine::MqttSessionRecord& session, const mqtt::engine::RecordedPacket& entry);

struct ReasonCell {
  enum class Kind : std::uint8_t { empty, seq_gap, not_acked, plain, failure };
  Kind kind = Kind::empty;
  std::string text;
  friend bool operator==(const ReasonCell&, const ReasonCell&) = default;
};
ReasonCell reason_cell(const mqtt::engine::MqttSessionRecord& session, const mqtt::engine::RecordedPacket& entry);

// The QoS cell: the digit and its " R" / " D" flags, or the first byte in hex.
struct QosCell {
  std::string digit;
  std::string flags;  // " R", " D", " R D"
  std::string hex;    // for the types without a QoS
};
QosCell qos_cell(const mqtt::engine::RecordedPacket& entry);

// "pid 17 · 43 B", or "2 B".
std::string inspector_subtitle(const mqtt::engine::RecordedPacket& entry);

// "{id}-packets-{unix seconds}.pcapng", with "/", ":" and "\" of the id as "-".
std::string packets_export_name(std::string_view connection_id, std::int64_t now_ms);
// The header blocks, then the visible packets from the oldest to the newest.
std::string packets_export_bytes(const std::vector<PacketRef>& visible);
// Writes the export into `folder` and gives the toast that reports it.
ui_request::Notice export_packets(const std::filesystem::path& folder, std::string_view connection_id,
                                  std::int64_t now_ms, const std::vector<PacketRef>& visible);

// "{n} packets", "{n} kept · newest first" and the TLS label of the status strip.
std::string kept_text(std::uint64_t count, bool recorded);
struct TlsLabel {
  bool locked = false;
  std::string text;
};
TlsLabel tls_label(const mqtt::engine::MqttSessionRecord& session);

}  // namespace mqtt::ui
