/*
 * Takes a monitored item's values from arrival to queue. offer() keeps the newest value, cut to
 * the item's range, and sample() queues it once the item is due and the filter lets it through.
 * Events skip this path and are queued directly.
 */
#include "server/subscriptions/subscription.hpp"

#include "server/index_range.hpp"

namespace ua::server {

ItemExtras& MonitoredItem::extras_made() {
  if (!extras) extras = std::make_unique<ItemExtras>();
  return *extras;
}

void MonitoredItem::set_filter(const ValueFilter& f) {
  trigger = f.trigger;
  if (f.deadband) {
    auto& x = extras_made();
    x.deadband = true;
    x.absolute_deadband = f.absolute_deadband;
    return;
  }
  if (!extras) return;
  extras->deadband = false;
  extras->absolute_deadband = 0;
  // The extras are freed once nothing uses them, so a plain item carries no allocation for them.
  if (!extras->event && !extras->range) extras.reset();
}

void MonitoredItem::enqueue_event(Array<Variant> fields) {
  EventPart* event = this->event();
  if (!event) return;
  const std::size_t capacity = std::max<std::uint32_t>(queue_size, 1);
  EventFieldList e;
  e.client_handle = client_handle;
  e.event_fields = std::move(fields);
  auto& events = event->queue;
  if (events.size() >= capacity) {
    // With room for two and A, B queued, an arriving C leaves B, C when the oldest is discarded,
    // else A, B.
    if (!discard_oldest) return;
    events.pop_front();
  }
  events.push_back(std::move(e));
}

void MonitoredItem::offer(const HeldValue& value) {
  fresh = true;
  const NumericRange* range = this->range();
  if (!range) {
    latest = value;
    return;
  }
  // As a Read of the range gives it: the picked part, or the status alone.
  DataValue v = value.get();
  if (v.value) {
    auto picked = apply_range(*v.value, *range);
    if (!picked) {
      DataValue refused;
      refused.status = picked.error();
      latest = HeldValue(std::move(refused));
      return;
    }
    v.value = std::move(*picked);
  }
  latest = HeldValue(std::move(v));
}

void MonitoredItem::sample(SteadyTime now) {
  if (event() || mode == MonitoringMode::Disabled || now < next_sample) return;
  const auto period = std::chrono::duration_cast<SteadyTime::duration>(std::chrono::duration<double, std::milli>(sampling_ms));
  next_sample += period;
  // Missed periods are skipped: due at 100 with period 50, a call at 120 gives 150, one at 180
  // gives 230.
  if (next_sample <= now) next_sample = now + period;
  if (!fresh || !latest) return;
  // Cleared before the filter, so a rejected value is not tried again.
  fresh = false;
  if (!passes_value_filter(filter(), queue.last(), latest)) return;
  // The item and its queue share one value: a copy in place, or another hold on a shared one.
  enqueue(latest);
}

// Neither meets both conditions and loses both stamps.
DataValue MonitoredItem::shaped(DataValue v) const {
  if (timestamps == TimestampsToReturn::Server || timestamps == TimestampsToReturn::Neither) {
    v.source_timestamp.reset();
    v.source_picoseconds.reset();
  }
  if (timestamps == TimestampsToReturn::Source || timestamps == TimestampsToReturn::Neither) {
    v.server_timestamp.reset();
    v.server_picoseconds.reset();
  }
  return v;
}

}  // namespace ua::server
