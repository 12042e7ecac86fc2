#pragma once
// Giving up a live session: reconnection off, the stack's disconnect given 2 s, then the session
// let go. Includes Asio: engine sources only.
#include <asio/awaitable.hpp>

#include <chrono>
#include <memory>

namespace opc {

struct SessionHandle;

inline constexpr std::chrono::seconds disconnect_deadline{2};

// Logs "disconnect reported an error" (DEBUG) or "disconnect did not finish within 2 s;
// dropping the session" (WARN); reports nothing else.
asio::awaitable<void> disconnect_session(std::shared_ptr<SessionHandle> handle,
                                         std::chrono::milliseconds deadline = disconnect_deadline);

}  // namespace opc
