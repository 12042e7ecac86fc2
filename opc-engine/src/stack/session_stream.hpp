#pragma once
// The connect stream of one connection: everything between a saved profile and a live session
// (the security choice, the user identity, GetEndpoints, the endpoint and URL, the identity
// check, the trust question and the connect), then the session's life events until it ends.
// Includes Asio: engine sources only.
#include <asio/awaitable.hpp>
#include <asio/thread_pool.hpp>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "opc/engine/engine_tasks.hpp"
#include "opc/engine/profile.hpp"
#include "stack/connect.hpp"
#include "stack/session_setup.hpp"
#include "stack/tap_sink.hpp"
#include "stack/wakeup.hpp"

namespace opc {

// What the session task reviews before the stream connects.
struct TrustRequest {
  Bytes server_certificate;
  std::string application_uri;
  std::string host;
  std::vector<EndpointCertificate> endpoint_certificates;
  bool secured = false;
  SecurityPolicy certificate_policy = SecurityPolicy::Basic256Sha256;
};

// The one-shot answer to a TrustCheck; released unanswered it counts as no.
class TrustReply {
 public:
  struct State {
    std::optional<bool> answer;
    std::optional<Wakeup> wake;
  };
  explicit TrustReply(std::shared_ptr<State> state) : state_(std::move(state)) {}
  TrustReply(const TrustReply&) = delete;
  TrustReply& operator=(const TrustReply&) = delete;
  ~TrustReply() { send(false); }
  void send(bool yes) {
    if (!state_ || state_->answer) return;
    state_->answer = yes;
    if (state_->wake) state_->wake->notify();
  }

 private:
  std::shared_ptr<State> state_;
};

namespace stream {
struct TrustCheck {
  TrustRequest request;
  std::shared_ptr<TrustReply> reply;
};
struct SessionCreated {
  std::shared_ptr<SessionHandle> handle;
};
struct Connecting {};
struct Connected {
  bool new_session = false;  // after a reconnection: a new session was made, the old one was gone
};
struct ConnectionLost {
  std::uint32_t status = 0;
  std::uint32_t retry_in_ms = 0;  // the pause before the next attempt
};
struct ReconnectFailed {
  std::uint32_t status = 0;
  std::string detail;             // the stack's sentence
  std::uint32_t retry_in_ms = 0;  // the pause before the next attempt
  FailureSide side = FailureSide::Here;  // a check of ours, or the server's refusal
};
struct SessionFailed {
  EngineError error;
};
struct IdentityProblem {
  SetupFailure failure;
};
struct SessionClosed {};
}  // namespace stream

using SessionEvent = std::variant<stream::TrustCheck, stream::SessionCreated, stream::Connecting, stream::Connected,
                                  stream::ConnectionLost, stream::ReconnectFailed, stream::SessionFailed,
                                  stream::IdentityProblem, stream::SessionClosed>;

struct ConnectSetup {
  ConnectionProfile profile;
  ClientIdentity client;
  std::shared_ptr<TapSink> chunk_sink;
  asio::thread_pool* blocking = nullptr;  // for reading the user's key; inline when absent
};

class SessionStream {
 public:
  explicit SessionStream(ConnectSetup setup) : setup_(std::move(setup)) {}
  // The next event; nothing once the stream has ended.
  asio::awaitable<std::optional<SessionEvent>> next_event();

 private:
  enum class Phase { Start, AwaitingTrust, Running, Finished };
  asio::awaitable<std::optional<SessionEvent>> start();
  asio::awaitable<std::optional<SessionEvent>> connect();
  asio::awaitable<std::optional<SessionEvent>> running();

  Phase phase_ = Phase::Start;
  ConnectSetup setup_;
  std::optional<ConnectPlan> plan_;
  std::shared_ptr<TrustReply::State> reply_;
  std::shared_ptr<SessionHandle> handle_;
};

// The user identity of a login, with the user key read on the blocking pool.
asio::awaitable<std::expected<std::shared_ptr<const ua::Identity>, SetupFailure>> prepare_identity(
    const Login& login, asio::thread_pool* blocking);

}  // namespace opc
