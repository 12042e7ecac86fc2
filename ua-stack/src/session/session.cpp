/*
 * Runs a client session from the first connection through reconnects to its last event.
 * Session::create validates its input and builds a shared Impl; the first next_event starts
 * Impl::run, which connects and then sleeps on the life timer until a lost channel, disconnect or
 * abandon cancels it. Events pass from run to next_event through a bounded queue. Outside calls
 * enter by send_request, which requires a connected session, while the handshake uses
 * Impl::request directly. The coroutines share Impl's plain fields without a lock, so they rely on
 * not being run in parallel.
 */
#include "ua/session.hpp"

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/experimental/as_tuple.hpp>
#include <asio/experimental/channel.hpp>
#include <asio/io_context.hpp>
#include <asio/steady_timer.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>
#include <utility>

#include "channel/policy_table.hpp"
#include "channel/secure_channel.hpp"
#include "crypto/crypto.hpp"
#include "korv/log.hpp"
#include "korv/write_file.hpp"
#include "session/channel_settings.hpp"
#include "session/lifecycle.hpp"
#include "session/nonce.hpp"
#include "subscription/subscriptions.hpp"
#include "ua/discovery.hpp"

namespace ua {

namespace {
// Delivers the error code as a value, so a cancelled timer wait simply returns instead of throwing
// through run.
constexpr auto use_tuple = asio::experimental::as_tuple(asio::use_awaitable);
std::string join(const std::vector<std::string>& parts) {
  std::string out;
  for (const auto& p : parts) out += (out.empty() ? "" : "; ") + p;
  return out;
}

Error config_error(std::string problem) {
  return Error{status::BadConfigurationError, "invalid client configuration: " + std::move(problem)};
}

// What a secured endpoint needs: the row of its policy, the own pair, the server certificate
// the endpoint names and the certificates the PKI folder trusts.
struct Secured {
  // Null means SecurityPolicy None, and the other fields are then unfilled. The rest of the
  // session tests this pointer to decide whether to sign, verify and check certificates.
  const PolicyRow* row = nullptr;
  std::optional<Certificate> own_certificate;
  std::optional<PrivateKey> own_key;
  std::optional<Certificate> server_certificate;
  std::vector<std::vector<std::uint8_t>> trusted;
  std::filesystem::path pki_folder;
};

// The DER files in trusted/, read once; a file that is not a certificate trusts nothing.
std::vector<std::vector<std::uint8_t>> trusted_certificates(const std::filesystem::path& pki_folder) {
  std::vector<std::vector<std::uint8_t>> out;
  if (pki_folder.empty()) return out;
  std::error_code ec;
  // With the error code overload a missing folder yields an empty range, so nothing is trusted and
  // no exception is thrown.
  for (const auto& entry : std::filesystem::directory_iterator(pki_folder / "trusted", ec)) {
    // The extension is compared exactly: server.DER is skipped.
    if (entry.path().extension() != ".der" || !entry.is_regular_file(ec)) continue;
    if (auto c = load_certificate_file(entry.path())) out.push_back(c->der());
  }
  return out;
}

std::expected<Secured, Error> secured_setup(const ClientConfig& config, const EndpointDescription& endpoint) {
  Secured s;
  s.row = find_policy_row(endpoint.security_policy_uri.str());
  // Without a policy row there is nothing to load, so the own pair may be missing for an unsecured
  // endpoint.
  if (!s.row) return s;
  if (config.certificate_path.empty() || config.private_key_path.empty())
    return std::unexpected(config_error("a secured endpoint needs the own certificate and private key"));
  auto certificate = load_certificate_file(config.certificate_path);
  if (!certificate)
    return std::unexpected(
        config_error("the own certificate `" + config.certificate_path.string() + "` is not an X.509 certificate"));
  auto key = load_private_key_file(config.private_key_path);
  if (!key)
    return std::unexpected(config_error("the own private key `" + config.private_key_path.string() + "` is not an RSA key"));
  if (!key->belongs_to(*certificate))
    return std::unexpected(config_error("the own certificate and private key do not belong together"));
  // An empty string means the key length fits the policy.
  if (auto p = key_bounds_problem(*s.row, key->bits(), "the own", "requires"); !p.empty())
    return std::unexpected(config_error(p));
  // The endpoint may carry a whole chain; only its leaf is kept as the server's certificate.
  auto server = split_chain(endpoint.server_certificate.bytes());
  if (!server)
    return std::unexpected(Error{status::BadCertificateInvalid, "the endpoint's server certificate cannot be read: " +
                                                                    server.error().detail});
  s.own_certificate = std::move(*certificate);
  s.own_key = std::move(*key);
  s.server_certificate = std::move(server->leaf);
  s.pki_folder = config.pki_folder;
  s.trusted = trusted_certificates(config.pki_folder);
  return s;
}

// Judges the server certificate of an OPN response: trusted, and with a key the policy allows.
// A certificate not trusted is filed in rejected/ for the user to look at.
std::expected<Certificate, Error> check_server_certificate(const Secured& s, const ByteString& sender) {
  auto chain = split_chain(sender.bytes());
  if (!chain) return std::unexpected(chain.error());
  const auto& der = chain->leaf.der();
  // Trust is equality of the complete leaf with a file from trusted/. A CA certificate in that
  // folder does not vouch for the ones it issued, and a file added later counts from the next
  // Session::create.
  const bool trusted = std::find(s.trusted.begin(), s.trusted.end(), der) != s.trusted.end();
  if (!trusted) {
    if (!s.pki_folder.empty()) {
      const auto path = rejected_certificate_path(s.pki_folder, der);
      auto written = korv::write_text_file(
          path, std::string_view(reinterpret_cast<const char*>(der.data()), der.size()), {.mode = 0600});
      // Failing to file the certificate is only logged; the refusal below stands either way.
      if (!written)
        korv::log_warn("ua.stack", "the rejected server certificate cannot be filed",
                       {{"path", path.string()}, {"error", written.error().message()}});
    }
    return std::unexpected(
        Error{status::BadCertificateUntrusted, "the server's certificate is not one the client trusts"});
  }
  // Trust does not excuse the key length: a trusted certificate is still refused if its key is
  // outside the policy's bounds.
  if (auto p = key_bounds_problem(*s.row, chain->leaf.key_bits(), "the server's", "allows"); !p.empty())
    return std::unexpected(Error{status::BadCertificateInvalid, p});
  return std::move(chain->leaf);
}

// Builds the input of the application signatures. The order is part of what is signed: certificate
// first, nonce second.
std::vector<std::uint8_t> joined(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b) {
  std::vector<std::uint8_t> out;
  out.reserve(a.size() + b.size());
  out.insert(out.end(), a.begin(), a.end());
  out.insert(out.end(), b.begin(), b.end());
  return out;
}
}  // namespace

// The state behind the Session handles. Running coroutines hold it through shared_from_this, while
// the channel's callbacks hold it weakly, because Impl owns the channel and a strong pointer would
// form a cycle.
struct Session::Impl : std::enable_shared_from_this<Session::Impl> {
  Impl(asio::io_context& io, ClientConfig c, EndpointDescription e, std::shared_ptr<const Identity> i,
       UserTokenPolicy p, EndpointAddress a, Secured sec)
      : executor(io.get_executor()),
        config(std::move(c)),
        endpoint(std::move(e)),
        identity(std::move(i)),
        token_policy(std::move(p)),
        address(std::move(a)),
        secured(std::move(sec)),
        events(executor, 64),
        life(executor),
        keep_alive_timer(executor) {}

  asio::any_io_executor executor;
  ClientConfig config;
  EndpointDescription endpoint;
  std::shared_ptr<const Identity> identity;
  UserTokenPolicy token_policy;
  EndpointAddress address;
  Secured secured;
  // The chain as sent by the server when the channel opened, set only after it passed the check.
  ByteString server_chain;
  DecodingContext context;
  TapCallback tap;
  asio::experimental::channel<void(asio::error_code, SessionEvent)> events;
  asio::steady_timer life;  // waits while connected or between attempts; cancelled at the end
  asio::steady_timer keep_alive_timer;
  std::shared_ptr<SecureChannel> channel;
  // Stays null until CreateSession succeeds. It survives a lost channel, which is what lets a
  // reconnect reactivate the same session.
  NodeId authentication_token;
  NodeId session_id;
  ByteString server_nonce;  // the last one the server sent, for the next ActivateSession
  ByteString session_server_certificate;
  double revised_session_timeout_ms = 0;
  std::chrono::steady_clock::time_point last_response = std::chrono::steady_clock::now();
  bool started = false;
  bool ended = false;
  bool connected = false;
  bool disconnecting = false;
  std::optional<Error> lost;          // of the current channel
  std::optional<Error> reconnecting;  // the loss being recovered from, for calls made meanwhile
  bool new_session = false;           // the last reconnection had to create a session
  std::shared_ptr<Subscriptions> subscriptions;  // made on first use

  // The session's handle is gone: nothing more reaches anyone, the socket closes.
  void abandon() {
    // Both flags are set before the timers are cancelled, so a woken run finds disconnecting set
    // and ends instead of reconnecting.
    disconnecting = true;
    config.reconnect = false;
    if (channel) channel->drop(Error{status::BadSecureChannelClosed, "the session was released"});
    life.cancel();
    keep_alive_timer.cancel();
  }

  void emit(SessionEvent e) {
    // try_send does not wait, so a consumer that stops reading cannot hold up the connection; once
    // 64 events are queued, new ones are dropped.
    if (!events.try_send(asio::error_code{}, e))
      korv::log_warn("ua.stack", "a session event was dropped: the event queue is full");
  }

  // Reads the authentication token at the time of the call, so a header made after a new
  // CreateSession carries the new session's token.
  RequestHeader header(std::uint32_t timeout_ms) {
    RequestHeader h;
    h.authentication_token = authentication_token;
    h.timestamp = now_as_date_time();
    h.request_handle = channel ? channel->next_request_handle() : 1;
    h.timeout_hint = timeout_ms;
    return h;
  }

  // The path for the session's own service calls. It does not ask for connected, since
  // CreateSession and ActivateSession have to run before that flag is set.
  template <class Resp, class Req>
  asio::awaitable<std::expected<Resp, Error>> call(Req req) {
    req.request_header = header(config.request_timeout_ms);
    const auto handle = req.request_header.request_handle;
    auto body = encode_message(req);
    auto raw = co_await request(std::move(body), config.request_timeout_ms);
    if (!raw) co_return std::unexpected(raw.error());
    // Taken only after the response has arrived, so the lock is not held while the coroutine is
    // suspended.
    auto lock = context.read_lock();
    co_return decode_response<Resp>(*raw, handle, Req::type_name, context.registry());
  }

  // A request on the current channel; any answer counts as a sign of life.
  asio::awaitable<std::expected<std::vector<std::uint8_t>, Error>> request(std::vector<std::uint8_t> body,
                                                                           std::uint32_t timeout_ms) {
    // The local pointer keeps this channel alive during the wait, even if a reconnect replaces the
    // member.
    auto current = channel;
    if (!current) co_return std::unexpected(Error{status::BadNotConnected, "the session is not connected"});
    auto r = co_await current->request(std::move(body), timeout_ms);
    if (!r) co_return std::unexpected(r.error());
    // Postpones the next keep-alive. Failed requests return above and leave the time as it was.
    last_response = std::chrono::steady_clock::now();
    co_return std::move(r->body);
  }

  // A new TCP connection, HEL and a secure channel under the session's trust rules.
  asio::awaitable<std::expected<void, Error>> open_channel() {
    if (channel) channel->drop(Error{status::BadSecureChannelClosed, "the secure channel was replaced"});
    // Reset after the drop, so a loss reported while the old channel is still the current one is
    // not taken for a loss of the new one.
    lost.reset();
    // Copies, because secured is needed again for the next reconnect.
    PolicyCredentials credentials{secured.own_certificate, secured.own_key, secured.server_certificate};
    auto policy = make_security_policy(endpoint.security_policy_uri.str(), endpoint.security_mode,
                                       std::move(credentials), PolicyRole::Client);
    if (!policy) co_return std::unexpected(policy.error());
    channel = std::make_shared<SecureChannel>(executor, client_channel_settings(config, endpoint.endpoint_url.str()), std::move(*policy));
    // Attached before open, so the tap is in place for the opening exchange.
    if (tap) channel->set_tap(tap);
    if (secured.row)
      channel->set_sender_check([weak = weak_from_this()](const ByteString& sender) -> std::expected<Certificate, Error> {
        auto self = weak.lock();
        if (!self) return std::unexpected(Error{status::BadSecureChannelClosed, "the session has ended"});
        auto leaf = check_server_certificate(self->secured, sender);
        if (leaf) self->server_chain = sender;
        return leaf;
      });
    // The raw pointer is only compared, never followed: a late report from a replaced channel must
    // not mark its successor as lost.
    channel->set_lost_handler([weak = weak_from_this(), current = channel.get()](const Error& e) {
      auto self = weak.lock();
      if (!self || self->channel.get() != current) return;
      self->lost = e;
      // Wakes run from its pause; lost is set first so that run finds the reason.
      self->life.cancel();
      self->keep_alive_timer.cancel();
    });
    auto current = channel;
    if (auto o = co_await current->open(address); !o) co_return std::unexpected(o.error());
    last_response = std::chrono::steady_clock::now();
    co_return std::expected<void, Error>{};
  }

  asio::awaitable<std::expected<void, Error>> connect() {
    if (auto o = co_await open_channel(); !o) co_return std::unexpected(o.error());
    if (auto c = co_await create_session(); !c) co_return std::unexpected(c.error());
    co_return co_await activate_session();
  }

  asio::awaitable<std::expected<void, Error>> create_session() {
    CreateSessionRequest cs;
    cs.client_description.application_uri = String(config.application_uri);
    cs.client_description.product_uri = String(config.product_uri);
    cs.client_description.application_name.text = String(config.application_name);
    cs.client_description.application_type = ApplicationType::Client;
    cs.server_uri = endpoint.server.application_uri;
    cs.endpoint_url = endpoint.endpoint_url;
    cs.session_name = String(config.session_name);
    cs.client_nonce = random_nonce(32);
    // own_certificate can be dereferenced because secured_setup fills it whenever it returns a
    // row.
    if (secured.row) cs.client_certificate = ByteString(secured.own_certificate->der());
    cs.requested_session_timeout = config.session_timeout_ms;
    cs.max_response_message_size = config.max_message_size;
    // The request is moved away below, but the nonce is needed afterwards to verify the server's
    // signature.
    const ByteString client_nonce = cs.client_nonce;
    auto created = co_await call<CreateSessionResponse>(std::move(cs));
    if (!created) {
      // Only the text is replaced. The status stays, since reconnecting decides by it.
      if (created.error().detail.starts_with("the server refused"))
        created.error().detail = "the server refused CreateSession";
      co_return std::unexpected(created.error());
    }
    // Checked before the fields below are stored, so a response that does not verify leaves the
    // session's token and nonce untouched.
    if (secured.row)
      if (auto e = check_server_signature(*created, client_nonce)) co_return std::unexpected(*e);
    authentication_token = created->authentication_token;
    session_id = created->session_id;
    server_nonce = created->server_nonce;
    revised_session_timeout_ms = created->revised_session_timeout;
    session_server_certificate = created->server_certificate;
    co_return std::expected<void, Error>{};
  }

  // ActivateSession of the current session on the current channel, signed with the last
  // server nonce; the identity token is made afresh for that nonce.
  asio::awaitable<std::expected<void, Error>> activate_session() {
    ActivateSessionRequest as;
    if (secured.row) {
      auto signature = client_signature(session_server_certificate, server_nonce);
      if (!signature) co_return std::unexpected(signature.error());
      as.client_signature = std::move(*signature);
    }
    // Falls back to the endpoint's certificate when the CreateSession response carried none.
    const ByteString server_certificate = session_server_certificate.size() != 0
                                              ? session_server_certificate
                                              : ByteString(endpoint.server_certificate);
    // make_token takes the nonce before the certificate, user_token_signature the certificate
    // before the nonce. Both are ByteString, so the compiler would not notice a swap.
    auto token = identity->make_token(token_policy, server_nonce, server_certificate);
    if (!token) co_return std::unexpected(token.error());
    auto token_signature = identity->user_token_signature(token_policy, server_certificate, server_nonce);
    if (!token_signature) co_return std::unexpected(token_signature.error());
    as.locale_ids = Array<String>();
    for (const auto& l : config.locale_ids) as.locale_ids.push_back(String(l));
    as.user_identity_token = std::move(*token);
    as.user_token_signature = std::move(*token_signature);
    auto activated = co_await call<ActivateSessionResponse>(std::move(as));
    if (!activated) {
      if (activated.error().detail.starts_with("the server refused"))
        activated.error().detail = "the server refused ActivateSession";
      co_return std::unexpected(activated.error());
    }
    // An empty nonce in the response keeps the previous one for the next activation.
    if (activated->server_nonce.size() != 0) server_nonce = activated->server_nonce;
    co_return std::expected<void, Error>{};
  }

  // The ServerSignature over our certificate and nonce, by the channel's server certificate.
  std::optional<Error> check_server_signature(const CreateSessionResponse& created, const ByteString& client_nonce) {
    if (created.server_nonce.size() < 32)
      return Error{status::BadNonceInvalid,
                   "the server nonce has " + std::to_string(created.server_nonce.size()) + " bytes, fewer than 32"};
    // The key comes from the channel's peer certificate, not from the certificate in the response,
    // so the session is tied to the party that opened the channel.
    const Certificate* server = channel->policy().peer_certificate();
    const auto data = joined(secured.own_certificate->der(), client_nonce.bytes());
    if (!server || !rsa_verify(server->public_key(), secured.row->asymmetric_signature, data,
                               created.server_signature.signature.bytes()))
      return Error{status::BadApplicationSignatureInvalid, "the CreateSession response's ServerSignature does not verify"};
    return std::nullopt;
  }

  // The ClientSignature over the server's certificate and nonce, by the channel's policy.
  std::expected<SignatureData, Error> client_signature(const ByteString& server_certificate, const ByteString& nonce) {
    const Certificate* server = channel->policy().peer_certificate();
    const auto& certificate = server_certificate.size() != 0 ? server_certificate.bytes() : server->der();
    auto signature = rsa_sign(secured.own_key->key(), secured.row->asymmetric_signature,
                              joined(certificate, nonce.bytes()));
    if (!signature) return std::unexpected(signature.error());
    SignatureData out;
    out.algorithm = String(rsa_signature_uri(secured.row->asymmetric_signature));
    out.signature = ByteString(std::move(*signature));
    return out;
  }

  // Waits on the life timer: `ms` long, or until the connection is lost or the session ends.
  asio::awaitable<void> pause(std::optional<std::uint32_t> ms) {
    if (ms) life.expires_after(std::chrono::milliseconds(*ms));
    else life.expires_at(asio::steady_timer::time_point::max());
    co_await life.async_wait(use_tuple);
  }

  // Reads ServerStatus.State whenever no response has come for the keep-alive interval; a
  // read without an answer in time closes the connection as lost.
  asio::awaitable<void> keep_alive(std::shared_ptr<SecureChannel> current) {
    // Keeps Impl alive for this detached coroutine.
    auto self = shared_from_this();
    const auto interval = keep_alive_interval(revised_session_timeout_ms);
    // One keep-alive loop belongs to one channel: after a reconnect the old loop sees a different
    // channel and ends.
    while (channel == current && current->is_open() && !disconnecting) {
      const auto due = last_response + interval;
      // The due time is worked out anew on each round. With a session timeout of 15000 ms the
      // interval is 5 s; a response at second 4 moves the check from second 5 to second 9.
      if (std::chrono::steady_clock::now() < due) {
        keep_alive_timer.expires_at(due);
        co_await keep_alive_timer.async_wait(use_tuple);
        continue;
      }
      auto request = keep_alive_request();
      auto r = co_await call<ReadResponse>(std::move(request));
      // On success Impl::request has already renewed last_response, so the loop just recomputes
      // the due time.
      if (r || channel != current || !current->is_open() || disconnecting) continue;
      if (r.error().status == status::BadTimeout) {
        current->drop(keep_alive_timeout(config.request_timeout_ms));
        co_return;
      }
      // The server answered with a refusal: that is a sign of life too.
      last_response = std::chrono::steady_clock::now();
    }
  }

  // One reconnect attempt: a new channel, then the same session reactivated, or a new one when
  // the server no longer knows it.
  asio::awaitable<std::expected<void, Error>> reconnect_once() {
    if (auto o = co_await open_channel(); !o) {
      // Only a refusal by the server hints at a changed certificate; a local failure is returned
      // without asking for the endpoints.
      if (secured.row && o.error().side == ErrorSide::Peer)
        if (auto changed = co_await certificate_changed()) co_return std::unexpected(*changed);
      co_return std::unexpected(o.error());
    }
    new_session = false;
    auto a = co_await activate_session();
    // The other failures are returned as they are, so the known session is tried again on the next
    // attempt.
    if (!a && needs_new_session(a.error().status)) {
      if (auto c = co_await create_session(); !c) co_return std::unexpected(c.error());
      a = co_await activate_session();
      // Reported only once the new session is active too.
      new_session = a.has_value();
    }
    // The activation can succeed and the channel still close before this point; calling that a
    // success would announce a dead connection.
    if (a && (!channel || !channel->is_open()))
      a = std::unexpected(lost ? *lost : Error{status::BadConnectionClosed, "the connection closed"});
    co_return a;
  }

  // A secured channel the server refused to open: when the server now presents another
  // certificate than the endpoint's, no attempt can succeed. The new one is filed in rejected/.
  asio::awaitable<std::optional<Error>> certificate_changed() {
    auto endpoints = co_await fetch_endpoints(config, endpoint.endpoint_url.str());
    // Without the endpoint list nothing is proved, so the caller keeps its original error.
    if (!endpoints) co_return std::nullopt;
    for (const auto& e : *endpoints) {
      if (e.security_policy_uri.str() != endpoint.security_policy_uri.str() || e.security_mode != endpoint.security_mode)
        continue;
      // The first endpoint with the same policy and mode decides. An unchanged certificate means
      // the refusal had another cause.
      if (e.server_certificate.bytes() == endpoint.server_certificate.bytes()) co_return std::nullopt;
      (void)check_server_certificate(secured, e.server_certificate);
      // This status is among those ends_reconnection treats as final, so run stops retrying.
      co_return Error{status::BadCertificateUntrusted,
                      "the server's certificate has changed since its endpoint was fetched"};
    }
    co_return std::nullopt;
  }

  asio::awaitable<void> run() {
    auto self = shared_from_this();
    emit({SessionEvent::Kind::Connecting, {status::Good, {}}});
    auto c = co_await connect();
    // A failed first connection is not retried, whatever config.reconnect says: the loop below is
    // only for a session that was once up.
    if (!c) {
      if (channel) co_await channel->close();
      emit({SessionEvent::Kind::ReconnectFailed, c.error()});
      emit({SessionEvent::Kind::Ended, c.error()});
      co_return;
    }
    while (true) {
      // Skipped when the channel was lost during the handshake, so Connected is not announced for
      // it.
      if (!lost && !disconnecting) {
        connected = true;
        reconnecting.reset();
        SessionEvent up{SessionEvent::Kind::Connected, {status::Good, {}}};
        // The flag is handed over and cleared, so the next Connected event does not repeat it.
        up.new_session = std::exchange(new_session, false);
        emit(std::move(up));
        if (subscriptions) subscriptions->resume();
        // A fresh keep-alive task for this channel; the earlier one stops by itself.
        asio::co_spawn(executor, keep_alive(channel), asio::detached);
        co_await pause(std::nullopt);
        connected = false;
      }
      keep_alive_timer.cancel();
      if (disconnecting) {
        emit({SessionEvent::Kind::Ended, {status::Good, {}}});
        co_return;
      }
      const Error why = lost ? *lost : Error{status::BadConnectionClosed, "the connection closed"};
      // send_request answers with this reason while the session is being recovered.
      reconnecting = why;
      std::uint32_t wait_ms = config.reconnect_initial_ms;
      // A pause of 0 tells the consumer that no attempt will follow.
      emit({SessionEvent::Kind::ConnectionLost, why, config.reconnect ? wait_ms : 0});
      if (!config.reconnect) {
        emit({SessionEvent::Kind::Ended, why});
        co_return;
      }
      Error last = why;
      while (true) {
        // The pause comes before the first attempt too. With 1000 ms at first and 5000 ms at most,
        // the waits are 1000, 2000, 4000 and then 5000 ms.
        co_await pause(wait_ms);
        if (disconnecting) {
          emit({SessionEvent::Kind::Ended, {status::Good, {}}});
          co_return;
        }
        // set_reconnect(false) cancels the pause and lands here; the session then ends with the
        // latest failure.
        if (!config.reconnect) {
          emit({SessionEvent::Kind::Ended, last});
          co_return;
        }
        emit({SessionEvent::Kind::Connecting, {status::Good, {}}});
        auto r = co_await reconnect_once();
        // A new session has to take over the subscriptions of the old one. transfer_pending covers
        // a takeover left open by an earlier attempt, when new_session may already be false again.
        if (r && subscriptions && (new_session || subscriptions->transfer_pending())) {
          co_await subscriptions->transfer();
          // The connection may drop during the transfer, which turns the attempt into a failure.
          if (!channel || !channel->is_open())
            r = std::unexpected(lost ? *lost : Error{status::BadConnectionClosed, "the connection closed"});
        }
        if (r) break;
        // Discards a channel that opened although a later step failed; the next attempt starts
        // with a new one.
        if (channel) channel->drop(r.error());
        // Tested before the error is judged, so a requested disconnect ends with Good and not with
        // the failure it caused.
        if (disconnecting) {
          emit({SessionEvent::Kind::Ended, {status::Good, {}}});
          co_return;
        }
        if (ends_reconnection(r.error().status)) {
          emit({SessionEvent::Kind::Ended, r.error()});
          co_return;
        }
        last = r.error();
        wait_ms = next_reconnect_pause(wait_ms, config);
        emit({SessionEvent::Kind::ReconnectFailed, r.error(), wait_ms});
      }
    }
  }
};

std::expected<Session, Error> Session::create(asio::io_context& io, ClientConfig config, EndpointDescription endpoint,
                                              std::shared_ptr<const Identity> identity) {
  if (auto problems = config.validate(); !problems.empty())
    return std::unexpected(Error{status::BadConfigurationError, "invalid client configuration: " + join(problems)});
  // Has to precede secured_setup, which takes a missing row for an unsecured endpoint and would
  // let an unknown policy through as None.
  if (endpoint.security_policy_uri.str() != security_policy_none_uri &&
      !find_policy_row(endpoint.security_policy_uri.str()))
    return std::unexpected(Error{status::BadSecurityPolicyRejected,
                                 "the stack does not speak SecurityPolicy " + endpoint.security_policy_uri.str()});
  auto secured = secured_setup(config, endpoint);
  if (!secured) return std::unexpected(secured.error());
  if (!identity) identity = anonymous_identity();
  // Besides choosing, this lets the identity remember the endpoint's policy for the tokens made
  // later.
  auto policy = identity->choose_policy(endpoint);
  if (!policy) return std::unexpected(policy.error());
  auto address = parse_opc_tcp_url(endpoint.endpoint_url.str());
  if (!address) return std::unexpected(address.error());
  auto impl = std::make_shared<Impl>(io, std::move(config), std::move(endpoint), std::move(identity),
                                     std::move(*policy), std::move(*address), std::move(*secured));
  // The handles share one owner: when the last is released the session is abandoned, so its
  // tasks end and the identity it holds is released with it.
  Impl* raw = impl.get();
  // The handles count on an outer pointer whose deleter owns the real one. Tasks hold the inner
  // pointer, so they do not delay abandon; shared_from_this keeps yielding the inner owner, as it
  // was set by make_shared.
  return Session(std::shared_ptr<Impl>(raw, [impl = std::move(impl)](Impl*) mutable {
    impl->abandon();
    impl.reset();
  }));
}

asio::awaitable<std::optional<SessionEvent>> Session::next_event() {
  auto impl = impl_;
  if (impl->ended) co_return std::nullopt;
  // The connection starts with the first call, not in create. The flag keeps later calls from
  // starting a second run.
  if (!impl->started) {
    impl->started = true;
    asio::co_spawn(impl->executor, [inner = impl->shared_from_this()]() { return inner->run(); }, asio::detached);
  }
  auto [ec, event] = co_await impl->events.async_receive(use_tuple);
  if (ec) {
    impl->ended = true;
    co_return std::nullopt;
  }
  // After the last event, further calls return no value at once instead of waiting on an empty
  // queue.
  if (event.kind == SessionEvent::Kind::Ended) impl->ended = true;
  co_return event;
}

asio::awaitable<std::expected<void, Error>> Session::disconnect() {
  // Lets this coroutine go on after a cancellation, so it can still drop the channel below rather
  // than leave by an exception.
  co_await asio::this_coro::throw_if_cancelled(false);
  auto impl = impl_->shared_from_this();
  std::expected<void, Error> outcome;
  // A second call returns success at once and does not wait for the first.
  if (impl->disconnecting) co_return outcome;
  // Set before the first request, so that run and keep_alive see the intent if they wake during
  // the wait.
  impl->disconnecting = true;
  impl->config.reconnect = false;
  impl->keep_alive_timer.cancel();
  auto channel = impl->channel;
  if (channel && channel->is_open()) {
    // Only a connected session is active on this channel; otherwise there is just the channel to
    // close.
    if (impl->connected) {
      CloseSessionRequest req;
      req.delete_subscriptions = true;
      auto closed = co_await impl->call<CloseSessionResponse>(std::move(req));
      // The error is kept for the caller, but the channel is closed regardless.
      if (!closed) outcome = std::unexpected(closed.error());
    }
    // A caller whose deadline cancelled us gets the socket dropped at once, without the CLO.
    auto cancelled = (co_await asio::this_coro::cancellation_state).cancelled();
    if (cancelled != asio::cancellation_type::none)
      channel->drop(Error{status::BadSecureChannelClosed, "the disconnect was abandoned"});
    else
      co_await channel->close();
  } else {
    if (channel) channel->drop(Error{status::BadSecureChannelClosed, "the session was closed"});
    outcome = std::unexpected(
        Error{status::BadSecureChannelClosed, "the secure channel was already closed; the server was not told"});
  }
  // Wakes run, which sees disconnecting and emits Ended.
  impl->life.cancel();
  co_return outcome;
}

void Session::set_reconnect(bool on) {
  impl_->config.reconnect = on;
  // A pause between attempts ends at once; a connected session is not disturbed.
  if (!on && !impl_->connected) impl_->life.cancel();
}

void Session::set_tap(TapCallback tap) {
  // Stored for the channels of later reconnects as well as passed to the current one.
  impl_->tap = tap;
  if (impl_->channel) impl_->channel->set_tap(std::move(tap));
}

DecodingContext& Session::decoding_context() const { return impl_->context; }
const ByteString& Session::server_certificate_chain() const { return impl_->server_chain; }
const ClientConfig& Session::config() const { return impl_->config; }
bool Session::is_connected() const { return impl_->connected && impl_->channel && impl_->channel->is_open(); }
std::uint32_t Session::secure_channel_id() const { return impl_->channel ? impl_->channel->channel_id() : 0; }

Subscriptions& Session::subscriptions() const {
  // Subscriptions gets a weak pointer because Impl owns it; a strong one would keep both alive.
  if (!impl_->subscriptions)
    impl_->subscriptions = std::make_shared<Subscriptions>(impl_->weak_from_this(), impl_->executor);
  return *impl_->subscriptions;
}

// Reads the state without creating the subscriptions, unlike subscriptions().
PublishState Session::publish_state() const {
  return impl_->subscriptions ? impl_->subscriptions->state() : PublishState{};
}

namespace session_link {
// The narrow access to Impl for code outside Session. ready also turns false once a disconnect has
// begun, although the channel may still be open.
bool ready(Session::Impl& s) { return s.connected && s.channel && s.channel->is_open() && !s.disconnecting; }
std::uint32_t request_timeout_ms(Session::Impl& s) { return s.config.request_timeout_ms; }
RequestHeader header(Session::Impl& s, std::uint32_t timeout_ms) { return s.header(timeout_ms); }
// Goes straight to Impl::request and so skips the connected test of send_request.
asio::awaitable<std::expected<std::vector<std::uint8_t>, Error>> send(Session::Impl& s, std::vector<std::uint8_t> body,
                                                                      std::uint32_t timeout_ms) {
  return s.request(std::move(body), timeout_ms);
}
DecodingContext& context(Session::Impl& s) { return s.context; }
}  // namespace session_link

std::uint32_t Session::timeout_of(const CallOptions& options) const {
  return options.timeout_ms.value_or(impl_->config.request_timeout_ms);
}

RequestHeader Session::make_header(std::uint32_t timeout_ms) const { return impl_->header(timeout_ms); }

asio::awaitable<std::expected<std::vector<std::uint8_t>, Error>> Session::send_request(std::vector<std::uint8_t> body,
                                                                                       std::uint32_t timeout_ms) {
  auto impl = impl_->shared_from_this();
  if (!impl->connected || !impl->channel || !impl->channel->is_open()) {
    // The most telling reason comes first: the loss being recovered from, then the loss of the
    // current channel, then a plain "not connected".
    if (impl->reconnecting) co_return std::unexpected(*impl->reconnecting);
    co_return std::unexpected(impl->lost ? *impl->lost : Error{status::BadNotConnected, "the session is not connected"});
  }
  co_return co_await impl->request(std::move(body), timeout_ms);
}

}  // namespace ua
