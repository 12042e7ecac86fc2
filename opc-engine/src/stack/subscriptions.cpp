// The subscription services through the client stack and the notification callback.
#include "stack/subscriptions.hpp"

#include <cmath>

#include "stack/services.hpp"

namespace opc {

namespace {
// Turns the engine's subscription calls into the stack's service requests, and the stack's
// notifications into batches for a handler. create_stack_subscription joins the two directions: it
// wraps the handler, the session and the tracker in the callback it passes along with the request.
// The other wrappers work on the server's subscription id that creation returned. Intervals are
// bounded on the way out and again on the way back, and a failed call returns its error before the
// response is read.
constexpr double one_day_ms = 86'400'000.0;

// Stands in when the session has gone: one default-made context, built on the first call and then
// shared, so the returned reference stays valid between calls.
const ua::DecodingContext& no_context() {
  static const ua::DecodingContext context;
  return context;
}
}  // namespace

// Events go to the handler before the data part, and on_data runs for each message, even one that
// carried only events or nothing at all.
void SubscriptionCallback::on_notification(std::uint32_t subscription_id, ua::NotificationMessage& message) {
  NotificationBatch batch;
  // The session is held weakly, so the callback does not keep it alive; the lock holds it just for
  // this conversion.
  if (auto session = session_.lock()) batch = dispatch_notification(session->decoding_context(), message);
  else batch = dispatch_notification(no_context(), message);
  message.notification_data.clear();
  if (!batch.events.empty()) handler_->on_events(batch.sequence_number, std::move(batch.events));
  // A moved-from vector has no promised content, so it is emptied before the batch goes on to
  // on_data.
  batch.events.clear();
  if (tracker_) batch.publish_round_trip = tracker_->take(subscription_id, batch.sequence_number);
  handler_->on_data(std::move(batch));
}

double requested_interval_ms(double publishing_ms) {
  // Infinity must be caught before the minimum below, which would turn it into one day instead of
  // 0.
  if (!std::isfinite(publishing_ms) || publishing_ms < 0) return 0;
  // For example 250.7 becomes 250, and 100,000,000 becomes 86,400,000.
  return std::floor(std::min(publishing_ms, one_day_ms));
}

double granted_interval_ms(double revised_ms) {
  // Written as a negated comparison so that NaN, which compares false with everything, also gives
  // 0.
  if (!(revised_ms > 0)) return 0;
  // An infinite interval becomes the finite 1e300; 999.9 becomes 999 and 0.4 becomes 0. There is
  // no one-day limit on what the server grants.
  return std::floor(std::min(revised_ms, 1e300));
}

// The session is taken by reference, so the caller's pointer must outlive the coroutine.
asio::awaitable<std::expected<CreatedSubscription, EngineError>> create_stack_subscription(
    const std::shared_ptr<ua::Session>& session, std::shared_ptr<PublishTracker> tracker,
    std::shared_ptr<NotificationHandler> handler, SubscriptionRequest request) {
  ua::CreateSubscriptionRequest r;
  r.requested_publishing_interval = requested_interval_ms(request.publishing_ms);
  r.requested_lifetime_count = request.lifetime_count;
  r.requested_max_keep_alive_count = request.keep_alive_count;
  r.max_notifications_per_publish = request.max_notifications;
  r.publishing_enabled = request.publishing_enabled;
  r.priority = request.priority;
  auto callback = std::make_shared<SubscriptionCallback>(std::move(handler), session, std::move(tracker));
  auto response = co_await session->create_subscription(std::move(r), std::move(callback));
  if (!response) co_return std::unexpected(stack_error(response.error()));
  co_return CreatedSubscription{response->subscription_id, granted_interval_ms(response->revised_publishing_interval),
                                response->revised_max_keep_alive_count, response->revised_lifetime_count};
}

asio::awaitable<std::expected<CreatedSubscription, EngineError>> stack_modify_subscription(
    ua::Session& session, std::uint32_t server_id, double publishing_ms, std::uint32_t lifetime,
    std::uint32_t keep_alive, std::uint32_t max_notifications, std::uint8_t priority) {
  ua::ModifySubscriptionRequest r;
  r.subscription_id = server_id;
  r.requested_publishing_interval = requested_interval_ms(publishing_ms);
  r.requested_lifetime_count = lifetime;
  r.requested_max_keep_alive_count = keep_alive;
  r.max_notifications_per_publish = max_notifications;
  r.priority = priority;
  auto response = co_await session.modify_subscription(std::move(r));
  if (!response) co_return std::unexpected(stack_error(response.error()));
  // The id is the caller's own; the three revised values come from the server and may differ from
  // those requested.
  co_return CreatedSubscription{server_id, granted_interval_ms(response->revised_publishing_interval),
                                response->revised_max_keep_alive_count, response->revised_lifetime_count};
}

asio::awaitable<std::expected<std::vector<std::uint32_t>, EngineError>> stack_set_publishing_mode(
    ua::Session& session, std::vector<std::uint32_t> server_ids, bool enabled) {
  ua::SetPublishingModeRequest r;
  r.publishing_enabled = enabled;
  // Counted before the ids are moved into the request, since the check below needs the number
  // sent.
  const std::size_t count = server_ids.size();
  r.subscription_ids = ua::Array<std::uint32_t>(std::move(server_ids));
  auto response = co_await session.set_publishing_mode(std::move(r));
  if (!response) co_return std::unexpected(stack_error(response.error()));
  if (response->results.size() != count)
    co_return std::unexpected(EngineError{"Bad_UnexpectedError: SetPublishingMode answered " +
                                              std::to_string(response->results.size()) + " results for " +
                                              std::to_string(count) + " subscriptions",
                                          bad_unexpected_error});
  co_return std::vector<std::uint32_t>(response->results.begin(), response->results.end());
}

asio::awaitable<std::expected<std::optional<std::uint32_t>, EngineError>> stack_delete_subscription(
    ua::Session& session, std::uint32_t server_id) {
  ua::DeleteSubscriptionsRequest r;
  // The inner braces make a list of one element holding the id; parentheses would make that many
  // zeros.
  r.subscription_ids = ua::Array<std::uint32_t>(std::vector<std::uint32_t>{server_id});
  auto response = co_await session.delete_subscriptions(std::move(r));
  if (!response) co_return std::unexpected(stack_error(response.error()));
  if (response->results.empty()) co_return std::optional<std::uint32_t>();
  co_return std::optional<std::uint32_t>(response->results.front());
}

// The message is returned unconverted and does not pass through on_notification here.
asio::awaitable<std::expected<ua::NotificationMessage, EngineError>> stack_republish(ua::Session& session,
                                                                                      std::uint32_t server_id,
                                                                                      std::uint32_t sequence_number) {
  auto response = co_await session.republish(server_id, sequence_number);
  if (!response) co_return std::unexpected(stack_error(response.error()));
  co_return std::move(*response);
}

}  // namespace opc
