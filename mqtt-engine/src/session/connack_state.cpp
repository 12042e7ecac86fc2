// The session record at an accepted CONNACK, and what a lost session costs.
#include <fmt/format.h>

#include "korv/log.hpp"
#include "mqtt/host_port.hpp"
#include "session/clock.hpp"
#include "session/session.hpp"
#include "shared/wake.hpp"

namespace mqtt::engine {

void mark_connected(SessionContext& s, const NegotiatedLimits& limits, bool was_connected_before) {
  korv::log_info("mqtt", was_connected_before ? "MQTT session reconnected" : "MQTT session connected",
                 {{"connection", s.conn}, {"broker", mqtt::host_port_text(s.config.host, s.config.port)},
                  {"protocol", std::string_view(s.is_v5 ? "5.0" : "3.1.1")}});
  update_record(*s.shared, s.conn, [&](MqttSessionRecord& r) {
    // One reading of the clock serves both fields, so the connection and its phase start at the
    // same millisecond.
    const std::uint64_t now = unix_now_ms();
    r.negotiated = limits;
    r.connected_since_ms = now;
    r.phase = SessionPhase{PhaseTag::Connected};
    r.phase_since_ms = now;
    r.last_error.reset();
    // Only a return counts: the first accepted CONNACK leaves reconnects as it was.
    if (was_connected_before) r.reconnects += 1;
  });
}

// Fails the publishes the broker can no longer finish. An empty entry is a message that has no
// publish row, and an id whose row is no longer listed changes nothing.
void mark_session_lost(SessionContext& s, const std::vector<std::optional<std::uint64_t>>& lost_rows) {
  update_record(*s.shared, s.conn, [&](MqttSessionRecord& r) {
    for (const auto& id : lost_rows) {
      if (!id) continue;
      for (auto& row : r.publish_rows)
        if (row.row_id == *id) {
          row.outcome = PublishOutcome{OutcomeKind::Failed, 0, "session lost: the broker kept no session"};
          break;
        }
    }
    r.outgoing_in_flight = 0;
    // The rows stay listed but inactive, since the broker forgot the subscriptions along with the
    // session.
    for (auto& row : r.subscription_rows) row.state = SubscriptionState::NotActive;
  });
}

// The suffix brings its own separator, so callers can append it without a check: nothing when
// there is no reason string, and a dot with the quoted text otherwise.
std::string reason_string_suffix(const std::optional<std::string>& reason_string) {
  if (!reason_string) return {};
  return fmt::format(" · \"{}\"", *reason_string);
}

}  // namespace mqtt::engine
