#include "ua/session.hpp"

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/experimental/as_tuple.hpp>
#include <asio/experimental/channel.hpp>
#include <asio/io_context.hpp>
#include <asio/steady_timer.hpp>
#include <asio/use_awaitable.hpp>

#include "channel/secure_channel.hpp"
#include "korv/log.hpp"
#include "session/channel_settings.hpp"
#include "session/nonce.hpp"

namespace ua {

namespace {
constexpr auto use_tuple = asio::experimental::as_tuple(asio::use_awaitable);
std::string join(const std::vector<std::string>& parts) {
  std::string out;
  for (const auto& p : parts) out += (out.empty() ? "" : "; ") + p;
  return out;
}
}  // namespace

struct Session::Impl : std::enable_shared_from_this<Session::Impl> {
  Impl(asio::io_context& io, ClientConfig c, EndpointDescription e, std::shared_ptr<const Identity> i,
       UserTokenPolicy p, EndpointAddress a)
      : executor(io.get_executor()),
        config(std::move(c)),
        endpoint(std::move(e)),
        identity(std::move(i)),
        token_policy(std::move(p)),
        address(std::move(a)),
        events(executor, 16),
        life(executor) {}

  asio::any_io_executor executor;
  ClientConfig config;
  EndpointDescription endpoint;
  std::shared_ptr<const Identity> identity;
  UserTokenPolicy token_policy;
  EndpointAddress address;
  DecodingContext context;
  TapCallback tap;
  asio::experimental::channel<void(asio::error_code, SessionEvent)> events;
  asio::steady_timer life;  // waits while connected; cancelled when the session ends
  std::shared_ptr<SecureChannel> channel;
  NodeId authentication_token;
  NodeId session_id;
  bool started = false;
  bool ended = false;
  bool connected = false;
  bool disconnecting = false;
  std::optional<Error> lost;

  void emit(SessionEvent e) {
    if (!events.try_send(asio::error_code{}, e))
      korv::log_warn("ua.stack", "a session event was dropped: the event queue is full");
  }

  RequestHeader header(std::uint32_t timeout_ms) {
    RequestHeader h;
    h.authentication_token = authentication_token;
    h.timestamp = now_as_date_time();
    h.request_handle = channel ? channel->next_request_handle() : 1;
    h.timeout_hint = timeout_ms;
    return h;
  }

  template <class Resp, class Req>
  asio::awaitable<std::expected<Resp, Error>> call(Req req) {
    req.request_header = header(config.request_timeout_ms);
    const auto handle = req.request_header.request_handle;
    auto body = encode_message(req);
    auto raw = co_await channel->request(std::move(body), config.request_timeout_ms);
    if (!raw) co_return std::unexpected(raw.error());
    auto lock = context.read_lock();
    co_return decode_response<Resp>(raw->body, handle, Req::type_name, context.registry());
  }

  asio::awaitable<std::expected<void, Error>> connect() {
    auto policy = make_security_policy(endpoint.security_policy_uri.str());
    if (!policy) co_return std::unexpected(policy.error());
    channel = std::make_shared<SecureChannel>(executor, client_channel_settings(config, endpoint.endpoint_url.str()), std::move(*policy));
    if (tap) channel->set_tap(tap);
    channel->set_lost_handler([weak = weak_from_this()](const Error& e) {
      if (auto self = weak.lock()) {
        self->lost = e;
        self->life.cancel();
      }
    });
    if (auto o = co_await channel->open(address); !o) co_return std::unexpected(o.error());

    CreateSessionRequest cs;
    cs.client_description.application_uri = String(config.application_uri);
    cs.client_description.product_uri = String(config.product_uri);
    cs.client_description.application_name.text = String(config.application_name);
    cs.client_description.application_type = ApplicationType::Client;
    cs.server_uri = endpoint.server.application_uri;
    cs.endpoint_url = endpoint.endpoint_url;
    cs.session_name = String(config.session_name);
    cs.client_nonce = random_nonce(32);
    cs.requested_session_timeout = config.session_timeout_ms;
    cs.max_response_message_size = config.max_message_size;
    auto created = co_await call<CreateSessionResponse>(std::move(cs));
    if (!created) {
      if (created.error().detail.starts_with("the server refused"))
        created.error().detail = "the server refused CreateSession";
      co_return std::unexpected(created.error());
    }
    authentication_token = created->authentication_token;
    session_id = created->session_id;

    auto token = identity->make_token(token_policy, created->server_nonce, created->server_certificate);
    if (!token) co_return std::unexpected(token.error());
    ActivateSessionRequest as;
    as.locale_ids = Array<String>();
    for (const auto& l : config.locale_ids) as.locale_ids.push_back(String(l));
    as.user_identity_token = std::move(*token);
    auto activated = co_await call<ActivateSessionResponse>(std::move(as));
    if (!activated) {
      if (activated.error().detail.starts_with("the server refused"))
        activated.error().detail = "the server refused ActivateSession";
      co_return std::unexpected(activated.error());
    }
    co_return std::expected<void, Error>{};
  }

  asio::awaitable<void> run() {
    auto self = shared_from_this();
    emit({SessionEvent::Kind::Connecting, {status::Good, {}}});
    auto c = co_await connect();
    if (!c) {
      if (channel) co_await channel->close();
      emit({SessionEvent::Kind::ReconnectFailed, c.error()});
      emit({SessionEvent::Kind::Ended, c.error()});
      co_return;
    }
    if (lost) {
      emit({SessionEvent::Kind::ConnectionLost, *lost});
      emit({SessionEvent::Kind::Ended, *lost});
      co_return;
    }
    connected = true;
    emit({SessionEvent::Kind::Connected, {status::Good, {}}});
    if (!disconnecting && !lost) {
      life.expires_at(asio::steady_timer::time_point::max());
      co_await life.async_wait(use_tuple);
    }
    connected = false;
    if (lost && !disconnecting) {
      emit({SessionEvent::Kind::ConnectionLost, *lost});
      emit({SessionEvent::Kind::Ended, *lost});
    } else {
      emit({SessionEvent::Kind::Ended, {status::Good, {}}});
    }
  }
};

std::expected<Session, Error> Session::create(asio::io_context& io, ClientConfig config, EndpointDescription endpoint,
                                              std::shared_ptr<const Identity> identity) {
  if (auto problems = config.validate(); !problems.empty())
    return std::unexpected(Error{status::BadConfigurationError, "invalid client configuration: " + join(problems)});
  if (auto p = make_security_policy(endpoint.security_policy_uri.str()); !p) return std::unexpected(p.error());
  if (!identity) identity = anonymous_identity();
  auto policy = identity->choose_policy(endpoint);
  if (!policy) return std::unexpected(policy.error());
  auto address = parse_opc_tcp_url(endpoint.endpoint_url.str());
  if (!address) return std::unexpected(address.error());
  return Session(std::make_shared<Impl>(io, std::move(config), std::move(endpoint), std::move(identity),
                                        std::move(*policy), std::move(*address)));
}

asio::awaitable<std::optional<SessionEvent>> Session::next_event() {
  auto impl = impl_;
  if (impl->ended) co_return std::nullopt;
  if (!impl->started) {
    impl->started = true;
    asio::co_spawn(impl->executor, [impl]() { return impl->run(); }, asio::detached);
  }
  auto [ec, event] = co_await impl->events.async_receive(use_tuple);
  if (ec) {
    impl->ended = true;
    co_return std::nullopt;
  }
  if (event.kind == SessionEvent::Kind::Ended) impl->ended = true;
  co_return event;
}

asio::awaitable<void> Session::disconnect() {
  auto impl = impl_;
  if (impl->disconnecting) co_return;
  impl->disconnecting = true;
  if (impl->channel && impl->channel->is_open()) {
    if (impl->connected) {
      CloseSessionRequest req;
      req.delete_subscriptions = true;
      (void)co_await impl->call<CloseSessionResponse>(std::move(req));
    }
    co_await impl->channel->close();
  }
  impl->life.cancel();
}

void Session::set_tap(TapCallback tap) {
  impl_->tap = tap;
  if (impl_->channel) impl_->channel->set_tap(std::move(tap));
}

DecodingContext& Session::decoding_context() const { return impl_->context; }
const ClientConfig& Session::config() const { return impl_->config; }
bool Session::is_connected() const { return impl_->connected && impl_->channel && impl_->channel->is_open(); }
std::uint32_t Session::secure_channel_id() const { return impl_->channel ? impl_->channel->channel_id() : 0; }

std::uint32_t Session::timeout_of(const CallOptions& options) const {
  return options.timeout_ms.value_or(impl_->config.request_timeout_ms);
}

RequestHeader Session::make_header(std::uint32_t timeout_ms) const { return impl_->header(timeout_ms); }

asio::awaitable<std::expected<std::vector<std::uint8_t>, Error>> Session::send_request(std::vector<std::uint8_t> body,
                                                                                       std::uint32_t timeout_ms) {
  auto impl = impl_;
  if (!impl->connected || !impl->channel || !impl->channel->is_open())
    co_return std::unexpected(impl->lost ? *impl->lost : Error{status::BadNotConnected, "the session is not connected"});
  auto r = co_await impl->channel->request(std::move(body), timeout_ms);
  if (!r) co_return std::unexpected(r.error());
  co_return std::move(r->body);
}

}  // namespace ua
