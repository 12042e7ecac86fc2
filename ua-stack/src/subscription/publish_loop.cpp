// The publish loop: min(2 + subscriptions, 5) PublishRequests outstanding while the session has
// subscriptions and a connection, each carrying the acknowledgements owed so far; every
// response's message goes to its subscription's callback in the order received.
#include <algorithm>
#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/experimental/as_tuple.hpp>
#include <asio/use_awaitable.hpp>
#include <fmt/format.h>

#include "korv/log.hpp"
#include "subscription/subscriptions.hpp"

namespace ua {

namespace {
constexpr std::string_view log_target = "ua.stack";
// Acknowledgements owed are bounded: a server that keeps sending while our requests fail
// cannot make the list grow without end. The oldest are dropped; the server resends them.
constexpr std::size_t max_acknowledgements = 4096;
constexpr auto retry_pause = std::chrono::seconds(1);
constexpr StatusCode too_many_publish_requests = 0x80780000;
constexpr StatusCode no_subscription = 0x80790000;

std::string type_text(const NodeId& id) {
  if (const auto* n = std::get_if<std::uint32_t>(&id.identifier)) return fmt::format("ns={};i={}", id.namespace_index, *n);
  return fmt::format("ns={};(not numeric)", id.namespace_index);
}
}  // namespace

Subscriptions::Subscriptions(std::weak_ptr<Session::Impl> session, asio::any_io_executor executor)
    : session_(std::move(session)), retry_(executor) {}

std::optional<Error> Subscriptions::unknown_among(const Array<std::uint32_t>& ids) const {
  for (auto id : ids)
    if (!knows(id)) return Error{status::BadInvalidArgument, "the session has no subscription " + std::to_string(id)};
  return std::nullopt;
}

void Subscriptions::add(std::uint32_t id, Entry entry) {
  entries_[id] = std::move(entry);
  forgotten_.erase(id);
  no_subscription_ = false;
  fill();
}

void Subscriptions::revise(std::uint32_t id, double publishing_interval_ms, std::uint32_t keep_alive_count) {
  auto it = entries_.find(id);
  if (it == entries_.end()) return;
  it->second.publishing_interval_ms = publishing_interval_ms;
  it->second.keep_alive_count = keep_alive_count;
}

void Subscriptions::forget(std::uint32_t id) {
  entries_.erase(id);
  forgotten_.insert(id);
  std::erase_if(acks_, [id](const SubscriptionAcknowledgement& a) { return a.subscription_id == id; });
}

std::vector<std::uint32_t> Subscriptions::ids() const {
  std::vector<std::uint32_t> out;
  out.reserve(entries_.size());
  for (const auto& [id, entry] : entries_) out.push_back(id);
  return out;
}

std::size_t Subscriptions::target() const {
  if (entries_.empty() || no_subscription_) return 0;
  return std::min({entries_.size() + 2, std::size_t{5}, limit_});
}

PublishState Subscriptions::state() const { return {outstanding_, target()}; }

// A server answers one queued PublishRequest per keep-alive of an idle subscription, so the last
// of the requests outstanding waits as many keep-alive periods: the hint covers them and one
// more (at least three), and is never below the request timeout. A shorter one has the server
// answer Bad_Timeout in place of keep-alives.
std::uint32_t Subscriptions::publish_timeout_ms(std::uint32_t request_timeout_ms) const {
  double longest = 0;
  for (const auto& [id, e] : entries_) longest = std::max(longest, e.publishing_interval_ms * e.keep_alive_count);
  const auto periods = static_cast<double>(std::max<std::size_t>(3, target() + 1));
  const double t = std::min(periods * longest, 4'000'000'000.0);
  return std::max(request_timeout_ms, static_cast<std::uint32_t>(t));
}

void Subscriptions::resume() { fill(); }

void Subscriptions::fill() {
  auto session = session_.lock();
  if (!session || !session_link::ready(*session)) return;
  while (outstanding_ < target()) {
    ++outstanding_;
    asio::co_spawn(retry_.get_executor(), publish_one(session), asio::detached);
  }
}

void Subscriptions::owe(std::uint32_t subscription_id, std::uint32_t sequence_number) {
  if (acks_.size() >= max_acknowledgements) acks_.erase(acks_.begin());
  acks_.push_back(SubscriptionAcknowledgement{subscription_id, sequence_number});
}

asio::awaitable<void> Subscriptions::publish_one(std::shared_ptr<Session::Impl> session) {
  auto self = shared_from_this();
  const std::uint32_t timeout = publish_timeout_ms(session_link::request_timeout_ms(*session));
  PublishRequest request;
  request.request_header = session_link::header(*session, timeout);
  request.subscription_acknowledgements = Array<SubscriptionAcknowledgement>(std::move(acks_));
  acks_.clear();
  const auto handle = request.request_header.request_handle;
  const auto sent_acks = request.subscription_acknowledgements;
  auto raw = co_await session_link::send(*session, encode_message(request), timeout);
  --outstanding_;
  std::expected<PublishResponse, Error> response = std::unexpected(Error{status::Good, {}});
  if (raw) {
    auto& context = session_link::context(*session);
    auto lock = context.read_lock();
    response = decode_response<PublishResponse>(*raw, handle, PublishRequest::type_name, context.registry());
  } else {
    response = std::unexpected(raw.error());
  }
  if (!response) {
    const StatusCode s = response.error().status;
    // Acknowledgements that may not have reached the server are owed again.
    if (!raw)
      for (const auto& a : sent_acks)
        if (knows(a.subscription_id)) owe(a.subscription_id, a.sequence_number);
    if (s == too_many_publish_requests) {
      // One fewer for the rest of the session, never none.
      const std::size_t now = std::min({entries_.size() + 2, std::size_t{5}, limit_});
      limit_ = now > 1 ? now - 1 : 1;
    } else if (s == no_subscription) {
      no_subscription_ = true;
      // Outside a transfer the server holds none of ours: each callback hears its subscription
      // is gone, as after a refused transfer.
      if (!transfer_pending_)
        for (auto id : ids()) report_status(id, s);
    } else if (s != status::BadTimeout && session_link::ready(*session)) {
      // Another refusal: the loop goes on after a pause rather than at once.
      korv::log_debug(log_target, "a PublishRequest failed", {{"error", response.error().message()}});
      if (retrying_) co_return;
      retrying_ = true;
      retry_.expires_after(retry_pause);
      co_await retry_.async_wait(asio::experimental::as_tuple(asio::use_awaitable));
      retrying_ = false;
    }
    fill();
    co_return;
  }
  deliver(response->subscription_id, response->notification_message);
  fill();
}

void Subscriptions::deliver(std::uint32_t subscription_id, NotificationMessage& message) {
  const bool keep_alive = message.notification_data.empty();
  auto it = entries_.find(subscription_id);
  if (it == entries_.end()) {
    if (forgotten_.contains(subscription_id)) return;
    if (!keep_alive) owe(subscription_id, message.sequence_number);
    korv::log_debug(log_target,
                    "a notification for unknown subscription " + std::to_string(subscription_id) + " was dropped");
    return;
  }
  if (!keep_alive) owe(subscription_id, message.sequence_number);
  if (auto session = session_.lock()) {
    auto& context = session_link::context(*session);
    auto lock = context.read_lock();
    drop_undecoded_bodies(message, context.registry());
  }
  auto callback = it->second.callback;  // the callback may delete the subscription
  if (callback) callback->on_notification(subscription_id, message);
}

void drop_undecoded_bodies(NotificationMessage& message, const ExtensionRegistry& registry) {
  auto& data = message.notification_data;
  std::erase_if(data, [&](const ExtensionObject& body) {
    if (body.decoded) return false;
    std::string where = "the type is unknown";
    if (const auto* e = registry.find(body.type_id.ns0_numeric()); e && body.type_id.namespace_index == 0) {
      BinaryReader r(body.raw.bytes(), &registry);
      (void)e->decode(r);
      where = !r.ok() ? r.error() : std::to_string(r.remaining()) + " bytes are left over";
    }
    korv::log_debug(log_target,
                    "a notification body of type " + type_text(body.type_id) + " could not be decoded: " + where);
    return true;
  });
}

void Subscriptions::report_status(std::uint32_t id, StatusCode status) {
  auto it = entries_.find(id);
  if (it == entries_.end()) return;
  auto callback = it->second.callback;
  forget(id);
  NotificationMessage message;
  message.publish_time = now_as_date_time();
  StatusChangeNotification change;
  change.status = status;
  message.notification_data.push_back(ExtensionObject::from(change));
  if (callback) callback->on_notification(id, message);
}

}  // namespace ua
