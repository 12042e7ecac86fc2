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
void fill_row(SubscriptionRow& row, const LiveCaches& caches, const LiveSession& session, const IndexCache* index,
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
    row.history = std::make_shared<const std::vector<Sample>>(item.samples.in_order());
  } else {
    row.history = caches.empty_history;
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
  const auto generation = static_cast<std::uint32_t>(session.generation);
  const auto index_stamp = static_cast<std::uint32_t>(index_build);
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
    if (rows.size() != kept.stamps.size()) {
      rows.clear();
      kept.stamps.clear();
    }
    // The rows are whole and made with this session, index and chart: only the items' versions
    // (and the shown ages) can have moved since.
    const bool all_else_same = kept.complete && rows.size() == sub->items.size() &&
                               kept.session_generation == session.generation && kept.index_build == index_build &&
                               kept.chart_open == entry.chart_open;
    const bool unchanged = all_else_same && kept.tally.aging.empty() && kept.sub_version == sub->version;
    // A list filled for the first time grows by the rows each build makes, so a build cut
    // short by its time neither makes nor destroys the rows it leaves for later.
    const std::size_t count = sub->items.size();
    if (kept.filled || rows.size() > count) {
      rows.resize(count);
      kept.stamps.resize(count);
    } else {
      rows.reserve(count);
      kept.stamps.reserve(count);
    }
    bool out_of_time = false;
    std::size_t built_here = 0;
    enum class Visit { done, waits, stopped };
    // Brings row `i` up to its item, or leaves it as it was for a later build (`waits`), or, out
    // of time before a row never built, stops the build (when `may_stop`). The row's age since
    // its last update is set unless it stopped.
    auto visit = [&](std::size_t i, bool may_stop) {
      ++caches.rows_visited;
      const ItemRecord& item = sub->items[i];
      RowStamp& stamp = kept.stamps[i];
      const bool reusable = stamp.built && stamp.handle == item.handle.value && stamp.revision == item.version &&
                            stamp.session_generation == generation && stamp.index_build == index_stamp &&
                            (stamp.with_history || !entry.chart_open);
      SubscriptionRow& row = rows[i];
      Visit done = Visit::done;
      if (!reusable) {
        const bool same_item = stamp.built && stamp.handle == item.handle.value;
        // Every build makes 64 rows at least, so a list fills however long the rest took.
        if (built_here >= 64 && (built_here & 63) == 0 && past_deadline(caches)) out_of_time = true;
        if (out_of_time && !same_item && may_stop) return Visit::stopped;
        // While the rows are filled for the first time, one built before is shown as it was
        // and the time goes to the rows never built: a node table that changes every frame
        // (the details pass of a plant-sized list answering) would otherwise have each build
        // make the first rows again and never reach the last.
        if ((out_of_time || !kept.filled) && same_item) {
          done = Visit::waits;
        } else {
          // The same node, session and index: only what the item's update changed is filled in.
          const bool whole =
              !same_item || stamp.session_generation != generation || stamp.index_build != index_stamp;
          ++caches.rows_built;
          ++built_here;
          fill_row(row, caches, session, index, *sub, item, entry.chart_open, whole);
          stamp = RowStamp{item.version, generation, index_stamp, item.handle.value, entry.chart_open, true};
        }
      }
      const std::int64_t age = now_ms - row.server_ms;
      if ((row.status >> 30) == 1 && row.server_ms != 0 && age >= stale_after_ms) row.gateway_last_change_ms = age;
      else row.gateway_last_change_ms.reset();
      return done;
    };
    RowTally& tally = kept.tally;
    // Only what changed since the last build, when the engine says what: the items that took a
    // version since, and the rows whose age is shown.
    const auto changed = !unchanged && all_else_same ? sub->changes.since(kept.sub_version) : std::nullopt;
    if (changed) {
      auto update = [&](std::size_t i) {
        if (i >= count) return;
        const std::uint8_t before = row_kinds(rows[i]);
        if (visit(i, false) == Visit::waits) caches.rows_pending = true;
        tally.change(i, before, row_kinds(rows[i]));
      };
      for (std::uint32_t i : *changed) {
        if (out_of_time) break;
        update(i);
      }
      if (!out_of_time && !tally.aging.empty()) {
        const std::vector<std::uint32_t> aging = tally.aging;  // a row may stop aging on the way
        for (std::uint32_t i : aging) update(i);
      }
      tally.refill(rows);
      // Out of time: the next build starts again from the same version, the rows done here
      // kept as they are.
      if (out_of_time) caches.rows_pending = true;
      else kept.sub_version = sub->version;
    } else if (!unchanged) {
      tally.clear();
      const std::size_t start = kept.filled && kept.resume < count ? kept.resume : 0;
      std::optional<std::size_t> left_from;  // the first row left for a later build
      bool truncated = false;
      for (std::size_t k = 0; k < count; ++k) {
        const std::size_t i = (start + k) % count;
        if (i == rows.size()) {
          rows.emplace_back();
          kept.stamps.emplace_back();
        }
        const Visit done = visit(i, start == 0);
        if (done == Visit::stopped) {
          // Out of time before a row never built: the rows from here on come in the next frames.
          rows.resize(i);
          kept.stamps.resize(i);
          caches.rows_pending = true;
          truncated = true;
          break;
        }
        if (done == Visit::waits) {
          caches.rows_pending = true;
          if (!left_from) left_from = i;
        }
        tally.add(i, row_kinds(rows[i]));
      }
      tally.counted();
      kept.filled = !truncated;
      kept.resume = left_from.value_or(0);
      kept.complete = !out_of_time && !left_from;
      kept.sub_version = sub->version;
      kept.session_generation = session.generation;
      kept.index_build = index_build;
      kept.chart_open = entry.chart_open;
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
