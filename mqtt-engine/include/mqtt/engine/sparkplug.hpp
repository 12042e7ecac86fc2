#pragma once
// A host application's picture of the Sparkplug B namespace of one broker: edge nodes and
// their devices with births, deaths, seq checks and metric states, and the STATE of primary
// hosts; with the function that applies one received message to it and its lookups.
#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "mqtt/sparkplug/model.hpp"
#include "mqtt/sparkplug/topic.hpp"
#include "mqtt/types.hpp"

namespace mqtt::engine {

// A queue that drops its oldest entry when a push would pass its limit.
template <class T>
struct BoundedRing {
  std::deque<T> items;
  std::size_t limit = 0;

  explicit BoundedRing(std::size_t limit_ = 0) : limit(limit_) {}
  void push(T value) {
    if (limit == 0) return;
    while (items.size() >= limit) items.pop_front();
    items.push_back(std::move(value));
  }
  std::size_t size() const { return items.size(); }
  bool empty() const { return items.empty(); }
  const T& back() const { return items.back(); }
  const T& front() const { return items.front(); }
  auto begin() const { return items.begin(); }
  auto end() const { return items.end(); }
  bool operator==(const BoundedRing&) const = default;
};

inline constexpr std::size_t sparkplug_gaps_kept = 64;
inline constexpr std::size_t sparkplug_notes_kept = 32;
inline constexpr std::size_t metric_history_kept = 180;

// A seq that did not follow the one before it.
struct SeqGap {
  std::string message;  // "NDATA node-1", "DDATA pump"
  std::uint64_t at_ms = 0;
  std::uint8_t expected = 0;
  std::uint8_t got = 0;
  std::uint8_t missed = 0;  // got - expected, modulo 256
  bool operator==(const SeqGap&) const = default;
};

struct MetricSnapshot {
  std::optional<std::int64_t> timestamp_ms;
  std::optional<sparkplug::SparkplugValue> value;  // none: null, or no value field
  std::optional<sparkplug::MetricValue> raw;
  std::uint64_t received_ms = 0;
  bool operator==(const MetricSnapshot&) const = default;
};

struct HistoryPoint {
  std::uint64_t time_ms = 0;
  double value = 0;
  bool operator==(const HistoryPoint&) const = default;
};

// One named metric of the last birth of a node or device.
struct MetricState {
  std::string name;
  std::optional<std::uint64_t> alias;
  std::optional<std::uint8_t> datatype;  // 0 to 34
  MetricSnapshot birth;
  MetricSnapshot latest;
  BoundedRing<HistoryPoint> history{metric_history_kept};
  bool operator==(const MetricState&) const = default;
};

struct SparkplugDevice {
  std::string device;
  bool online = false;
  std::optional<std::uint64_t> born_ms;
  std::optional<std::uint64_t> died_ms;
  std::optional<std::uint64_t> last_data_ms;
  std::vector<MetricState> metrics;
  // The death at `died_ms` was its node's NDEATH, which came while the device was online.
  bool died_with_node = false;
  bool operator==(const SparkplugDevice&) const = default;
};

struct SparkplugEdgeNode {
  std::string group;
  std::string edge_node;
  bool online = false;
  std::optional<std::uint64_t> bd_seq;
  std::optional<std::uint64_t> born_ms;
  std::optional<std::uint64_t> died_ms;
  std::optional<std::uint64_t> last_message_ms;
  std::uint64_t messages = 0;
  std::optional<std::uint8_t> last_seq;
  std::optional<std::uint8_t> next_seq;
  BoundedRing<SeqGap> gaps{sparkplug_gaps_kept};
  std::vector<MetricState> metrics;
  BoundedRing<std::string> notes{sparkplug_notes_kept};
  std::optional<std::string> rebirth_reason;  // the views say "A rebirth is due." while set
  std::map<std::string, SparkplugDevice> devices;
  bool operator==(const SparkplugEdgeNode&) const = default;
};

// The last good STATE of one primary host application.
struct PrimaryHostState {
  bool online = false;
  std::uint64_t timestamp = 0;
  std::uint64_t received_ms = 0;
  bool operator==(const PrimaryHostState&) const = default;
};

struct SparkplugHostView {
  std::map<std::pair<std::string, std::string>, SparkplugEdgeNode> nodes;  // (group, edge node)
  std::map<std::string, PrimaryHostState> hosts;
  std::uint64_t bad_payloads = 0;
  bool operator==(const SparkplugHostView&) const = default;
};

// What applying one message gave, for its captured packet.
struct SparkplugMessageInfo {
  std::optional<std::uint64_t> seq;
  std::string summary;
  std::optional<SeqGap> gap;
  bool alert = false;
  std::optional<sparkplug::SparkplugMessageType> message_type;  // none for STATE
};

// Applies one message of a node, device or STATE topic received at `now_ms`. Changes only
// `view`; every problem is in the result.
SparkplugMessageInfo sparkplug_apply_message(SparkplugHostView& view, const sparkplug::SparkplugTopic& topic, ByteView payload,
                                             std::uint64_t now_ms);

// The seq check of one message against its edge node.
std::optional<SeqGap> check_seq(SparkplugEdgeNode& node, std::optional<std::uint64_t> seq, std::string_view message,
                                std::uint64_t now_ms);

// Metric states of a birth, and the placing of a data message's metrics by name or alias:
// one text per metric that has no state ("metric {name}", "alias {n}", …).
std::optional<MetricState> metric_state_from_birth(const sparkplug::Metric& metric, std::optional<std::uint64_t> payload_timestamp,
                                                   std::uint64_t now_ms);
std::vector<MetricState> birth_metric_states(const sparkplug::Payload& payload, std::uint64_t now_ms);
std::vector<std::string> apply_data_metrics(std::vector<MetricState>& states, const sparkplug::Payload& payload, std::uint64_t now_ms);
// The number a value adds to a metric's history, if it has one.
std::optional<double> sparkplug_value_number(const sparkplug::SparkplugValue& value);

// What the session knows of a node's or device's life. `Online` from its birth; `Dead` from a
// death (NDEATH, DDEATH, or the NDEATH of a device's node while the device was online), with
// `died_ms` its time; `Unknown` while neither has been seen since the last birth or ever, as for
// one known only through its data or commands, or a device waiting for its rebirth after its
// node's NBIRTH. A death is never inferred: `died_ms` is set only by one.
enum class SparkplugLife : std::uint8_t { Unknown, Online, Dead };
SparkplugLife sparkplug_life(const SparkplugEdgeNode& node);
SparkplugLife sparkplug_life(const SparkplugDevice& device);

const SparkplugEdgeNode* find_sparkplug_node(const SparkplugHostView& view, std::string_view group, std::string_view edge_node);
// In the node's metrics, or in its device's when `device` is given; the first by that name.
const MetricState* find_sparkplug_metric(const SparkplugEdgeNode& node, std::optional<std::string_view> device, std::string_view name);

}  // namespace mqtt::engine
