#pragma once
// The topic inspector's model apart from drawing: the topic's Sparkplug identity and records,
// the retained-command and dead-device notices, the texts of the field rows, and what the
// chart shows (its metrics, series name, unit and two-minute samples).
#include <array>
#include <deque>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "mqtt/engine/records.hpp"
#include "mqtt/properties.hpp"
#include "mqtt/sparkplug/topic.hpp"
#include "topicmap/topic_map.hpp"

namespace mqtt::ui {

// The topic parsed as Sparkplug B, with the session's records of its edge node and device.
struct SparkplugIdentity {
  std::optional<mqtt::sparkplug::SparkplugTopic> topic;
  const mqtt::engine::SparkplugEdgeNode* node = nullptr;
  const mqtt::engine::SparkplugDevice* device = nullptr;  // only for a device topic
  bool node_or_device() const { return topic && topic->shape != mqtt::sparkplug::SparkplugTopic::Shape::State; }
  bool state() const { return topic && topic->shape == mqtt::sparkplug::SparkplugTopic::Shape::State; }
  bool device_topic() const { return topic && topic->shape == mqtt::sparkplug::SparkplugTopic::Shape::Device; }
};
SparkplugIdentity sparkplug_identity(const mqtt::engine::MqttSessionRecord& session, std::string_view topic);

struct NoticeText {
  std::string title;
  std::string body;
  friend bool operator==(const NoticeText&, const NoticeText&) = default;
};
// While the broker keeps a retained command on the topic.
std::optional<NoticeText> retained_command_notice(const mqtt::engine::TopicEntry& topic, const SparkplugIdentity& id);
// While the topic's device record is not online.
std::optional<NoticeText> dead_device_notice(const SparkplugIdentity& id, std::int64_t now_ms);

// "Received": the time of day and " · {age} ago".
std::pair<std::string, std::string> received_texts(const mqtt::engine::LastMessage& last, std::int64_t now_ms);
// "QoS · retain": "{qos} · RETAIN {r}" and what the broker keeps, if anything.
std::pair<std::string, std::string> qos_retain_texts(const mqtt::engine::TopicEntry& topic);
// One "Subscriptions" line: "{id} {filter}" trimmed, and the identifier it opens.
struct SubscriptionLine {
  std::string text;
  std::optional<std::uint32_t> identifier;
  friend bool operator==(const SubscriptionLine&, const SubscriptionLine&) = default;
};
// The session's subscriptions that delivered the topic: those whose filter matches it, and of
// the shared ones only those whose identifier one of its messages carried.
std::vector<SubscriptionLine> subscription_lines(const mqtt::engine::MqttSessionRecord& session,
                                                const mqtt::engine::TopicEntry& topic);
// "Messages": the grouped count and " · {rate}/s · last 30 s".
std::pair<std::string, std::string> messages_texts(const mqtt::engine::TopicEntry& topic, std::int64_t now_ms);
// Payload timestamp less the first metric's, for a DDATA whose payload stamps both in order.
std::optional<std::uint64_t> gateway_lag_ms(const SparkplugIdentity& id, const mqtt::engine::LastMessage& last);
// One MQTT 5.0 property row: name, value and " 0x{id}"; the Payload Format Indicator is left out.
struct PropertyLine {
  std::string name;
  std::string value;
  std::string id;
  friend bool operator==(const PropertyLine&, const PropertyLine&) = default;
};
std::vector<PropertyLine> property_lines(const mqtt::Properties& properties);

// The device's metrics a chart can show: numeric datatypes 1 to 10, but "alarm_code" and "bdSeq…".
std::vector<const mqtt::engine::MetricState*> chartable_metrics(const mqtt::engine::SparkplugDevice& device);
// "$.{key}" of the first numeric member but "ts" of a JSON object payload; else "value".
std::string value_series_name(std::span<const std::uint8_t> payload);
// The first non-empty unit the maps give for the topic and the metric or path `name`.
std::string topic_map_unit(const std::vector<MqttTopicMap>& maps, std::string_view topic, std::string_view name);

// A (time, value) sample, oldest first in every list.
struct TimeSample {
  std::int64_t time_ms = 0;
  double value = 0;
};
std::vector<TimeSample> ordered_points(const std::deque<mqtt::engine::TopicSample>& samples);
std::vector<TimeSample> ordered_points(const mqtt::engine::BoundedRing<mqtt::engine::HistoryPoint>& history);
// The values at now − 119 s … now, one a second: each the last sample at or before its instant,
// the first value filling the start; all NaN without a sample at or before now.
std::array<float, 120> sample_two_minutes(std::span<const TimeSample> samples, std::int64_t now_ms);
// A sample newer than two minutes.
bool has_recent_sample(std::span<const TimeSample> samples, std::int64_t now_ms);
// 0 when every value is whole, else 1.
unsigned chart_decimals(std::span<const float> values);

}  // namespace mqtt::ui
