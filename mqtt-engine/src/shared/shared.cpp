// The shared state's log, wake rules and record lookup.
#include "mqtt/engine/shared.hpp"

#include "session/clock.hpp"
#include "shared/wake.hpp"

namespace mqtt::engine {

// Searches the session records in order and changes the shared model through `publish`, with the
// view notification sent only after that call has returned. Log lines and cleared packets notify
// whether or not anyone watches; `wake_if_watched` asks the watched set first, which has its own
// mutex. `visible_status` reduces a record to the values whose change `update_record` treats as
// worth an immediate wake.
MqttSessionRecord* find_record(MqttSharedModel& model, std::string_view conn) {
  for (auto& r : model.sessions)
    if (r.conn == conn) return &r;
  return nullptr;
}

const MqttSessionRecord* find_record(const MqttSharedModel& model, std::string_view conn) {
  for (const auto& r : model.sessions)
    if (r.conn == conn) return &r;
  return nullptr;
}

void MqttSharedState::set_watched(std::optional<std::set<std::string>> watched) {
  std::lock_guard lock(watched_mutex_);
  watched_ = std::move(watched);
}

bool MqttSharedState::is_watched(std::string_view conn) {
  std::lock_guard lock(watched_mutex_);
  // No set at all counts every connection as watched, while an empty set counts none.
  if (!watched_) return true;
  return watched_->find(std::string(conn)) != watched_->end();
}

void push_log_line(MqttSharedState& shared, std::optional<std::string_view> connection, std::string text) {
  shared.publish([&](MqttSharedModel& m) {
    MqttLogLine line{std::move(text), connection ? std::optional<std::string>(std::string(*connection)) : std::nullopt,
                     unix_now_ms()};
    while (!m.log.empty() && m.log.size() >= m.log_limit) m.log.pop_front();
    // Trimmed before the append: with a limit of 3 and 5 lines held, three go and this makes 3. A
    // limit of 0 still leaves this one line.
    m.log.push_back(std::move(line));
  });
  wake_views(shared);
}

void wake_views(MqttSharedState& shared) { shared.changed.notify(); }

void wake_if_watched(MqttSharedState& shared, std::string_view conn) {
  if (shared.is_watched(conn)) shared.changed.notify();
}

bool clear_packets(MqttSharedState& shared, std::string_view conn) {
  bool found = false;
  shared.publish([&](MqttSharedModel& m) {
    MqttSessionRecord* r = find_record(m, conn);
    if (!r) return;
    found = true;
    r->packets.clear();
    r->packet_bytes = 0;
  });
  wake_views(shared);
  return found;
}

VisibleStatus visible_status(const MqttSessionRecord& r) {
  VisibleStatus s;
  s.tag = r.phase.tag;
  // Retry values left in another phase stay out of the comparison, so they cause no wake.
  if (s.tag == PhaseTag::Reconnecting) {
    s.attempt = r.phase.attempt;
    s.next_attempt_ms = r.phase.next_attempt_ms;
  }
  s.has_error = r.last_error.has_value();
  s.has_broker_disconnect = r.broker_disconnect.has_value();
  return s;
}

}  // namespace mqtt::engine
