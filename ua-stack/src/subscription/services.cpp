// The subscription services: CreateSubscription, ModifySubscription, SetPublishingMode,
// DeleteSubscriptions and Republish, kept in step with the session's own list.
#include "subscription/result_count.hpp"
#include "subscription/subscriptions.hpp"

namespace ua {

namespace {
// Wraps each service call with the bookkeeping that the publish loop relies on. Modify, set-mode
// and delete refuse ids the session does not know before anything is sent, while create and modify
// record the revised values only after a successful response. Republish takes any id, but filters
// and acknowledges the message only for a known subscription.
constexpr StatusCode subscription_id_invalid = 0x80280000;
}  // namespace

asio::awaitable<std::expected<CreateSubscriptionResponse, Error>> Session::create_subscription(
    CreateSubscriptionRequest request, std::shared_ptr<SubscriptionCallback> callback, CallOptions options) {
  auto r = co_await call<CreateSubscriptionResponse>(std::move(request), options);
  // Adding the entry also tops up the outstanding PublishRequests. The revised interval and
  // keep-alive count are stored because the publish timeout is computed from them. On failure
  // nothing is added and the callback is never called.
  if (r)
    subscriptions().add(r->subscription_id,
                        {std::move(callback), r->revised_publishing_interval, r->revised_max_keep_alive_count});
  co_return r;
}

asio::awaitable<std::expected<ModifySubscriptionResponse, Error>> Session::modify_subscription(
    ModifySubscriptionRequest request, CallOptions options) {
  auto& subs = subscriptions();
  if (auto e = subs.unknown_among(Array<std::uint32_t>({request.subscription_id}))) co_return std::unexpected(*e);
  // Copied out because the request is moved into the call below.
  const auto id = request.subscription_id;
  auto r = co_await call<ModifySubscriptionResponse>(std::move(request), options);
  // The subscription may have been forgotten during the await; revise then does nothing.
  if (r) subscriptions().revise(id, r->revised_publishing_interval, r->revised_max_keep_alive_count);
  co_return r;
}

asio::awaitable<std::expected<SetPublishingModeResponse, Error>> Session::set_publishing_mode(
    SetPublishingModeRequest request, CallOptions options) {
  // One unknown id fails the whole call with BadInvalidArgument.
  if (auto e = subscriptions().unknown_among(request.subscription_ids)) co_return std::unexpected(*e);
  const auto count = request.subscription_ids.size();
  co_return co_await counted_call<SetPublishingModeResponse>(*this, std::move(request), count, "subscriptions", options);
}

asio::awaitable<std::expected<DeleteSubscriptionsResponse, Error>> Session::delete_subscriptions(
    DeleteSubscriptionsRequest request, CallOptions options) {
  auto& subs = subscriptions();
  if (auto e = subs.unknown_among(request.subscription_ids)) co_return std::unexpected(*e);
  // Forgotten before the request goes out, so a notification arriving while the delete is in
  // flight is dropped without reaching the callback, and acknowledgements owed for these ids are
  // discarded.
  for (auto id : request.subscription_ids) subs.forget(id);
  const auto count = request.subscription_ids.size();
  co_return co_await counted_call<DeleteSubscriptionsResponse>(*this, std::move(request), count, "subscriptions",
                                                               options);
}

asio::awaitable<std::expected<NotificationMessage, Error>> Session::republish(std::uint32_t subscription_id,
                                                                              std::uint32_t sequence_number,
                                                                              CallOptions options) {
  RepublishRequest request;
  request.subscription_id = subscription_id;
  request.retransmit_sequence_number = sequence_number;
  auto r = co_await call<RepublishResponse>(std::move(request), options);
  auto& subs = subscriptions();
  // report_status removes the entry before it invokes the callback, so the callback hears of the
  // loss once; the caller still gets the error as well.
  if (!r) {
    // The server no longer holds the subscription (it expired while the session was away):
    // its callback hears so, as after a refused transfer.
    if (r.error().status == subscription_id_invalid && subs.knows(subscription_id))
      subs.report_status(subscription_id, subscription_id_invalid);
    co_return std::unexpected(r.error());
  }
  auto& message = r->notification_message;
  // Checked after the await, since the subscription can go away meanwhile. The message is returned
  // either way.
  if (subs.knows(subscription_id)) {
    {
      // The inner block releases the read lock before the acknowledgement is recorded.
      auto& context = decoding_context();
      auto lock = context.read_lock();
      drop_undecoded_bodies(message, context.registry());
    }
    subs.acknowledge_later(subscription_id, message);
  }
  // message is a reference into r, so without the explicit move it would be copied.
  co_return std::move(message);
}


}  // namespace ua
