#pragma once
// The Sparkplug page's model: the grid's rows (primary hosts, edge nodes and their devices),
// the header's figures, the notices, the kept selection, the cells of every row and the rate
// of a node's or device's data topic. Pure: no drawing.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "korv/severity.hpp"
#include "mqtt/engine/records.hpp"
#include "views/page_state.hpp"
#include "vantry/theme.hpp"

namespace mqtt::ui {

// A node or device whose birth this session has not seen and whose death nobody reported (the
// session subscribed after its NBIRTH, say): it is unknown, never dead, also when its node
// dies. A device seen online when its node died is dead with it.
bool birth_unseen(const mqtt::engine::SparkplugEdgeNode& node);
bool birth_unseen(const mqtt::engine::SparkplugEdgeNode& node, const mqtt::engine::SparkplugDevice& device);
// The message that told of a dead device's death: "NDEATH" when it died with its node, else
// "DDEATH".
std::string_view death_message(const mqtt::engine::SparkplugDevice& device);
// What the views say of such a node or device.
inline constexpr std::string_view birth_unseen_text = "unknown: no birth seen yet";

// One grid row; it refers into the session record for one frame.
struct SparkplugRow {
  enum class Kind : std::uint8_t { host, node, device };
  Kind kind = Kind::node;
  const std::string* host_id = nullptr;
  const mqtt::engine::PrimaryHostState* host = nullptr;
  const mqtt::engine::SparkplugEdgeNode* node = nullptr;
  const mqtt::engine::SparkplugDevice* device = nullptr;
  // The host id, the edge node id or the device id.
  const std::string& name() const;
};

// The primary hosts in id order, then each edge node in key order followed by its devices,
// online ones first, then by id (byte order).
std::vector<SparkplugRow> sparkplug_rows(const mqtt::engine::SparkplugHostView& view);

// The header label's three sections: "Group " ("Groups " for several), the groups of the
// edge nodes in key order joined by ", " ("—" without a node), and
// "   {n} edge node{s} · {m} device{s} · primary host {id}" (or " · no primary host"); and the
// Rebirth button's node: the selected row's edge node (a device's node for a device), else
// the first in key order.
struct SparkplugHeader {
  std::string title = "Group ";
  std::string group;
  std::string counts;
  const mqtt::engine::SparkplugEdgeNode* rebirth = nullptr;
  friend bool operator==(const SparkplugHeader&, const SparkplugHeader&) = default;
};
SparkplugHeader sparkplug_header(const mqtt::engine::SparkplugHostView& view,
                                 const mqtt::engine::SparkplugEdgeNode* selected = nullptr);

// One notice above the grid; `target` is what its button acts on (a device id to select, a
// topic to show, an edge node to ask for a rebirth).
struct SparkplugNotice {
  enum class Button : std::uint8_t { none, show, show_topic, rebirth };
  korv::Severity severity = korv::Severity::warning;
  std::string title;
  std::string body;
  Button button = Button::none;
  std::string target;
  bool tinted = true;  // an Info gap notice has no background
  friend bool operator==(const SparkplugNotice&, const SparkplugNotice&) = default;
};
// A gap younger than this is a warning, then information.
inline constexpr std::int64_t gap_warning_ms = 600'000;
std::vector<SparkplugNotice> sparkplug_notices(const mqtt::engine::MqttSessionRecord& session, std::int64_t now_ms);

// The row the kept name selects (the first of that name), else the first edge node, else the
// first row; its name is written back. None only for no rows (the state is then left alone).
std::optional<std::size_t> settle_sparkplug_selection(SparkplugPageState& state, const std::vector<SparkplugRow>& rows);

// Messages in the last minute on exactly this topic (the engine's arrival rate over 60 s, so a
// full arrival ring does not cap it).
std::uint64_t topic_minute_rate(const std::map<std::string, mqtt::engine::TopicEntry>& topics, std::string_view topic,
                                std::int64_t now_ms);
// "spBv1.0/{group}/NDATA/{node}" and "spBv1.0/{group}/DDATA/{node}/{device}".
std::string node_data_topic(const mqtt::engine::SparkplugEdgeNode& node);
std::string device_data_topic(const mqtt::engine::SparkplugEdgeNode& node, const mqtt::engine::SparkplugDevice& device);

// The face of a grid cell: a value, an identifier (medium monospace) or a label.
enum class CellFont : std::uint8_t { value, id, label };

// One cell of the grid: its text, font and colour; column 0 is the status badge (glyph name,
// glyph colour, word, word colour).
struct SparkplugCell {
  std::string text;
  CellFont font = CellFont::value;
  vantry::Role role = vantry::Role::text;
  bool gap_mark = false;  // the warning glyph left of a node's seq
  friend bool operator==(const SparkplugCell&, const SparkplugCell&) = default;
};
struct SparkplugBadge {
  std::string_view glyph;
  vantry::Role glyph_role = vantry::Role::success;
  std::string_view word;
  vantry::Role word_role = vantry::Role::text;
  friend bool operator==(const SparkplugBadge&, const SparkplugBadge&) = default;
};
SparkplugBadge sparkplug_badge(const SparkplugRow& row);
SparkplugCell sparkplug_cell(const SparkplugRow& row, std::size_t column, const mqtt::engine::MqttSessionRecord& session,
                             std::int64_t now_ms);

}  // namespace mqtt::ui
