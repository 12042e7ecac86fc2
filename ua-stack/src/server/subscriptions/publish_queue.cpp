/*
 * Matches the Publish requests a session has queued with what its subscriptions have to say. A new
 * request first has its acknowledgements applied, then is refused or queued; waiting status
 * changes take queued requests before late subscriptions do. Requests leave the queue when
 * answered, when their deadline passes, or when the session has no subscription left. Republish
 * reads the kept messages and uses no queued request.
 */
#include "server/server_core.hpp"
#include "server/subscriptions/service.hpp"
#include "ua/server/status_codes.hpp"

namespace ua::server {

PublishResponder channel_responder(const std::shared_ptr<SecureChannel>& channel, std::uint32_t request_id,
                                   std::uint32_t request_handle) {
  // A queued request must not hold its channel open; once the channel is gone the responder
  // returns false, and the sender can try the next request.
  std::weak_ptr<SecureChannel> weak = channel;
  return [weak, request_id, request_handle](const PublishResponse* response, StatusCode fault) {
    auto ch = weak.lock();
    if (!ch) return false;
    if (response) respond(*ch, request_id, *response);
    else send_fault(*ch, request_id, request_handle, fault);
    return true;
  };
}

void SubscriptionService::publish(const RequestContext& ctx, PublishResponder reply, const PublishRequest& request) {
  PendingPublish pending;
  pending.reply = std::move(reply);
  pending.header = request.request_header;
  if (request.request_header.timeout_hint > 0)
    pending.deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(request.request_header.timeout_hint);
  // Acknowledgements take effect even if the request is refused below.
  for (const auto& ack : request.subscription_acknowledgements) {
    auto* s = owned(ctx, ack.subscription_id);
    StatusCode result = status::BadSubscriptionIdInvalid;
    if (s) result = s->retransmission.acknowledge(ack.sequence_number) ? status::Good : status::BadSequenceNumberUnknown;
    pending.results.push_back(result);
  }
  auto& queue = queues_[ctx.session_id];
  // A session whose last subscription has ended may still queue a request while a status change
  // waits, or it would never hear of that end.
  if (!session_has_subscriptions(ctx.session_id) && queue.status_changes.empty()) {
    pending.reply(nullptr, status::BadNoSubscription);
    return;
  }
  if (queue.requests.size() >= limits_.max_publish_requests) {
    pending.reply(nullptr, status::BadTooManyPublishRequests);
    return;
  }
  // An accepted Publish shows that the client is alive, so it restarts the lifetime of all the
  // session's subscriptions, not just the one it will answer.
  for (auto& [id, s] : subscriptions_)
    if (s->session_id == ctx.session_id) s->lifetime_counter = 0;
  queue.requests.push_back(std::move(pending));
  // The request is queued first because both calls take their requests from the queue.
  send_status_changes(ctx.session_id);
  serve_late(ctx.session_id);
}

void SubscriptionService::expire_publishes(SteadyTime now) {
  for (auto& [session_id, queue] : queues_) {
    auto& requests = queue.requests;
    for (auto it = requests.begin(); it != requests.end();) {
      // A deadline equal to `now` has passed. A request without a TimeoutHint has no deadline and
      // stays.
      if (!it->deadline || *it->deadline > now) {
        ++it;
        continue;
      }
      // The responder is moved out first, since erasing destroys the entry that holds it.
      auto reply = std::move(it->reply);
      it = requests.erase(it);
      reply(nullptr, status::BadTimeout);
    }
  }
}

void SubscriptionService::send_status_changes(const NodeId& session_id) {
  auto& queue = queues_[session_id];
  while (!queue.status_changes.empty() && !queue.requests.empty()) {
    PendingPublish pending = std::move(queue.requests.front());
    queue.requests.pop_front();
    const auto [id, change] = queue.status_changes.front();
    PublishResponse response;
    response.response_header = response_header(pending.header);
    response.subscription_id = id;
    response.results = std::move(pending.results);
    response.notification_message.sequence_number = 0;
    response.notification_message.publish_time = now_as_date_time();
    StatusChangeNotification notification;
    notification.status = change;
    response.notification_message.notification_data.push_back(ExtensionObject::from(std::move(notification)));
    // A failed reply uses up the request but not the change, which is removed only after a reply
    // succeeds.
    if (!pending.reply(&response, status::Good)) continue;
    queue.status_changes.pop_front();
  }
  if (!session_has_subscriptions(session_id)) fail_publishes(session_id, status::BadNoSubscription);
}

// Goes round the late subscriptions in id order, one message each, until a round serves none or
// the requests run out. If A has two messages, B one and five requests wait, the order is A, B, A,
// and two requests stay queued.
void SubscriptionService::serve_late(const NodeId& session_id) {
  for (bool served = true; served;) {
    served = false;
    for (auto& [id, s] : subscriptions_) {
      if (s->session_id != session_id || !s->late) continue;
      if (!send(*s)) return;
      served = true;
    }
  }
}

void SubscriptionService::fail_publishes(const NodeId& session_id, StatusCode status) {
  auto it = queues_.find(session_id);
  if (it == queues_.end()) return;
  // The queue is emptied before any responder runs, so the loop works on a list of its own.
  auto requests = std::move(it->second.requests);
  it->second.requests.clear();
  for (auto& r : requests) r.reply(nullptr, status);
}

RepublishResponse SubscriptionService::republish(const RequestContext& ctx, const RepublishRequest& request) {
  RepublishResponse response;
  response.response_header = response_header(request.request_header);
  auto* s = owned(ctx, request.subscription_id);
  if (!s) {
    response.response_header.service_result = status::BadSubscriptionIdInvalid;
    return response;
  }
  const auto* m = s->retransmission.find(request.retransmit_sequence_number);
  if (!m) {
    response.response_header.service_result = status::BadMessageNotAvailable;
    return response;
  }
  // The message is copied and stays kept, so it can be asked for again until it is acknowledged or
  // pushed out.
  response.notification_message = *m;
  return response;
}

}  // namespace ua::server
