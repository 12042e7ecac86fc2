// The shared state's writers and wake rule.
#include "opc/engine/shared.hpp"

#include "korv/log.hpp"

namespace opc {

namespace {
// Engine tasks change the model through write callbacks, which find their record again by id and
// do nothing when a connection is gone. Events and results are kept in bounded queues that drop
// the oldest entry first. The wake sets have a mutex of their own and decide which value, trace
// and event changes deserve a repaint.
constexpr std::string_view shared_target = "opc_engine::engine::shared";

// An unset set wakes for every id, an empty one for none. The set is passed by reference and read
// only under the lock, since set_wake_sets may replace it at the same time.
bool wakes(std::mutex& mutex, const std::optional<std::unordered_set<std::uint32_t>>& set, std::uint32_t id) {
  std::lock_guard lock(mutex);
  return !set || set->contains(id);
}
}  // namespace

Stamp stamp_now() {
  const auto wall = std::chrono::system_clock::now().time_since_epoch();
  // The wall clock is turned into 100 ns ticks since 1601, so one second is 10,000,000 ticks. The
  // steady time beside it is for measuring ages, as it does not jump when the wall clock is set.
  return {std::chrono::duration_cast<std::chrono::nanoseconds>(wall).count() / 100 + ticks_1601_to_1970,
          std::chrono::steady_clock::now()};
}

void ConnectionRecord::set_state(std::uint32_t new_state, std::uint32_t status) {
  // Reporting the same state and status again keeps state_since, which therefore tells how long
  // the present pair has lasted.
  if (state == new_state && state_status == status) return;
  state = new_state;
  state_status = status;
  state_since = stamp_now();
}

SubscriptionRecord* ConnectionRecord::find_subscription(SubId sub) {
  for (auto& s : subscriptions)
    if (s.sub == sub) return &s;
  return nullptr;
}
const SubscriptionRecord* ConnectionRecord::find_subscription(SubId sub) const {
  for (const auto& s : subscriptions)
    if (s.sub == sub) return &s;
  return nullptr;
}
EventSubscriptionEntry* ConnectionRecord::find_event_subscription(SubId sub) {
  for (auto& e : event_subscriptions)
    if (e.sub == sub) return &e;
  return nullptr;
}

ItemRecord* SubscriptionRecord::item(ItemHandle handle) {
  const std::optional<std::size_t> at = handle_index.find(handle.value);
  // The index is checked against the size as well, so an entry pointing past the items gives null
  // instead of a bad reference.
  return !at || *at >= items.size() ? nullptr : &items[*at];
}
const ItemRecord* SubscriptionRecord::item(ItemHandle handle) const {
  const std::optional<std::size_t> at = handle_index.find(handle.value);
  return !at || *at >= items.size() ? nullptr : &items[*at];
}
// The item must be an element of this record's own items: its index is worked out from its
// address, and a copy would give a meaningless one.
void SubscriptionRecord::stamp_item(ItemRecord& item, std::uint64_t stamp) {
  item.version = stamp;
  changes.note(stamp, static_cast<std::size_t>(&item - items.data()), items.size());
}

ConnectionRecord* EngineModel::find(ConnId conn) {
  for (auto& r : connections)
    if (r.conn == conn) return &r;
  return nullptr;
}
const ConnectionRecord* EngineModel::find(ConnId conn) const {
  for (const auto& r : connections)
    if (r.conn == conn) return &r;
  return nullptr;
}

namespace {
EngineModel initial_model(const EngineLimits& limits) {
  EngineModel m;
  m.result_limit = limits.result_limit;
  m.event_limit = limits.event_limit;
  m.event_log_limit = limits.event_log_limit;
  return m;
}
}  // namespace

EngineShared::EngineShared(EngineLimits limits) : state(initial_model(limits)) {}

void EngineShared::set_wake_sets(WakeSets sets) {
  bool differed = false;
  {
    std::lock_guard lock(wake_mutex);
    if (!(wake == sets)) {
      wake = std::move(sets);
      differed = true;
    }
  }
  // The front end is woken after the mutex is released, and only for sets that differ, so setting
  // the same sets again costs no repaint.
  if (differed) wake_front_end();
}

bool EngineShared::wakes_value(SubId sub) { return wakes(wake_mutex, wake.value, sub.value); }
bool EngineShared::wakes_trace(ConnId conn) { return wakes(wake_mutex, wake.trace, conn.value); }
bool EngineShared::wakes_event(ConnId conn) { return wakes(wake_mutex, wake.event, conn.value); }

void report_engine_error(EngineShared& shared, std::optional<ConnId> conn, EngineError error, std::uint8_t kind) {
  // The log text is made before the write below moves the error into the model.
  if (korv::log_enabled(korv::Level::warn, shared_target))
    korv::log_warn(shared_target, "engine error",
                   {{"conn", conn ? conn_text(*conn) : std::string("none")}, {"error", engine_error_text(error)}});
  shared.write([&](EngineModel& m, std::uint64_t) {
    const Stamp when = stamp_now();
    while (!m.events.empty() && m.events.size() >= m.event_limit) m.events.pop_front();
    m.events.push_back({std::move(error), conn, when, kind});
  });
}

void store_result(EngineShared& shared, RequestId request, ConnId conn, RequestOutcome outcome) {
  shared.write([&](EngineModel& m, std::uint64_t) {
    const Stamp when = stamp_now();
    // Room is made before the new result goes in: with a limit of 3 and results 1, 2 and 3 held,
    // storing 4 drops 1. A limit of 0 still keeps the newest result, because the loop stops once
    // the queue is empty.
    while (!m.result_order.empty() && m.result_order.size() >= m.result_limit) {
      m.results.erase(m.result_order.front());
      m.result_order.pop_front();
    }
    m.result_order.push_back(request);
    m.results.insert_or_assign(request, ResultEntry{std::move(outcome), conn, when});
  });
}

void let_go_results(EngineShared& shared, const std::vector<RequestId>& requests) {
  if (requests.empty()) return;
  shared.write_quietly([&](EngineModel& m, std::uint64_t) {
    std::size_t erased = 0;
    for (const RequestId request : requests) erased += m.results.erase(request);
    if (erased == 0) return;
    // The order queue must lose the same ids, since its length is what store_result holds against
    // the limit; left-over ids would push out live results too early. One pass after the erasures
    // serves the whole list.
    std::erase_if(m.result_order, [&](RequestId id) { return !m.results.contains(id); });
  });
}

void record_failure_with_advice(EngineShared& shared, ConnId conn, std::uint32_t status, FailureKind failure,
                                std::optional<CertificateSummary> summary) {
  // Made before the write because the failure is moved into the record there, and so that the text
  // is not built under the lock.
  std::string advice = failure_advice(failure);
  shared.write([&](EngineModel& m, std::uint64_t stamp) {
    ConnectionRecord* r = m.find(conn);
    if (!r) return;
    r->set_state(state_failed, status);
    r->last_error = EngineError{std::move(advice), status};
    r->failure = std::move(failure);
    // Without a new summary the certificate already in the record stays.
    if (summary) r->server_certificate = std::move(summary);
    r->trust_review.reset();
    r->change_stamp = stamp;
  });
}

void record_connection_failure(EngineShared& shared, ConnId conn, EngineError error, FailureKind failure) {
  shared.write([&](EngineModel& m, std::uint64_t stamp) {
    ConnectionRecord* r = m.find(conn);
    if (!r) return;
    // The status is read before the next line moves the error away. An error without a status is
    // recorded as bad_unexpected_error.
    r->set_state(state_failed, error.status.value_or(bad_unexpected_error));
    r->last_error = std::move(error);
    r->failure = std::move(failure);
    r->trust_review.reset();
    r->change_stamp = stamp;
  });
}

}  // namespace opc
