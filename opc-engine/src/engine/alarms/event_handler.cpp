// The handler of an event subscription: events that arrive before the filter result is known
// wait, in arrival order, and are applied once the field maps are set.
#include "engine/alarms/alarms.hpp"
#include "korv/log.hpp"
#include "opc/engine/subscriptions.hpp"

namespace opc {

void EventSubscriptionHandler::on_data(NotificationBatch batch) {
  if (!batch.status_change || (*batch.status_change & 0x80000000u) == 0) return;
  // The server may say so twice (a status change, then a refused Publish): heard once.
  if (lost_.exchange(true)) return;
  auto commands = commands_.lock();
  std::optional<cmd::CreateEventSubscription> again;
  shared_->write([&](EngineModel& m, std::uint64_t stamp) {
    ConnectionRecord* r = m.find(conn_);
    if (r == nullptr) return;
    if (EventSubscriptionEntry* e = r->find_event_subscription(sub_)) {
      e->recreate_due = true;
      e->server_subscription_id.reset();
      e->status = {EventSubscriptionStatus::Creating, 0};
      // While the connection is up no reconnect will create it again: it is sent now.
      if (commands && r->state == state_connected) {
        e->recreate_due = false;
        e->refresh = {};
        again = cmd::CreateEventSubscription{conn_, e->sub, e->notifier, e->publishing_ms, {e->fields, e->of_types}};
      }
    }
    r->events_stamp = stamp;
    r->change_stamp = stamp;
  });
  if (!again) return;
  korv::log_info("opc_engine::engine::alarms", "the server lost the event subscription; creating it again",
                 {{"sub", sub_text(sub_)}});
  commands->send(std::move(*again));
}

void EventSubscriptionHandler::on_events(std::uint32_t sequence_number, std::vector<std::vector<VariantValue>> events) {
  std::vector<EventField> all, accepted;
  {
    std::lock_guard lock(mutex_);
    if (!all_fields_) {
      pending_.push_back({sequence_number, std::move(events)});
      return;
    }
    all = *all_fields_;
    accepted = accepted_fields_;
  }
  apply_notification_message(*shared_, conn_, sub_, all, accepted, events);
}

void EventSubscriptionHandler::set_fields(std::vector<EventField> all_fields, std::vector<EventField> accepted_fields) {
  std::vector<Pending> waiting;
  {
    std::lock_guard lock(mutex_);
    all_fields_ = all_fields;
    accepted_fields_ = accepted_fields;
    waiting.swap(pending_);
  }
  for (const Pending& p : waiting) apply_notification_message(*shared_, conn_, sub_, all_fields, accepted_fields, p.events);
}

std::size_t EventSubscriptionHandler::pending_count() {
  std::lock_guard lock(mutex_);
  return pending_.size();
}

std::vector<EventField> accepted_fields(const std::vector<EventField>& fields,
                                        const std::vector<std::uint32_t>& select_results) {
  std::vector<EventField> out;
  for (std::size_t i = 0; i < fields.size(); ++i)
    if (i >= select_results.size() || (select_results[i] & 0x80000000u) == 0) out.push_back(fields[i]);
  return out;
}

}  // namespace opc
