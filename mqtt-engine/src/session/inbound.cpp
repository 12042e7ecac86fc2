// A received PUBLISH: topic aliases, the Receive Maximum, duplicates, read-backs, the topic
// table and the acknowledgement.
#include "session/inbound.hpp"

#include <algorithm>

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

// Turns a received PUBLISH into a captured packet, an updated topic entry and an acknowledgement,
// in two stages. take_publish checks the message and fills a TakenPublish before the shared record
// is touched; apply_publish then changes the record from it. Messages come either through
// InboundBatch, which holds several and writes them in one update, or singly through
// handle_inbound_publish. PUBACKs become owed only in flush, so settle_batch flushes before it
// sends them.
constexpr std::int64_t read_back_window_ms = 10'001;
constexpr std::size_t arrivals_kept = 200;

std::optional<std::uint16_t> topic_alias(const Properties& props) {
  for (const auto& p : props)
    if (p.kind == PropertyKind::TopicAlias) return static_cast<std::uint16_t>(p.number());
  return std::nullopt;
}

// Takes the read-back this message answers: the oldest pending one of its topic, preferring
// the oldest whose payload came back byte for byte; drops the expired ones.
std::optional<PendingReadBack> take_read_back(SessionContext& s, const std::string& topic, const Bytes& payload,
                                              std::int64_t now) {
  auto& list = s.read_backs;
  if (list.empty()) return std::nullopt;
  std::optional<PendingReadBack> match;
  // An exact payload match ends the search; otherwise the first live entry of the topic is used.
  // With "1" and then "2" pending, a message "2" takes the second entry and a message "3" takes
  // the first.
  auto pick = list.end();
  for (auto it = list.begin(); it != list.end(); ++it) {
    // An entry sent 10,000 ms ago still matches; at 10,001 ms it has expired.
    if (it->topic != topic || now - it->sent_ms >= read_back_window_ms) continue;
    if (it->payload == payload) {
      pick = it;
      break;
    }
    if (pick == list.end()) pick = it;
  }
  if (pick != list.end()) {
    match = std::move(*pick);
    // The match is erased through its iterator before erase_if runs, which would invalidate it.
    list.erase(pick);
  }
  std::erase_if(list, [&](const PendingReadBack& r) { return now - r.sent_ms >= read_back_window_ms; });
  return match;
}

// The topic table's entry of the message; its payload, properties and identifiers move into
// the entry's last message.
void update_topic(MqttSessionRecord& r, const SessionContext& s, TakenPublish& t, std::uint64_t number) {
  Publish& p = t.publish;
  auto it = r.topics.find(t.topic);
  if (it == r.topics.end()) {
    // A full table refuses only new topics; those already in it keep being updated.
    if (r.topics.size() >= s.limits->max_topics) {
      ++r.topics_refused;
      return;
    }
    it = r.topics.emplace(t.topic, TopicEntry{}).first;
    it->second.name = t.topic;
  }
  TopicEntry& e = it->second;
  ++e.messages;
  for (const std::uint32_t id : t.subscription_ids)
    if (std::find(e.delivered_by.begin(), e.delivered_by.end(), id) == e.delivered_by.end()) e.delivered_by.push_back(id);
  if (e.arrivals.size() >= arrivals_kept) e.arrivals.pop_front();
  e.arrivals.push_back(t.now_ms);
  // A retained message with an empty payload means nothing is retained. A broker forwards such a
  // clearing to existing subscribers without the retain flag, so an empty live message clears the
  // state too. Other live messages leave it unchanged.
  if (p.retain) {
    e.retained_present = !p.payload.empty();
    e.retained_command = t.retained_command;
  } else if (p.payload.empty()) {
    e.retained_present = false;
    e.retained_command = false;
  }
  if (t.number) {
    // At least one sample is kept, even with a configured limit of 0.
    const std::size_t cap = std::max<std::size_t>(s.limits->history_points, 1);
    while (e.samples.size() >= cap) e.samples.pop_front();
    e.samples.push_back(TopicSample{t.now_ms, *t.number});
  }
  // The full size is taken before the cut, so the entry can tell how much is missing: 1,500 bytes
  // with 1,000 kept records 500.
  const std::size_t size = p.payload.size();
  const std::size_t kept = std::min(size, topic_payload_kept);
  // A payload cut to its start is copied, so the table does not hold the whole one's memory.
  if (kept < size) p.payload = Bytes(p.payload.begin(), p.payload.begin() + static_cast<std::ptrdiff_t>(kept));
  e.last = LastMessage{std::move(p.payload),
                       std::move(p.props),
                       std::move(t.subscription_ids),
                       t.now_ms,
                       number,
                       p.retain,
                       static_cast<std::uint8_t>(p.qos),
                       size - kept};
}

// What a taken message changes in the record beside its capture, under the write lock.
void apply_publish(MqttSessionRecord& r, const SessionContext& s, TakenPublish& t, RecordedPacket& packet) {
  // A repeated QoS 2 message stays in the capture but must not count again in the topic table or
  // the Sparkplug state.
  if (t.duplicate) return;
  if (t.retained_command) packet.problem = true;
  if (t.sparkplug) {
    SparkplugMessageInfo info =
        sparkplug_apply_message(r.sparkplug, *t.sparkplug, t.publish.payload, static_cast<std::uint64_t>(t.now_ms));
    if (!info.summary.empty()) packet.summary = std::move(info.summary);
    packet.seq_gap = std::move(info.gap);
    packet.sparkplug_type = info.message_type;
    // This overwrites the flag set above, so the retained command has to be included again.
    packet.problem = info.alert || t.retained_command;
  }
  // Built before update_topic, which moves the payload and the subscription identifiers away;
  // afterwards the comparison would see an empty payload.
  std::optional<ReadBack> read_back;
  if (t.read_back)
    read_back = ReadBack{t.subscription_ids, t.now_ms, packet.number, t.publish.retain,
                         t.read_back->payload == t.publish.payload};
  update_topic(r, s, t, packet.number);
  if (read_back)
    for (auto& row : r.publish_rows)
      if (row.row_id == t.read_back->publish_row) {
        row.read_back = std::move(*read_back);
        break;
      }
}

}  // namespace

std::optional<InboundFault> take_publish(SessionContext& s, MqttPacket& packet, Bytes bytes, TakenPublish& t) {
  const Publish& p = std::get<Publish>(packet);
  const bool topic_empty = p.topic.empty();
  t.topic = p.topic;
  if (const auto alias = topic_alias(p.props)) {
    // With no maximum configured the limit is 0, so setting alias 1 is already a fault. With a
    // limit of 10, alias 10 is stored and 11 ends the session.
    const std::uint16_t max = s.config.topic_alias_maximum.value_or(0);
    if (!topic_empty) {
      if (*alias > max)
        return InboundFault{fmt::format("Topic Alias {} is above this client's Topic Alias Maximum of {}", *alias, max),
                            0x94};
      // A topic sent together with an alias sets or replaces the mapping; a later message with an
      // empty topic looks it up.
      s.topic_aliases[*alias] = t.topic;
    } else {
      auto it = s.topic_aliases.find(*alias);
      if (it == s.topic_aliases.end())
        return InboundFault{fmt::format("the broker used Topic Alias {} before setting it", *alias), 0x94};
      t.topic = it->second;
    }
  }
  // The identifier is still waiting for its PUBREL, so this is the same QoS 2 message sent again.
  t.duplicate = p.qos == QoS::ExactlyOnce && s.awaiting_release.count(p.pid) > 0;
  if (p.qos != QoS::AtMostOnce && !t.duplicate) {
    const std::uint16_t max = s.config.receive_maximum.value_or(65535);
    // The new message is not counted yet: with a maximum of 20 and 20 in flight, this would be the
    // 21st. QoS 0 messages and duplicates take no new slot.
    if (inbound_in_flight(s) >= max)
      return InboundFault{
          fmt::format("the broker sent more than this client's Receive Maximum of {} unacknowledged messages", max),
          0x93};
  }
  t.now_ms = static_cast<std::int64_t>(unix_now_ms());
  t.packet = describe_packet(packet, korv::PacketDirection::received, s.version());
  t.packet.summary = t.duplicate ? fmt::format("duplicate of {} · not delivered again", p.pid)
                                 : mqtt_packet_summary(packet, t.topic, s.version(), s.keep_alive_s());
  t.sparkplug = sparkplug::parse_sparkplug_topic(t.topic);
  t.subscription_ids = subscription_identifiers(p.props);
  t.read_back = take_read_back(s, t.topic, p.payload, t.now_ms);
  t.packet.topic = t.topic;
  t.packet.delivered_again = t.duplicate;
  t.packet.topic_empty = topic_empty;
  t.packet.problem = false;
  t.packet.bytes = std::move(bytes);
  t.retained_command = is_retained_command(t.sparkplug, p.retain, p.payload.size());
  if (!t.duplicate) t.number = payload_number(p.payload);
  // Comes last, because p refers to the PUBLISH inside packet and the steps above read through it.
  t.publish = std::move(std::get<Publish>(packet));
  return std::nullopt;
}

std::optional<InboundFault> InboundBatch::take(MqttPacket& packet, Bytes bytes) {
  // Built in place and removed again on a fault, so messages held earlier remain to be flushed.
  TakenPublish& t = held_.emplace_back();
  if (auto fault = take_publish(s_, packet, std::move(bytes), t)) {
    held_.pop_back();
    return fault;
  }
  stamp_packet(s_, t.packet, static_cast<std::uint64_t>(t.now_ms));
  if (held_.size() >= max_held) flush();
  return std::nullopt;
}

void InboundBatch::flush() {
  if (held_.empty()) return;
  const std::uint64_t cap = s_.limits->max_packet_bytes;
  const std::shared_ptr<RecorderLink> recorder =
      find_recorder(s_.shared->recorders, s_.shared->active_recordings, s_.conn);
  // owed_ may still hold entries from an earlier flush. If that left 64, linking below starts at
  // index 64 and covers only the new ones.
  const std::size_t first_owed = owed_.size();
  update_record(*s_.shared, s_.conn, [&](MqttSessionRecord& r) {
    for (TakenPublish& t : held_) {
      const std::uint64_t number =
          keep_packet(r, std::move(t.packet), recorder.get(), cap,
                      [&](MqttSessionRecord& rec, RecordedPacket& packet) { apply_publish(rec, s_, t, packet); });
      // apply_publish has moved the payload and properties by now, but qos and pid are still
      // intact.
      if (t.publish.qos == QoS::AtLeastOnce) owed_.push_back(OwedPuback{t.publish.pid, number});
    }
  });
  held_.clear();
  for (std::size_t i = first_owed; i < owed_.size(); ++i)
    s_.packet_links.set(korv::PacketDirection::received, owed_[i].pid, owed_[i].publish_number);
}

Step settle_batch(SessionContext& s, InboundBatch& batch) {
  batch.flush();
  if (batch.owed().empty()) co_return std::nullopt;
  auto error = co_await send_pubacks(s, batch.owed());
  // Cleared even when sending failed, so the same PUBACKs are not sent a second time.
  batch.clear_owed();
  co_return error;
}

Step handle_inbound_publish(SessionContext& s, MqttPacket& packet, Bytes bytes) {
  TakenPublish t;
  if (auto fault = take_publish(s, packet, std::move(bytes), t))
    co_return co_await fail_session(s, std::move(fault->text), fault->reason);
  const std::uint64_t number = record_packet(
      s, std::move(t.packet), [&](MqttSessionRecord& r, RecordedPacket& p) { apply_publish(r, s, t, p); });
  // The payload was moved into the record, so the acknowledgement gets a small PUBLISH with just
  // QoS and identifier. Duplicates are passed on as well.
  Publish answered;
  answered.qos = t.publish.qos;
  answered.pid = t.publish.pid;
  co_return co_await acknowledge_publish(s, answered, number);
}

}  // namespace mqtt::engine
