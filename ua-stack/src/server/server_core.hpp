#pragma once
// The running server's state, shared by the serve loop, its channels and the handle: settings,
// certificate, managers, sessions and the channels it serves.
#include <asio/any_io_executor.hpp>
#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>

#include "channel/secure_channel.hpp"
#include "server/client_trust.hpp"
#include "ua/codec/message.hpp"
#include "server/sessions.hpp"
#include "server/subscriptions/service.hpp"
#include "ua/pki/maker.hpp"
#include "ua/server/authenticator.hpp"
#include "ua/server/core_namespace.hpp"
#include "ua/server/server.hpp"
#include "ua/server/status_codes.hpp"

namespace ua::server {

class ServerCore : public std::enable_shared_from_this<ServerCore> {
 public:
  ServerCore(ServerSettings s, CertificateAndKey own);

  // Hands the context to a manager and lets it fill the type tree.
  void attach(NodeManager& manager) {
    manager.context_ = context;
    manager.init(*types, context);
  }
  // Gives a new session's request context its subscription record, the type tree, the notifier
  // and the event notification.
  void bind_context(Session& session);
  // Closes the sessions whose timeout passed. Their queued Publish requests go; their
  // subscriptions stay, for a transfer, until their lifetimes run out.
  std::size_t expire_sessions(std::chrono::steady_clock::time_point now);
  // The first manager that owns the node, or null.
  NodeManager* owner(const NodeId& id) const;
  const EndpointConfig* endpoint_for(std::string_view policy_uri, MessageSecurityMode mode) const;

  // A new connection on the listener.
  void accept(asio::ip::tcp::socket socket);
  // Why the listener cannot take connections now (it keeps trying), or none.
  std::optional<std::string> accept_problem() const;
  void set_accept_problem(std::optional<std::string> problem);
  void close_channels();
  void handle(const std::shared_ptr<SecureChannel>& channel, std::uint32_t request_id, SecureChannel::Message m);
  asio::awaitable<void> dispatch(std::shared_ptr<SecureChannel> channel, std::uint32_t request_id,
                                 SecureChannel::Message m);

  ServerSettings settings;
  CertificateAndKey own;
  ByteString own_der;
  asio::any_io_executor executor;
  std::shared_ptr<Authenticator> authenticator;
  std::shared_ptr<NamespaceTable> namespaces;
  std::shared_ptr<TypeTree> types;
  std::vector<std::shared_ptr<NodeManager>> managers;
  std::shared_ptr<ServerFacts> facts;
  ServerContext context;
  ClientTrust trust;
  SessionTable sessions;
  std::shared_ptr<SubscriptionService> subscriptions;
  std::atomic<std::uint16_t> port{0};

 private:
  // Of the channels held, the one accepted first among those opened that never carried a
  // session; null when there is none. Called with the channels' lock held.
  std::shared_ptr<SecureChannel> oldest_without_session() const;

  mutable std::mutex channels_mutex_;
  std::set<std::shared_ptr<SecureChannel>> channels_;
  std::optional<std::string> accept_problem_;
  std::uint32_t next_channel_id_ = 1;
};

// A response over the client's MaxMessageSize or MaxChunkCount is not sent: the client hears
// Bad_ResponseTooLarge in a ServiceFault in its place, rather than waiting for its timeout.
template <class T>
void respond(SecureChannel& channel, std::uint32_t request_id, const T& message) {
  auto sent = channel.send(MessageType::Message, request_id, encode_message(message));
  if (sent) return;
  const StatusCode why = sent.error().status;
  if (why != status::BadTcpMessageTooLarge && why != status::BadEncodingLimitsExceeded) return;
  ServiceFault f;
  f.response_header.timestamp = now_as_date_time();
  f.response_header.request_handle = message.response_header.request_handle;
  f.response_header.service_result = status::BadResponseTooLarge;
  (void)channel.send(MessageType::Message, request_id, encode_message(f));
}

ResponseHeader response_header(const RequestHeader& request, StatusCode result = status::Good);
void send_fault(SecureChannel& channel, std::uint32_t request_id, std::uint32_t request_handle, StatusCode status);

}  // namespace ua::server
