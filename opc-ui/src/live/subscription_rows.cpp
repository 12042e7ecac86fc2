/*
 * Builds the subscription models of one connection, reusing rows from LiveCaches while their
 * stamps still match. For each subscription of the session that the engine record also has,
 * subscription_models goes through the items, takes a cached row or has build_row make one, and
 * copies it into the model. The age of an uncertain value depends on the current time, so it is
 * worked out afterwards on the copy and never stored in the cache.
 */
#include "live/subscription_rows.hpp"

#include <algorithm>
#include <cmath>

#include "live/texts.hpp"
#include "recordings/value_text.hpp"

namespace opc::ui {
namespace {

// Ages are whole milliseconds compared with >=, so 5000 is not yet stale and 5001 is.
constexpr std::int64_t stale_after_ms = 5001;

// A range of 0 to 1500 gives 0 decimals, 0 to 100 gives 1, 0 to 5 gives 2. An integer value
// overrides that with 0, and no range means 2.
std::uint8_t decimals_for(const NodeDetail* detail, const std::optional<VariantValue>& value) {
  std::uint8_t decimals = 2;
  if (detail != nullptr && detail->eu_range) {
    const double span = detail->eu_range->second - detail->eu_range->first;
    decimals = span >= 1000 ? 0 : span >= 10 ? 1 : 2;
  }
  if (value) {
    if (const WireValue* scalar = value->as_scalar(); scalar != nullptr && is_integer_value(*scalar)) decimals = 0;
  }
  return decimals;
}

SubscriptionRow build_row(const LiveCaches& caches, const LiveSession& session, const IndexCache* index,
                          const SubscriptionRecord& sub, const ItemRecord& item, bool chart_open) {
  SubscriptionRow row;
  if (index != nullptr && index->paths && !index->paths->empty()) {
    if (auto found = index->paths->find(item.node); found != index->paths->end()) {
      row.browse_path = found->second.path;
      row.caption = found->second.caption;
    }
  }
  row.display_name = item.label;
  // A failed item shows its own failure ahead of any status that came with a value. An item with
  // updates but no status counts as 0, which is Good.
  if (item.state.kind == SubscriptionState::Failed) row.status = item.state.status;
  else if (item.value.status) row.status = *item.value.status;
  else row.status = item.updates > 0 ? 0 : bad_waiting_for_initial_data;
  row.server_ms = item.value.server_timestamp ? ticks_to_unix_ms(*item.value.server_timestamp) : 0;
  row.source_ms = item.value.source_timestamp ? ticks_to_unix_ms(*item.value.source_timestamp) : row.server_ms;
  row.clock_skew_ms = item.clock_skew_ms;
  // A negative sampling interval means the publishing interval: -1 with 500 publishing gives 500.
  const double requested = item.sampling_ms >= 0 ? item.sampling_ms : sub.requested_publishing_ms;
  row.requested_sampling_ms = whole_ms(requested);
  row.granted_sampling_ms = item.revised ? whole_ms(item.revised->sampling_ms) : row.requested_sampling_ms;
  // Samples are copied only for an open chart; other rows share one empty list.
  if (chart_open) {
    row.history = std::make_shared<const std::vector<Sample>>(item.samples.begin(), item.samples.end());
  } else {
    row.history = caches.empty_history;
  }
  row.history_count = row.history->size();
  const NodeDetail* detail = nullptr;
  if (session.node_details && !session.node_details->nodes.empty()) {
    if (auto found = session.node_details->nodes.find(item.node); found != session.node_details->nodes.end()) {
      detail = &found->second;
    }
  }
  if (detail != nullptr) {
    row.description = detail->description;
    row.unit = detail->unit;
    row.writable = detail->writable;
  }
  row.value = item.value.value;
  row.decimals = decimals_for(detail, row.value);
  row.node = item.node;
  row.revision = item.version;
  row.handle = item.handle.value;
  // Comes last because the text is made from the row itself, whose value and decimals must already
  // be set.
  row.value_text = value_cell_text(row).text;
  return row;
}

float notification_rate(const SubscriptionRecord& sub, std::chrono::steady_clock::time_point now) {
  if (sub.message_log.empty()) return 0;
  std::uint64_t count = 0;
  for (auto it = sub.message_log.rbegin(); it != sub.message_log.rend(); ++it) {
    if (now - it->received_mono > std::chrono::seconds(5)) break;
    count += it->value_count;
  }
  const double since_oldest =
      std::chrono::duration<double>(now - sub.message_log.front().received_mono).count();
  // In a log longer than 5 seconds, 40 recent values give 8 per second. A log 2 seconds old
  // divides by 2, and the floor of 1 keeps a log just begun from showing a huge rate.
  return static_cast<float>(static_cast<double>(count) / std::clamp(since_oldest, 1.0, 5.0));
}

}  // namespace

// NaN, infinities and negatives give 0, and finite values too big for 32 bits are capped, since
// casting them would be undefined.
std::uint32_t whole_ms(double ms) {
  if (!std::isfinite(ms) || ms <= 0) return 0;
  const double rounded = std::round(ms);
  return rounded >= 4294967295.0 ? 4294967295u : static_cast<std::uint32_t>(rounded);
}

std::vector<SubscriptionModel> subscription_models(LiveCaches& caches, const LiveSession& session,
                                                   const ConnectionRecord& record, std::int64_t now_ms,
                                                   std::chrono::steady_clock::time_point now) {
  std::vector<SubscriptionModel> out;
  const IndexCache* index = nullptr;
  if (auto found = caches.indexes.find(record.conn.value); found != caches.indexes.end()) index = &found->second;
  const std::uint64_t index_build = index != nullptr && index->nodes ? index->nodes->build : 0;
  for (const LiveSessionSubscription& entry : session.subscriptions) {
    const SubscriptionRecord* sub = record.find_subscription(entry.sub);
    if (sub == nullptr) continue;
    SubscriptionModel model;
    model.name = entry.name;
    model.id = entry.sub.value;
    model.rows.reserve(sub->items.size());
    for (const ItemRecord& item : sub->items) {
      const RowKey key{record.conn.value, entry.sub.value, item.handle.value};
      auto cached = caches.rows.find(key);
      // A row built with history also serves when the chart is closed, but one built without it is
      // rebuilt once the chart opens.
      const bool reusable = cached != caches.rows.end() && cached->second.revision == item.version &&
                            cached->second.session_generation == session.generation &&
                            cached->second.index_build == index_build &&
                            (cached->second.with_history || !entry.chart_open);
      if (!reusable) {
        ++caches.rows_built;
        CachedRow fresh{build_row(caches, session, index, *sub, item, entry.chart_open), item.version,
                        session.generation, index_build, entry.chart_open};
        cached = caches.rows.insert_or_assign(key, std::move(fresh)).first;
      }
      SubscriptionRow& row = model.rows.emplace_back(cached->second.row);
      const std::int64_t age = now_ms - row.server_ms;
      // The top two bits of an OPC UA status are its severity, and 1 is Uncertain. A server time
      // of 0 means none was given and would otherwise look like decades of age.
      if ((row.status >> 30) == 1 && row.server_ms != 0 && age >= stale_after_ms) row.gateway_last_change_ms = age;
      else row.gateway_last_change_ms.reset();
    }
    model.publishing_ms = whole_ms(sub->requested_publishing_ms);
    model.revised_publishing_ms =
        sub->revised_publishing_ms ? whole_ms(*sub->revised_publishing_ms) : model.publishing_ms;
    // Searches from the newest entry back, so the first data message found has the latest sequence
    // number.
    for (auto it = sub->message_log.rbegin(); it != sub->message_log.rend(); ++it) {
      if (it->kind == MessageLogEntry::Data) {
        model.last_sequence = it->sequence_number;
        break;
      }
    }
    model.values_per_second = notification_rate(*sub, now);
    model.republished = sub->republished_count;
    model.recreated = sub->recreated;
    model.recreated_after = sub->recreated_after;
    out.push_back(std::move(model));
  }
  return out;
}

}  // namespace opc::ui
