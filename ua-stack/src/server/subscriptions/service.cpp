/*
 * Runs subscriptions from creation to removal and drives them from one timer. Each tick expires
 * old Publish requests, samples the items that are due, then runs the publishing cycle of each
 * subscription whose time has come. A cycle sends a message or keep-alive if a request is queued,
 * and otherwise marks the subscription late and counts towards the end of its lifetime. The node
 * index and the due items point to items that subscriptions own, so an item must leave both before
 * its subscription is destroyed.
 */
#include "server/subscriptions/service.hpp"

#include <asio/steady_timer.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>
#include <asio/experimental/as_tuple.hpp>

#include "server/server_core.hpp"
#include "ua/server/status_codes.hpp"

namespace ua::server {

namespace {
// Keeps fractions of a millisecond as far as the clock's ticks allow; the rest is cut off.
SteadyTime::duration millis(double ms) {
  return std::chrono::duration_cast<SteadyTime::duration>(std::chrono::duration<double, std::milli>(ms));
}
}  // namespace

// `due_` is built from `limits_`, so it must stay declared after it. The lower bound of 1 rules
// out a zero period.
SubscriptionService::SubscriptionService(asio::any_io_executor executor, SubscriptionServiceLimits limits,
                                         std::shared_ptr<TypeTree> types)
    : executor_(std::move(executor)),
      limits_(limits),
      types_(std::move(types)),
      due_(std::chrono::milliseconds(std::max<std::uint32_t>(limits_.timer_ms, 1)), std::chrono::steady_clock::now()) {}

asio::awaitable<void> SubscriptionService::run(std::shared_ptr<bool> alive) {
  // Keeps the service alive while the coroutine is suspended.
  auto self = shared_from_this();
  auto executor = co_await asio::this_coro::executor;
  asio::steady_timer timer(executor);
  auto next = std::chrono::steady_clock::now();
  const auto period = std::chrono::milliseconds(std::max<std::uint32_t>(limits_.timer_ms, 1));
  while (*alive && !stopped_) {
    // Adding to the planned time, not to the current one, keeps delays from piling up. After a
    // long stall the missed ticks are skipped: with a period of 10, a plan of 110 and a clock at
    // 135, the next tick is at 135.
    next += period;
    const auto now = std::chrono::steady_clock::now();
    if (next < now) next = now;
    timer.expires_at(next);
    auto [e] = co_await timer.async_wait(asio::experimental::as_tuple(asio::use_awaitable));
    // `alive` and `stopped_` may have changed during the wait. `stop` does not cancel the timer,
    // so it is noticed only when the wait ends.
    if (e || !*alive || stopped_) break;
    tick(std::chrono::steady_clock::now());
  }
  stopped_ = true;
}

void SubscriptionService::tick(SteadyTime now) {
  // Expiry comes first so that no message goes to a request past its deadline; sampling comes
  // before publishing so that fresh samples can go out in the same tick.
  expire_publishes(now);
  sample_due(now);
  last_tick_ = now;
  // `cycle` may erase a subscription from the map, so the loop runs over a copy whose pointers
  // also keep each one alive.
  std::vector<std::shared_ptr<Subscription>> all;
  all.reserve(subscriptions_.size());
  for (auto& [id, s] : subscriptions_) all.push_back(s);
  for (auto& s : all) {
    if (now < s->next_publish) continue;
    s->next_publish += millis(s->interval_ms);
    // Skips missed intervals instead of publishing in a burst. With an interval of 100 and a plan
    // of 1000, a tick at 1005 plans 1100, while one at 1250 plans 1350.
    if (s->next_publish <= now) s->next_publish = now + millis(s->interval_ms);
    cycle(*s);
  }
}

void SubscriptionService::schedule(MonitoredItem& item) {
  if (item.due_slot != MonitoredItem::not_due || !item.fresh || item.event() || item.mode == MonitoringMode::Disabled)
    return;
  // While the item was not due, the ticks let its sampling times go by: the next one is the first
  // after the last tick, as when every tick looked at every item.
  if (item.next_sample <= last_tick_) {
    const auto period = millis(item.sampling_ms);
    // A zero period cannot be divided by; such an item is due at the next tick.
    if (period <= SteadyTime::duration::zero()) {
      item.next_sample = last_tick_;
    } else {
      // The result is strictly later than the last tick and keeps the item's rhythm: next sample
      // 100, last tick 135 and period 10 give 35 / 10 + 1 = 4 periods, so 140.
      const auto behind = (last_tick_ - item.next_sample) / period + 1;
      item.next_sample += behind * period;
    }
  }
  due_.add(item);
}

void SubscriptionService::unschedule(MonitoredItem& item) { due_.remove(item); }

void SubscriptionService::sample_next_at(MonitoredItem& item, SteadyTime when) {
  // `schedule` ignores an item already filed, so without this the item would stay filed under its
  // old time.
  unschedule(item);
  item.next_sample = when;
  schedule(item);
}

void SubscriptionService::sample_due(SteadyTime now) {
  due_.reach(now, [&](MonitoredItem& item) {
    // A disabled item waits to be enabled, which files it again.
    if (item.event() || item.mode == MonitoringMode::Disabled || !item.fresh) return;
    // An item handed over before its time is filed again, unsampled.
    if (now < item.next_sample) {
      due_.add(item);
      return;
    }
    item.sample(now);
    if (item.fresh) due_.add(item);
  });
}

void SubscriptionService::cycle(Subscription& s) {
  const bool ready = s.enabled && s.has_notifications();
  // The first message goes out at the first cycle even with nothing to report. After that, with
  // `max_keep_alive` 3, two quiet cycles are counted and the third sends a keep-alive.
  const bool keep_alive_due = !s.message_sent || s.keep_alive_counter + 1 >= s.max_keep_alive;
  auto& queue = queues_[s.session_id];
  if (ready || keep_alive_due) {
    if (send(s)) return;
    // No request could carry the message; `serve_late` sends it when the next Publish arrives.
    s.late = true;
  } else {
    ++s.keep_alive_counter;
  }
  // The counter moves only while no request is queued. With a `lifetime_count` of 3, the third
  // such cycle without a Publish in between ends the subscription.
  if (queue.requests.empty() && ++s.lifetime_counter >= s.lifetime_count) {
    // The lifetime ran out: the session hears Bad_Timeout with its next Publish.
    queue.status_changes.emplace_back(s.id, status::BadTimeout);
    erase(s.id);
  }
}

bool SubscriptionService::send(Subscription& s) {
  auto& queue = queues_[s.session_id];
  while (!queue.requests.empty()) {
    PendingPublish pending = std::move(queue.requests.front());
    queue.requests.pop_front();
    PublishResponse response;
    response.response_header = response_header(pending.header);
    response.subscription_id = s.id;
    response.results = std::move(pending.results);
    const DateTime now = now_as_date_time();
    if (s.enabled && s.has_notifications()) {
      bool more = false;
      response.notification_message = s.take_message(now, more);
      response.more_notifications = more;
      // Stored before the reply is tried, so the message survives a lost channel and its own
      // number is among the available ones. Keep-alives are not stored.
      s.retransmission.add(response.notification_message);
    } else {
      response.notification_message = s.keep_alive(now);
    }
    response.available_sequence_numbers = s.retransmission.available();
    // When the channel went, a message stays for Republish and the next request is tried.
    if (!pending.reply(&response, status::Good)) continue;
    // Only a reply that got through resets the counters.
    s.message_sent = true;
    s.keep_alive_counter = 0;
    s.lifetime_counter = 0;
    // Still late if notifications remain, so that `serve_late` comes back for them.
    s.late = s.enabled && s.has_notifications();
    return true;
  }
  return false;
}

Subscription* SubscriptionService::find(std::uint32_t id) {
  auto it = subscriptions_.find(id);
  return it == subscriptions_.end() ? nullptr : it->second.get();
}

Subscription* SubscriptionService::owned(const RequestContext& ctx, std::uint32_t id) {
  auto* s = find(id);
  // A subscription of another session gives null, just like an unknown id.
  return s && s->session_id == ctx.session_id ? s : nullptr;
}

bool SubscriptionService::session_has_subscriptions(const NodeId& session_id) const {
  for (const auto& [id, s] : subscriptions_)
    if (s->session_id == session_id) return true;
  return false;
}

void SubscriptionService::erase(std::uint32_t id) {
  auto it = subscriptions_.find(id);
  if (it == subscriptions_.end()) return;
  auto keep = it->second;
  // The items leave the node index and the due items while they still exist; otherwise both would
  // be left with dangling pointers.
  for (auto& [item_id, item] : keep->items) unindex(*item);
  subscriptions_.erase(it);
}

CreateSubscriptionResponse SubscriptionService::create(const RequestContext& ctx,
                                                       const CreateSubscriptionRequest& request) {
  CreateSubscriptionResponse response;
  response.response_header = response_header(request.request_header);
  auto s = std::make_shared<Subscription>();
  s->id = next_subscription_id_++;
  // Id 0 is not given out: after 4294967295 the count starts again at 1.
  if (next_subscription_id_ == 0) next_subscription_id_ = 1;
  s->session_id = ctx.session_id;
  s->user_key = ctx.user_key;
  s->revise(request.requested_publishing_interval, request.requested_lifetime_count,
            request.requested_max_keep_alive_count, limits_.subscription);
  s->max_notifications = request.max_notifications_per_publish;
  s->enabled = request.publishing_enabled;
  s->priority = request.priority;
  s->next_publish = std::chrono::steady_clock::now() + millis(s->interval_ms);
  response.subscription_id = s->id;
  response.revised_publishing_interval = s->interval_ms;
  response.revised_lifetime_count = s->lifetime_count;
  response.revised_max_keep_alive_count = s->max_keep_alive;
  // The move empties `s`, so the response has to be filled in before it.
  subscriptions_[s->id] = std::move(s);
  return response;
}

ModifySubscriptionResponse SubscriptionService::modify(const RequestContext& ctx,
                                                       const ModifySubscriptionRequest& request) {
  ModifySubscriptionResponse response;
  response.response_header = response_header(request.request_header);
  auto* s = owned(ctx, request.subscription_id);
  if (!s) {
    response.response_header.service_result = status::BadSubscriptionIdInvalid;
    return response;
  }
  s->revise(request.requested_publishing_interval, request.requested_lifetime_count,
            request.requested_max_keep_alive_count, limits_.subscription);
  s->max_notifications = request.max_notifications_per_publish;
  s->priority = request.priority;
  response.revised_publishing_interval = s->interval_ms;
  response.revised_lifetime_count = s->lifetime_count;
  response.revised_max_keep_alive_count = s->max_keep_alive;
  return response;
}

SetPublishingModeResponse SubscriptionService::set_publishing_mode(const RequestContext& ctx,
                                                                   const SetPublishingModeRequest& request) {
  SetPublishingModeResponse response;
  response.response_header = response_header(request.request_header);
  if (request.subscription_ids.empty()) {
    response.response_header.service_result = status::BadNothingToDo;
    return response;
  }
  // Each id gets its own result in request order, and a bad one does not stop the rest. A disabled
  // subscription still sends keep-alives.
  for (auto id : request.subscription_ids) {
    auto* s = owned(ctx, id);
    if (s) s->enabled = request.publishing_enabled;
    response.results.push_back(s ? status::Good : status::BadSubscriptionIdInvalid);
  }
  return response;
}

DeleteSubscriptionsResponse SubscriptionService::remove(const RequestContext& ctx,
                                                        const DeleteSubscriptionsRequest& request) {
  DeleteSubscriptionsResponse response;
  response.response_header = response_header(request.request_header);
  if (request.subscription_ids.empty()) {
    response.response_header.service_result = status::BadNothingToDo;
    return response;
  }
  for (auto id : request.subscription_ids) {
    // Checked afresh for each id, so a repeated id gets Good and then BadSubscriptionIdInvalid.
    const bool ok = owned(ctx, id) != nullptr;
    if (ok) erase(id);
    response.results.push_back(ok ? status::Good : status::BadSubscriptionIdInvalid);
  }
  // With no subscription left nothing could answer the queued requests, so they are failed now.
  if (!session_has_subscriptions(ctx.session_id)) fail_publishes(ctx.session_id, status::BadNoSubscription);
  return response;
}

void SubscriptionService::session_closed(const NodeId& session_id, bool delete_subscriptions) {
  // The queued requests are dropped without an answer, along with any waiting status changes.
  queues_.erase(session_id);
  if (!delete_subscriptions) return;
  // The ids are collected first because `erase` changes the map being walked.
  std::vector<std::uint32_t> ids;
  for (const auto& [id, s] : subscriptions_)
    if (s->session_id == session_id) ids.push_back(id);
  for (auto id : ids) erase(id);
}

}  // namespace ua::server
