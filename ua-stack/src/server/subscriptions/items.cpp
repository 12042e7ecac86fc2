/*
 * Answers the calls that create, modify and delete a subscription's monitored items and that set
 * their monitoring mode. A call is first checked as a whole, and a failure there becomes the
 * service result with no results per entry. After that each entry of the request gets a result of
 * its own, in request order, so one refused entry does not stop the rest. Creating and modifying
 * are coroutines that can suspend while a node is read, so a subscription or item found before
 * such a wait must be looked up again after it. A new item is built apart and enters the table and
 * the node index together at the end.
 */
#include <cmath>

#include "server/events/event_filter.hpp"
#include "server/routing.hpp"
#include "server/server_core.hpp"
#include "server/subscriptions/service.hpp"
#include "ua/server/status_codes.hpp"

namespace ua::server {

namespace {

constexpr std::uint32_t value_attribute = 13;
constexpr std::uint32_t event_notifier_attribute = 12;
constexpr std::uint32_t deadband_absolute = 1;
constexpr std::uint32_t deadband_percent = 2;
constexpr std::uint32_t max_queue_size = 10'000;

// Relies on the order of BuiltinType, where the integer and floating types from SByte to Double
// stand in one run; Boolean comes before it and is not numeric here.
bool numeric(BuiltinType type) { return type >= BuiltinType::SByte && type <= BuiltinType::Double; }

// The enum may hold any integer a client sent, so it is compared as a number before other code
// branches on it.
bool valid_timestamps(TimestampsToReturn t) {
  return static_cast<std::int32_t>(t) >= 0 && static_cast<std::int32_t>(t) <= 3;
}

// The revised sampling interval: a negative one is the publishing interval, then the floor.
double revise_sampling(double requested, const Subscription& s, double floor) {
  // NaN and infinity are treated like a negative request. With a publishing interval of 500 and a
  // floor of 50, a request of -1 gives 500, 0 gives 50 and 200 stays 200.
  double v = requested < 0 || !std::isfinite(requested) ? s.interval_ms : requested;
  return std::max(v, floor);
}

// A request for 0 gives a queue of one, and 50,000 is cut to 10,000.
std::uint32_t revise_queue(std::uint32_t requested) { return std::clamp<std::uint32_t>(requested, 1, max_queue_size); }

// Reads one attribute of a node through its owner.
asio::awaitable<DataValue> read_through_owner(ServerCore& core, const RequestContext& ctx, ReadValueId id) {
  // The owner writes its answer through the pointers to `id` and `out`. Both live in this
  // coroutine's frame, `id` because it is taken by value, so they stay valid while the read is
  // suspended.
  DataValue out;
  NodeManager* owner = core.owner(id.node_id);
  if (!owner) {
    out.status = status::BadNodeIdUnknown;
    co_return out;
  }
  std::vector<ReadItem> items{ReadItem{&id, &out}};
  co_await owner->read(ctx, 0, TimestampsToReturn::Both, items);
  co_return out;
}

// The EURange of a variable, through its HasProperty references.
asio::awaitable<std::optional<Range>> eu_range(ServerCore& core, const RequestContext& ctx, NodeId node) {
  // Without a reference lookup no range can be found, and the callers then refuse a percent
  // deadband.
  if (!core.context.references) co_return std::nullopt;
  auto refs = co_await core.context.references(ctx, node);
  if (!refs) co_return std::nullopt;
  for (const auto& r : *refs) {
    // The first forward reference that matches settles the answer: if its value cannot be read or
    // is not a Range, the result is none and later references are not tried.
    if (!r.is_forward || r.reference_type_id != NodeId::numeric(46) || r.browse_name.name.str() != "EURange") continue;
    ReadValueId id;
    id.node_id = r.node_id;
    id.attribute_id = value_attribute;
    auto v = co_await read_through_owner(core, ctx, id);
    if (!v.value) co_return std::nullopt;
    if (auto* e = v.value->get<ExtensionObject>())
      if (auto* range = e->as<Range>()) co_return *range;
    co_return std::nullopt;
  }
  co_return std::nullopt;
}

// The outcome of checking a data filter. `filter` stays empty when the client sent none, which is
// no error, and `percent` tells the caller that the deadband value must still be turned into an
// absolute one with the node's range.
struct FilterCheck {
  StatusCode status = status::Good;
  std::optional<DataChangeFilter> filter;
  bool percent = false;
};

// Checks what can be judged without reading the node. Whether the value is numeric and has a
// range, as a deadband needs, is left to create_items and modify_items.
FilterCheck check_data_filter(const ExtensionObject& filter, std::uint32_t attribute) {
  FilterCheck out;
  if (filter.is_null()) return out;
  if (filter.as<EventFilter>()) {
    out.status = status::BadFilterNotAllowed;
    return out;
  }
  const auto* change = filter.as<DataChangeFilter>();
  if (!change) {
    out.status = status::BadMonitoredItemFilterUnsupported;
    return out;
  }
  const auto trigger = static_cast<std::int32_t>(change->trigger);
  // The finiteness test is needed beside the comparisons because NaN is neither below 0 nor above
  // 100. The deadband value is not looked at when the type is 0, so a client may leave anything
  // there.
  if (trigger < 0 || trigger > 2 || change->deadband_type > deadband_percent ||
      (change->deadband_type != 0 && (change->deadband_value < 0 || !std::isfinite(change->deadband_value))) ||
      (change->deadband_type == deadband_percent && change->deadband_value > 100)) {
    out.status = status::BadMonitoredItemFilterInvalid;
    return out;
  }
  // A deadband compares values, so it is refused on other attributes; a filter with a trigger
  // alone passes on them.
  if (change->deadband_type != 0 && attribute != value_attribute) {
    out.status = status::BadFilterNotAllowed;
    return out;
  }
  out.filter = *change;
  out.percent = change->deadband_type == deadband_percent;
  return out;
}

}  // namespace

// The checks run in a fixed order, and the first to fail gives the service result. Good also means
// that the subscription exists and belongs to the caller, which delete_items and
// set_monitoring_mode rely on when they use their pointer without a test of their own. A limit of
// 0 means no limit, and calls that carry no time stamp choice pass none.
StatusCode SubscriptionService::check_item_call(const RequestContext& ctx, std::uint32_t subscription_id,
                                                std::size_t count, std::optional<TimestampsToReturn> timestamps) {
  if (!owned(ctx, subscription_id)) return status::BadSubscriptionIdInvalid;
  if (count == 0) return status::BadNothingToDo;
  if (limits_.max_items_per_call != 0 && count > limits_.max_items_per_call) return status::BadTooManyOperations;
  if (timestamps && !valid_timestamps(*timestamps)) return status::BadTimestampsToReturnInvalid;
  return status::Good;
}

// Makes an item with the fields that event and value items have in common, without filing it.
// Ownership is looked up afresh because create_items may have been suspended since its first
// check. `refused` is written on failure and left alone otherwise.
std::optional<MonitoredItem> SubscriptionService::new_item(const RequestContext& ctx, std::uint32_t subscription_id,
                                                          const MonitoredItemCreateRequest& create,
                                                          StatusCode& refused) {
  auto* s = owned(ctx, subscription_id);
  if (!s) {
    refused = status::BadSubscriptionIdInvalid;
    return std::nullopt;
  }
  // Checked for each new item, so a call that reaches the limit midway keeps the items made so far
  // and has the later ones refused.
  if (limits_.max_items_per_subscription != 0 && s->items.size() >= limits_.max_items_per_subscription) {
    refused = status::BadTooManyMonitoredItems;
    return std::nullopt;
  }
  std::optional<MonitoredItem> item(std::in_place);
  item->attribute_id = create.item_to_monitor.attribute_id;
  item->mode = create.monitoring_mode;
  item->client_handle = create.requested_parameters.client_handle;
  item->discard_oldest = create.requested_parameters.discard_oldest;
  return item;
}

std::uint32_t SubscriptionService::take_item_id() {
  const std::uint32_t id = next_item_id_++;
  // Id 0 is skipped when the counter wraps: after 4294967295 comes 1.
  if (next_item_id_ == 0) next_item_id_ = 1;
  return id;
}

// The item is moved into the table first and indexed second, because the index links items by
// address and the address is settled once the table has placed it. If the subscription is gone,
// the item is dropped.
void SubscriptionService::admit(std::uint32_t item_id, MonitoredItem item, std::uint32_t subscription_id,
                                const NodeId& node) {
  auto* s = find(subscription_id);
  if (!s) return;
  index(s->items.add(item_id, std::move(item)), node);
}

// Runs without suspending, so the subscription found by new_item is still there when admit files
// the item. `known` says whether some node manager owns the node.
MonitoredItemCreateResult SubscriptionService::create_event_item(const RequestContext& ctx, std::uint32_t subscription_id,
                                                                const MonitoredItemCreateRequest& create, bool known) {
  MonitoredItemCreateResult r;
  const auto& params = create.requested_parameters;
  const auto* filter = params.filter.as<EventFilter>();
  if (!known) r.status_code = status::BadNodeIdUnknown;
  else if (params.filter.as<DataChangeFilter>()) r.status_code = status::BadFilterNotAllowed;
  else if (!filter || !types_) r.status_code = status::BadEventFilterInvalid;
  if (r.status_code != status::Good) return r;
  StatusCode filter_status = status::Good;
  auto checked = check_event_filter(*filter, *types_, filter_status);
  // The filter result is attached before the status is tested, so a client whose filter is refused
  // still receives the details.
  r.filter_result = ExtensionObject::from(checked);
  if (filter_status != status::Good) {
    r.status_code = filter_status;
    return r;
  }
  auto item = new_item(ctx, subscription_id, create, r.status_code);
  if (!item) return r;
  item->sampling_ms = 0;
  // With an event limit of 100, a request for 0 gives 100, 20 stays 20 and 500 gives 100.
  item->queue_size = params.queue_size == 0 ? limits_.event_queue_size
                                            : std::min<std::uint32_t>(params.queue_size, limits_.event_queue_size);
  item->set_event_filter(*filter);
  r.monitored_item_id = take_item_id();
  r.revised_queue_size = item->queue_size;
  admit(r.monitored_item_id, std::move(*item), subscription_id, create.item_to_monitor.node_id);
  return r;
}

asio::awaitable<CreateMonitoredItemsResponse> SubscriptionService::create_items(ServerCore& core,
                                                                                const RequestContext& ctx,
                                                                                const CreateMonitoredItemsRequest& request) {
  // Keeps the service alive while the coroutine is suspended, even if its other owners let go of
  // it.
  auto self = shared_from_this();
  CreateMonitoredItemsResponse response;
  response.response_header = response_header(request.request_header);
  const auto subscription_id = request.subscription_id;
  response.response_header.service_result =
      check_item_call(ctx, subscription_id, request.items_to_create.size(), request.timestamps_to_return);
  if (response.response_header.service_result != status::Good) co_return response;

  for (const auto& create : request.items_to_create) {
    MonitoredItemCreateResult r;
    const auto& what = create.item_to_monitor;
    const auto& params = create.requested_parameters;
    const auto mode = static_cast<std::int32_t>(create.monitoring_mode);
    if (mode < 0 || mode > 2) {
      r.status_code = status::BadMonitoringModeInvalid;
      response.results.push_back(std::move(r));
      continue;
    }
    // An event filter makes sense on the event notifier attribute alone, so this is settled before
    // the data filter check, which would answer with another status.
    if (what.attribute_id != event_notifier_attribute && params.filter.as<EventFilter>()) {
      r.status_code = status::BadAttributeIdInvalid;
      response.results.push_back(std::move(r));
      continue;
    }
    if (what.attribute_id == event_notifier_attribute) {
      r = create_event_item(ctx, subscription_id, create, core.owner(what.node_id) != nullptr);
      response.results.push_back(std::move(r));
      continue;
    }
    auto check = check_data_filter(params.filter, what.attribute_id);
    if (check.status != status::Good) {
      r.status_code = check.status;
      response.results.push_back(std::move(r));
      continue;
    }
    ReadValueId id = what;
    // This read both tests that the node and attribute can be monitored and supplies the first
    // value.
    DataValue initial = co_await read_through_owner(core, ctx, id);
    const StatusCode read_status = initial.status.value_or(status::Good);
    // These statuses refuse the item. Any other bad status is accepted and kept as the first
    // value, so the client learns of it through a notification and the item can recover later.
    if (read_status == status::BadNodeIdUnknown || read_status == status::BadAttributeIdInvalid ||
        read_status == status::BadIndexRangeInvalid || read_status == status::BadNotReadable ||
        read_status == status::BadUserAccessDenied) {
      r.status_code = read_status;
      response.results.push_back(std::move(r));
      continue;
    }
    double deadband = check.filter ? check.filter->deadband_value : 0;
    if (check.filter && check.filter->deadband_type != 0 && (!initial.value || !numeric(initial.value->type))) {
      r.status_code = status::BadMonitoredItemFilterInvalid;
      response.results.push_back(std::move(r));
      continue;
    }
    if (check.percent) {
      NodeId node = what.node_id;
      auto range = co_await eu_range(core, ctx, node);
      if (!range) {
        r.status_code = status::BadMonitoredItemFilterInvalid;
        response.results.push_back(std::move(r));
        continue;
      }
      // The percentage becomes an absolute deadband here: 5 percent of a range from -100 to 100 is
      // 5 / 100 * 200 = 10. The absolute difference keeps it from being negative when the limits
      // are reversed.
      deadband = deadband / 100.0 * std::fabs(range->high - range->low);
    }
    auto item = new_item(ctx, subscription_id, create, r.status_code);
    if (!item) {
      response.results.push_back(std::move(r));
      continue;
    }
    // Using the result of owned() untested holds because new_item has just found the subscription
    // and nothing suspends in between.
    item->sampling_ms = revise_sampling(params.sampling_interval, *owned(ctx, subscription_id),
                                        limits_.subscription.min_sampling_ms);
    item->queue_size = revise_queue(params.queue_size);
    item->timestamps = request.timestamps_to_return;
    item->set_filter(value_filter_of(check.filter, deadband));
    if (!what.index_range.is_null() && !what.index_range.str().empty())
      if (auto range = NumericRange::parse(what.index_range.str())) item->set_range(*range);
    // The Read already cut the first value to the range.
    item->latest = HeldValue(std::move(initial));
    // Fresh and due at once, so the next sample() can queue the first value without waiting for a
    // change or a full interval.
    item->fresh = true;
    item->next_sample = std::chrono::steady_clock::now();
    r.status_code = status::Good;
    r.monitored_item_id = take_item_id();
    r.revised_sampling_interval = item->sampling_ms;
    r.revised_queue_size = item->queue_size;
    admit(r.monitored_item_id, std::move(*item), subscription_id, what.node_id);
    response.results.push_back(std::move(r));
  }
  co_return response;
}

asio::awaitable<ModifyMonitoredItemsResponse> SubscriptionService::modify_items(ServerCore& core,
                                                                                const RequestContext& ctx,
                                                                                const ModifyMonitoredItemsRequest& request) {
  auto self = shared_from_this();
  ModifyMonitoredItemsResponse response;
  response.response_header = response_header(request.request_header);
  const auto subscription_id = request.subscription_id;
  response.response_header.service_result =
      check_item_call(ctx, subscription_id, request.items_to_modify.size(), request.timestamps_to_return);
  if (response.response_header.service_result != status::Good) co_return response;
  for (const auto& modify : request.items_to_modify) {
    MonitoredItemModifyResult r;
    auto* s = owned(ctx, subscription_id);
    // With no subscription the iterator is a default one that must not be compared; the test below
    // looks at `s` first for that reason.
    auto it = s ? s->items.find(modify.monitored_item_id) : decltype(s->items.end()){};
    if (!s || it == s->items.end()) {
      r.status_code = status::BadMonitoredItemIdInvalid;
      response.results.push_back(std::move(r));
      continue;
    }
    MonitoredItem* item = it->second;
    const auto& params = modify.requested_parameters;
    auto check = check_data_filter(params.filter, item->attribute_id);
    double deadband = check.filter ? check.filter->deadband_value : 0;
    // No read is made for the type: the latest value held tells it, and an item that holds no
    // typed value cannot take a deadband.
    const auto latest_type = item->latest.value_type();
    if (check.status == status::Good && check.filter && check.filter->deadband_type != 0 &&
        (!latest_type || !numeric(*latest_type)))
      check.status = status::BadMonitoredItemFilterInvalid;
    if (check.status == status::Good && check.percent) {
      std::optional<Range> range;
      if (!item->node.empty()) {
        // A copy, since the item and its key may be destroyed while the range is being read.
        NodeId node = item->node.node_id();
        range = co_await eu_range(core, ctx, node);
      }
      if (!range) check.status = status::BadMonitoredItemFilterInvalid;
      else deadband = deadband / 100.0 * std::fabs(range->high - range->low);
      // The item may have gone, with its subscription, while the range was read.
      s = owned(ctx, subscription_id);
      auto again = s ? s->items.find(modify.monitored_item_id) : decltype(s->items.end()){};
      item = s && again != s->items.end() ? again->second : nullptr;
      if (!item) check.status = status::BadMonitoredItemIdInvalid;
    }
    if (check.status != status::Good) {
      r.status_code = check.status;
      response.results.push_back(std::move(r));
      continue;
    }
    // From here on nothing suspends, so `s` and `item` stay valid. The item was left untouched
    // until now, so a refused change keeps all its old settings.
    item->sampling_ms = revise_sampling(params.sampling_interval, *s, limits_.subscription.min_sampling_ms);
    item->queue_size = revise_queue(params.queue_size);
    item->discard_oldest = params.discard_oldest;
    item->client_handle = params.client_handle;
    item->timestamps = request.timestamps_to_return;
    item->set_filter(value_filter_of(check.filter, deadband));
    item->queue.trim(item->queue_size);
    r.status_code = status::Good;
    r.revised_sampling_interval = item->sampling_ms;
    r.revised_queue_size = item->queue_size;
    response.results.push_back(std::move(r));
  }
  co_return response;
}

DeleteMonitoredItemsResponse SubscriptionService::delete_items(const RequestContext& ctx,
                                                               const DeleteMonitoredItemsRequest& request) {
  DeleteMonitoredItemsResponse response;
  response.response_header = response_header(request.request_header);
  auto* s = owned(ctx, request.subscription_id);
  response.response_header.service_result = check_item_call(ctx, request.subscription_id, request.monitored_item_ids.size());
  if (response.response_header.service_result != status::Good) return response;
  for (auto id : request.monitored_item_ids) {
    auto it = s->items.find(id);
    if (it == s->items.end()) {
      response.results.push_back(status::BadMonitoredItemIdInvalid);
      continue;
    }
    // Taken out of the index first, because mark() destroys the item and the index still needs its
    // node and links.
    unindex(*it->second);
    // Marking leaves the other entries in place, so many deletions cost one pass at the end. An id
    // given twice is not found the second time and gets BadMonitoredItemIdInvalid.
    s->items.mark(it);
    response.results.push_back(status::Good);
  }
  s->items.erase_marked();
  return response;
}

SetMonitoringModeResponse SubscriptionService::set_monitoring_mode(const RequestContext& ctx,
                                                                   const SetMonitoringModeRequest& request) {
  SetMonitoringModeResponse response;
  response.response_header = response_header(request.request_header);
  auto* s = owned(ctx, request.subscription_id);
  const auto mode = static_cast<std::int32_t>(request.monitoring_mode);
  auto& result = response.response_header.service_result;
  result = check_item_call(ctx, request.subscription_id, request.monitored_item_ids.size());
  if (result == status::Good && (mode < 0 || mode > 2)) result = status::BadMonitoringModeInvalid;
  if (result != status::Good) return response;
  for (auto id : request.monitored_item_ids) {
    auto it = s->items.find(id);
    if (it == s->items.end()) {
      response.results.push_back(status::BadMonitoredItemIdInvalid);
      continue;
    }
    auto& item = *it->second;
    // Leaving Disabled starts the item anew: it is due at once, and the value it already holds
    // counts as fresh, so the client gets the current value even if nothing changed meanwhile. It
    // leaves the schedule before its due time is altered.
    if (item.mode == MonitoringMode::Disabled && request.monitoring_mode != MonitoringMode::Disabled) {
      unschedule(item);
      item.next_sample = std::chrono::steady_clock::now();
      if (item.latest) item.fresh = true;
      // sample() compares with the last queued value, so that one is forgotten lest it hold back
      // the first value after the pause.
      item.queue.forget_last();
    }
    if (request.monitoring_mode == MonitoringMode::Disabled) item.queue.clear();
    item.mode = request.monitoring_mode;
    // Comes after the new mode and due time are set, so the item is scheduled by its new state.
    schedule(item);
    response.results.push_back(status::Good);
  }
  return response;
}

}  // namespace ua::server
