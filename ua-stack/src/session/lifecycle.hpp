#pragma once
// The rules of a session's life: when it sends a keep-alive, which refusals end a reconnection
// for good, when it makes a new session and how long it pauses between attempts.
#include <chrono>
#include <cstdint>

#include "ua/client_config.hpp"
#include "ua/types/error.hpp"
#include "ua/types/generated.hpp"

namespace ua {

// min(revised session timeout / 3, 10 s) without any response; at least 1 ms.
std::chrono::milliseconds keep_alive_interval(double revised_session_timeout_ms);
// A Read of ServerStatus.State (ns=0;i=2259), its Value attribute.
ReadRequest keep_alive_request();
Error keep_alive_timeout(std::uint32_t timeout_ms);

// A refusal another attempt cannot change: trust, URIs, certificate times, the login, the user
// signature, the policy, the URL and our own certificate.
bool ends_reconnection(StatusCode status);
// The server no longer knows the session: make a new one instead of reactivating.
bool needs_new_session(StatusCode status);
// The pause after `pause`: doubled, at most the longest.
std::uint32_t next_reconnect_pause(std::uint32_t pause_ms, const ClientConfig& config);

}  // namespace ua
