// A received PUBLISH: topic aliases, the Receive Maximum, duplicates, read-backs, the topic
// table and the acknowledgement.
#include <fmt/format.h>

#include "mqtt/engine/payload_number.hpp"
#include "mqtt/engine/summary.hpp"
#include "mqtt/property_lookup.hpp"
#include "mqtt/sparkplug/topic.hpp"
#include "session/capture.hpp"
#include "session/send.hpp"
#include "session/session.hpp"

namespace mqtt::engine {
namespace {

constexpr std::int64_t read_back_window_ms = 10'001;
constexpr std::size_t arrivals_kept = 200;

std::optional<std::uint16_t> topic_alias(const Properties& props) {
  for (const auto& p : props)
    if (p.kind == PropertyKind::TopicAlias) return static_cast<std::uint16_t>(p.number());
  return std::nullopt;
}

// Takes the read-back this message answers: the oldest pending one of its topic, preferring
// the oldest whose payload came back byte for byte; drops the expired ones.
std::optional<PendingReadBack> take_read_back(SessionContext& s, const std::string& topic, const Bytes& payload, std::int64_t now) {
  std::optional<PendingReadBack> match;
  auto& list = s.read_backs;
  auto pick = list.end();
  for (auto it = list.begin(); it != list.end(); ++it) {
    if (it->topic != topic || now - it->sent_ms >= read_back_window_ms) continue;
    if (it->payload == payload) {
      pick = it;
      break;
    }
    if (pick == list.end()) pick = it;
  }
  if (pick != list.end()) {
    match = std::move(*pick);
    list.erase(pick);
  }
  std::erase_if(list, [&](const PendingReadBack& r) { return now - r.sent_ms >= read_back_window_ms; });
  return match;
}

void update_topic(MqttSessionRecord& r, const SessionContext& s, const std::string& topic, const Publish& p, bool retained_command,
                  std::vector<std::uint32_t> ids, std::int64_t now, std::uint64_t number) {
  auto it = r.topics.find(topic);
  if (it == r.topics.end()) {
    if (r.topics.size() >= s.limits->max_topics) {
      ++r.topics_refused;
      return;
    }
    it = r.topics.emplace(topic, TopicEntry{}).first;
    it->second.name = topic;
  }
  TopicEntry& e = it->second;
  ++e.messages;
  if (e.arrivals.size() >= arrivals_kept) e.arrivals.pop_front();
  e.arrivals.push_back(now);
  if (p.retain) {
    e.retained_present = !p.payload.empty();
    e.retained_command = retained_command;
  } else if (p.payload.empty()) {
    e.retained_present = false;
    e.retained_command = false;
  }
  if (auto v = payload_number(p.payload)) {
    const std::size_t cap = std::max<std::size_t>(s.limits->history_points, 1);
    while (e.samples.size() >= cap) e.samples.pop_front();
    e.samples.push_back(TopicSample{now, *v});
  }
  const std::size_t kept = std::min(p.payload.size(), topic_payload_kept);
  e.last = LastMessage{Bytes(p.payload.begin(), p.payload.begin() + static_cast<std::ptrdiff_t>(kept)),
                       p.props,
                       std::move(ids),
                       now,
                       number,
                       p.retain,
                       static_cast<std::uint8_t>(p.qos),
                       p.payload.size() - kept};
}

}  // namespace

Step handle_inbound_publish(SessionContext& s, Publish& p, ByteView bytes) {
  const bool topic_empty = p.topic.empty();
  std::string topic = p.topic;
  if (const auto alias = topic_alias(p.props)) {
    const std::uint16_t max = s.config.topic_alias_maximum.value_or(0);
    if (!topic_empty) {
      if (*alias > max)
        co_return co_await fail_session(s, fmt::format("Topic Alias {} is above this client's Topic Alias Maximum of {}", *alias, max),
                                        0x94);
      s.topic_aliases[*alias] = topic;
    } else {
      auto it = s.topic_aliases.find(*alias);
      if (it == s.topic_aliases.end())
        co_return co_await fail_session(s, fmt::format("the broker used Topic Alias {} before setting it", *alias), 0x94);
      topic = it->second;
    }
  }
  const bool duplicate = p.qos == QoS::ExactlyOnce && s.awaiting_release.count(p.pid) > 0;
  if (p.qos != QoS::AtMostOnce && !duplicate) {
    const std::uint16_t max = s.config.receive_maximum.value_or(65535);
    if (inbound_in_flight(s) >= max)
      co_return co_await fail_session(
          s, fmt::format("the broker sent more than this client's Receive Maximum of {} unacknowledged messages", max), 0x93);
  }
  const std::int64_t now = static_cast<std::int64_t>(unix_now_ms());
  RecordedPacket rec = describe_packet(MqttPacket(p), korv::PacketDirection::received, s.version());
  rec.summary = duplicate ? fmt::format("duplicate of {} · not delivered again", p.pid)
                          : mqtt_packet_summary(MqttPacket(p), topic, s.version(), s.keep_alive_s());
  const auto sp = sparkplug::parse_sparkplug_topic(topic);
  std::vector<std::uint32_t> ids = subscription_identifiers(p.props);
  auto match = take_read_back(s, topic, p.payload, now);
  rec.topic = topic;
  rec.delivered_again = duplicate;
  rec.topic_empty = topic_empty;
  rec.problem = false;
  rec.bytes.assign(bytes.begin(), bytes.end());
  const bool retained_command = is_retained_command(sp, p.retain, p.payload.size());
  const std::uint64_t number = record_packet(s, std::move(rec), [&](MqttSessionRecord& r, RecordedPacket& packet) {
    if (duplicate) return;
    if (retained_command) packet.problem = true;
    if (sp) {
      SparkplugMessageInfo info = sparkplug_apply_message(r.sparkplug, *sp, p.payload, static_cast<std::uint64_t>(now));
      if (!info.summary.empty()) packet.summary = std::move(info.summary);
      packet.seq_gap = std::move(info.gap);
      packet.sparkplug_type = info.kind;
      packet.problem = info.alert || retained_command;
    }
    update_topic(r, s, topic, p, retained_command, ids, now, packet.number);
    if (match)
      for (auto& row : r.publish_rows)
        if (row.row_id == match->publish_row) {
          row.read_back = ReadBack{ids, now, packet.number, p.retain, match->payload == p.payload};
          break;
        }
  });
  co_return co_await acknowledge_publish(s, p, number);
}

}  // namespace mqtt::engine
