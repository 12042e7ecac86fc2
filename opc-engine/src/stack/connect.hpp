#pragma once
// The last step of a connection's set-up: the reachability probe, the accepted server
// certificate placed where the stack trusts it, the client built from the profile's settings, and
// the session made with the message tap attached. Includes Asio: engine sources only.
#include <asio/awaitable.hpp>

#include <expected>
#include <memory>
#include <optional>

#include "opc/engine/engine_tasks.hpp"
#include "opc/engine/failure.hpp"
#include "opc/engine/profile.hpp"
#include "stack/client_config.hpp"
#include "stack/message_tap.hpp"
#include "stack/session_setup.hpp"
#include "ua/identity.hpp"
#include "ua/session.hpp"

namespace opc {

// A live session, the connection's working folder (removed when the last holder lets go) and
// the tap that sees its chunks.
struct SessionHandle {
  WorkDirGuard folder;
  std::shared_ptr<ua::Session> session;
  std::shared_ptr<MessageTap> tap;
  SessionHandle(WorkDirGuard f, std::shared_ptr<ua::Session> s, std::shared_ptr<MessageTap> t)
      : folder(std::move(f)), session(std::move(s)), tap(std::move(t)) {}
  ~SessionHandle() { session.reset(); }  // the session goes before its folder
};

struct ConnectPlan {
  WorkDirGuard folder;
  ClientIdentity client;
  std::shared_ptr<const ua::Identity> identity;
  AdvancedSettings settings;
  ua::EndpointDescription endpoint;  // its endpointUrl is the connect URL
  bool secured = false;
  std::shared_ptr<TapSink> chunk_sink;
};

// The client configuration of a connection: the engine's, with the profile's advanced settings.
ua::ClientConfig session_client_config(const ClientIdentity& client, const std::filesystem::path& folder,
                                       const AdvancedSettings& settings);

asio::awaitable<std::expected<std::shared_ptr<SessionHandle>, EngineError>> connect_session(ConnectPlan plan);

}  // namespace opc
