// The bench broker's router: retained store, matching, one copy per session sharing one payload,
// shared groups, and the queues of sessions away or behind within their byte limits.
#include "sim/broker/state.hpp"

#include <algorithm>
#include <variant>

#include "mqtt/encode.hpp"
#include "mqtt/topic.hpp"

namespace mqtt::engine::sim {

namespace {

// Routes each published message to the sessions whose subscriptions match it. `broker_sim_publish`
// updates the retained store, gathers one copy per session and one member per shared group, and
// passes each to `deliver_to_session`, which sends it, drops it or queues it; `flush_queue` later
// feeds queued messages back through the same path. The payload is shared between recipients and
// copied only when a packet is sent. `state.queued_bytes` has to stay the sum of the sessions'
// `queued_bytes`, so each change to a queue adjusts both. Of these functions only
// `broker_sim_publish` takes `state.lock` itself.
bool forwarded(PropertyKind k) {
  switch (k) {
    case PropertyKind::PayloadFormatIndicator:
    case PropertyKind::MessageExpiryInterval:
    case PropertyKind::ContentType:
    case PropertyKind::ResponseTopic:
    case PropertyKind::CorrelationData:
    case PropertyKind::UserProperty: return true;
    // A topic alias or subscription identifier means something to one connection only, so the
    // publisher's is dropped and `send_publish` and `broker_sim_publish` add the recipient's own.
    default: return false;
  }
}

// Both pointers lead into the broker's sessions, so a candidate is good only while the lock is
// held.
struct ShareCandidate {
  BrokerSession* session;
  StoredSubscription* sub;
};

// A recipient's PUBLISH without its payload, which the recipients share.
Publish build_copy(const RoutedMessage& m, const Properties& fwd, bool v5, std::uint8_t qos, bool retain) {
  Publish p;
  p.topic = m.topic;
  // A 3.1.1 PUBLISH has no properties.
  if (v5) p.props = fwd;
  p.qos = static_cast<QoS>(qos);
  p.retain = retain;
  return p;
}

}  // namespace

std::optional<std::uint32_t> property_number(const Properties& props, PropertyKind kind) {
  for (const auto& p : props)
    if (p.kind == kind) return p.number();
  return std::nullopt;
}

Properties forwarded_properties(const Properties& properties) {
  Properties out;
  // Keeps the order, which matters for user properties, as they may repeat.
  for (const auto& p : properties)
    if (forwarded(p.kind)) out.push_back(p);
  return out;
}

RoutedMessage clone_routed_message(const RoutedMessage& message) { return message; }

namespace {

// What the allocator keeps beside each block it hands out, and what a queued entry takes
// beyond its own size: its share of the queue's blocks and the payload's shared holder.
constexpr std::uint64_t block_overhead = 16;
constexpr std::uint64_t entry_overhead = 128;

// Counts what a property holds outside its own object: a user property "ab" = "cde" takes 2 * 16 +
// 5 = 37 bytes. A number lies within the `MqttProperty` and adds nothing.
std::uint64_t property_bytes(const MqttProperty& p) {
  if (const auto* t = std::get_if<std::string>(&p.value)) return block_overhead + t->size();
  if (const auto* b = std::get_if<Bytes>(&p.value)) return block_overhead + b->size();
  if (const auto* u = std::get_if<UserPropertyValue>(&p.value)) return 2 * block_overhead + u->name.size() + u->value.size();
  return 0;
}

}  // namespace

// An estimate, added when a message is queued and subtracted when it leaves, so the message must
// not change in between. A shared payload counts in full in each queue that holds it.
std::uint64_t QueuedMessage::bytes() const {
  std::uint64_t n = sizeof(QueuedMessage) + entry_overhead + block_overhead + publish.topic.size();
  if (payload) n += block_overhead + payload->size();
  if (!publish.props.empty()) n += block_overhead + publish.props.size() * sizeof(MqttProperty);
  for (const auto& p : publish.props) n += property_bytes(p);
  return n;
}

void send_packet(const std::shared_ptr<OutChannel>& sender, bool is_v5, const MqttPacket& packet) {
  if (!sender) return;
  auto bytes = encode_packet_bytes(packet, is_v5 ? MqttVersion::V5 : MqttVersion::V311);
  if (!bytes) return;
  sender->push(std::move(*bytes));
}

// Returns false only for a packet over the client's limit. No sender or a failed encoding returns
// true, so callers do not undo their bookkeeping for those.
bool send_within_client_limit(BrokerSession& session, const MqttPacket& packet) {
  if (!session.sender) return true;
  auto bytes = encode_packet_bytes(packet, session.version());
  if (!bytes) return true;
  // A maximum of 0 means no limit, and a packet of exactly the maximum still goes out.
  if (session.maximum_packet_size != 0 && bytes->size() > session.maximum_packet_size) return false;
  session.sender->push(std::move(*bytes));
  return true;
}

bool send_publish(BrokerSession& session, Publish publish, bool assign_aliases, const Bytes* payload) {
  std::optional<std::string> fresh_alias;  // the topic of an alias this packet would set
  // A topic's first packet carries both its name and a new alias; later ones carry the alias with
  // an empty topic. With a maximum of 2, topics a and b get aliases 1 and 2, and c is always sent
  // by name.
  if (assign_aliases && session.is_v5 && session.topic_alias_maximum > 0) {
    auto& aliases = session.extras.get().outbound_aliases;
    if (auto it = aliases.find(publish.topic); it != aliases.end()) {
      publish.props.push_back(MqttProperty::integer(PropertyKind::TopicAlias, it->second));
      publish.topic.clear();
    } else if (session.aliases_assigned < session.topic_alias_maximum) {
      const auto alias = ++session.aliases_assigned;
      aliases.emplace(publish.topic, alias);
      fresh_alias = publish.topic;
      publish.props.push_back(MqttProperty::integer(PropertyKind::TopicAlias, alias));
    }
  }
  if (payload) publish.payload = *payload;
  if (send_within_client_limit(session, MqttPacket(std::move(publish)))) return true;
  // The client never saw this packet, so a later one using the alias would name a topic it does
  // not know. The alias is the latest one assigned, so stepping the counter back frees exactly
  // that number.
  if (fresh_alias) {
    session.extras.get().outbound_aliases.erase(*fresh_alias);
    --session.aliases_assigned;
  }
  return false;
}

namespace {

// Takes the oldest queued QoS 1 message of `session`, or its oldest of any when none is QoS 1.
bool drop_oldest_queued(BrokerState& state, BrokerSession& session) {
  // QoS 0 messages never reach a queue, so what is spared here is QoS 2.
  auto taken = session.queue.take_first_if([](const QueuedMessage& q) { return q.publish.qos == QoS::AtLeastOnce; });
  if (!taken && !session.queue.empty()) {
    taken = std::move(session.queue.front());
    session.queue.pop_front();
  }
  if (!taken) return false;
  session.queued_bytes -= taken->bytes();
  state.queued_bytes -= taken->bytes();
  ++state.queue_drops;
  return true;
}

// The session whose queue gives way when the broker's limit is reached: the one receiving,
// when it holds anything, else the one that holds the most.
BrokerSession* queue_to_shorten(BrokerState& state, BrokerSession& receiving) {
  if (!receiving.queue.empty()) return &receiving;
  BrokerSession* most = nullptr;
  // Walks all sessions, but only when the broker is full and the receiving session's queue is
  // empty.
  for (auto& [id, s] : state.sessions)
    if (!s.queue.empty() && (!most || s.queued_bytes > most->queued_bytes)) most = &s;
  return most;
}

void queue_message(BrokerState& state, BrokerSession& session, QueuedMessage message) {
  const std::uint64_t bytes = message.bytes();
  const auto& o = state.options;
  // A message larger than a limit on its own is the one that goes.
  if (bytes > o.session_queue_bytes || bytes > o.queue_bytes) {
    ++state.queue_drops;
    return;
  }
  // With a limit of 1000 bytes, 900 held and 300 arriving, the oldest go until at most 700 remain.
  // The break ends the loop once nothing is left to drop.
  while (session.queue.size() >= session_queue_limit || session.queued_bytes + bytes > o.session_queue_bytes)
    if (!drop_oldest_queued(state, session)) break;
  while (state.queued_bytes + bytes > o.queue_bytes) {
    BrokerSession* victim = queue_to_shorten(state, session);
    if (!victim || !drop_oldest_queued(state, *victim)) break;
  }
  session.queued_bytes += bytes;
  state.queued_bytes += bytes;
  session.queue.push_back(std::move(message));
}

}  // namespace

void deliver_to_session(BrokerState& state, BrokerSession& session, Publish publish, SharedPayload payload,
                        bool assign_aliases, std::optional<BrokerInstant> expiry) {
  if (expiry) {
    const auto now = BrokerClock::now();
    // An expired message is dropped here, whether it is new or comes from the queue.
    if (now >= *expiry) return;
    const auto left_ms = std::chrono::duration_cast<std::chrono::milliseconds>(*expiry - now).count();
    // Rounds up to whole seconds: 1500 ms left gives 2, and less than a millisecond gives 1, so a
    // live message is not sent with an interval of 0. The upper bound is what the four-byte
    // property can hold.
    const auto secs = std::clamp<std::int64_t>((left_ms + 999) / 1000, 1, 4294967295LL);
    for (auto& p : publish.props)
      if (p.kind == PropertyKind::MessageExpiryInterval) p.value = static_cast<std::uint32_t>(secs);
  }
  if (publish.qos == QoS::AtMostOnce) {
    // A session that is away loses QoS 0 messages.
    if (!session.sender) return;
    // A reader that stopped reading keeps no unbounded backlog of QoS 0 messages.
    if (session.sender->unsent() > qos0_backlog_limit) return;
    send_publish(session, std::move(publish), assign_aliases, payload.get());
    return;
  }
  // The client's receive maximum caps the unacknowledged messages; beyond it, or while the client
  // is away, the message goes to the queue below.
  if (session.sender && session.inflight_count < session.receive_maximum) {
    auto& inflight = session.inflight.get();
    std::uint16_t pid = session.last_packet_id;
    do {
      // Packet identifier 0 is not valid in MQTT, so 65535 wraps to 1, and identifiers still in
      // flight are skipped.
      pid = pid == 65535 ? 1 : static_cast<std::uint16_t>(pid + 1);
    } while (inflight.contains(pid));
    session.last_packet_id = pid;
    publish.pid = pid;
    // Stored before sending, because `send_publish` consumes the message. The entry keeps the full
    // topic without an alias, and shares the payload.
    inflight.emplace(pid, InflightEntry{publish, payload, publish.qos == QoS::AtLeastOnce ? InflightPhase::AwaitingPuback : InflightPhase::AwaitingPubrec});
    ++session.inflight_count;
    if (!send_publish(session, std::move(publish), assign_aliases, payload.get())) {
      // Too large for this client: as if its delivery were complete.
      inflight.erase(pid);
      --session.inflight_count;
    }
    return;
  }
  queue_message(state, session, QueuedMessage{std::move(publish), std::move(payload), expiry});
}

void deliver_to_session(BrokerState& state, BrokerSession& session, Publish publish, bool assign_aliases,
                        std::optional<BrokerInstant> expiry) {
  // Moves the payload into a shared holder, leaving the PUBLISH without one as the other overload
  // expects.
  auto payload = std::make_shared<const Bytes>(std::move(publish.payload));
  publish.payload.clear();
  deliver_to_session(state, session, std::move(publish), std::move(payload), assign_aliases, expiry);
}

void flush_queue(BrokerState& state, BrokerSession& session, bool assign_aliases) {
  // Each pass removes one message. One that has expired or is too large takes no place in flight,
  // so the loop goes on to the next.
  while (session.sender && session.inflight_count < session.receive_maximum && !session.queue.empty()) {
    QueuedMessage q = std::move(session.queue.front());
    session.queue.pop_front();
    // Sizes are taken off before the parts of `q` are moved out, since `bytes()` reads them.
    session.queued_bytes -= q.bytes();
    state.queued_bytes -= q.bytes();
    deliver_to_session(state, session, std::move(q.publish), std::move(q.payload), assign_aliases, q.expiry);
  }
}

void clear_queue(BrokerState& state, BrokerSession& session) {
  state.queued_bytes -= session.queued_bytes;
  session.queued_bytes = 0;
  session.queue.clear();
}

BrokerSession& broker_session_slot(BrokerState& state, const std::string& client_id) {
  auto [it, fresh] = state.sessions.try_emplace(client_id);
  BrokerSession& slot = it->second;
  if (fresh) {
    // Points at the map's own key. The order number is given once per new session and later fixes
    // its turn in shared groups.
    slot.key = &it->first;
    slot.order = ++state.session_order;
  }
  return slot;
}

void remove_broker_session(BrokerState& state, const std::string& client_id) {
  auto it = state.sessions.find(client_id);
  if (it == state.sessions.end()) return;
  // Subscriptions leave the index and the queue leaves the broker's total while the session still
  // exists; erasing it first would leave the index with dangling pointers.
  for (const auto& sub : it->second.subscriptions) release_subscription(state, sub);
  clear_queue(state, it->second);
  state.sessions.erase(it);
}

// Stores each filter text once with a count of its holders. The returned view points into the
// map's key, so it lasts until the matching last release.
std::string_view hold_filter(BrokerState& state, const std::string& filter) {
  auto it = state.filters.try_emplace(filter, 0).first;
  ++it->second;
  return it->first;
}

void release_subscription(BrokerState& state, const StoredSubscription& sub) {
  state.index.remove(sub.match_filter(), &sub);
  auto it = state.filters.find(sub.filter);
  // Done last, because erasing the entry ends the text that views from `hold_filter` point to.
  if (it != state.filters.end() && --it->second == 0) state.filters.erase(it);
}

void broker_sim_publish(BrokerState& state, RoutedMessage message) {
  if (!message.expiry_set) {
    message.expiry_set = true;
    message.expiry.reset();
    for (const auto& p : message.properties)
      if (p.kind == PropertyKind::MessageExpiryInterval) {
        // Fixes a deadline instead of an interval, so time spent retained or queued counts against
        // it.
        message.expiry = BrokerClock::now() + std::chrono::seconds(p.number());
        break;
      }
  }
  std::lock_guard lock(state.lock);
  ++state.routed_count;
  // An empty retained payload erases the stored message but is still routed to current
  // subscribers. The clone has to be made before the payload is moved out below.
  if (message.retain) {
    if (message.payload.empty())
      state.retained.erase(message.topic);
    else
      state.retained.insert_or_assign(message.topic, clone_routed_message(message));
  }
  const Properties fwd = forwarded_properties(message.properties);
  const auto payload = std::make_shared<const Bytes>(std::move(message.payload));
  // A session whose `route_mark` differs from this number has not been met for this message, so no
  // set of visited sessions is needed.
  const std::uint64_t serial = ++state.route_serial;
  std::vector<BrokerSession*> touched;
  std::map<std::string, std::vector<ShareCandidate>> groups;
  state.index.match(message.topic, [&](const SubscriptionIndex::Entry& e) {
    StoredSubscription& sub = *e.sub;
    BrokerSession& s = *e.session;
    if (const auto group = sub.share_group()) {
      // The zero character cannot occur in an MQTT string, so group "a" with filter "bc" and group
      // "ab" with filter "c" get different keys.
      std::string key(*group);
      key.push_back('\0');
      key += sub.match_filter();
      groups[std::move(key)].push_back({&s, &sub});
      return;
    }
    // Skips the publisher's own messages; a shared subscription has already returned above.
    if (sub.no_local && message.publisher && *message.publisher == s.client_id()) return;
    const std::uint8_t q = std::min(sub.qos, message.qos);
    if (s.route_mark != serial) {
      s.route_mark = serial;
      s.route_qos = q;
      s.route_rap = sub.retain_as_published;
      // Drops identifiers left from the previous message this session received.
      if (auto* x = s.extras.find()) x->route_ids.clear();
      touched.push_back(&s);
    } else {
      // Overlapping subscriptions yield one copy at the highest QoS: a QoS 2 message matching
      // subscriptions at 0 and 1 goes out at 1.
      s.route_qos = std::max(s.route_qos, q);
      s.route_rap = s.route_rap || sub.retain_as_published;
    }
    if (sub.subscription_id) s.extras.get().route_ids.emplace_back(sub.seq, *sub.subscription_id);
  });
  const bool aliases = state.options.send_topic_aliases;
  for (BrokerSession* s : touched) {
    Publish p = build_copy(message, fwd, s->is_v5, s->route_qos, message.retain && s->route_rap);
    if (auto* x = s->extras.find(); x && s->is_v5) {
      // Sorting by `seq` makes the order of identifiers independent of how the index was walked.
      std::sort(x->route_ids.begin(), x->route_ids.end());
      for (const auto& [seq, id] : x->route_ids)
        p.props.push_back(MqttProperty::integer(PropertyKind::SubscriptionIdentifier, id));
    }
    deliver_to_session(state, *s, std::move(p), payload, aliases, message.expiry);
  }
  for (auto& [key, candidates] : groups) {
    // Members in the order the broker met their sessions, so that turns are stable.
    std::stable_sort(candidates.begin(), candidates.end(), [](const ShareCandidate& a, const ShareCandidate& b) {
      return a.session->order != b.session->order ? a.session->order < b.session->order : a.sub->seq < b.sub->seq;
    });
    std::vector<ShareCandidate> connected;
    for (const auto& c : candidates)
      if (c.session->sender) connected.push_back(c);
    // Members that are away are considered only when none is connected; the chosen one's queue
    // then takes a QoS 1 or 2 message.
    const auto& pool = connected.empty() ? candidates : connected;
    // The cursor is raised before use, so with three members the turns are 1, 2, 0, 1.
    const std::uint64_t cursor = ++state.share_cursors[key];
    const ShareCandidate& chosen = pool[cursor % pool.size()];
    Publish p = build_copy(message, fwd, chosen.session->is_v5, std::min(chosen.sub->qos, message.qos), false);
    if (chosen.session->is_v5 && chosen.sub->subscription_id)
      p.props.push_back(MqttProperty::integer(PropertyKind::SubscriptionIdentifier, *chosen.sub->subscription_id));
    deliver_to_session(state, *chosen.session, std::move(p), payload, aliases, message.expiry);
  }
}

}  // namespace mqtt::engine::sim
