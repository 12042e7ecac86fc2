// disconnect_session: the stack's disconnect raced against its deadline.
#include "stack/teardown.hpp"

#include <asio/experimental/as_tuple.hpp>
#include <asio/experimental/awaitable_operators.hpp>
#include <asio/steady_timer.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>

#include "korv/log.hpp"
#include "stack/connect.hpp"

namespace opc {

// Ends a session by racing its disconnect against a timer and logging how the race went; a missing
// handle or session ends it at once.
asio::awaitable<void> disconnect_session(std::shared_ptr<SessionHandle> handle, std::chrono::milliseconds deadline) {
  using namespace asio::experimental::awaitable_operators;
  if (!handle || !handle->session) co_return;
  auto session = handle->session;
  // Comes before the disconnect so that the closing connection is not taken for one to restore.
  session->set_reconnect(false);
  asio::steady_timer timer(co_await asio::this_coro::executor, deadline);
  // Whichever finishes first cancels the other; index 0 is the disconnect's result, index 1 the
  // timer's.
  auto outcome = co_await (session->disconnect() || timer.async_wait(asio::experimental::as_tuple(asio::use_awaitable)));
  if (outcome.index() == 1) {
    korv::log_warn("opc_engine::engine::conn", "disconnect did not finish within 2 s; dropping the session");
    session->set_reconnect(false);
  } else if (const auto& closed = std::get<0>(outcome); !closed) {
    korv::log_debug("opc_engine::engine::conn", "disconnect reported an error", {{"error", closed.error().message()}});
  }
  co_return;
}

}  // namespace opc
