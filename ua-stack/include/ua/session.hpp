#pragma once
// A client session on the caller's io_context: made without I/O, connected when its event
// stream is first polled, and the service calls on it.
#include <asio/awaitable.hpp>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <vector>

#include "ua/client_config.hpp"
#include "ua/decoding_context.hpp"
#include "ua/identity.hpp"
#include "ua/service_result.hpp"
#include "ua/subscription.hpp"
#include "ua/tap.hpp"
#include "ua/types/error.hpp"
#include "ua/types/generated.hpp"

namespace asio {
class io_context;
}

namespace ua {

struct SessionEvent {
  enum class Kind { Connecting, Connected, ConnectionLost, ReconnectFailed, Ended };
  Kind kind = Kind::Connecting;
  Error error{status::Good, {}};  // ConnectionLost, ReconnectFailed, and Ended with an error
  std::uint32_t retry_in_ms = 0;  // ConnectionLost and ReconnectFailed: the pause before the next attempt
  // Connected after a reconnection: the server no longer knew the session and a new one was
  // made (false: the same session was activated again, or the first connection).
  bool new_session = false;
  bool operator==(const SessionEvent&) const = default;
};

// The session's Publish requests: how many are outstanding and how many it keeps outstanding.
struct PublishState {
  std::size_t outstanding = 0;
  std::size_t target = 0;
  bool operator==(const PublishState&) const = default;
};

class Subscriptions;

struct CallOptions {
  std::optional<std::uint32_t> timeout_ms;  // else the configured request timeout
};

class Session {
 public:
  // Checks the configuration, the endpoint's policy and the identity's token policy.
  static std::expected<Session, Error> create(asio::io_context& io, ClientConfig config, EndpointDescription endpoint,
                                              std::shared_ptr<const Identity> identity = anonymous_identity());

  // The next life event; the first call connects. Returns nothing after the Ended event.
  asio::awaitable<std::optional<SessionEvent>> next_event();
  // Switches reconnection off, sends CloseSession (DeleteSubscriptions true) and CLO; the event
  // stream ends without error. Cancelled by the caller (a deadline), it drops the socket at once.
  // The error says why the server was not told: CloseSession failed, or there was no open
  // channel to send it on (a session already closed gives no error).
  asio::awaitable<std::expected<void, Error>> disconnect();
  // Reconnection after a lost connection, on by default (ClientConfig::reconnect); while off, a
  // lost connection ends the event stream with its status. Callable at any time.
  void set_reconnect(bool on);

  void set_tap(TapCallback tap);
  DecodingContext& decoding_context() const;
  const ClientConfig& config() const;
  bool is_connected() const;
  // Of the current secure channel (0 when none).
  std::uint32_t secure_channel_id() const;
  // The SenderCertificate of the channel's last OPN response as the server sent it: the leaf
  // the channel checked, then its issuers. Empty on an unsecured channel.
  const ByteString& server_certificate_chain() const;

  asio::awaitable<std::expected<ReadResponse, Error>> read(ReadRequest request, CallOptions options = {});
  asio::awaitable<std::expected<BrowseResponse, Error>> browse(BrowseRequest request, CallOptions options = {});
  asio::awaitable<std::expected<BrowseNextResponse, Error>> browse_next(BrowseNextRequest request,
                                                                        CallOptions options = {});
  // The WriteValues as given; the results come back in request order.
  asio::awaitable<std::expected<WriteResponse, Error>> write(WriteRequest request, CallOptions options = {});
  // The InputArguments are sent as given, a null array kept apart from an empty one.
  asio::awaitable<std::expected<CallResponse, Error>> call_methods(CallRequest request, CallOptions options = {});
  // Raw, processed or event details in the ExtensionObject; continuation points are handed back
  // as bytes. HistoryData and HistoryEvent bodies come back decoded, any other body raw.
  asio::awaitable<std::expected<HistoryReadResponse, Error>> history_read(HistoryReadRequest request,
                                                                          CallOptions options = {});

  // The subscription services. The callback is registered before the call returns, so that
  // no message of the new subscription is missed; the response is the server's.
  asio::awaitable<std::expected<CreateSubscriptionResponse, Error>> create_subscription(
      CreateSubscriptionRequest request, std::shared_ptr<SubscriptionCallback> callback, CallOptions options = {});
  // These three fail without a request for an id the session does not know; results come in
  // request order. Deleted subscriptions are forgotten whatever the server answers.
  asio::awaitable<std::expected<ModifySubscriptionResponse, Error>> modify_subscription(ModifySubscriptionRequest request,
                                                                                        CallOptions options = {});
  asio::awaitable<std::expected<SetPublishingModeResponse, Error>> set_publishing_mode(SetPublishingModeRequest request,
                                                                                       CallOptions options = {});
  asio::awaitable<std::expected<DeleteSubscriptionsResponse, Error>> delete_subscriptions(
      DeleteSubscriptionsRequest request, CallOptions options = {});
  // The monitored item services, with the items as given and their results in request order.
  asio::awaitable<std::expected<CreateMonitoredItemsResponse, Error>> create_monitored_items(
      CreateMonitoredItemsRequest request, CallOptions options = {});
  asio::awaitable<std::expected<ModifyMonitoredItemsResponse, Error>> modify_monitored_items(
      ModifyMonitoredItemsRequest request, CallOptions options = {});
  asio::awaitable<std::expected<DeleteMonitoredItemsResponse, Error>> delete_monitored_items(
      DeleteMonitoredItemsRequest request, CallOptions options = {});
  // The message the server still holds under that number, or its refusal. A message with data
  // is acknowledged in the next PublishRequest.
  asio::awaitable<std::expected<NotificationMessage, Error>> republish(std::uint32_t subscription_id,
                                                                       std::uint32_t sequence_number,
                                                                       CallOptions options = {});
  PublishState publish_state() const;

  // Any service: the request header is filled in (authentication token, timestamp, handle,
  // TimeoutHint) and the response checked (type, handle, ServiceFault, ServiceResult).
  template <class Resp, class Req>
  asio::awaitable<std::expected<Resp, Error>> call(Req request, CallOptions options = {});

  struct Impl;

 private:
  explicit Session(std::shared_ptr<Impl> impl) : impl_(std::move(impl)) {}
  std::uint32_t timeout_of(const CallOptions& options) const;
  Subscriptions& subscriptions() const;
  RequestHeader make_header(std::uint32_t timeout_ms) const;
  asio::awaitable<std::expected<std::vector<std::uint8_t>, Error>> send_request(std::vector<std::uint8_t> body,
                                                                                std::uint32_t timeout_ms);
  std::shared_ptr<Impl> impl_;
};

template <class Resp, class Req>
asio::awaitable<std::expected<Resp, Error>> Session::call(Req request, CallOptions options) {
  const std::uint32_t timeout = timeout_of(options);
  request.request_header = make_header(timeout);
  const std::uint32_t handle = request.request_header.request_handle;
  auto body = encode_message(request);
  auto raw = co_await send_request(std::move(body), timeout);
  if (!raw) co_return std::unexpected(raw.error());
  auto& context = decoding_context();
  auto lock = context.read_lock();
  co_return decode_response<Resp>(*raw, handle, Req::type_name, context.registry());
}

}  // namespace ua
