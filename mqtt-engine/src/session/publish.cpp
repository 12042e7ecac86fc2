// Publishing: the checks against the broker's limits, the publish rows, the queue under the
// broker's Receive Maximum, the written PUBLISH and the Sparkplug B rebirth request.
#include <fmt/format.h>

#include <limits>

#include "mqtt/encode.hpp"
#include "mqtt/sparkplug/encode.hpp"
#include "mqtt/sparkplug/topic.hpp"
#include "mqtt/topic.hpp"
#include "session/capture.hpp"
#include "session/send.hpp"
#include "session/session.hpp"

namespace mqtt::engine {

// Takes a message from request to written PUBLISH. publish_command checks it against the broker's
// limits, adds its row, then writes QoS 0 at once and queues QoS 1 and 2. drain_publish_queue
// moves messages from s.publish_queue to s.inflight while the broker's Receive Maximum leaves
// room; the acknowledgement handlers call it again as places come free. A row is found by its
// row_id at each stage, and a retained Sparkplug command is marked as a problem once sent.
bool is_retained_command(const std::optional<sparkplug::SparkplugTopic>& topic, bool retain, std::size_t payload_size) {
  return retain && payload_size > 0 && topic && topic->shape != sparkplug::SparkplugTopic::Shape::State &&
         (topic->message_type == sparkplug::SparkplugMessageType::NCMD ||
          topic->message_type == sparkplug::SparkplugMessageType::DCMD);
}

namespace {

// Writes one PUBLISH of the queue or of a QoS 0 message and books its row.
asio::awaitable<std::expected<std::uint64_t, SessionError>> send_publish(SessionContext& s, std::optional<std::uint64_t> row,
                                                                         const Publish& p) {
  const bool mark = is_retained_command(sparkplug::parse_sparkplug_topic(p.topic), p.retain, p.payload.size());
  // The topic is passed separately because a topic alias can leave the written packet without one.
  // On failure the row is left as it was.
  auto number = co_await send_packet(s, MqttPacket(p), p.topic, std::nullopt);
  if (!number) co_return number;
  update_record(*s.shared, s.conn, [&](MqttSessionRecord& r) {
    if (mark && !r.packets.empty()) {
      // Packet numbers are used as positions counted from the oldest kept packet: with 101 at the
      // front, packet 105 is at index 4. The first comparison keeps the unsigned subtraction from
      // wrapping when the packet has already left the list.
      const std::uint64_t oldest = r.packets.front().number;
      if (*number >= oldest && *number - oldest < r.packets.size()) r.packets[*number - oldest].problem = true;
    }
    if (!row) return;
    for (auto& pr : r.publish_rows)
      if (pr.row_id == *row) {
        // QoS 0 has no packet identifier, so the row shows none.
        if (p.qos != QoS::AtMostOnce) pr.packet_id = p.pid;
        pr.sent_ms = unix_now_ms();
        pr.publish_number = *number;
        pr.outcome = PublishOutcome{OutcomeKind::Sent, 0, {}};
        break;
      }
  });
  co_return number;
}

// The sentence that refuses the message before anything is sent, or nothing.
std::optional<std::string> refusal(const SessionContext& s, const Outgoing& m, const Publish& p) {
  if (auto ok = validate_topic_name(m.topic); !ok) return fmt::format("topic \"{}\": {}", m.topic, ok.error().text());
  // Without negotiated limits the topic name is the one thing checked.
  if (!s.negotiated) return std::nullopt;
  const NegotiatedLimits& limits = *s.negotiated;
  // The requested QoS is compared, not p.qos, which publish_command has already capped at 2.
  if (m.qos > limits.maximum_qos)
    return fmt::format("QoS {} refused before sending: the broker allows at most QoS {} (CONNACK Maximum QoS)", m.qos,
                       limits.maximum_qos);
  if (m.retain && !limits.retain_available) return std::string("retain refused before sending: the broker has Retain Available 0");
  if (limits.maximum_packet_size) {
    const auto bytes = encode_packet_bytes(MqttPacket(p), s.version());
    // A message that cannot be encoded counts as the largest size, so it is refused here as one
    // message instead of failing the session in send_packet.
    const std::uint64_t size = bytes ? bytes->size() : std::numeric_limits<std::uint64_t>::max();
    if (size > *limits.maximum_packet_size)
      return fmt::format("{} bytes refused before sending: above the broker's Maximum Packet Size of {}", size,
                         *limits.maximum_packet_size);
  }
  return std::nullopt;
}

}  // namespace

Step drain_publish_queue(SessionContext& s) {
  const std::uint16_t window = s.negotiated ? s.negotiated->receive_maximum : 65535;
  std::optional<SessionError> error;
  // With a Receive Maximum of 10, 9 messages in flight and 3 queued, one is sent and two stay
  // queued.
  while (s.inflight.size() < window && !s.publish_queue.empty()) {
    QueuedPublish q = std::move(s.publish_queue.front());
    s.publish_queue.pop_front();
    const std::uint16_t id = next_packet_id(s);
    q.message.pid = id;
    InflightPublish f{q.publish_row, q.message, Clock::now(),
                      q.message.qos == QoS::ExactlyOnce ? InflightPhase::AwaitingPubrec : InflightPhase::AwaitingPuback};
    // The entry is stored before the write, so the message counts against the window and its
    // identifier is taken while the write is suspended. The message is copied into it because the
    // send below still needs it.
    s.inflight[id] = std::move(f);
    auto r = co_await send_publish(s, q.publish_row, q.message);
    if (!r) {
      error = r.error();
      break;
    }
  }
  // Both counts are taken after the loop and published even when a send failed.
  const std::uint64_t in_flight = s.inflight.size(), queued = s.publish_queue.size();
  update_record(*s.shared, s.conn, [&](MqttSessionRecord& r) {
    r.outgoing_in_flight = in_flight;
    r.outgoing_queued = queued;
  });
  co_return error;
}

Step publish_command(SessionContext& s, std::optional<std::uint64_t> key, Outgoing message) {
  Publish p;
  p.topic = message.topic;
  if (s.is_v5) p.props = message.props;
  p.payload = message.payload;
  p.retain = message.retain;
  p.qos = static_cast<QoS>(std::min<std::uint8_t>(message.qos, 2));
  // A refusal concerns this message alone: it is recorded as unsent and no error is returned, so
  // the session goes on.
  if (auto text = refusal(s, message, p)) {
    record_unsent_publish(s, key, message, std::move(*text));
    co_return std::nullopt;
  }
  if (key) {
    // The row must exist before the send, because send_publish looks it up to fill in the packet
    // number and outcome.
    update_record(*s.shared, s.conn, [&](MqttSessionRecord& r) { push_publish_row(r, *key, message, PublishOutcome{}); });
    // A read-back is expected when there is a subscription that could bring the message back. It
    // is stored before the send, ahead of any copy the broker returns.
    if (!s.config.subscriptions.empty() || !s.wanted_subscriptions.empty())
      s.read_backs.push_back(PendingReadBack{message.topic, message.payload, *key, static_cast<std::int64_t>(unix_now_ms())});
  }
  if (p.qos == QoS::AtMostOnce) {
    auto r = co_await send_publish(s, key, p);
    if (!r) co_return r.error();
    co_return std::nullopt;
  }
  // The message goes through the queue even when the window has room, so it cannot overtake
  // earlier ones still waiting.
  s.publish_queue.push_back(QueuedPublish{key, std::move(p)});
  co_return co_await drain_publish_queue(s);
}

// The payload and its one metric share a single timestamp. QoS and retain are not set here and
// keep the defaults of Outgoing.
Outgoing rebirth_message(std::string_view group, std::string_view node) {
  const std::uint64_t now = unix_now_ms();
  sparkplug::Metric m;
  m.name = "Node Control/Rebirth";
  m.timestamp = now;
  m.datatype = static_cast<std::uint32_t>(sparkplug::SparkplugDataType::Boolean);
  m.value = sparkplug::MetricValue::of_bool(true);
  sparkplug::Payload payload;
  payload.timestamp = now;
  payload.metrics.push_back(std::move(m));
  Outgoing out;
  out.topic = sparkplug::format_sparkplug_topic(sparkplug::sparkplug_node_topic(group, sparkplug::SparkplugMessageType::NCMD, node));
  out.payload = sparkplug::encode_sparkplug_payload(payload);
  return out;
}

}  // namespace mqtt::engine
