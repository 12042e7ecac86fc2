// apply_data_batch: one data batch written into its subscription's items and message log under
// one write lock, the repaint asked for as the value wake set allows, and the applied values
// handed to a running recording.
#include <cmath>
#include <limits>

#include "engine/sub/sub.hpp"
#include "opc/codec/value_number.hpp"
#include "opc/recording/recorder.hpp"

namespace opc {

namespace {

constexpr std::int64_t ms_1601_to_1970 = 11644473600000;
constexpr std::uint32_t overflow_bit = 0x80;

bool is_bad(const std::optional<std::uint32_t>& status) { return status && (*status & 0x80000000u) != 0; }
std::uint32_t status_class(const std::optional<std::uint32_t>& status) { return status ? (*status & 0xFFFF0000u) : 0; }

// The value's ordering key: its server timestamp, else its source timestamp.
template <class Value>
std::optional<std::int64_t> timestamp_key(const Value& value) {
  return value.server_timestamp ? value.server_timestamp : value.source_timestamp;
}

// The chart's sample of a value: a finite number of a scalar whose status is not Bad.
std::optional<double> chart_number(const DataValue& value) {
  if (is_bad(value.status) || !value.value) return std::nullopt;
  const std::optional<double> d = variant_number(*value.value);
  if (!d || !std::isfinite(*d)) return std::nullopt;
  return d;
}

std::int64_t floor_div(std::int64_t a, std::int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

std::int64_t sample_time_ms(const DataValue& value, std::int64_t now_ms) {
  const std::optional<std::int64_t> ticks = timestamp_key(value);
  if (!ticks || *ticks == 0) return now_ms;
  return floor_div(*ticks, 10000) - ms_1601_to_1970;
}

void count_rate(ItemRecord& item, std::int64_t now_s) {
  std::int64_t& last = item.last_counted_second;
  auto slot = [](std::int64_t s) {
    const std::int64_t r = s % static_cast<std::int64_t>(rate_slot_count);
    return static_cast<std::size_t>(r < 0 ? r + static_cast<std::int64_t>(rate_slot_count) : r);
  };
  if (now_s > last) {
    const bool first = last == std::numeric_limits<std::int64_t>::min();
    const std::int64_t clear =
        first ? static_cast<std::int64_t>(rate_slot_count)
              : std::min<std::int64_t>(now_s - last, static_cast<std::int64_t>(rate_slot_count));
    for (std::int64_t i = 0; i < clear; ++i) item.rate_slots.clear(slot(now_s - i));
    last = now_s;
  }
  item.rate_slots.add_one(slot(std::max(now_s, last)));
}

RecordedValue recorded_value(const ItemRecord& item, const DataValue& value) {
  RecordedValue row;
  row.node = item.node;
  row.name = item.label;
  row.value.value = value.value;
  row.value.status = value.status;
  row.value.source_timestamp = value.source_timestamp;
  row.value.server_timestamp = value.server_timestamp;
  return row;
}

// The recording hand-off after the lock: a changed namespace array first. When it cannot be
// queued the sink forgets its array (the next batch sends it again) and the values behind it are
// dropped as well: the recorder would name their namespaces from the old array.
void hand_to_recording(RecordingSink& sink, bool namespaces_changed, const std::vector<std::string>& namespaces,
                       std::vector<RecordedValue> rows) {
  if (namespaces_changed && !sink.channel->try_send(RecordedNamespaces{namespaces})) {
    {
      std::lock_guard lock(sink.namespaces_mutex);
      sink.namespaces.clear();
    }
    if (!rows.empty()) sink.status->dropped_values.fetch_add(rows.size());
    return;
  }
  record_values(sink, namespaces, std::move(rows));
}

}  // namespace

void apply_data_batch(EngineShared& shared, ConnId conn, SubId sub, std::chrono::nanoseconds retention,
                      const NotificationBatch& batch) {
  std::shared_ptr<RecordingSink> sink = lookup_shared_by_id(shared, conn);
  std::vector<std::string> namespaces;
  std::vector<RecordedValue> rows;
  bool status_changed = false, namespaces_changed = false;
  shared.write_quietly([&](EngineModel& m, std::uint64_t stamp) {
    ConnectionRecord* r = m.find(conn);
    if (r == nullptr) return;
    SubscriptionRecord* s = r->find_subscription(sub);
    if (s == nullptr) return;
    if (sink) {
      namespaces = r->namespaces;
      std::lock_guard lock(sink->namespaces_mutex);
      if (sink->namespaces != namespaces) {
        sink->namespaces = namespaces;
        namespaces_changed = true;
      }
      rows.reserve(batch.changes.size());
    }

    const Stamp now = stamp_now();
    const std::int64_t now_ms = std::max<std::int64_t>(0, (now.time - ticks_1601_to_1970) / 10000);
    const std::int64_t now_s = now_ms / 1000;
    status_changed = batch.status_change.has_value();
    std::uint32_t overflows = 0;
    for (const ItemNotification& change : batch.changes) {
      ItemRecord* item = s->item(ItemHandle{change.client_handle});
      if (item == nullptr) continue;
      const DataValue& value = change.value;
      if (batch.republished) {
        const auto key = timestamp_key(value);
        const auto current = timestamp_key(item->value);
        if (key && current && *key < *current) continue;
      }
      if (sink) rows.push_back(recorded_value(*item, value));
      if (auto number = chart_number(value)) {
        item->samples.push({sample_time_ms(value, now_ms), *number}, item_sample_limit(item->sample_limit, s->items.size()));
      }
      if (status_class(value.status) != status_class(item->value.status)) status_changed = true;
      if (value.status && (*value.status & overflow_bit)) {
        if (item->overflows != std::numeric_limits<std::uint32_t>::max()) ++item->overflows;
        ++overflows;
        item->last_overflow = now.at;
      }
      count_rate(*item, now_s);
      if (item->updates > 0 && value.source_timestamp && value.server_timestamp && item->value.source_timestamp &&
          *value.source_timestamp != *item->value.source_timestamp)
        item->clock_skew_ms = (*value.source_timestamp - *value.server_timestamp) / 10000;
      item->value = value;
      ++item->updates;
      s->stamp_item(*item, stamp);
    }
    if (batch.republished && s->republished_count != UINT32_MAX) ++s->republished_count;
    if (batch.status_change) s->last_status_change = batch.status_change;
    // A Bad status ends the subscription on the server (a refused transfer after a restart):
    // the record stays, to be created again once the session is back.
    if (!batch.status_change || !is_bad(batch.status_change)) {
      // The server holds the subscription still: what happened before is over.
      s->link_lost = false;
      s->session_renewed = false;
    }
    if (batch.status_change && is_bad(batch.status_change)) {
      s->recreate_due = true;
      s->server_id.reset();
      s->state = {SubscriptionState::Creating, 0};
      for (ItemRecord& item : s->items) {
        item.server_item_id.reset();
        item.state = {SubscriptionState::Creating, 0};
        item.version = stamp;
      }
      s->stamp_all_items(stamp);
    }

    auto& log = s->message_log;
    while (!log.empty() && now.at - log.front().received_mono > retention) log.pop_front();
    if (!log.empty() && log.size() >= s->message_log_limit) log.pop_front();
    MessageLogEntry entry;
    entry.publish_time = batch.publish_time;
    entry.received_at = now.time;
    entry.received_mono = now.at;
    entry.publish_round_trip = batch.publish_round_trip;
    entry.sequence_number = batch.sequence_number;
    entry.value_count = static_cast<std::uint32_t>(std::min<std::size_t>(batch.changes.size(), UINT32_MAX));
    entry.overflow_count = overflows;
    entry.republished = batch.republished;
    entry.kind = entry.value_count != 0 ? MessageLogEntry::Data
                 : batch.status_change  ? MessageLogEntry::StatusChange
                                        : MessageLogEntry::KeepAlive;
    log.push_back(entry);
    s->version = stamp;
    r->change_stamp = stamp;
  });

  if (status_changed || shared.wakes_value(sub)) shared.wake_front_end();
  if (sink) hand_to_recording(*sink, namespaces_changed, namespaces, std::move(rows));
}

}  // namespace opc
