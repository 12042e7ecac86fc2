#include "model/subscription_rows.hpp"

#include <algorithm>
#include <cmath>

#include <malloc.h>

#include "model/notices.hpp"
#include "model/texts.hpp"
#include "model/text/value_text.hpp"

namespace opc::ui {
namespace {

constexpr std::int64_t stale_after_ms = 5001;
constexpr std::size_t rows_worth_trimming = 10'000;

// Whether the build's time is up (checked every 64 rows): a plant-sized list is built over a
// few frames instead of holding one up.
bool past_deadline(const LiveCaches& caches) {
  return caches.row_deadline && std::chrono::steady_clock::now() >= *caches.row_deadline;
}

std::uint8_t decimals_for(const NodeDetail* detail, const SharedValue& value) {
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

// Fills `row` from the item: everything when `whole`, else only what an update of the item
// changes (its value, status, times, sampling and label), the node's names and details kept.
void fill_row(SubscriptionRow& row, const LiveSession& session, const IndexCache* index,
              const SubscriptionRecord& sub, const ItemRecord& item, bool chart_open, bool whole) {
  const NodeDetail* detail = nullptr;
  if (session.node_details && !session.node_details->nodes.empty()) {
    if (auto found = session.node_details->nodes.find(item.node); found != session.node_details->nodes.end()) {
      detail = &found->second;
    }
  }
  if (whole) {
    row = SubscriptionRow{};
    if (index != nullptr && index->paths && !index->paths->empty()) {
      if (auto found = index->paths->find(item.node); found != index->paths->end()) {
        row.browse_path = found->second.path;
        row.caption = found->second.caption;
      }
    }
    if (detail != nullptr) {
      row.description = detail->description;
      row.unit = detail->unit;
      row.writable = detail->writable;
    }
    row.node = item.node;
    row.handle = item.handle.value;
  }
  if (row.display_name != item.label) row.display_name = item.label;
  if (item.state.kind == SubscriptionState::Failed) row.status = item.state.status;
  else if (item.value.status) row.status = *item.value.status;
  else row.status = item.updates > 0 ? 0 : bad_waiting_for_initial_data;
  row.server_ms = item.value.server_timestamp ? ticks_to_unix_ms(*item.value.server_timestamp) : 0;
  row.source_ms = item.value.source_timestamp ? ticks_to_unix_ms(*item.value.source_timestamp) : row.server_ms;
  row.clock_skew_ms = item.clock_skew_ms;
  const double requested = item.sampling_ms >= 0 ? item.sampling_ms : sub.requested_publishing_ms;
  row.requested_sampling_ms = whole_ms(requested);
  row.granted_sampling_ms = item.revised ? whole_ms(item.revised->sampling_ms) : row.requested_sampling_ms;
  if (chart_open) {
    row.history = History(item.samples.in_order());
  } else {
    row.history = History();
  }
  row.history_count = row.history->size();
  row.value = static_cast<std::optional<VariantValue>>(item.value.value);
  row.decimals = decimals_for(detail, row.value);
  row.revision = item.version;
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
  return static_cast<float>(static_cast<double>(count) / std::clamp(since_oldest, 1.0, 5.0));
}

}  // namespace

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
  const std::uint64_t details_version = session.node_details ? session.node_details->version : 0;
  const std::uint32_t details_stamp = RowStamp::of(details_version);
  const std::uint32_t index_stamp = RowStamp::of(index_build);
  for (const LiveSessionSubscription& entry : session.subscriptions) {
    const SubscriptionRecord* sub = record.find_subscription(entry.sub);
    if (sub == nullptr) continue;
    SubscriptionModel model;
    model.name = entry.name;
    model.id = entry.sub.value;
    // The rows the previous model gave back, in the items' order: a row whose stamp still holds
    // is kept where it is, any other is built afresh in its place.
    SubscriptionRows& kept = caches.rows[RowKey{session.profile_id, entry.sub.value}];
    kept.conn = record.conn.value;
    std::vector<SubscriptionRow> rows = std::move(kept.rows);
    kept.rows.clear();
    RowTally& tally = kept.tally;
    if (rows.size() != kept.stamps.size()) {
      rows.clear();
      kept.stamps.clear();
      tally.clear();
      tally.counted();
      kept.complete = false;
      kept.swept = 0;
    }
    const std::size_t count = sub->items.size();
    // Rows of items gone leave the counts with them.
    if (rows.size() > count) {
      for (std::size_t i = count; i < rows.size(); ++i) tally.change(i, row_kinds(rows[i]), 0);
      rows.resize(count);
      kept.stamps.resize(count);
    }
    // What every row is made from besides its item: the details, the index and the chart.
    const bool same_targets = kept.details_version == details_version && kept.index_build == index_build &&
                              kept.chart_open == entry.chart_open;
    // The rows are whole and made with these: only the items' versions (and the shown ages) can
    // have moved since.
    const bool all_else_same = kept.complete && rows.size() == count && same_targets;
    const bool unchanged = all_else_same && tally.aging.empty() && kept.sub_version == sub->version;
    bool out_of_time = false;
    std::size_t visited_here = 0;
    // Brings row `i` up to its item, or, out of time, leaves it and the rest for a later build
    // (false). The row's age since its last update is set unless left.
    auto visit = [&](std::size_t i) {
      // Every build looks at 64 rows at least, so a list fills however long the rest took.
      if (visited_here >= 64 && (visited_here & 63) == 0 && past_deadline(caches)) out_of_time = true;
      if (out_of_time) return false;
      ++visited_here;
      ++caches.rows_visited;
      const ItemRecord& item = sub->items[i];
      RowStamp& stamp = kept.stamps[i];
      SubscriptionRow& row = rows[i];
      const bool same_item = stamp.built && row.handle == item.handle.value;
      const bool reusable = same_item && row.revision == item.version && stamp.details == details_stamp &&
                            stamp.index_build == index_stamp && (stamp.with_history || !entry.chart_open);
      if (!reusable) {
        // The same node, details and index: only what the item's update changed is filled in.
        const bool whole = !same_item || stamp.details != details_stamp || stamp.index_build != index_stamp;
        ++caches.rows_built;
        fill_row(row, session, index, *sub, item, entry.chart_open, whole);
        stamp.details = details_stamp;
        stamp.with_history = entry.chart_open ? 1 : 0;
        stamp.index_build = index_stamp;
        stamp.built = 1;
      }
      const std::int64_t age = now_ms - row.server_ms;
      if ((row.status >> 30) == 1 && row.server_ms != 0 && age >= stale_after_ms) row.gateway_last_change_ms = age;
      else row.gateway_last_change_ms.reset();
      return true;
    };
    // Row `i` brought up to date with the counts kept in step; false when left for later.
    auto update = [&](std::size_t i) {
      const std::uint8_t before = kept.stamps[i].built ? row_kinds(rows[i]) : 0;
      if (!visit(i)) return false;
      tally.change(i, before, row_kinds(rows[i]));
      return true;
    };
    // Only what changed since the last build, when the engine says what: the items that took a
    // version since, and the rows whose age is shown.
    const auto changed = !unchanged && all_else_same ? sub->changes.since(kept.sub_version) : std::nullopt;
    if (changed) {
      // A build cut short goes on from where the last one stopped, with the same version.
      std::size_t k = std::min(kept.changes_done, changed->size());
      for (; k < changed->size(); ++k) {
        const std::uint32_t i = (*changed)[k];
        if (i < count && !update(i)) break;
      }
      kept.changes_done = k;
      if (!out_of_time && !tally.aging.empty()) {
        const std::vector<std::uint32_t> aging = tally.aging;  // a row may stop aging on the way
        for (std::uint32_t i : aging)
          if (!update(i)) break;
      }
      tally.refill(rows);
      if (out_of_time) {
        caches.rows_pending = true;
      } else {
        kept.sub_version = sub->version;
        kept.changes_done = 0;
      }
    } else if (!unchanged) {
      // A pass over every row: begun afresh when what every row is made from moved, else the
      // one under way goes on where the last build stopped.
      if (kept.complete || !same_targets || kept.swept == 0) {
        kept.swept = 0;
        kept.sweep_version = sub->version;
        kept.details_version = details_version;
        kept.index_build = index_build;
        kept.chart_open = entry.chart_open;
      }
      kept.complete = false;
      std::size_t i = std::min(kept.resume, rows.size());
      if (count > rows.size()) {
        rows.reserve(count);
        kept.stamps.reserve(count);
      }
      while (kept.swept < count) {
        if (i >= count) i = 0;
        const bool added = i == rows.size();
        if (added) {
          rows.emplace_back();
          kept.stamps.emplace_back();
        }
        if (!update(i)) {
          if (added) {
            rows.pop_back();
            kept.stamps.pop_back();
          }
          break;
        }
        ++i;
        ++kept.swept;
      }
      kept.resume = i < count ? i : 0;
      tally.refill(rows);
      if (kept.swept >= count) {
        kept.complete = true;
        kept.swept = 0;
        kept.sub_version = kept.sweep_version;
        kept.changes_done = 0;
        // Items that took a version while the pass went on are looked at by the next build.
        if (kept.sub_version != sub->version) caches.rows_pending = true;
      } else {
        caches.rows_pending = true;
      }
    }
    model.not_good = kept.tally.not_good_rows();
    model.notice_rows = kept.tally.notice_rows();
    model.rows = std::move(rows);
    model.publishing_ms = whole_ms(sub->requested_publishing_ms);
    model.revised_publishing_ms =
        sub->revised_publishing_ms ? whole_ms(*sub->revised_publishing_ms) : model.publishing_ms;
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
  // The rows of subscriptions the session no longer has go with them.
  std::size_t let_go = 0;
  std::erase_if(caches.rows, [&](const auto& e) {
    const bool gone = e.first.first == session.profile_id &&
                      std::none_of(session.subscriptions.begin(), session.subscriptions.end(),
                                   [&](const LiveSessionSubscription& s) { return s.sub.value == e.first.second; });
    if (gone) let_go += e.second.stamps.size();
    return gone;
  });
#ifdef __GLIBC__
  // A plant-sized list's rows were many small blocks: the pages they held go back to the
  // system instead of staying with the process.
  if (let_go >= rows_worth_trimming) ::malloc_trim(0);
#endif
  return out;
}

}  // namespace opc::ui
