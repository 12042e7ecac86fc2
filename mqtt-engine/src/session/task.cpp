// The session task: phases, reconnection with back-off, and what it serves while not
// connected.
#include <asio/experimental/as_tuple.hpp>
#include <fmt/format.h>
#include <random>

#include "korv/log.hpp"
#include "session/clock.hpp"
#include "session/session.hpp"
#include "shared/wake.hpp"

namespace mqtt::engine {

using asio::experimental::as_tuple;

std::uint64_t reconnect_delay_ms(std::uint32_t attempt, std::uint64_t initial_ms, std::uint64_t max_ms) {
  const std::uint32_t shift = std::min<std::uint32_t>(attempt == 0 ? 0 : attempt - 1, 20);
  const std::uint64_t cap = std::max<std::uint64_t>(max_ms, 1);
  if (initial_ms != 0 && initial_ms > (~std::uint64_t{0} >> shift)) return cap;
  const std::uint64_t delay = initial_ms << shift;
  return delay > cap ? cap : delay;
}

namespace {

std::string_view ended_message(SessionErrorKind kind) {
  switch (kind) {
    case SessionErrorKind::Refused: return "MQTT connection refused";
    case SessionErrorKind::Protocol: return "MQTT session closed on a protocol fault";
    case SessionErrorKind::BrokerDisconnect: return "MQTT broker ended the session";
    case SessionErrorKind::Timeout: return "MQTT connection timed out";
    case SessionErrorKind::Network:
    case SessionErrorKind::Tls:
    case SessionErrorKind::Local: break;
  }
  return "MQTT connection lost";
}

// One info line for the end of a connection: why, and what follows. The reason texts name
// packets and reason codes, never the CONNECT's password.
void log_session_end(const SessionContext& s, const SessionPhase& phase, const SessionError& error) {
  const std::string then = phase.tag == PhaseTag::Reconnecting ? fmt::format("reconnect attempt {}", phase.attempt)
                                                               : std::string("no retry");
  korv::log_info("mqtt", ended_message(error.kind),
                 {{"connection", s.conn}, {"reason", error.text}, {"then", then}});
}

}  // namespace

void publish_session_phase(SessionContext& s, SessionPhase phase, std::optional<SessionError> error) {
  if (error) log_session_end(s, phase, *error);
  update_record(*s.shared, s.conn, [&](MqttSessionRecord& r) {
    r.phase = phase;
    r.phase_since_ms = unix_now_ms();
    if (error) {
      r.last_disconnect = error;
      r.last_error = std::move(error);
    } else if (phase.tag == PhaseTag::Connected) {
      r.last_error.reset();
    }
  });
}

void fail_pending_publishes(SessionContext& s, std::string_view reason) {
  std::vector<std::uint64_t> keys;
  for (const auto& q : s.publish_queue)
    if (q.publish_row) keys.push_back(*q.publish_row);
  for (const auto& [id, f] : s.inflight)
    if (f.publish_row) keys.push_back(*f.publish_row);
  s.publish_queue.clear();
  s.inflight.clear();
  const std::string text = fmt::format("{} before the broker acknowledged it", reason);
  update_record(*s.shared, s.conn, [&](MqttSessionRecord& r) {
    for (std::uint64_t key : keys)
      for (auto& row : r.publish_rows)
        if (row.row_id == key) {
          row.outcome = PublishOutcome{OutcomeKind::Failed, 0, text};
          break;
        }
    r.outgoing_in_flight = 0;
    r.outgoing_queued = 0;
  });
}

void push_publish_row(MqttSessionRecord& r, std::uint64_t key, const Outgoing& message, PublishOutcome outcome) {
  PublishRow row;
  row.topic = message.topic;
  row.payload_len = message.payload.size();
  row.qos = message.qos;
  row.retain = message.retain;
  row.row_id = key;
  row.outcome = std::move(outcome);
  while (!r.publish_rows.empty() && r.publish_rows.size() >= std::max<std::size_t>(r.publish_row_limit, 1)) r.publish_rows.pop_front();
  r.publish_rows.push_back(std::move(row));
}

void record_unsent_publish(SessionContext& s, std::optional<std::uint64_t> key, const Outgoing& message, std::string text) {
  if (!key) return;
  update_record(*s.shared, s.conn,
                [&](MqttSessionRecord& r) { push_publish_row(r, *key, message, PublishOutcome{OutcomeKind::Failed, 0, std::move(text)}); });
}

void remember_subscription(SessionContext& s, SubRequest request) {
  for (std::size_t i = 0; i < s.wanted_subscriptions.size(); ++i) {
    SubRequest& w = s.wanted_subscriptions[i];
    if (w.filter != request.filter) continue;
    w.opts = request.opts;
    if (request.id) w.id = request.id;
    const SubRequest copy = w;
    update_record(*s.shared, s.conn, [&](MqttSessionRecord& r) {
      if (i >= r.subscription_rows.size()) return;
      SubscriptionRow& row = r.subscription_rows[i];
      row.options = copy.opts;
      row.identifier = copy.id;
      row.state = SubscriptionState::NotActive;
    });
    return;
  }
  if (!request.id) request.id = s.next_subscription_id;
  const std::uint64_t next = static_cast<std::uint64_t>(*request.id) + 1;
  s.next_subscription_id = std::max<std::uint32_t>(s.next_subscription_id, next > 4'294'967'295u ? 4'294'967'295u : static_cast<std::uint32_t>(next));
  SubscriptionRow row;
  row.filter = request.filter;
  row.options = request.opts;
  row.identifier = request.id;
  s.wanted_subscriptions.push_back(std::move(request));
  update_record(*s.shared, s.conn, [&](MqttSessionRecord& r) { r.subscription_rows.push_back(row); });
}

void forget_subscription(SessionContext& s, std::string_view filter) {
  std::size_t i = 0;
  while (i < s.wanted_subscriptions.size() && s.wanted_subscriptions[i].filter != filter) ++i;
  if (i == s.wanted_subscriptions.size()) return;
  s.wanted_subscriptions.erase(s.wanted_subscriptions.begin() + static_cast<std::ptrdiff_t>(i));
  update_record(*s.shared, s.conn, [&](MqttSessionRecord& r) {
    if (i < r.subscription_rows.size()) r.subscription_rows.erase(r.subscription_rows.begin() + static_cast<std::ptrdiff_t>(i));
  });
  for (auto it = s.pending_subscribes.begin(); it != s.pending_subscribes.end();) {
    if (it->second == i) {
      it = s.pending_subscribes.erase(it);
      continue;
    }
    if (it->second > i) --it->second;
    ++it;
  }
}

void set_hold_acks(SessionContext& s, bool hold) {
  s.hold_acks = hold;
  update_record(*s.shared, s.conn, [&](MqttSessionRecord& r) { r.acks_held = hold; });
}

namespace {

// One handler per session command taken between attempts: a command without one does not
// build. Each gives true when the task ends.
bool while_waiting(SessionContext& s, session_cmd::Subscribe& sub) {
  remember_subscription(s, std::move(sub.request));
  return false;
}
bool while_waiting(SessionContext& s, const session_cmd::Unsubscribe& un) {
  forget_subscription(s, un.filter);
  return false;
}
bool while_waiting(SessionContext& s, const session_cmd::Publish& pub) {
  record_unsent_publish(s, pub.request, pub.message, "not connected: nothing was sent");
  return false;
}
bool while_waiting(SessionContext& s, const session_cmd::Rebirth& rb) {
  Outgoing m;
  m.topic = fmt::format("NCMD {}", rb.node);
  record_unsent_publish(s, rb.request, m, "not connected: nothing was sent");
  return false;
}
bool while_waiting(SessionContext& s, const session_cmd::HoldAcks& h) {
  set_hold_acks(s, h.hold);
  return false;
}
bool while_waiting(SessionContext& s, const session_cmd::Disconnect&) {
  fail_pending_publishes(s, "disconnected");
  publish_session_phase(s, SessionPhase{PhaseTag::Disconnected}, std::nullopt);
  return true;
}

// The wait between attempts. Gives true when the next attempt is due, false when the task
// ends (Disconnect, or the channel closed).
asio::awaitable<bool> wait_to_reconnect(SessionContext& s, std::uint64_t delay_ms) {
  asio::steady_timer timer(s.io);
  const auto deadline = Clock::now() + std::chrono::milliseconds(std::min<std::uint64_t>(delay_ms, 1ull << 40));
  for (;;) {
    while (auto c = s.inbox->take())
      if (std::visit([&](auto& command) { return while_waiting(s, command); }, *c)) co_return false;
    if (s.inbox->closed()) co_return false;
    if (Clock::now() >= deadline) co_return true;
    timer.expires_at(deadline);
    s.inbox->waiter = &timer;
    co_await timer.async_wait(as_tuple(asio::use_awaitable));
    s.inbox->waiter = nullptr;
  }
}

}  // namespace

asio::awaitable<void> session_task(std::shared_ptr<SessionContext> sp) {
  SessionContext& s = *sp;
  for (auto& sub : s.config.subscriptions) remember_subscription(s, sub);
  std::uint32_t attempt = 0;
  bool was_connected = false;
  publish_session_phase(s, SessionPhase{PhaseTag::Connecting}, std::nullopt);
  for (;;) {
    SessionEnd end = co_await run_connection(s, was_connected);
    s.shared->publish([&](MqttSharedModel& m) {
      if (auto* r = find_record(m, s.conn))
        for (auto& row : r->subscription_rows)
          if (row.state == SubscriptionState::Requested) row.state = SubscriptionState::NotActive;
    });
    wake_if_watched(*s.shared, s.conn);
    s.ping_sent_at.reset();
    if (end.kind == SessionEnd::Kind::Closed) co_return;
    if (end.kind == SessionEnd::Kind::Disconnected) {
      fail_pending_publishes(s, "disconnected");
      publish_session_phase(s, SessionPhase{PhaseTag::Disconnected}, std::nullopt);
      co_return;
    }
    if (end.error.no_retry || !was_connected || !s.config.reconnect) {
      fail_pending_publishes(s, "the connection failed");
      publish_session_phase(s, SessionPhase{PhaseTag::Failed}, std::move(end.error));
      co_return;
    }
    attempt += 1;
    const std::uint64_t delay = reconnect_delay_ms(attempt, s.config.reconnect_initial_ms, s.config.reconnect_max_ms);
    const std::uint64_t shown = std::min<std::uint64_t>(delay, (std::uint64_t{1} << 63) - 1);
    publish_session_phase(s, SessionPhase{PhaseTag::Reconnecting, attempt, unix_now_ms() + shown}, std::move(end.error));
    if (!co_await wait_to_reconnect(s, delay)) co_return;
    publish_session_phase(s, SessionPhase{PhaseTag::Connecting}, std::nullopt);
  }
}

}  // namespace mqtt::engine
