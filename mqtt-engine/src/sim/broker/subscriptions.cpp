// SUBSCRIBE and UNSUBSCRIBE: the stored subscriptions, the index and retained delivery.
#include <algorithm>

#include "mqtt/property_lookup.hpp"
#include "mqtt/topic.hpp"
#include "sim/broker/inbound.hpp"

namespace mqtt::engine::sim {

namespace {

// Applies a client's SUBSCRIBE and UNSUBSCRIBE to its session, keeping three things in step: the
// session's own list, the broker's held filter texts and the index that points into that list.
// Each handler holds the state lock from its session lookup to its last send, so routing under
// that lock never sees half a change. Retained messages that match a subscription are gathered
// here first and delivered once the SUBACK has been queued.
struct PreparedRetained {
  Publish publish;
  std::optional<BrokerInstant> expiry;
};

}  // namespace

PacketOutcome handle_subscribe(BrokerState& state, const std::string& client_id, const Subscribe& subscribe) {
  const auto ids = subscription_identifiers(subscribe.props);
  const std::optional<std::uint32_t> sub_id = ids.empty() ? std::nullopt : std::optional(ids.front());
  std::lock_guard lock(state.lock);
  const auto now = BrokerClock::now();
  std::erase_if(state.retained, [&](const auto& kv) { return kv.second.expiry && now >= *kv.second.expiry; });
  auto it = state.sessions.find(client_id);
  if (it == state.sessions.end()) return PacketOutcome::EndWithoutWill;
  BrokerSession& s = it->second;
  SubAck suback;
  suback.pid = subscribe.pid;
  std::vector<PreparedRetained> prepared;
  for (const auto& f : subscribe.filters) {
    auto parts = validate_topic_filter(f.filter);
    if (!parts) {
      // Each filter adds exactly one code, refused or not, because the client matches codes to
      // filters by position.
      suback.codes.push_back(s.is_v5 ? 0x8F : 0x80);
      continue;
    }
    if (parts->share_group && !state.options.shared_subscriptions) {
      suback.codes.push_back(s.is_v5 ? 0x9E : 0x80);
      continue;
    }
    // The granted QoS doubles as the SUBACK code: a request for 2 with a maximum of 1 stores and
    // answers 1.
    const std::uint8_t granted = std::min<std::uint8_t>(static_cast<std::uint8_t>(f.opts.qos), state.options.maximum_qos);
    suback.codes.push_back(granted);
    auto existing = std::find_if(s.subscriptions.begin(), s.subscriptions.end(),
                                 [&](const auto& sub) { return sub.filter == f.filter; });
    const bool replaced = existing != s.subscriptions.end();
    StoredSubscription* sub = nullptr;
    if (replaced) {
      sub = &*existing;
    } else {
      auto& fresh = s.subscriptions.emplace_back();
      fresh.filter = hold_filter(state, f.filter);
      // "$share/<group>/<filter>": a group is never empty, and a filter fits 65,535 bytes.
      if (parts->share_group) fresh.group_size = static_cast<std::uint16_t>(parts->share_group->size());
      // The group size must be set before match_filter() is called below, which cuts the prefix by
      // it: "$share/g1/a/b" has size 2, so 8 + 2 characters go and "a/b" is indexed.
      fresh.seq = ++s.next_sub_seq;
      sub = &fresh;
      state.index.add(sub->match_filter(), {&s, sub});
    }
    // Subscribing again to the same filter overwrites the options in place; its order and index
    // entry stay as they were.
    sub->subscription_id = sub_id;
    sub->no_local = f.opts.no_local;
    sub->retain_as_published = f.opts.retain_as_published;
    sub->qos = granted;
    sub->retain_handling = f.opts.retain_handling;
    // Retain handling 0 sends retained messages on every subscribe, 1 for a new subscription only,
    // and 2 never; a shared subscription gets none.
    const bool due = !sub->group_size && (replaced ? sub->retain_handling == 0 : sub->retain_handling <= 1);
    if (!due) continue;
    for (const auto& [topic, m] : state.retained) {
      if (!topic_matches_filter(sub->match_filter(), topic)) continue;
      if (m.expiry && now >= *m.expiry) continue;
      Publish p;
      p.topic = topic;
      p.payload = m.payload;
      if (s.is_v5) {
        p.props = forwarded_properties(m.properties);
        if (sub_id) p.props.push_back(MqttProperty::integer(PropertyKind::SubscriptionIdentifier, *sub_id));
      }
      p.qos = static_cast<QoS>(std::min(granted, m.qos));
      p.retain = true;
      prepared.push_back({std::move(p), m.expiry});
    }
  }
  send_packet(s.sender, s.is_v5, MqttPacket(std::move(suback)));
  for (auto& r : prepared) deliver_to_session(state, s, std::move(r.publish), state.options.send_topic_aliases, r.expiry);
  return PacketOutcome::Continue;
}

PacketOutcome handle_unsubscribe(BrokerState& state, const std::string& client_id, const Unsubscribe& unsubscribe) {
  std::lock_guard lock(state.lock);
  auto it = state.sessions.find(client_id);
  // Without a session there is no channel to answer on, so no UNSUBACK goes out.
  if (it == state.sessions.end()) return PacketOutcome::Continue;
  BrokerSession& s = it->second;
  UnsubAck ack;
  ack.pid = unsubscribe.pid;
  for (const auto& filter : unsubscribe.filters) {
    auto sub = std::find_if(s.subscriptions.begin(), s.subscriptions.end(),
                            [&](const auto& x) { return x.filter == filter; });
    if (sub == s.subscriptions.end()) {
      ack.codes.push_back(0x11);
      continue;
    }
    // Must come before the erase: the index points at this element, and the call reads its filter.
    // A filter named twice in one packet gets 0x00, then 0x11.
    release_subscription(state, *sub);
    s.subscriptions.erase(sub);
    ack.codes.push_back(0x00);
  }
  // An UNSUBACK carries reason codes only from MQTT 5.0 on.
  if (!s.is_v5) ack.codes.clear();
  send_packet(s.sender, s.is_v5, MqttPacket(std::move(ack)));
  return PacketOutcome::Continue;
}

}  // namespace mqtt::engine::sim
