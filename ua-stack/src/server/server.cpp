/*
 * Accepts TCP connections, wraps each in a secure channel and answers the requests that arrive on
 * it. The serve loop hands sockets to the core, which spawns one coroutine per channel and another
 * for each request. A request has its header decoded, is offered to the services that need no
 * session, and must then name an activated session on the same channel before the node and
 * subscription services see it. The channel set, the channel ids and the accept problem share one
 * mutex, and channels are dropped only after it is released. Stopping cancels the pending waits,
 * ends the loop and then closes the channels.
 */
#include "ua/server/server.hpp"

#include <algorithm>
#include <chrono>

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/experimental/as_tuple.hpp>
#include <asio/ip/v6_only.hpp>
#include <asio/post.hpp>
#include <asio/steady_timer.hpp>
#include <asio/use_awaitable.hpp>

#include "channel/policy_table.hpp"
#include "korv/log.hpp"
#include "server/activation.hpp"
#include "server/endpoints.hpp"
#include "server/routing.hpp"
#include "server/server_core.hpp"
#include "server/services/services.hpp"
#include "ua/codec/message.hpp"
#include "ua/server/session_records.hpp"
#include "ua/server/status_codes.hpp"
#include "ua/types/extension_registry.hpp"

namespace ua::server {

namespace {
// Makes an awaited operation return its error code as a value instead of throwing, so the loops in
// serve can tell a cancelled wait from a failed one.
constexpr auto use_tuple = asio::experimental::as_tuple(asio::use_awaitable);
constexpr std::string_view log_target = "ua.server";
}  // namespace

void StopSource::request_stop() {
  // The callbacks are moved out under the lock and run after it is released, so one that calls
  // on_stop again does not deadlock on mutex_.
  std::vector<std::function<void()>> callbacks;
  {
    std::lock_guard lock(mutex_);
    // Only the first call gets past this exchange, so each stored callback runs at most once
    // however often a stop is requested.
    if (stopped_.exchange(true)) return;
    callbacks.swap(callbacks_);
  }
  for (auto& f : callbacks) f();
}

void StopSource::on_stop(std::function<void()> f) {
  {
    std::lock_guard lock(mutex_);
    // Tested under the same lock that request_stop takes to set the flag: a callback is either
    // stored before the swap or run below, and cannot be lost between the two.
    if (!stopped_) {
      callbacks_.push_back(std::move(f));
      return;
    }
  }
  // The stop has already happened, so the callback runs at once on the caller's thread, outside
  // the lock.
  f();
}

ResponseHeader response_header(const RequestHeader& request, StatusCode result) {
  ResponseHeader h;
  h.timestamp = now_as_date_time();
  h.request_handle = request.request_handle;
  h.service_result = result;
  return h;
}

void send_fault(SecureChannel& channel, std::uint32_t request_id, std::uint32_t request_handle, StatusCode status) {
  ServiceFault f;
  f.response_header.timestamp = now_as_date_time();
  f.response_header.request_handle = request_handle;
  f.response_header.service_result = status;
  respond(channel, request_id, f);
}

// Members are initialised in their declaration order, so own_der, trust and sessions can read
// settings and own, which are already built. They must not read the parameters, which have been
// moved from by then.
ServerCore::ServerCore(ServerSettings s, CertificateAndKey own_pair)
    : settings(std::move(s)),
      own(std::move(own_pair)),
      own_der(own.certificate.der()),
      trust(settings.pki_folder, settings.trust_unknown_client_certificates),
      sessions(settings) {}

// Needs session.id, types and subscriptions to be set already, because their present values are
// copied into the context. The notifier and the event interface are the same subscription service
// object.
void ServerCore::bind_context(Session& session) {
  session.context.session_id = session.id;
  session.context.subscriptions = std::make_shared<SessionSubscriptions>(subscriptions, session.id);
  session.context.types = types;
  session.context.notifier = subscriptions;
  session.context.events = subscriptions;
}

// The table reports the ids it closed, and the subscription service, when there is one, is told of
// each afterwards. The result is the number of sessions closed.
std::size_t ServerCore::expire_sessions(std::chrono::steady_clock::time_point now) {
  std::vector<NodeId> closed;
  sessions.expire(now, &closed);
  if (subscriptions)
    for (const auto& id : closed) subscriptions->session_closed(id, false);
  return closed.size();
}

NodeManager* ServerCore::owner(const NodeId& id) const { return node_owner(managers, id); }

// The first matching entry wins. The pointer refers into settings.endpoints, so it is valid only
// while that vector stays unchanged.
const EndpointConfig* ServerCore::endpoint_for(std::string_view policy_uri, MessageSecurityMode mode) const {
  // For the None policy the URI alone decides and the requested mode is disregarded; for other
  // policies both must match the same entry.
  const bool none = policy_uri == security_policy_none_uri;
  for (const auto& e : settings.endpoints)
    if (e.security_policy_uri == policy_uri && (none || e.mode == mode)) return &e;
  return nullptr;
}

// Prepares the channel's limits and callbacks, finds a place for it among the connections held,
// and spawns the coroutine that serves it until it ends.
void ServerCore::accept(asio::ip::tcp::socket socket) {
  ChannelSettings cs;
  cs.receive_buffer_size = settings.receive_buffer_size;
  cs.send_buffer_size = settings.send_buffer_size;
  cs.max_message_size = settings.max_message_size;
  cs.max_chunk_count = settings.max_chunk_count;
  ServerChannelOptions options;
  {
    // Ids are handed out under the lock in the order of acceptance, which is what lets
    // oldest_without_session compare ids instead of times.
    std::lock_guard lock(channels_mutex_);
    options.channel_id = next_channel_id_++;
  }
  options.first_token_id = 1;
  options.max_lifetime_ms = settings.max_token_lifetime_ms.value_or(default_max_token_lifetime_ms);
  options.hello_timeout_ms = settings.hello_timeout_ms;
  // The core holds its channels and the channels hold these callbacks. A shared pointer here would
  // close a cycle that keeps both alive, so each callback locks the weak one and reports a halted
  // server when the core is gone.
  std::weak_ptr<ServerCore> weak = weak_from_this();
  // Chooses the policy from the URI and the certificate in the client's chunk. The URI must belong
  // to some configured endpoint before the certificate is looked at, and None returns before any
  // certificate is parsed. The security mode is not compared here; accept_mode does that for the
  // URI and mode together.
  options.choose_policy = [weak](const SecureChunk& chunk) -> std::expected<std::unique_ptr<SecurityPolicy>, Error> {
    auto core = weak.lock();
    if (!core) return std::unexpected(Error{status::BadServerHalted, "the server stopped"});
    const std::string uri = chunk.policy_uri.str();
    bool offered = false;
    for (const auto& e : core->settings.endpoints) offered = offered || e.security_policy_uri == uri;
    if (!offered)
      return std::unexpected(Error{status::BadSecurityPolicyRejected, "the server offers no endpoint with " + uri});
    if (uri == security_policy_none_uri) return make_policy_none();
    auto chain = split_chain(chunk.sender_certificate.bytes());
    if (!chain) return std::unexpected(Error{status::BadCertificateInvalid, chain.error().detail});
    // Only the leaf of the client's chain goes to the trust check; a refusal is returned with the
    // error that the check gave.
    if (auto refused = core->trust.check(chain->leaf)) return std::unexpected(*refused);
    PolicyCredentials credentials{core->own.certificate, core->own.key, std::nullopt};
    // Under a policy other than None, OPC UA both signs and encrypts the messages that open a
    // channel, whichever mode is requested for the messages after them.
    return make_security_policy(uri, MessageSecurityMode::SignAndEncrypt, std::move(credentials), PolicyRole::Server);
  };
  options.accept_mode = [weak](std::string_view uri, MessageSecurityMode mode) -> std::optional<Error> {
    auto core = weak.lock();
    if (!core) return Error{status::BadServerHalted, "the server stopped"};
    if (core->endpoint_for(uri, mode)) return std::nullopt;
    return Error{status::BadSecurityModeRejected, "the server offers no endpoint with that security mode"};
  };
  // Keeps the channel chosen for closing alive after it leaves the set, so that it can be dropped
  // once the lock is released.
  std::shared_ptr<SecureChannel> making_room;
  {
    std::lock_guard lock(channels_mutex_);
    // With max_connections at 2 and channels 5 and 6 held, a third client displaces channel 5 if
    // that one opened without a session. If neither qualifies, the new client is refused and both
    // channels stay.
    if (channels_.size() >= settings.max_connections) {
      making_room = oldest_without_session();
      if (making_room) {
        channels_.erase(making_room);
        korv::log_info(log_target, "the server is full: the oldest channel without a session is closed for a new client",
                       {{"channel", std::to_string(making_room->assigned_channel_id())}});
      } else {
        // A refused connection still gets a SecureChannel, which carries this error in its
        // options. It is not put in channels_, so it takes no place among the connections counted.
        options.refuse = Error{status::BadTcpNotEnoughResources,
                               "the server holds " + std::to_string(settings.max_connections) + " connections already"};
        korv::log_warn(log_target, "a connection was refused: the server is full",
                       {{"connections", std::to_string(channels_.size())}});
      }
    }
  }
  // Dropped outside the lock, so that whatever the drop sets off can take channels_mutex_ itself.
  if (making_room) making_room->drop(Error{status::BadTcpNotEnoughResources, "the server made room for a new client"});
  // The channel starts with the None policy, since the client's choice is not known until its
  // opening chunk reaches choose_policy.
  auto channel = std::make_shared<SecureChannel>(std::move(socket), cs, make_policy_none(), options);
  if (!options.refuse) {
    std::lock_guard lock(channels_mutex_);
    channels_.insert(channel);
  }
  // The lambda's shared pointer keeps the channel alive while it is served, even after making room
  // or a shutdown has removed it from channels_. The core is held only weakly, so an idle
  // connection does not keep the server's state in memory.
  asio::co_spawn(
      executor,
      [weak, channel]() -> asio::awaitable<void> {
        // Built before the co_await: GCC 12 destroys non-trivial temporaries of a co_await
        // expression twice.
        SecureChannel::RequestHandler handler = [weak, raw = std::weak_ptr<SecureChannel>(channel)](
                                                    std::uint32_t id, SecureChannel::Message m) {
          // The handler is given to the channel itself, so it refers back to it weakly to avoid a
          // cycle. A request is dropped without an answer when either the core or the channel is
          // gone.
          auto core = weak.lock();
          auto ch = raw.lock();
          if (core && ch) core->handle(ch, id, std::move(m));
        };
        auto served = co_await channel->serve(std::move(handler));
        if (!served) korv::log_debug(log_target, "a channel ended", {{"error", served.error().detail}});
        if (auto core = weak.lock()) {
          std::lock_guard lock(core->channels_mutex_);
          // Erasing does nothing if the channel was refused, displaced or already swapped out by
          // close_channels.
          core->channels_.erase(channel);
        }
        channel->drop(Error{status::BadConnectionClosed, "the channel ended"});
      },
      asio::detached);
}

// The set is ordered by pointer, not by age, so every channel is compared. If 4, 7 and 9 are held
// and only 7 and 9 opened without a session, the result is 7.
std::shared_ptr<SecureChannel> ServerCore::oldest_without_session() const {
  std::shared_ptr<SecureChannel> oldest;
  for (const auto& c : channels_)
    if (c->opened_without_session() && (!oldest || c->assigned_channel_id() < oldest->assigned_channel_id()))
      oldest = c;
  return oldest;
}

// Swapping leaves the set empty, so a second call, such as the one from the destructor after serve
// has ended, finds nothing to drop. The drops run without the lock because an ending channel takes
// it to erase itself.
void ServerCore::close_channels() {
  std::set<std::shared_ptr<SecureChannel>> channels;
  {
    std::lock_guard lock(channels_mutex_);
    channels.swap(channels_);
  }
  for (const auto& c : channels) c->drop(Error{status::BadServerHalted, "the server stopped"});
}

// Each request runs in its own coroutine, so the channel's handler returns without waiting for the
// service. Answers may therefore leave in a different order from the requests, and the request id
// pairs them up.
void ServerCore::handle(const std::shared_ptr<SecureChannel>& channel, std::uint32_t request_id, SecureChannel::Message m) {
  asio::co_spawn(executor, dispatch(channel, request_id, std::move(m)), asio::detached);
}

namespace {

// When the service result is bad, only a ServiceFault with that status and the request handle is
// sent, and the rest of the response is discarded.
template <class Resp>
void reply(SecureChannel& channel, std::uint32_t request_id, const Resp& response) {
  const auto& h = response.response_header;
  if (is_bad(h.service_result)) send_fault(channel, request_id, h.request_handle, h.service_result);
  else respond(channel, request_id, response);
}

// For services that report failure through a separate status. Any fault other than Good replaces
// the response's own result, and the overload above then decides between a fault and the full
// response.
template <class Resp>
void reply(SecureChannel& channel, std::uint32_t request_id, Resp response, StatusCode fault) {
  if (fault != status::Good) response.response_header.service_result = fault;
  reply(channel, request_id, response);
}

}  // namespace

namespace {

// A request as it came off its channel: the channel, the request id, the message type, the
// RequestHeader and the body.
struct Incoming {
  std::shared_ptr<SecureChannel> channel;
  std::uint32_t request_id = 0;
  // Filled in by read_request_header. Its body_start is the offset in m.body where the
  // RequestHeader begins.
  MessageTypeId tid;
  RequestHeader header;
  SecureChannel::Message m;

  // The request of type Req, or none once Bad_DecodingError has answered it.
  template <class Req>
  std::optional<Req> decoded() const {
    // Decoding starts at body_start again, so the RequestHeader is read a second time as part of
    // the full request.
    auto req = decode_message_body<Req>(m.body, tid.body_start, &ExtensionRegistry::standard());
    if (!req) {
      send_fault(*channel, request_id, header.request_handle, status::BadDecodingError);
      return std::nullopt;
    }
    return std::move(*req);
  }
};

// Reads the message type and the RequestHeader; false when either cannot be decoded.
bool read_request_header(Incoming& in) {
  in.tid = read_message_type(in.m.body);
  // The offset is clamped because subspan is undefined past the end. With a body of 3 bytes and a
  // body_start of 4, the reader gets an empty span.
  BinaryReader r(std::span<const std::uint8_t>(in.m.body).subspan(std::min(in.tid.body_start, in.m.body.size())));
  decode(r, in.header);
  // A type id of 0 counts as unreadable, even if the header bytes themselves decoded.
  return r.ok() && in.tid.id != 0;
}

// The discovery and session services, which need no activated session; false for any other
// request.
asio::awaitable<bool> serve_without_session(ServerCore& core, const Incoming& in) {
  // True means that the request has been dealt with, including when it failed to decode, because
  // decoded has then sent the fault. Returning false there would let dispatch answer the same
  // request twice.
  auto& ch = *in.channel;
  // Passed by reference to the three session services. It stays Good unless one of them sets it,
  // and reply then turns it into the answer.
  StatusCode fault = status::Good;
  switch (in.tid.id) {
    case GetEndpointsRequest::binary_encoding_id:
      if (auto req = in.decoded<GetEndpointsRequest>()) reply(ch, in.request_id, get_endpoints(core, *req));
      co_return true;
    case FindServersRequest::binary_encoding_id:
      if (auto req = in.decoded<FindServersRequest>()) reply(ch, in.request_id, find_servers(core, *req));
      co_return true;
    case CreateSessionRequest::binary_encoding_id:
      if (auto req = in.decoded<CreateSessionRequest>()) {
        auto resp = create_session(core, ch, *req, fault);
        reply(ch, in.request_id, std::move(resp), fault);
      }
      co_return true;
    case ActivateSessionRequest::binary_encoding_id:
      if (auto req = in.decoded<ActivateSessionRequest>()) {
        auto resp = co_await activate_session(core, ch, *req, fault);
        reply(ch, in.request_id, std::move(resp), fault);
      }
      co_return true;
    case CloseSessionRequest::binary_encoding_id:
      if (auto req = in.decoded<CloseSessionRequest>()) {
        auto resp = close_session(core, *req, fault);
        reply(ch, in.request_id, std::move(resp), fault);
      }
      co_return true;
    default: co_return false;
  }
}

// The session the request's token names, activated and bound to the request's channel; null once
// the fault that says why not has answered the request.
std::shared_ptr<Session> session_of(ServerCore& core, const Incoming& in) {
  // The checks below run from the token to the channel, and the first that fails names the status.
  // An activated session used from another channel is refused with Bad_SecureChannelIdInvalid.
  auto session = core.sessions.find(in.header.authentication_token);
  StatusCode refused = status::Good;
  if (!session) refused = status::BadSessionIdInvalid;
  else if (!session->activated) refused = status::BadSessionNotActivated;
  else if (session->channel.lock() != in.channel) refused = status::BadSecureChannelIdInvalid;
  if (refused == status::Good) return session;
  send_fault(*in.channel, in.request_id, in.header.request_handle, refused);
  return nullptr;
}

// The attribute, view, method and history services of an activated session; false for any
// other request.
asio::awaitable<bool> serve_node_services(ServerCore& core, Session& s, const Incoming& in) {
  // The session and the request are references into dispatch's frame, which stays suspended while
  // a service is awaited, so both outlive each co_await here. As above, true also covers a request
  // that failed to decode.
  auto& ch = *in.channel;
  switch (in.tid.id) {
    case ReadRequest::binary_encoding_id:
      if (auto req = in.decoded<ReadRequest>()) {
        auto resp = co_await serve_read(core, s, *req);
        reply(ch, in.request_id, resp);
      }
      co_return true;
    case WriteRequest::binary_encoding_id:
      if (auto req = in.decoded<WriteRequest>()) {
        auto resp = co_await serve_write(core, s, *req);
        reply(ch, in.request_id, resp);
      }
      co_return true;
    case BrowseRequest::binary_encoding_id:
      if (auto req = in.decoded<BrowseRequest>()) {
        auto resp = co_await serve_browse(core, s, *req);
        reply(ch, in.request_id, resp);
      }
      co_return true;
    case BrowseNextRequest::binary_encoding_id:
      if (auto req = in.decoded<BrowseNextRequest>()) {
        auto resp = co_await serve_browse_next(core, s, *req);
        reply(ch, in.request_id, resp);
      }
      co_return true;
    case TranslateBrowsePathsToNodeIdsRequest::binary_encoding_id:
      if (auto req = in.decoded<TranslateBrowsePathsToNodeIdsRequest>()) {
        auto resp = co_await serve_translate(core, s, *req);
        reply(ch, in.request_id, resp);
      }
      co_return true;
    case RegisterNodesRequest::binary_encoding_id:
      if (auto req = in.decoded<RegisterNodesRequest>()) {
        auto resp = co_await serve_register(core, s, *req);
        reply(ch, in.request_id, resp);
      }
      co_return true;
    case UnregisterNodesRequest::binary_encoding_id:
      if (auto req = in.decoded<UnregisterNodesRequest>()) {
        auto resp = co_await serve_unregister(core, s, *req);
        reply(ch, in.request_id, resp);
      }
      co_return true;
    case CallRequest::binary_encoding_id:
      if (auto req = in.decoded<CallRequest>()) {
        auto resp = co_await serve_call(core, s, *req);
        reply(ch, in.request_id, resp);
      }
      co_return true;
    case HistoryReadRequest::binary_encoding_id:
      if (auto req = in.decoded<HistoryReadRequest>()) {
        auto resp = co_await serve_history_read(core, s, *req);
        reply(ch, in.request_id, resp);
      }
      co_return true;
    default: co_return false;
  }
}

// The subscription and monitored item services of an activated session; Bad_ServiceUnsupported
// answers any other request.
asio::awaitable<void> serve_subscription_services(ServerCore& core, Session& s, const Incoming& in) {
  // Last in the chain, so it has no result to pass on: the default case answers whatever the
  // earlier groups did not take.
  auto& ch = *in.channel;
  const std::uint32_t request_id = in.request_id;
  auto& subscriptions = core.subscriptions;
  switch (in.tid.id) {
    case CreateSubscriptionRequest::binary_encoding_id:
      if (auto req = in.decoded<CreateSubscriptionRequest>()) reply(ch, request_id, subscriptions->create(s.context, *req));
      break;
    case ModifySubscriptionRequest::binary_encoding_id:
      if (auto req = in.decoded<ModifySubscriptionRequest>()) reply(ch, request_id, subscriptions->modify(s.context, *req));
      break;
    case SetPublishingModeRequest::binary_encoding_id:
      if (auto req = in.decoded<SetPublishingModeRequest>())
        reply(ch, request_id, subscriptions->set_publishing_mode(s.context, *req));
      break;
    case DeleteSubscriptionsRequest::binary_encoding_id:
      if (auto req = in.decoded<DeleteSubscriptionsRequest>()) reply(ch, request_id, subscriptions->remove(s.context, *req));
      break;
    case TransferSubscriptionsRequest::binary_encoding_id:
      if (auto req = in.decoded<TransferSubscriptionsRequest>())
        reply(ch, request_id, subscriptions->transfer(s.context, *req));
      break;
    case PublishRequest::binary_encoding_id:
      // Publish is the one request here without a reply call. The service receives a responder
      // built from the shared channel, the request id and the handle, and the answer goes through
      // that.
      if (auto req = in.decoded<PublishRequest>())
        subscriptions->publish(s.context, channel_responder(in.channel, request_id, in.header.request_handle), *req);
      break;
    case RepublishRequest::binary_encoding_id:
      if (auto req = in.decoded<RepublishRequest>()) reply(ch, request_id, subscriptions->republish(s.context, *req));
      break;
    case CreateMonitoredItemsRequest::binary_encoding_id:
      if (auto req = in.decoded<CreateMonitoredItemsRequest>()) {
        // This copy keeps the service alive while its coroutine is suspended, whatever happens to
        // core.subscriptions in the meantime. The modify case does the same.
        auto service = subscriptions;
        auto resp = co_await service->create_items(core, s.context, *req);
        reply(ch, request_id, resp);
      }
      break;
    case ModifyMonitoredItemsRequest::binary_encoding_id:
      if (auto req = in.decoded<ModifyMonitoredItemsRequest>()) {
        auto service = subscriptions;
        auto resp = co_await service->modify_items(core, s.context, *req);
        reply(ch, request_id, resp);
      }
      break;
    case DeleteMonitoredItemsRequest::binary_encoding_id:
      if (auto req = in.decoded<DeleteMonitoredItemsRequest>())
        reply(ch, request_id, subscriptions->delete_items(s.context, *req));
      break;
    case SetMonitoringModeRequest::binary_encoding_id:
      if (auto req = in.decoded<SetMonitoringModeRequest>())
        reply(ch, request_id, subscriptions->set_monitoring_mode(s.context, *req));
      break;
    default:
      // Query, node management, HistoryUpdate and what this server does not know.
      send_fault(ch, request_id, in.header.request_handle, status::BadServiceUnsupported);
  }
}

}  // namespace

asio::awaitable<void> ServerCore::dispatch(std::shared_ptr<SecureChannel> channel, std::uint32_t request_id,
                                           SecureChannel::Message m) {
  // The channel's handler holds the core only for the length of its call, so this reference keeps
  // it alive until the request is finished.
  auto self = shared_from_this();
  Incoming in;
  // The parameter is empty after this move; everything below must use in.channel.
  in.channel = std::move(channel);
  in.request_id = request_id;
  in.m = std::move(m);
  if (!read_request_header(in)) {
    // The handle is sent as 0 because the header that holds it could not be decoded.
    send_fault(*in.channel, request_id, 0, status::BadDecodingError);
    co_return;
  }
  // The session services come before the session check, since a client creating or activating a
  // session cannot pass it yet.
  if (co_await serve_without_session(*this, in)) co_return;
  auto session = session_of(*this, in);
  if (!session) co_return;
  // Only a request that passed session_of counts as use; one with a wrong channel or an
  // unactivated session does not refresh the time.
  session->last_use = std::chrono::steady_clock::now();
  if (co_await serve_node_services(*this, *session, in)) co_return;
  co_await serve_subscription_services(*this, *session, in);
}

// Running coroutines can hold the core beyond the Server, so the channels are closed explicitly
// rather than left to the core's destructor. core_ may be null, and nothing is done then.
Server::~Server() {
  if (core_) core_->close_channels();
}

// Runs until a stop is requested, which gives success, or the listener closes, which gives an
// error. The acceptor must already be open and must outlive this coroutine, which keeps only a
// reference to it.
asio::awaitable<std::expected<void, std::string>> Server::serve(asio::ip::tcp::acceptor& acceptor,
                                                                std::shared_ptr<StopSource> stop) {
  auto core = core_;
  if (!acceptor.is_open()) co_return std::unexpected(std::string("the listener is closed"));
  asio::error_code ec;
  const auto local = acceptor.local_endpoint(ec);
  if (ec) co_return std::unexpected(std::string("the listener is closed"));
  // A port set through the handle beforehand is kept; only 0 is replaced by the port the listener
  // is bound to.
  if (core->port.load() == 0) core->port = local.port();
  auto executor = co_await asio::this_coro::executor;
  // Shared with the stop callback, the session timer and the subscription loop, which may all
  // outlast this coroutine. Once it is false, the callback must not touch the acceptor, which may
  // be gone.
  auto alive = std::make_shared<bool>(true);
  auto timer = std::make_shared<asio::steady_timer>(executor);
  auto retry = std::make_shared<asio::steady_timer>(executor);
  stop->on_stop([executor, alive, &acceptor, timer, retry] {
    // request_stop runs its callbacks on whatever thread called it, so the cancellations are
    // posted to the executor that the acceptor and timers are used on.
    asio::post(executor, [alive, &acceptor, timer, retry] {
      if (!*alive) return;
      asio::error_code ignored;
      acceptor.cancel(ignored);
      timer->cancel();
      retry->cancel();
    });
  });
  // Looks for expired sessions once a second. Cancelling the timer wakes the wait with an error,
  // which ends this coroutine without waiting out the second.
  asio::co_spawn(
      executor,
      [core, alive, timer]() -> asio::awaitable<void> {
        while (*alive) {
          timer->expires_after(std::chrono::seconds(1));
          auto [e] = co_await timer->async_wait(use_tuple);
          if (e || !*alive) co_return;
          if (auto n = core->expire_sessions(std::chrono::steady_clock::now()))
            korv::log_debug(log_target, "sessions timed out", {{"count", std::to_string(n)}});
        }
      },
      asio::detached);
  if (core->subscriptions) asio::co_spawn(executor, core->subscriptions->run(alive), asio::detached);
  std::expected<void, std::string> result;
  // The wait after repeated failures runs 100, 200, 400, 800 and then 1000 ms, where it stays
  // until an accept succeeds.
  constexpr std::chrono::milliseconds first_pause{100}, longest_pause{1000};
  std::chrono::milliseconds pause = first_pause;
  while (!stop->stop_requested()) {
    auto [e, socket] = co_await acceptor.async_accept(use_tuple);
    // Tested before the error, because a stop cancels the accept with operation_aborted, which
    // would otherwise be reported as a closed listener.
    if (stop->stop_requested()) break;
    if (e == asio::error::operation_aborted || e == asio::error::bad_descriptor || !acceptor.is_open()) {
      result = std::unexpected(std::string("the listener is closed"));
      break;
    }
    if (e) {
      // Out of descriptors or memory, or a client gone before it was taken: the channels
      // there are keep working, and the listener tries again after a pause that grows.
      if (!core->accept_problem()) {
        // Only the first failure in a row is logged and recorded; the stored problem silences the
        // rest until an accept succeeds.
        korv::log_warn(log_target, "accepting a connection failed; trying again", {{"error", e.message()}});
        core->set_accept_problem("accepting a connection failed: " + e.message());
      }
      retry->expires_after(pause);
      // A stop cancels this timer too, so the loop condition sees the request without waiting out
      // the pause.
      co_await retry->async_wait(use_tuple);
      pause = std::min(pause * 2, longest_pause);
      continue;
    }
    if (core->accept_problem()) {
      korv::log_info(log_target, "accepting connections again");
      core->set_accept_problem(std::nullopt);
      pause = first_pause;
    }
    asio::error_code nodelay;
    // Turns off Nagle's algorithm so that small responses are not held back. A failure to set it
    // is ignored and the connection is served all the same.
    socket.set_option(asio::ip::tcp::no_delay(true), nodelay);
    core->accept(std::move(socket));
  }
  *alive = false;
  // The flag is already false here, so the session loop ends when it wakes. The channels are
  // closed last, when the accept loop can add no more.
  timer->cancel();
  if (core->subscriptions) core->subscriptions->stop();
  core->close_channels();
  co_return result;
}

std::uint16_t ServerHandle::port() const { return core_->port.load(); }
// Takes effect for the advertised port only; it does not rebind a listener.
void ServerHandle::set_port(std::uint16_t port) { core_->port = port; }
const std::vector<std::shared_ptr<NodeManager>>& ServerHandle::node_managers() const { return core_->managers; }
std::shared_ptr<NamespaceTable> ServerHandle::namespaces() const { return core_->namespaces; }
std::size_t ServerHandle::session_count() const { return core_->sessions.size(); }
std::optional<std::string> ServerHandle::accept_problem() const { return core_->accept_problem(); }

// Returns a copy made under the lock, since the serve loop may replace the text while another
// thread reads it through the handle.
std::optional<std::string> ServerCore::accept_problem() const {
  std::lock_guard lock(channels_mutex_);
  return accept_problem_;
}

void ServerCore::set_accept_problem(std::optional<std::string> problem) {
  std::lock_guard lock(channels_mutex_);
  accept_problem_ = std::move(problem);
}
std::shared_ptr<SubscriptionNotifier> ServerHandle::notifier() const { return core_->subscriptions; }
std::shared_ptr<EventNotification> ServerHandle::events() const { return core_->subscriptions; }
// Uses the port as it stands at the time of the call, which is 0 until serve has started or
// set_port was called.
std::vector<std::string> ServerHandle::endpoint_urls() const {
  std::vector<std::string> out;
  for (const auto& e : core_->settings.endpoints) out.push_back(endpoint_url(core_->settings.host, core_->port.load(), e.path));
  return out;
}

// Each step runs only if those before it succeeded, so ec keeps the first error. Address reuse and
// v6_only have to be set before bind to take effect on it, and v6_only leaves the same port free
// for a separate IPv4 listener.
std::error_code listen_on(asio::ip::tcp::acceptor& listener, const asio::ip::tcp::endpoint& where) {
  asio::error_code ec;
  listener.open(where.protocol(), ec);
  if (!ec) listener.set_option(asio::ip::tcp::acceptor::reuse_address(true), ec);
  if (!ec && where.address().is_v6()) listener.set_option(asio::ip::v6_only(true), ec);
  if (!ec) listener.bind(where, ec);
  if (!ec) listener.listen(asio::socket_base::max_listen_connections, ec);
  if (ec) {
    // Closing reports into its own variable so that the caller still gets the error that made the
    // setup fail, and the listener can be opened again.
    asio::error_code ignored;
    listener.close(ignored);
  }
  return ec;
}

}  // namespace ua::server
