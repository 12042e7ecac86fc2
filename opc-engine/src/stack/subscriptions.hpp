#pragma once
// The subscription services through the client stack: the callback the engine registers for
// each subscription (each message converted, linked to its Publish round trip and handed to the
// subscription's handler), and the wrappers that create, modify, switch, delete and republish,
// each giving an EngineError when the call fails. Includes Asio: engine sources only.
#include <asio/awaitable.hpp>

#include <chrono>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <vector>

#include "opc/engine/failure.hpp"
#include "stack/message_tap.hpp"
#include "stack/notification.hpp"
#include "ua/session.hpp"

namespace opc {

// What a subscription's notifications go to: the data part of every message, and the event
// lists of a message that carries events.
class NotificationHandler {
 public:
  virtual ~NotificationHandler() = default;
  virtual void on_data(NotificationBatch batch) = 0;
  virtual void on_events(std::uint32_t sequence_number, std::vector<std::vector<VariantValue>> events) = 0;
};

// The object the stack calls with every NotificationMessage of one subscription.
class SubscriptionCallback final : public ua::SubscriptionCallback {
 public:
  SubscriptionCallback(std::shared_ptr<NotificationHandler> handler, std::weak_ptr<ua::Session> session,
                       std::shared_ptr<PublishTracker> tracker)
      : handler_(std::move(handler)), session_(std::move(session)), tracker_(std::move(tracker)) {}
  void on_notification(std::uint32_t subscription_id, ua::NotificationMessage& message) override;

 private:
  std::shared_ptr<NotificationHandler> handler_;
  std::weak_ptr<ua::Session> session_;
  std::shared_ptr<PublishTracker> tracker_;
};

// The interval a request carries: 0 when not finite or negative, at most one day, whole
// milliseconds.
double requested_interval_ms(double publishing_ms);
// A revised interval as kept: negative taken as 0, rounded down to whole milliseconds.
double granted_interval_ms(double revised_ms);

struct SubscriptionRequest {
  double publishing_ms = 0;
  std::uint32_t lifetime_count = 0, keep_alive_count = 0, max_notifications = 0;
  std::uint8_t priority = 0;
  bool publishing_enabled = true;
};
struct CreatedSubscription {
  std::uint32_t server_id = 0;
  double revised_publishing_ms = 0;
  std::uint32_t revised_keep_alive = 0, revised_lifetime = 0;
};
// Creates the subscription with its callback (the session's notification context and the tap's
// Publish responses) around `handler`.
asio::awaitable<std::expected<CreatedSubscription, EngineError>> create_stack_subscription(
    const std::shared_ptr<ua::Session>& session, std::shared_ptr<PublishTracker> tracker,
    std::shared_ptr<NotificationHandler> handler, SubscriptionRequest request);

asio::awaitable<std::expected<CreatedSubscription, EngineError>> stack_modify_subscription(
    ua::Session& session, std::uint32_t server_id, double publishing_ms, std::uint32_t lifetime,
    std::uint32_t keep_alive, std::uint32_t max_notifications, std::uint8_t priority);
// One status per id; another number of results is a failed call (Bad_UnexpectedError).
asio::awaitable<std::expected<std::vector<std::uint32_t>, EngineError>> stack_set_publishing_mode(
    ua::Session& session, std::vector<std::uint32_t> server_ids, bool enabled);
// The status of the deletion of that one subscription; none when the answer holds no result.
asio::awaitable<std::expected<std::optional<std::uint32_t>, EngineError>> stack_delete_subscription(
    ua::Session& session, std::uint32_t server_id);
asio::awaitable<std::expected<ua::NotificationMessage, EngineError>> stack_republish(ua::Session& session,
                                                                                      std::uint32_t server_id,
                                                                                      std::uint32_t sequence_number);

}  // namespace opc
