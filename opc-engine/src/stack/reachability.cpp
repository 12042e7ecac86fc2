// The reachability probe: resolve and connect under one deadline.
#include "stack/reachability.hpp"

#include <asio/connect.hpp>
#include <asio/experimental/as_tuple.hpp>
#include <asio/experimental/awaitable_operators.hpp>
#include <asio/ip/tcp.hpp>
#include <asio/steady_timer.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>

#include <charconv>

#include <fmt/format.h>

#include "opc/engine/endpoints.hpp"

namespace opc {

// Opens one TCP connection to the URL's host and port, closes it again and races the attempt
// against a timer. probe_port supplies the port, and reachability_probe runs name lookup and
// connect as one coroutine beside the deadline. Only the timer finishing first gives an error.
std::uint16_t probe_port(std::optional<std::string_view> port) {
  if (!port) return 4840;
  std::string_view text = *port;
  // from_chars takes no leading plus, so one is removed by hand: "+4841" gives 4841, while
  // "++4841" falls back to 4840.
  if (text.starts_with('+')) text.remove_prefix(1);
  if (text.empty() || text.front() == '+' || text.front() == '-') return 4840;
  unsigned value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The end check refuses trailing text such as "48x"; 65536 fits an unsigned and is caught by the
  // range check.
  if (ec != std::errc() || end != text.data() + text.size() || value > 65535) return 4840;
  return static_cast<std::uint16_t>(value);
}

asio::awaitable<std::expected<void, EngineError>> reachability_probe(std::string url, std::uint32_t timeout_ms) {
  using namespace asio::experimental::awaitable_operators;
  const auto parts = parse_endpoint_url(url);
  if (!parts) co_return std::expected<void, EngineError>{};
  const std::string host(parts->host);
  const std::uint16_t port = probe_port(parts->port);
  auto executor = co_await asio::this_coro::executor;
  auto attempt = [](asio::any_io_executor ex, std::string h, std::uint16_t p) -> asio::awaitable<void> {
    asio::ip::tcp::resolver resolver(ex);
    auto [rec, found] = co_await resolver.async_resolve(h, std::to_string(p), asio::experimental::as_tuple(asio::use_awaitable));
    // A failed lookup returns normally and so counts as the attempt finishing, not as a timeout.
    if (rec) co_return;
    asio::ip::tcp::socket socket(ex);
    auto [cec, connected] = co_await asio::async_connect(socket, found, asio::experimental::as_tuple(asio::use_awaitable));
    (void)connected;
    asio::error_code ignored;
    socket.close(ignored);
  };
  asio::steady_timer deadline(executor, std::chrono::milliseconds(timeout_ms));
  // The first branch to finish without an exception wins and the other is cancelled. Errors
  // therefore arrive as tuple values: a thrown refusal would leave the timer to win.
  auto outcome = co_await (attempt(executor, host, port) ||
                           deadline.async_wait(asio::experimental::as_tuple(asio::use_awaitable)));
  // Index 1 is the timer. The seconds are rounded up in 64 bits, so 1500 ms reads as 2 s and a
  // huge timeout does not wrap.
  if (outcome.index() == 1)
    co_return std::unexpected(EngineError{
        fmt::format("{}:{} did not answer within {} s", host, port, (std::uint64_t{timeout_ms} + 999) / 1000),
        bad_timeout_status});
  co_return std::expected<void, EngineError>{};
}

}  // namespace opc
