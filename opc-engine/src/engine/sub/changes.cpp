// What changes or removes existing subscriptions and items: ModifySubscription, SetPublishing,
// DeleteSubscription, ModifyItems and RemoveItems. Each looks its records up, calls one service
// with no lock held, then writes what the server accepted.
#include <cmath>

#include "engine/sub/sub.hpp"
#include "stack/services.hpp"

namespace opc {

namespace {

// The top bit of an OPC UA status marks it Bad, so 0x80090000 counts as bad while an Uncertain
// 0x40000000 passes as accepted.
bool is_bad(std::uint32_t status) { return (status & 0x80000000u) != 0; }

// The subscription's facts copied out under the read lock; none when it is not there.
template <class F>
auto look_up(SubscriptionTaskContext& context, SubId sub, F&& copy) {
  // What `copy` returns must own its data, since the record may change or go once the lock is
  // released and the callers then suspend. An empty result means the connection or the
  // subscription is gone. A copied field that is itself optional gives two levels: the outer one
  // says the record exists, the inner one that it has a server id.
  return context.shared->read([&](const EngineModel& m) {
    const ConnectionRecord* r = m.find(context.conn);
    const SubscriptionRecord* s = r ? r->find_subscription(sub) : nullptr;
    using Copy = decltype(copy(*s));
    return s ? std::optional<Copy>(copy(*s)) : std::optional<Copy>();
  });
}

template <class F>
void update(SubscriptionTaskContext& context, SubId sub, F&& change) {
  write_subscription(*context.shared, context.conn, sub, std::forward<F>(change));
}

void report(SubscriptionTaskContext& context, std::string text, std::optional<std::uint32_t> status = std::nullopt) {
  report_sub_error(*context.shared, context.conn, {std::move(text), status});
}
void unknown(SubscriptionTaskContext& context, SubId sub) { report(context, "unknown subscription: " + sub_text(sub)); }
void not_active(SubscriptionTaskContext& context, SubId sub) {
  report(context, "subscription " + sub_text(sub) + " is not active");
}

}  // namespace

// Chooses the counts to send with a new publishing interval: the server's last revised ones, else
// the defaults given. The lifetime is raised to at least three times the keep-alive, as OPC UA
// requires: keep-alive 10 with lifetime 20 gives 10 and 30, while lifetime 100 stays 100.
KeepAliveCounts modify_counts(std::optional<std::uint32_t> revised_keep_alive,
                              std::optional<std::uint32_t> revised_lifetime, std::uint32_t default_keep_alive,
                              std::uint32_t default_lifetime) {
  const std::uint32_t keep_alive = revised_keep_alive.value_or(default_keep_alive);
  std::uint32_t lifetime = revised_lifetime.value_or(default_lifetime);
  // 1,431,655,765 times 3 is exactly the largest 32-bit value. One more would wrap round to 2, so
  // above that bound the lifetime is pinned to the maximum instead of multiplied.
  if (keep_alive > 1'431'655'765u) lifetime = 4'294'967'295u;
  else lifetime = std::max(lifetime, keep_alive * 3);
  return {keep_alive, lifetime};
}

// Only the publishing interval is the caller's choice. ModifySubscription carries every parameter,
// so the counts, the notification limit and the priority are sent again from the record to keep
// them from being changed by the way. Any failure is reported and leaves the record as it was.
asio::awaitable<void> on_modify_subscription(SubscriptionTaskContext& context, SubId sub, double publishing_ms) {
  struct Facts {
    std::optional<std::uint32_t> server_id, keep_alive, lifetime;
    std::uint32_t max_notifications = 0;
    std::uint8_t priority = 0;
  };
  auto facts = look_up(context, sub, [](const SubscriptionRecord& s) {
    return Facts{s.server_id, s.revised_keep_alive, s.revised_lifetime, s.max_notifications, s.priority};
  });
  if (!facts) co_return unknown(context, sub);
  // A record without a server id names nothing the server could modify, so the request ends here
  // instead of waiting for a session.
  if (!facts->server_id) co_return not_active(context, sub);
  const KeepAliveCounts counts =
      modify_counts(facts->keep_alive, facts->lifetime, context.keep_alive_count, context.lifetime_count);
  auto session = co_await wait_for_session(context.shared, context.session, context.conn);
  if (!session) co_return report_sub_error(*context.shared, context.conn, session.error());
  // This shared pointer keeps the session alive in the coroutine's frame while the call is
  // suspended.
  std::shared_ptr<SessionHandle> handle = *session;
  auto granted = co_await stack_modify_subscription(*handle->session, *facts->server_id, publishing_ms, counts.lifetime,
                                                    counts.keep_alive, facts->max_notifications, facts->priority);
  if (!granted) co_return report_sub_error(*context.shared, context.conn, granted.error());
  // The record is found again by its id, because no lock was held during the call and the earlier
  // reference may no longer hold. Requested and revised values are stored side by side; the
  // revised counts are what the next modification starts from.
  update(context, sub, [&](ConnectionRecord&, SubscriptionRecord& s, std::uint64_t stamp) {
    s.requested_publishing_ms = publishing_ms;
    s.revised_publishing_ms = granted->revised_publishing_ms;
    s.revised_keep_alive = granted->revised_keep_alive;
    s.revised_lifetime = granted->revised_lifetime;
    s.requested_keep_alive = counts.keep_alive;
    s.requested_lifetime = counts.lifetime;
    s.version = stamp;
  });
}

asio::awaitable<void> on_set_publishing(SubscriptionTaskContext& context, SubId sub, bool enabled) {
  auto server_id = look_up(context, sub, [](const SubscriptionRecord& s) { return s.server_id; });
  // The outer optional is tested first for a missing record, then the inner one for a record the
  // server has no id for.
  if (!server_id) co_return unknown(context, sub);
  if (!*server_id) co_return not_active(context, sub);
  auto session = co_await wait_for_session(context.shared, context.session, context.conn);
  if (!session) co_return report_sub_error(*context.shared, context.conn, session.error());
  std::shared_ptr<SessionHandle> handle = *session;
  std::vector<std::uint32_t> ids{**server_id};
  auto results = co_await stack_set_publishing_mode(*handle->session, std::move(ids), enabled);
  if (!results) co_return report_sub_error(*context.shared, context.conn, results.error());
  // One id was sent, so the first status is this subscription's. The service call can succeed as a
  // whole and still refuse the subscription, hence the second check before the flag is stored.
  const std::uint32_t outcome = results->front();
  if (is_bad(outcome)) co_return report(context, "SetPublishingMode refused for " + sub_text(sub), outcome);
  update(context, sub, [&](ConnectionRecord&, SubscriptionRecord& s, std::uint64_t stamp) {
    s.publishing_enabled = enabled;
    s.version = stamp;
  });
}

// The local record goes whatever the server answers: a missing session, a failed call or a refusal
// is reported, and control still reaches the removal at the end. Only an unknown subscription
// returns early.
asio::awaitable<void> on_delete_subscription(SubscriptionTaskContext& context, SubId sub) {
  auto server_id = look_up(context, sub, [](const SubscriptionRecord& s) { return s.server_id; });
  if (!server_id) co_return unknown(context, sub);
  // Without a server id there is nothing to delete remotely, so the record is dropped with no
  // session awaited.
  if (*server_id) {
    auto session = co_await wait_for_session(context.shared, context.session, context.conn);
    if (!session) {
      report_sub_error(*context.shared, context.conn, session.error());
    } else {
      std::shared_ptr<SessionHandle> handle = *session;
      auto outcome = co_await stack_delete_subscription(*handle->session, **server_id);
      if (!outcome) report_sub_error(*context.shared, context.conn, outcome.error());
      else if (*outcome && is_bad(**outcome)) report(context, "DeleteSubscriptions refused for " + sub_text(sub), **outcome);
    }
  }
  // The connection is looked up afresh, since it may have been removed while the call was
  // suspended. Its own stamp is set because the subscription's record, with its version, no longer
  // exists to show the change.
  context.shared->write([&](EngineModel& m, std::uint64_t stamp) {
    ConnectionRecord* r = m.find(context.conn);
    if (r == nullptr) return;
    std::erase_if(r->subscriptions, [&](const SubscriptionRecord& s) { return s.sub == sub; });
    r->change_stamp = stamp;
  });
}

// Changes the sampling interval and queue size of several items in one call. Handles that cannot
// be modified are reported and left out, and the others still go to the server. Entries, request
// items and results share one order, which is how each answer finds its item.
asio::awaitable<void> on_modify_items(SubscriptionTaskContext& context, SubId sub, std::vector<ItemChange> changes) {
  struct Entry {
    std::uint32_t server_item_id = 0;
    ItemHandle handle;
    double sampling_ms = 0;
    std::uint32_t queue_size = 0;
  };
  struct Facts {
    std::optional<std::uint32_t> server_id;
    std::vector<Entry> entries;
    std::vector<ItemHandle> missing;
  };
  auto facts = look_up(context, sub, [&](const SubscriptionRecord& s) {
    Facts f{s.server_id, {}, {}};
    for (const ItemChange& change : changes) {
      const ItemRecord* item = s.item(change.handle);
      // An item can be on record and yet have no server id, for instance when its creation failed.
      // It is treated like an unknown handle.
      if (item == nullptr || !item->server_item_id) {
        f.missing.push_back(change.handle);
        continue;
      }
      // A field the change leaves unset takes the item's recorded request, not the server's
      // revised value. A change giving only a sampling of 500 ms to an item with queue size 10
      // sends 500 and 10.
      f.entries.push_back({*item->server_item_id, change.handle, change.sampling_ms.value_or(item->sampling_ms),
                           change.queue_size.value_or(item->queue_size)});
    }
    return f;
  });
  if (!facts) co_return unknown(context, sub);
  // Tested before the missing handles are reported, so an inactive subscription gives one error
  // and not one for each item.
  if (!facts->server_id) co_return not_active(context, sub);
  for (ItemHandle handle : facts->missing)
    report(context, item_text(handle) + " is not an item of " + sub_text(sub) + " that exists on the server");
  if (facts->entries.empty()) co_return;
  auto session = co_await wait_for_session(context.shared, context.session, context.conn);
  if (!session) co_return report_sub_error(*context.shared, context.conn, session.error());
  std::shared_ptr<SessionHandle> handle = *session;
  ua::ModifyMonitoredItemsRequest request;
  request.subscription_id = *facts->server_id;
  request.timestamps_to_return = ua::TimestampsToReturn::Both;
  for (const Entry& e : facts->entries) {
    ua::MonitoredItemModifyRequest item;
    item.monitored_item_id = e.server_item_id;
    // The modify request replaces the client handle too, so the item's own handle must be sent
    // again: the server's notifications name their item by it.
    item.requested_parameters.client_handle = e.handle.value;
    item.requested_parameters.sampling_interval = e.sampling_ms;
    item.requested_parameters.queue_size = e.queue_size;
    item.requested_parameters.discard_oldest = true;
    request.items_to_modify.push_back(std::move(item));
  }
  auto response = co_await handle->session->modify_monitored_items(std::move(request));
  if (!response) co_return report_sub_error(*context.shared, context.conn, stack_error(response.error()));
  // The results are indexed by entry position below, so a different count would read past the end
  // or pair answers with the wrong items. Nothing is written in that case, although the server may
  // have applied some changes.
  if (response->results.size() != facts->entries.size())
    co_return report(context,
                     "Bad_UnknownResponse: ModifyMonitoredItems answered " + std::to_string(response->results.size()) +
                         " results for " + std::to_string(facts->entries.size()) + " items",
                     0x80090000u);
  std::vector<std::uint32_t> refused;
  update(context, sub, [&](ConnectionRecord&, SubscriptionRecord& s, std::uint64_t stamp) {
    for (std::size_t i = 0; i < facts->entries.size(); ++i) {
      const ua::MonitoredItemModifyResult& result = response->results[i];
      // Refusals are per item: a refused one keeps its old settings while its neighbours are
      // updated.
      if (is_bad(result.status_code)) continue;
      // Looked up again by handle, as the item may have been removed during the call.
      ItemRecord* item = s.item(facts->entries[i].handle);
      if (item == nullptr) continue;
      item->sampling_ms = facts->entries[i].sampling_ms;
      item->queue_size = facts->entries[i].queue_size;
      item->revised = ItemRecord::Revised{result.revised_sampling_interval, result.revised_queue_size};
      s.stamp_item(*item, stamp);
    }
    s.version = stamp;
  });
  // Reported after the update has returned, so the accepted changes are already stored when the
  // errors appear.
  for (const auto& result : response->results)
    if (is_bad(result.status_code))
      report(context, "the server refused to modify an item of " + sub_text(sub), result.status_code);
}

// Removes the items locally even when the server cannot be reached or refuses; such failures are
// only reported. Handles with no record are passed over silently, and items without a server id
// are dropped without a call.
asio::awaitable<void> on_remove_items(SubscriptionTaskContext& context, SubId sub, std::vector<ItemHandle> handles) {
  struct Facts {
    std::optional<std::uint32_t> server_id;
    std::vector<std::uint32_t> ids;
  };
  auto facts = look_up(context, sub, [&](const SubscriptionRecord& s) {
    Facts f{s.server_id, {}};
    for (ItemHandle h : handles)
      if (const ItemRecord* item = s.item(h); item && item->server_item_id) f.ids.push_back(*item->server_item_id);
    return f;
  });
  if (!facts) co_return unknown(context, sub);
  // With no ids to send, the session wait is skipped altogether and only the local removal runs.
  if (!facts->ids.empty() && facts->server_id) {
    auto session = co_await wait_for_session(context.shared, context.session, context.conn);
    if (!session) {
      report_sub_error(*context.shared, context.conn, session.error());
    } else {
      std::shared_ptr<SessionHandle> handle = *session;
      ua::DeleteMonitoredItemsRequest request;
      request.subscription_id = *facts->server_id;
      request.monitored_item_ids = ua::Array<std::uint32_t>(std::move(facts->ids));
      auto response = co_await handle->session->delete_monitored_items(std::move(request));
      if (!response) {
        report_sub_error(*context.shared, context.conn, stack_error(response.error()));
      } else {
        for (std::uint32_t status : response->results)
          if (is_bad(status)) report(context, "the server refused to delete an item of " + sub_text(sub), status);
      }
    }
  }
  // Gathered into a set so that the erase below makes one pass over the items with a quick lookup
  // for each, and repeated handles do no harm.
  std::unordered_set<std::uint32_t> removed;
  for (ItemHandle h : handles) removed.insert(h.value);
  update(context, sub, [&](ConnectionRecord&, SubscriptionRecord& s, std::uint64_t stamp) {
    std::erase_if(s.items, [&](const ItemRecord& item) { return removed.contains(item.handle.value); });
    // Erasing shifts the surviving items: with A, B and C at 0, 1 and 2, removing A leaves B at 0
    // and C at 1. The index is therefore rebuilt from the start, and only after the erase. All
    // items are stamped because their positions may have moved, not just their values.
    s.handle_index.clear();
    index_items_from(s, 0);
    s.stamp_all_items(stamp);
    s.version = stamp;
  });
}

}  // namespace opc
