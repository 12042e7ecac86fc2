#include "server/subscriptions/subscription.hpp"

namespace ua::server {

void MonitoredItem::enqueue(DataValue value) {
  const std::size_t capacity = std::max<std::uint32_t>(queue_size, 1);
  if (queue.size() < capacity) {
    queue.push_back(std::move(value));
    return;
  }
  if (discard_oldest) {
    queue.pop_front();
    queue.push_back(std::move(value));
    if (capacity > 1) {
      auto& remaining = queue.front();
      remaining.status = remaining.status.value_or(status::Good) | overflow_bits;
    } else {
      queue.back().status = queue.back().status.value_or(status::Good) | overflow_bits;
    }
    return;
  }
  value.status = value.status.value_or(status::Good) | overflow_bits;
  queue.back() = std::move(value);
}

void MonitoredItem::enqueue_event(Array<Variant> fields) {
  const std::size_t capacity = std::max<std::uint32_t>(queue_size, 1);
  EventFieldList e;
  e.client_handle = client_handle;
  e.event_fields = std::move(fields);
  if (events.size() >= capacity) {
    if (!discard_oldest) return;
    events.pop_front();
  }
  events.push_back(std::move(e));
}

void MonitoredItem::sample(SteadyTime now) {
  if (event_filter || mode == MonitoringMode::Disabled || now < next_sample) return;
  const auto period = std::chrono::duration_cast<SteadyTime::duration>(std::chrono::duration<double, std::milli>(sampling_ms));
  next_sample += period;
  if (next_sample <= now) next_sample = now + period;
  if (!fresh || !latest) return;
  fresh = false;
  if (!passes_data_change_filter(filter, deadband, last_queued, *latest)) return;
  last_queued = latest;
  enqueue(*latest);
}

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
