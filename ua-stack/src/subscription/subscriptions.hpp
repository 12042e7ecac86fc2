#pragma once
// A session's subscriptions as the stack keeps them: each server id with its callback and
// revised timing, the acknowledgements owed, the Publish requests outstanding and the carrying
// over of the subscriptions to a new session.
#include <asio/awaitable.hpp>
#include <asio/steady_timer.hpp>
#include <cstdint>
#include <map>
#include <memory>
#include <unordered_set>
#include <vector>

#include "ua/session.hpp"
#include "ua/subscription.hpp"

namespace ua {

class Subscriptions : public std::enable_shared_from_this<Subscriptions> {
 public:
  struct Entry {
    std::shared_ptr<SubscriptionCallback> callback;
    double publishing_interval_ms = 0;
    std::uint32_t keep_alive_count = 0;
  };

  Subscriptions(std::weak_ptr<Session::Impl> session, asio::any_io_executor executor);

  bool knows(std::uint32_t id) const { return entries_.contains(id); }
  // The first id of `ids` the session does not know, as the error of a call that is not sent.
  std::optional<Error> unknown_among(const Array<std::uint32_t>& ids) const;
  void add(std::uint32_t id, Entry entry);
  void revise(std::uint32_t id, double publishing_interval_ms, std::uint32_t keep_alive_count);
  // The subscription's callback is dropped; its later messages are neither delivered nor
  // acknowledged.
  void forget(std::uint32_t id);
  std::vector<std::uint32_t> ids() const;

  // A received message: acknowledged unless a keep-alive, then handed to its callback.
  void deliver(std::uint32_t subscription_id, NotificationMessage& message);
  // A republished message with data is acknowledged in the next PublishRequest.
  void acknowledge_later(std::uint32_t subscription_id, const NotificationMessage& message) {
    if (!message.notification_data.empty()) owe(subscription_id, message.sequence_number);
  }
  // The connection is up (again): Publish requests are sent up to the target.
  void resume();
  // A new session replaced the old one: TransferSubscriptions of every id; each subscription
  // the server does not take over hears its status and is forgotten.
  asio::awaitable<void> transfer();
  // A transfer that got no answer (the connection was lost meanwhile) is due again.
  bool transfer_pending() const { return transfer_pending_; }

  PublishState state() const;
  // The server no longer holds the subscription: its callback hears `status` in a
  // StatusChangeNotification and the subscription is forgotten.
  void report_status(std::uint32_t id, StatusCode status);

 private:
  std::size_t target() const;
  std::uint32_t publish_timeout_ms(std::uint32_t request_timeout_ms) const;
  void fill();
  asio::awaitable<void> publish_one(std::shared_ptr<Session::Impl> session);
  void owe(std::uint32_t subscription_id, std::uint32_t sequence_number);

  std::weak_ptr<Session::Impl> session_;
  asio::steady_timer retry_;
  std::map<std::uint32_t, Entry> entries_;
  std::unordered_set<std::uint32_t> forgotten_;
  std::vector<SubscriptionAcknowledgement> acks_;
  std::size_t outstanding_ = 0;
  std::size_t limit_ = 5;
  bool no_subscription_ = false;
  bool retrying_ = false;
  bool transfer_pending_ = false;
};

// What the subscriptions need of their session (defined with the session).
namespace session_link {
bool ready(Session::Impl& session);
std::uint32_t request_timeout_ms(Session::Impl& session);
RequestHeader header(Session::Impl& session, std::uint32_t timeout_ms);
asio::awaitable<std::expected<std::vector<std::uint8_t>, Error>> send(Session::Impl& session,
                                                                      std::vector<std::uint8_t> body,
                                                                      std::uint32_t timeout_ms);
DecodingContext& context(Session::Impl& session);
}  // namespace session_link

// Drops the NotificationData bodies that did not decode, each with a debug line.
void drop_undecoded_bodies(NotificationMessage& message, const ExtensionRegistry& registry);

}  // namespace ua
