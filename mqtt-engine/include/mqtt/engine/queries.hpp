#pragma once
// The reads the MQTT views share on the engine's shared state: a session by id, a copy of a
// recorder's status, a sent message by its key, the subscriptions that match a topic, message
// rates, and one row of the CONNECT/CONNACK negotiation table. None changes the state.
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "mqtt/engine/shared.hpp"

namespace mqtt::engine {

// A recorder's status copied out of the shared state; a phase past Failed reads as Failed.
struct RecordingStatusCopy {
  std::string name;
  std::string folder;  // the recording folder's own name
  std::optional<std::string> writer_note;  // the recorder keeps none: always empty
  std::optional<std::string> error;
  std::int64_t started_ms = 0;
  std::uint64_t packets = 0, values = 0, events = 0, bytes = 0, dropped_packets = 0;
  bool limit_reached = false;
  RecorderPhase phase = RecorderPhase::Starting;
  bool operator==(const RecordingStatusCopy&) const = default;
};

// The first session whose id equals `conn` byte for byte; the caller holds the read lock.
const MqttSessionRecord* find_session_by_id(const std::vector<MqttSessionRecord>& sessions, std::string_view conn);
// The recorder status of `conn` (under the recorders' lock), none when it never recorded.
std::optional<RecordingStatusCopy> session_status(MqttSharedState& shared, std::string_view conn);
// The newest tracked message carrying `key`.
const PublishRow* session_find_by_key(const MqttSessionRecord& session, std::uint64_t key);
// The rows, in order, whose filter is valid and matches `topic` (a shared subscription by the
// filter after its group).
std::vector<const SubscriptionRow*> matching_subscriptions(const std::vector<SubscriptionRow>& rows, std::string_view topic);
// Whether the topic's messages come through the row: its filter matches the topic and, for a
// shared subscription with an identifier, a message of the topic carried that identifier (the
// broker hands each message of a share group to one member only).
bool delivered_through(const SubscriptionRow& row, const TopicEntry& topic);

// How many arrivals a topic keeps.
inline constexpr std::size_t topic_arrivals_kept = 200;
// Messages per second over `window_ms` before `now`: the arrivals t with now - window < t <= now,
// per second of the window; when the ring is full and its oldest arrival lies inside the
// window, the count would saturate, so the rate comes from the span the ring covers instead.
double arrival_rate(const std::deque<std::int64_t>& ring, std::int64_t now, std::int64_t window_ms,
                    std::size_t capacity = topic_arrivals_kept);
// The sum of the topics' 30 s rates.
double topic_rate_per_s(const MqttSessionRecord& session, std::int64_t now);

// How the CONNACK answered one setting of the CONNECT.
enum class NegotiationVerdict : std::uint8_t {
  as_requested = 0,  // the broker sent the same value, or sent nothing while the client asked
  changed = 1,       // the broker sent a different value
  neither_sent = 2,  // neither side sent the setting: the default is in effect
  broker_alone = 3,  // only the broker sent it (a setting the broker may set alone)
  not_compared = 4,  // the CONNECT was MQTT 3.1.1
};

struct MqttNegotiationRow {
  std::string in_effect;
  std::optional<std::string> requested;
  std::optional<std::string> granted;
  std::string_view name;
  NegotiationVerdict verdict = NegotiationVerdict::not_compared;
};
MqttNegotiationRow negotiation_row(bool compare, std::string_view name, std::optional<std::string> requested,
                                   std::optional<std::string> granted, std::string_view fallback, bool allow_broker_only);

}  // namespace mqtt::engine
