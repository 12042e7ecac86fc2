// The loopback forwarder: connections on the other loopback family joined byte for byte to
// the front's own address.
#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/experimental/as_tuple.hpp>
#include <asio/experimental/awaitable_operators.hpp>
#include <asio/steady_timer.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>
#include <asio/write.hpp>

#include "korv/log.hpp"
#include "opc/engine/sim/tasks.hpp"

namespace opc::sim {

namespace {

constexpr auto use_tuple = asio::experimental::as_tuple(asio::use_awaitable);

// Copies until the end of the stream, then shuts down the other side's sending half. False on
// an I/O error.
asio::awaitable<bool> copy_half(asio::ip::tcp::socket& from, asio::ip::tcp::socket& to) {
  std::vector<std::uint8_t> buffer(8192);
  for (;;) {
    auto [e, n] = co_await from.async_read_some(asio::buffer(buffer), use_tuple);
    if (e == asio::error::eof) {
      asio::error_code ignored;
      to.shutdown(asio::socket_base::shutdown_send, ignored);
      co_return true;
    }
    if (e) co_return false;
    auto [we, written] = co_await asio::async_write(to, asio::buffer(buffer.data(), n), use_tuple);
    if (we || written == 0) co_return false;
  }
}

// One direction; an error ends the relay at once, a clean end waits for the other side.
asio::awaitable<void> direction(asio::ip::tcp::socket& from, asio::ip::tcp::socket& to, std::shared_ptr<int> ended) {
  auto copying = copy_half(from, to);
  const bool clean = co_await std::move(copying);
  if (!clean) co_return;
  ++*ended;
  if (*ended == 2) co_return;
  auto executor = co_await asio::this_coro::executor;
  asio::steady_timer forever(executor, std::chrono::steady_clock::time_point::max());
  co_await forever.async_wait(use_tuple);
}

asio::awaitable<void> forward_connection(asio::ip::tcp::socket client, asio::ip::tcp::endpoint front) {
  using namespace asio::experimental::awaitable_operators;
  auto executor = co_await asio::this_coro::executor;
  asio::ip::tcp::socket upstream(executor);
  auto [ce] = co_await upstream.async_connect(front, use_tuple);
  if (ce) co_return;
  // Both directions run until both ended cleanly, or one failed.
  auto ended = std::make_shared<int>(0);
  auto up = direction(client, upstream, ended);
  auto down = direction(upstream, client, ended);
  co_await (std::move(up) || std::move(down));
}

}  // namespace

asio::awaitable<void> run_forwarder(asio::ip::tcp::acceptor listener, asio::ip::tcp::endpoint front) {
  auto executor = co_await asio::this_coro::executor;
  asio::steady_timer pause(executor);
  for (;;) {
    auto [e, client] = co_await listener.async_accept(use_tuple);
    if (e) {
      auto state = co_await asio::this_coro::cancellation_state;
      if (state.cancelled() != asio::cancellation_type::none) co_return;
      korv::log_debug("opc_engine::sim", "simulator: loopback forwarder accept failed", {{"error", e.message()}});
      pause.expires_after(std::chrono::milliseconds(50));
      co_await pause.async_wait(use_tuple);
      continue;
    }
    asio::co_spawn(executor, forward_connection(std::move(client), front), asio::detached);
  }
}

}  // namespace opc::sim
