// The connect stream's phases: Start, AwaitingTrust, Running, Finished.
#include "stack/session_stream.hpp"

#include <asio/this_coro.hpp>

#include <openssl/crypto.h>

#include "korv/read_file.hpp"
#include "opc/engine/endpoints.hpp"
#include "stack/services.hpp"
#include "ua/pki/certificate.hpp"
#include "ua/pki/private_key.hpp"

namespace opc {

namespace {

// Runs a connection as a stream that is pulled: each next_event call does the work of the current
// phase_ and gives one event, or nothing once the stream is over. start settles identity and
// endpoint and leaves the result in plan_. It then connects at once or hands out a trust question,
// whose answer the next call awaits through reply_. connect uses up plan_ and sets handle_, from
// which running takes events until the session ends. Calls must not overlap, because the phases
// share these members.
void wipe(std::string& text) {
  if (!text.empty()) OPENSSL_cleanse(text.data(), text.size());
  text.clear();
}

SecurityPolicy policy_of_uri(std::string_view uri) {
  // A URI that names no known policy counts as Basic256Sha256.
  return security_policy_of(uri).value_or(SecurityPolicy::Basic256Sha256);
}

bool valid_utf8(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size()) {
    const auto c = static_cast<unsigned char>(s[i]);
    // The lead byte gives the length: 0xC3 >> 5 is 6, so 2 bytes; 0xE2 >> 4 is 14, so 3; 0xF0 >> 3
    // is 30, so 4. A stray continuation byte such as 0x80 gives 0 and fails.
    std::size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    // A sequence cut off by the end of the text is refused here, before the loop below could read
    // past it.
    if (n == 0 || i + n > s.size()) return false;
    for (std::size_t k = 1; k < n; ++k)
      if ((static_cast<unsigned char>(s[i + k]) >> 6) != 2) return false;
    i += n;
  }
  return true;
}

}  // namespace

// Anonymous and user name logins are built directly. A certificate login loads its certificate
// first, and the key is read and decoded through run_blocking, so that this work does not hold up
// the coroutine's executor.
asio::awaitable<std::expected<std::shared_ptr<const ua::Identity>, SetupFailure>> prepare_identity(
    const Login& login, asio::thread_pool* blocking) {
  using Result = std::expected<std::shared_ptr<const ua::Identity>, SetupFailure>;
  if (std::holds_alternative<LoginAnonymous>(login)) co_return Result(ua::anonymous_identity());
  if (const auto* user = std::get_if<LoginUserName>(&login))
    co_return Result(std::make_shared<ua::UserNameIdentity>(user->user, user->password));
  const auto& cert = std::get<LoginCertificate>(login);
  auto certificate = ua::load_certificate_file(cert.cert_path);
  if (!certificate)
    co_return std::unexpected(user_key_failure(
        {UserKeyErrorKind::Unreadable, cert.cert_path.string() + ": " + certificate.error().detail}));
  struct Loaded {
    std::expected<std::string, UserKeyError> pem = std::unexpected(UserKeyError{});
  };
  // The job owns copies of the path and passphrase; mutable lets it wipe its own passphrase. The
  // copy in the login is untouched.
  auto work = [path = cert.key_path, passphrase = cert.passphrase]() mutable {
    Loaded out;
    auto text = korv::read_whole_file(path);
    if (!text) {
      out.pem = std::unexpected(UserKeyError{UserKeyErrorKind::Unreadable, text.error()});
    } else if (!valid_utf8(*text)) {
      // A binary key file ends here: a DER key starting 0x30 0x82 fails at its second byte.
      out.pem = std::unexpected(UserKeyError{UserKeyErrorKind::NoPemKey, {}});
    } else {
      out.pem = load_user_key(*text, passphrase ? std::optional<std::string_view>(*passphrase) : std::nullopt);
    }
    // Wiping waits until load_user_key is done, since it reads both buffers through views.
    if (text) wipe(*text);
    if (passphrase) wipe(*passphrase);
    return out;
  };
  auto loaded = co_await run_blocking(blocking, std::move(work));
  // Two layers can fail: no result from the job at all, or a result whose pem holds the reason.
  if (!loaded) co_return std::unexpected(user_key_failure({UserKeyErrorKind::Unreadable, "the key was not read"}));
  if (!loaded->pem) co_return std::unexpected(user_key_failure(loaded->pem.error()));
  auto key = ua::PrivateKey::from_pem(*loaded->pem);
  // Wiped before the key is checked, so the PEM text is cleared on failure too.
  wipe(*loaded->pem);
  if (!key) co_return std::unexpected(user_key_failure({UserKeyErrorKind::Unsupported, "it is not an RSA key"}));
  co_return Result(std::make_shared<ua::X509Identity>(std::move(*certificate), std::move(*key)));
}

asio::awaitable<std::optional<SessionEvent>> SessionStream::next_event() {
  switch (phase_) {
    case Phase::Start: co_return co_await start();
    case Phase::AwaitingTrust: {
      // The answer is checked before waiting, so one given early is not missed, and again after
      // each wake. A wait that returns false ends the loop, and a missing answer counts as a no.
      while (!reply_->answer)
        if (!co_await reply_->wake->wait()) break;
      const bool yes = reply_->answer.value_or(false);
      reply_.reset();
      if (!yes) {
        plan_.reset();
        phase_ = Phase::Finished;
        co_return std::nullopt;
      }
      co_return co_await connect();
    }
    case Phase::Running: co_return co_await running();
    case Phase::Finished: co_return std::nullopt;
  }
  co_return std::nullopt;
}

asio::awaitable<std::optional<SessionEvent>> SessionStream::start() {
  phase_ = Phase::Finished;  // every early return ends the stream
  const ConnectionProfile& p = setup_.profile;
  if (auto bad = check_security_choice(p.policy, p.mode)) co_return stream::SessionFailed{bad->error};
  const bool secured = p.policy != SecurityPolicy::None;
  const std::string policy_uri(security_policy_uri(p.policy));
  const auto mode = static_cast<ua::MessageSecurityMode>(message_security_mode_value(p.mode));

  // The identity comes before any endpoint is fetched, so a wrong passphrase is reported without
  // contacting the server.
  auto identity = co_await prepare_identity(p.identity, setup_.blocking);
  if (!identity) co_return stream::IdentityProblem{identity.error()};

  auto folder = client_work_dir();
  if (!folder) co_return stream::SessionFailed{folder.error()};
  auto offered = co_await fetch_endpoints(setup_.client, folder->path(), p.endpoint_url);
  if (!offered) co_return stream::SessionFailed{offered.error()};

  auto chosen = choose_endpoint(*offered, policy_uri, mode, p.endpoint_url);
  if (!chosen) co_return stream::SessionFailed{no_endpoint_failure(p.policy, p.mode, *offered).error};
  const std::string url = connect_url(p.endpoint_url, chosen->endpoint_url.view(), p.keep_typed_host);
  std::string host;
  if (auto parts = parse_endpoint_url(url)) host = std::string(parts->host);

  auto needed = identity_certificate(*offered, *chosen, p.mode, p.identity);
  if (!needed) co_return stream::IdentityProblem{needed.error()};

  // Folder and identity move into the plan, but the chosen endpoint is copied because the trust
  // request below still reads it.
  ConnectPlan plan{std::move(*folder), setup_.client, std::move(*identity), p.advanced, *chosen, secured,
                   setup_.chunk_sink};
  // The session dials the URL worked out above, which may differ from the advertised one.
  plan.endpoint.endpoint_url = ua::String(url);
  plan_.emplace(std::move(plan));

  if (const auto* cert = std::get_if<CertificateNeeded>(&*needed)) {
    TrustRequest request;
    request.server_certificate = cert->server_certificate;
    request.application_uri = chosen->server.application_uri.str();
    request.host = host;
    request.endpoint_certificates = cert->endpoint_certificates;
    request.secured = secured;
    request.certificate_policy = policy_of_uri(cert->certificate_policy);
    reply_ = std::make_shared<TrustReply::State>();
    // The wake signal must exist before the reply is handed out, as the answer may come before the
    // next call to next_event.
    reply_->wake.emplace(co_await asio::this_coro::executor);
    phase_ = Phase::AwaitingTrust;
    co_return stream::TrustCheck{std::move(request), std::make_shared<TrustReply>(reply_)};
  }
  co_return co_await connect();
}

asio::awaitable<std::optional<SessionEvent>> SessionStream::connect() {
  // Set before the await, so a failed connect leaves the stream ended; Running follows only once
  // there is a handle.
  phase_ = Phase::Finished;
  // Needs plan_ filled, which start does on both ways here. Moving it out and resetting it means a
  // plan is used once.
  ConnectPlan plan = std::move(*plan_);
  plan_.reset();
  auto handle = co_await connect_session(std::move(plan));
  if (!handle) co_return stream::SessionFailed{handle.error()};
  handle_ = *handle;
  phase_ = Phase::Running;
  co_return stream::SessionCreated{handle_};
}

asio::awaitable<std::optional<SessionEvent>> SessionStream::running() {
  // A local copy, so the wait does not go through handle_.
  auto session = handle_->session;
  auto event = co_await session->next_event();
  if (!event) {
    phase_ = Phase::Finished;
    handle_.reset();
    co_return stream::SessionClosed{};
  }
  const auto status = static_cast<std::uint32_t>(event->error.status);
  switch (event->kind) {
    case ua::SessionEvent::Kind::Connecting: co_return stream::Connecting{};
    case ua::SessionEvent::Kind::Connected: co_return stream::Connected{event->new_session};
    case ua::SessionEvent::Kind::ConnectionLost: co_return stream::ConnectionLost{status, event->retry_in_ms};
    case ua::SessionEvent::Kind::ReconnectFailed:
      co_return stream::ReconnectFailed{status, event->error.detail, event->retry_in_ms,
                                        failure_side(event->error.side)};
    // Ended is the only kind that goes on to the shutdown below; the others return and leave the
    // phase at Running.
    case ua::SessionEvent::Kind::Ended: break;
  }
  phase_ = Phase::Finished;
  handle_.reset();
  // Status 0 is an ordinary close; any other is reported as a failure with the side it arose on.
  if (status != 0)
    co_return stream::SessionFailed{
        {"the session ended and could not be re-established", status, failure_side(event->error.side)}};
  co_return stream::SessionClosed{};
}

}  // namespace opc
