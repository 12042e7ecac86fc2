#pragma once
// The Sparkplug inspector: the panel of an edge node or device (state, birth, seq, lag, the
// metric table, templates, data sets, aliases, findings, rebirth and the sequence history),
// the STATE pane of a primary host, and the small pieces other views share with them.
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "mqtt/engine/records.hpp"
#include "vantry/text.hpp"
#include "vantry/theme.hpp"
#include "views/common/view_context.hpp"

namespace mqtt::ui {

struct PairResult;

// What the panel hands the node and device inspector each frame.
struct NodeInspectorInputs {
  std::string_view data_topic;
  bool read_only = false;
  const mqtt::engine::SparkplugEdgeNode& node;
  bool& rebirth_requested;
  const mqtt::engine::SparkplugDevice* device = nullptr;
  std::int64_t now_ms = 0;
  const vantry::Palette& palette;
  const mqtt::engine::RecordedPacket* birth_packet = nullptr;
  const mqtt::engine::MqttSessionRecord& session;
  const std::vector<mqtt::engine::MetricState>& metrics;
  std::string_view connection;  // the session's connection id
  const std::vector<PairResult>& findings;
  std::optional<std::uint64_t>& packet_to_open;
};

// Opens the inspector panel "mq-sp-insp" of a node (no device) or device and queues the
// Rebirth and open-packet requests its body asked for.
void sparkplug_inspector_panel(MqttViewContext& ctx, const mqtt::engine::MqttSessionRecord& session,
                               const mqtt::engine::SparkplugEdgeNode& node, const mqtt::engine::SparkplugDevice* device,
                               const vantry::Palette& palette, const std::vector<PairResult>& findings);
void sparkplug_node_inspector(const NodeInspectorInputs& in);

// The STATE pane of a primary host and its footer.
void primary_host_state_pane(std::string_view topic, const mqtt::engine::PrimaryHostState& host,
                             const vantry::Palette& palette, const mqtt::engine::MqttSessionRecord& session);
void host_inspector_footer(const vantry::Palette& palette);

// The topic in 12-pt monospace, muted, wrapped to the width less 24 pt.
void topic_caption(std::string_view topic);
// "● Online" (success), else "☠ Dead" (warning) when dead, else "Offline" (muted).
vantry::TextJob state_badge_job(bool online, bool dead, const vantry::Palette& palette);
// 8 pt of space, then the small quiet "Rebirth {node}…" button; sets the flag on a click.
void rebirth_button(const mqtt::engine::SparkplugEdgeNode& node, bool& rebirth_requested);

}  // namespace mqtt::ui
