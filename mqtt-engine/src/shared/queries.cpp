#include "mqtt/engine/queries.hpp"

#include <algorithm>

#include "mqtt/topic.hpp"

namespace mqtt::engine {

const MqttSessionRecord* find_session_by_id(const std::vector<MqttSessionRecord>& sessions, std::string_view conn) {
  for (const auto& s : sessions)
    if (s.conn == conn) return &s;
  return nullptr;
}

std::optional<RecordingStatusCopy> session_status(MqttSharedState& shared, std::string_view conn) {
  std::lock_guard lock(shared.recorders.mutex);
  auto it = shared.recorders.entries.find(std::string(conn));
  if (it == shared.recorders.entries.end() || !it->second.status) return std::nullopt;
  const MqttRecordingStatus& s = *it->second.status;
  RecordingStatusCopy out;
  out.name = s.name();
  if (auto folder = s.folder()) out.folder = folder->filename().string();
  out.error = s.error();
  out.started_ms = static_cast<std::int64_t>(s.started_ms);
  out.packets = s.packets.load();
  out.values = s.values.load();
  out.events = s.events.load();
  out.bytes = s.bytes.load();
  out.dropped_packets = s.dropped_packets.load();
  out.limit_reached = s.limit_reached.load();
  out.phase = std::min(s.phase.load(), RecorderPhase::Failed);
  return out;
}

const PublishRow* session_find_by_key(const MqttSessionRecord& session, std::uint64_t key) {
  for (auto it = session.publish_rows.rbegin(); it != session.publish_rows.rend(); ++it)
    if (it->row_id == key) return &*it;
  return nullptr;
}

std::vector<const SubscriptionRow*> matching_subscriptions(const std::vector<SubscriptionRow>& rows, std::string_view topic) {
  std::vector<const SubscriptionRow*> out;
  for (const auto& row : rows) {
    auto parts = validate_topic_filter(row.filter);
    if (parts && topic_matches_filter(parts->filter, topic)) out.push_back(&row);
  }
  return out;
}

bool delivered_through(const SubscriptionRow& row, const TopicEntry& topic) {
  const auto parts = validate_topic_filter(row.filter);
  if (!parts || !topic_matches_filter(parts->filter, topic.name)) return false;
  if (!parts->share_group || !row.identifier) return true;
  return std::find(topic.delivered_by.begin(), topic.delivered_by.end(), *row.identifier) != topic.delivered_by.end();
}

double arrival_rate(const std::deque<std::int64_t>& ring, std::int64_t now, std::int64_t window_ms, std::size_t capacity) {
  if (window_ms <= 0) return 0;
  if (capacity > 1 && ring.size() >= capacity) {
    const auto [lo, hi] = std::minmax_element(ring.begin(), ring.end());
    if (*lo > now - window_ms && *hi > *lo)
      return static_cast<double>(ring.size() - 1) * 1000.0 / static_cast<double>(*hi - *lo);
  }
  std::size_t count = 0;
  for (const auto t : ring)
    if (t > now - window_ms && t <= now) ++count;
  return static_cast<double>(count) * 1000.0 / static_cast<double>(window_ms);
}

double topic_rate_per_s(const MqttSessionRecord& session, std::int64_t now) {
  double sum = 0;
  for (const auto& [name, topic] : session.topics) sum += arrival_rate(topic.arrivals, now, 30'000);
  return sum;
}

MqttNegotiationRow negotiation_row(bool compare, std::string_view name, std::optional<std::string> requested,
                                   std::optional<std::string> granted, std::string_view fallback, bool allow_broker_only) {
  MqttNegotiationRow row;
  row.name = name;
  row.in_effect = granted ? *granted : requested ? *requested : std::string(fallback);
  using V = NegotiationVerdict;
  if (compare) {
    if (!granted) row.verdict = requested ? V::as_requested : V::neither_sent;
    else if (!requested) row.verdict = allow_broker_only ? V::broker_alone : V::as_requested;
    else row.verdict = *requested == *granted ? V::as_requested : V::changed;
  }
  row.requested = std::move(requested);
  row.granted = std::move(granted);
  return row;
}

}  // namespace mqtt::engine
