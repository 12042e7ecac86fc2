// The broker's status rows and $SYS statistics.
#include "sim/broker/status.hpp"

#include <algorithm>
#include <fmt/format.h>

#include "mqtt/host_port.hpp"

namespace mqtt::engine::sim {

// Turns the shared broker state into plain figures that can be shown or published.
// broker_status_rows copies everything it reports under one hold of the state lock, so its rows
// and counters belong to the same moment. publish_sys_stats starts from such a copy, and sends
// three of its figures back through the router once the lock has been released. broker_url reads
// just the options and the address fields, and takes no lock.
BrokerStatusRows broker_status_rows(BrokerState& state) {
  BrokerStatusRows rows;
  std::lock_guard lock(state.lock);
  const auto now = BrokerClock::now();
  if (state.restart_until) {
    // A restart window that has run out is cleared by whoever asks for the status next, so this
    // call can change the state.
    if (now >= *state.restart_until)
      state.restart_until.reset();
    else
      rows.restarting = true;
  }
  auto seconds_left = [&](BrokerInstant at) -> std::uint64_t {
    if (at <= now) return 0;
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(at - now).count();
    // Rounds up so that a wait still running does not show as 0: 1,500 ms gives 2499 / 1000 = 2 s.
    return static_cast<std::uint64_t>((ms + 999) / 1000);
  };
  for (const auto& [id, s] : state.sessions) {
    if (s.sender) {
      SimClientRow r;
      r.client_id = id;
      if (auto role = state.client_roles.find(id); role != state.client_roles.end()) r.role = role->second;
      r.version = s.is_v5 ? "5.0" : "3.1.1";
      r.subscriptions = s.subscriptions.size();
      r.inflight = s.inflight_count;
      r.queued = s.queue.size();
      r.keep_alive = s.keep_alive;
      r.receive_maximum = s.receive_maximum;
      rows.clients.push_back(std::move(r));
      continue;
    }
    // One session away can give two rows, one for its delayed will and one for its expiry.
    if (s.delayed_will()) rows.waiting.push_back({id, seconds_left(s.will_due), SimWaitKind::WillDue});
    if (s.expires_at) rows.waiting.push_back({id, seconds_left(*s.expires_at), SimWaitKind::SessionExpires});
  }
  // The sessions come out of a hash map in no useful order; ties on seconds fall to client id,
  // then kind.
  std::stable_sort(rows.waiting.begin(), rows.waiting.end(), [](const SimWaitingRow& a, const SimWaitingRow& b) {
    if (a.seconds != b.seconds) return a.seconds < b.seconds;
    if (a.client_id != b.client_id) return a.client_id < b.client_id;
    return a.kind < b.kind;
  });
  std::stable_sort(rows.clients.begin(), rows.clients.end(),
                   [](const SimClientRow& a, const SimClientRow& b) { return a.client_id < b.client_id; });
  for (const auto& [topic, m] : state.retained) rows.retained_topics.push_back(topic);
  rows.routed = state.routed_count;
  rows.queued_bytes = state.queued_bytes;
  rows.queue_drops = state.queue_drops;
  rows.session_drops = state.session_drops;
  return rows;
}

std::string broker_url(const BrokerState& state) {
  return fmt::format("{}://{}", state.options.tls ? "mqtts" : "mqtt", mqtt::host_port_text(state.address_host, state.address_port));
}

void publish_sys_stats(BrokerState& state) {
  // The copy's lock is gone when this returns, which the calls below need: broker_sim_publish
  // takes the same non-recursive mutex.
  const auto rows = broker_status_rows(state);
  auto route = [&](std::string topic, std::uint64_t n) {
    RoutedMessage m;
    m.topic = std::move(topic);
    const auto text = std::to_string(n);
    m.payload.assign(text.begin(), text.end());
    broker_sim_publish(state, std::move(m));
  };
  route("$SYS/broker/clients/connected", rows.clients.size());
  route("$SYS/broker/retained messages/count", rows.retained_topics.size());
  route("$SYS/broker/messages/routed", rows.routed);
}

}  // namespace mqtt::engine::sim
