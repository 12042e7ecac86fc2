#pragma once
// The bench broker's shared state: sessions, subscriptions and their index, the retained
// store, and the router that hands each message to its recipients.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "mqtt/packet.hpp"
#include "shared/inflight_phase.hpp"
#include "sim/broker/block_pool.hpp"
#include "sim/broker/channel.hpp"
#include "sim/broker/index.hpp"
#include "sim/broker/lazy.hpp"
#include "sim/broker/options.hpp"
#include "sim/broker/slim_list.hpp"

namespace mqtt::engine::sim {

using BrokerClock = std::chrono::steady_clock;
using BrokerInstant = BrokerClock::time_point;

// An instant or none, in the instant's own size: none is the clock's earliest instant,
// which no deadline ever is.
class OptionalInstant {
 public:
  OptionalInstant() = default;
  OptionalInstant& operator=(BrokerInstant at) {
    at_ = at;
    return *this;
  }
  explicit operator bool() const { return at_ != BrokerInstant::min(); }
  BrokerInstant operator*() const { return at_; }
  void reset() { at_ = BrokerInstant::min(); }

 private:
  BrokerInstant at_ = BrokerInstant::min();
};

// A QoS 0 PUBLISH is dropped for a connection whose writer still holds more than this.
inline constexpr std::size_t qos0_backlog_limit = 8u << 20;
inline constexpr std::size_t session_queue_limit = 10000;

// One message's payload, shared by every queue and in-flight window that holds the message.
using SharedPayload = std::shared_ptr<const Bytes>;

struct StoredSubscription {
  // As subscribed, "$share/<group>/" included: the broker's one copy of that filter
  // (BrokerState::filters), which every subscription to it shares.
  std::string_view filter;
  std::optional<std::uint32_t> subscription_id;
  std::uint32_t seq = 0;  // the session's subscription order
  std::uint16_t group_size = 0;  // of a shared subscription's group; 0 for others
  // The options in one byte: a broker holds a subscription for nearly every session.
  std::uint8_t qos : 2 = 0;
  std::uint8_t retain_handling : 2 = 0;
  bool no_local : 1 = false;
  bool retain_as_published : 1 = false;

  // Parts of `filter`: what is matched against topics, and the share group.
  std::string_view match_filter() const { return std::string_view(filter).substr(group_size ? 8u + group_size : 0u); }
  std::optional<std::string_view> share_group() const {
    if (!group_size) return std::nullopt;
    return std::string_view(filter).substr(7, group_size);
  }
};

struct RoutedMessage {
  std::string topic;
  Bytes payload;
  Properties properties;
  std::optional<std::string> publisher;
  // `expiry_set` false: the router derives `expiry` from a Message Expiry Interval.
  bool expiry_set = false;
  std::optional<BrokerInstant> expiry;
  bool retain = false;
  std::uint8_t qos = 0;
};

struct QueuedMessage {
  Publish publish;  // its payload empty: `payload` holds it
  SharedPayload payload;
  std::optional<BrokerInstant> expiry;
  // What the message counts against the queue byte limits: what its entry takes in memory,
  // its topic, properties and payload included (a shared payload once for each queue).
  std::uint64_t bytes() const;
};

struct InflightEntry {
  Publish publish;  // its payload empty: `payload` holds it
  SharedPayload payload;
  InflightPhase phase = InflightPhase::AwaitingPuback;
};

// What a session holds only once it has a will, topic aliases, QoS 2 receipts or
// subscription identifiers: made on first use, one pointer until then.
struct SessionExtras {
  std::unordered_map<std::string, std::uint16_t> outbound_aliases;
  std::unordered_map<std::uint16_t, std::string> inbound_aliases;
  std::unordered_set<std::uint16_t> inbound_qos2;
  std::unique_ptr<RoutedMessage> will;
  std::unique_ptr<RoutedMessage> delayed_will;
  std::uint32_t will_delay_s = 0;
  // Scratch of one routing call: the subscription identifiers that matched, in the session's order.
  std::vector<std::pair<std::uint64_t, std::uint32_t>> route_ids;
};

// Fields are grouped by size so that a session, of which a broker holds thousands, packs
// tightly; what most sessions never use is made on first use.
struct BrokerSession {
  const std::string* key = nullptr;  // the one it is stored under in BrokerState::sessions
  SlimList<StoredSubscription> subscriptions;  // in place: the index points at them
  LazyQueue<QueuedMessage> queue;
  Lazy<std::map<std::uint16_t, InflightEntry>> inflight;
  Lazy<SessionExtras> extras;
  std::shared_ptr<OutChannel> sender;
  std::shared_ptr<Kick> kick;
  std::uint16_t keep_alive = 0;
  std::uint16_t receive_maximum = 65535;
  std::uint16_t topic_alias_maximum = 0;
  std::uint16_t last_packet_id = 0;
  std::uint16_t aliases_assigned = 0;
  std::uint16_t inflight_count = 0;  // at most receive_maximum
  std::uint8_t route_qos = 0;  // scratch of one routing call, as route_rap
  bool is_v5 : 1 = true;
  bool persistent : 1 = false;
  // The CONNECT was granted a session expiry, which its DISCONNECT may then change.
  bool expiry_granted : 1 = false;
  bool route_rap : 1 = false;

  BrokerInstant will_due{};
  std::uint32_t session_expiry_s = 0;
  // The client's Maximum Packet Size from its 5.0 CONNECT; 0 when it set none.
  std::uint32_t maximum_packet_size = 0;
  // Creation order, which fixes the order of share-group members, and the session's own
  // order of subscriptions: 32 bits each (a broker that made four billion sessions would
  // only misorder a group) so that they share words.
  std::uint32_t order = 0;
  std::uint32_t next_sub_seq = 0;
  OptionalInstant expires_at;
  // The connection that owns the session, or last owned it: its deadlines name it.
  std::uint64_t owner_serial = 0;

  // Scratch of one routing call.
  std::uint64_t route_mark = 0;
  // The bytes of `queue` (QueuedMessage::bytes), within the session's limit.
  std::uint64_t queued_bytes = 0;

  MqttVersion version() const { return is_v5 ? MqttVersion::V5 : MqttVersion::V311; }
  std::string_view client_id() const { return key ? std::string_view(*key) : std::string_view(); }
  // The will of the connection, and the one waiting out its delay, if any.
  RoutedMessage* will() const { return extras.find() ? extras.find()->will.get() : nullptr; }
  RoutedMessage* delayed_will() const { return extras.find() ? extras.find()->delayed_will.get() : nullptr; }
};

struct ConnectionWatchdog;

// Hashes strings and their views alike, for maps looked up by view. A hash other than
// std::hash<std::string> counts as fast, so the standard maps keep no hash in their nodes.
struct TextHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view text) const noexcept { return std::hash<std::string_view>{}(text); }
};

struct BrokerState {
  explicit BrokerState(MqttSimOptions o) : options(std::move(o)) {}

  const MqttSimOptions options;
  std::string address_host = "127.0.0.1";
  std::uint16_t address_port = 0;
  std::uint16_t plain_port = 0;

  std::mutex lock;  // over everything below up to `auto_id_counter`
  std::optional<BrokerInstant> restart_until;
  // Each subscribed filter's text and how many subscriptions hold it; nodes never move.
  std::unordered_map<std::string, std::uint32_t, TextHash, std::equal_to<>> filters;
  // In place (nodes never move), each node a block of the pool. Hashed by TextHash, whose
  // hashes the nodes do not keep: a client id hashes again in a few instructions.
  std::unordered_map<std::string, BrokerSession, TextHash, std::equal_to<std::string>,
                     PoolAllocator<std::pair<const std::string, BrokerSession>>>
      sessions;
  std::unordered_map<std::string, std::uint64_t> share_cursors;
  std::unordered_map<std::string, std::string> client_roles;
  std::map<std::string, RoutedMessage> retained;
  std::uint64_t routed_count = 0;
  std::uint32_t auto_id_counter = 0;
  SubscriptionIndex index;
  std::uint32_t session_order = 0;
  std::uint64_t route_serial = 0;
  // Every session's queued bytes, within the broker's limit, and the queued messages dropped
  // to keep the limits.
  std::uint64_t queued_bytes = 0;
  std::uint64_t queue_drops = 0;
  // Sessions away ended to make room for a new one within `options.max_sessions`.
  std::uint64_t session_drops = 0;

  std::atomic<std::uint64_t> connection_serial{1};
  // The one timer over every connection's deadlines, while any connection lives (state lock).
  std::weak_ptr<ConnectionWatchdog> connection_watchdog;
};

// The router: takes and releases the state lock itself.
void broker_sim_publish(BrokerState& state, RoutedMessage message);

// With the state lock held: send, put in flight, queue or drop one ready PUBLISH, whose
// payload is `payload` (`publish` carries none). A message queued past the session's or the
// broker's queue limits first drops the oldest queued QoS 1 message (the oldest of any when
// none is QoS 1), counted in `queue_drops`.
void deliver_to_session(BrokerState& state, BrokerSession& session, Publish publish, SharedPayload payload,
                        bool assign_aliases, std::optional<BrokerInstant> expiry);
// The same with the payload in `publish`.
void deliver_to_session(BrokerState& state, BrokerSession& session, Publish publish, bool assign_aliases,
                        std::optional<BrokerInstant> expiry);

// Applies an outbound topic alias, encodes and queues one PUBLISH on the session's channel;
// `payload`, when given, is sent as the payload of `publish`. False when the packet is larger
// than the client's Maximum Packet Size: it is dropped unsent for this client (MQTT-3.1.2-25)
// and an alias it would have set stays free.
bool send_publish(BrokerSession& session, Publish publish, bool assign_aliases, const Bytes* payload = nullptr);
// Encodes and queues one packet on the session's channel unless it is larger than the
// client's Maximum Packet Size (MQTT-3.1.2-24); false when it was dropped for that.
bool send_within_client_limit(BrokerSession& session, const MqttPacket& packet);

// The PUBLISH properties passed on to subscribers.
Properties forwarded_properties(const Properties& properties);

RoutedMessage clone_routed_message(const RoutedMessage& message);

// With the state lock held: moves queued messages into the in-flight window.
void flush_queue(BrokerState& state, BrokerSession& session, bool assign_aliases);
// With the state lock held: empties a session's queue and its share of the broker's count.
void clear_queue(BrokerState& state, BrokerSession& session);

// With the state lock held: a new session, or the one under `client_id`.
BrokerSession& broker_session_slot(BrokerState& state, const std::string& client_id);
// With the state lock held: removes a session with its subscriptions from the index.
void remove_broker_session(BrokerState& state, const std::string& client_id);

// With the state lock held: the broker's copy of `filter` for one more subscription.
std::string_view hold_filter(BrokerState& state, const std::string& filter);
// With the state lock held: takes a subscription out of the index and lets go of its filter
// (the caller then drops the subscription itself).
void release_subscription(BrokerState& state, const StoredSubscription& sub);

// The first integer property of that kind.
std::optional<std::uint32_t> property_number(const Properties& props, PropertyKind kind);

// Encodes a packet at the session's version and queues it; nothing without a sender.
void send_packet(const std::shared_ptr<OutChannel>& sender, bool is_v5, const MqttPacket& packet);

}  // namespace mqtt::engine::sim
