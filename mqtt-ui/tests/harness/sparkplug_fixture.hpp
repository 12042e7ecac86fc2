/*
 * Turns a payload, raw bytes or text into one logged message on a session owned by the feed. The
 * payload and text forms only convert to bytes; feed_bytes then updates the host view, the packet
 * log and the topic's record from the same bytes and time. The host view carries over from call to
 * call, so messages have to be fed in the order they arrive.
 */
#pragma once
// A session fed Sparkplug B messages the way the engine records them: each payload encoded,
// applied to the host view, kept in the packet log as a PUBLISH and on its topic's record.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "mqtt/engine/records.hpp"
#include "mqtt/engine/sparkplug.hpp"
#include "mqtt/sparkplug/encode.hpp"
#include "packet_fixture.hpp"

namespace mqtt_ui_test {

inline mqtt::sparkplug::Metric metric(std::string name, std::optional<std::uint64_t> alias, std::uint32_t datatype,
                                      mqtt::sparkplug::MetricValue value) {
  mqtt::sparkplug::Metric m;
  m.name = std::move(name);
  m.alias = alias;
  m.datatype = datatype;
  m.value = std::move(value);
  return m;
}

inline mqtt::sparkplug::Payload payload(std::optional<std::uint64_t> seq, std::vector<mqtt::sparkplug::Metric> metrics,
                                        std::uint64_t timestamp = 1'700'000'000'000) {
  mqtt::sparkplug::Payload p;
  p.timestamp = timestamp;
  p.seq = seq;
  p.metrics = std::move(metrics);
  return p;
}

struct SparkplugFeed {
  mqtt::engine::MqttSessionRecord session;
  std::uint64_t number = 0;

  SparkplugFeed() {
    session.conn = "e2e";
    session.phase.tag = mqtt::engine::PhaseTag::Connected;
  }
  // Records one message received at `at_ms`; gives the packet it logged.
  const mqtt::engine::RecordedPacket& feed(const std::string& topic, const mqtt::sparkplug::Payload& p, std::uint64_t at_ms) {
    const mqtt::Bytes bytes = mqtt::sparkplug::encode_sparkplug_payload(p);
    return feed_bytes(topic, bytes, at_ms);
  }
  const mqtt::engine::RecordedPacket& feed_bytes(const std::string& topic, const mqtt::Bytes& bytes, std::uint64_t at_ms,
                                                 bool retain = false) {
    mqtt::engine::RecordedPacket r;
    // Incremented before use, so the first packet is number 1 and numbers follow log order.
    r.number = ++number;
    r.topic = topic;
    r.time_ms = at_ms;
    r.packet_type = 3;
    // At QoS 0 publish_bytes writes no packet id, so the 0 passed for it is unused. Topic "a" with
    // text "hi" gives 30 06 00 01 61 00 68 69.
    r.bytes = publish_bytes(topic, 0, 0, std::string(bytes.begin(), bytes.end()), retain);
    // A topic that does not parse as Sparkplug skips the host view but is still logged and counted
    // below. This has to come before the push, which moves r away.
    if (const auto t = mqtt::sparkplug::parse_sparkplug_topic(topic)) {
      const auto info = mqtt::engine::sparkplug_apply_message(session.sparkplug, *t, bytes, at_ms);
      r.sparkplug_type = info.message_type;
      r.seq_gap = info.gap;
    }
    session.packets.push_back(std::move(r));
    auto& entry = session.topics[topic];
    entry.name = topic;
    entry.arrivals.push_back(static_cast<std::int64_t>(at_ms));
    mqtt::engine::LastMessage last;
    last.payload = bytes;
    last.time_ms = static_cast<std::int64_t>(at_ms);
    last.retain = retain;
    entry.last = std::move(last);
    ++entry.messages;
    // Only ever set here: a later message without retain leaves it true.
    if (retain) entry.retained_present = true;
    return session.packets.back();
  }
  const mqtt::engine::RecordedPacket& feed_text(const std::string& topic, std::string_view text, std::uint64_t at_ms,
                                                bool retain = false) {
    return feed_bytes(topic, mqtt::Bytes(text.begin(), text.end()), at_ms, retain);
  }
};

}  // namespace mqtt_ui_test
