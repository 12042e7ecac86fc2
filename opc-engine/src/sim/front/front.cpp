// The simulator's TCP front: accepts clients on the public port, counts them, and relays each
// to the current server instance, framing the server's stream for the lost-Publish fault.
#include <algorithm>
#include <variant>

#include <asio/co_spawn.hpp>
#include <asio/experimental/as_tuple.hpp>
#include <asio/experimental/awaitable_operators.hpp>
#include <asio/read.hpp>
#include <asio/steady_timer.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>
#include <asio/write.hpp>

#include <fmt/format.h>

#include "korv/log.hpp"
#include "opc/engine/sim/front.hpp"
#include "opc/engine/sim/tasks.hpp"

namespace opc::sim {

namespace {

constexpr std::string_view log_target = "opc_engine::sim::front";
constexpr auto use_tuple = asio::experimental::as_tuple(asio::use_awaitable);
constexpr std::size_t buffer_size = 65'536;
using Endpoint = asio::ip::tcp::endpoint;

// Lowers the client count when the relay's state goes, however the relay ends.
struct ClientCountGuard {
  std::shared_ptr<FrontState> front;
  explicit ClientCountGuard(std::shared_ptr<FrontState> f) : front(std::move(f)) {}
  ClientCountGuard(const ClientCountGuard&) = delete;
  ClientCountGuard& operator=(const ClientCountGuard&) = delete;
  ~ClientCountGuard() {
    if (front) front->client_count.modify([](std::uint64_t& n) { n = n > 0 ? n - 1 : 0; });
  }
};

// The server's address, waiting at most 30 s for one to be published.
asio::awaitable<std::optional<Endpoint>> server_address_within(std::shared_ptr<FrontState> front,
                                                               std::chrono::milliseconds limit) {
  auto executor = co_await asio::this_coro::executor;
  auto wake = std::make_shared<Wakeup>(executor);
  WatchWake<std::optional<Endpoint>> on_change(front->server_address, wake);
  const auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    if (auto address = front->server_address.get()) co_return address;
    if (front->server_address.closed() || std::chrono::steady_clock::now() >= deadline) co_return std::nullopt;
    co_await wake->wait_until(deadline);
  }
}

struct RelayEnd {
  bool failed = false;
};

// Client to server, unparsed. An end of stream only shuts down the server's sending side, so
// the server's answer to a half-closed client still reaches it.
asio::awaitable<RelayEnd> client_to_server(asio::ip::tcp::socket& client, asio::ip::tcp::socket& server) {
  std::vector<std::uint8_t> buffer(buffer_size);
  for (;;) {
    auto [e, n] = co_await client.async_read_some(asio::buffer(buffer), use_tuple);
    if (e) {
      asio::error_code ignored;
      server.shutdown(asio::socket_base::shutdown_send, ignored);
      co_return RelayEnd{e != asio::error::eof};
    }
    auto [we, written] = co_await asio::async_write(server, asio::buffer(buffer.data(), n), use_tuple);
    if (we || written == 0) co_return RelayEnd{true};
  }
}

// Server to client, framed for the lost-Publish fault until the channel passes bytes.
asio::awaitable<RelayEnd> server_to_client(asio::ip::tcp::socket& server, asio::ip::tcp::socket& client,
                                           std::shared_ptr<FaultState> faults) {
  std::vector<std::uint8_t> buffer(buffer_size);
  std::vector<std::uint8_t> out;
  ChunkFramer framer;
  for (;;) {
    auto [e, n] = co_await server.async_read_some(asio::buffer(buffer), use_tuple);
    if (e) {
      // Bytes held back for an incomplete chunk are not lost at the end of the stream.
      out.clear();
      framer.flush(out);
      if (!out.empty()) co_await asio::async_write(client, asio::buffer(out), use_tuple);
      asio::error_code ignored;
      client.shutdown(asio::socket_base::shutdown_send, ignored);
      co_return RelayEnd{e != asio::error::eof};
    }
    out.clear();
    framer.feed(std::span<const std::uint8_t>(buffer.data(), n), *faults, out);
    if (out.empty()) continue;
    auto [we, written] = co_await asio::async_write(client, asio::buffer(out), use_tuple);
    if (we || written == 0) co_return RelayEnd{true};
  }
}

// Ends the relay when the server-to-client direction ends or the other one fails.
asio::awaitable<void> watch_client_side(asio::ip::tcp::socket& client, asio::ip::tcp::socket& server) {
  RelayEnd end = co_await client_to_server(client, server);
  if (!end.failed) {
    // The client only half-closed: wait here until the other direction ends the relay.
    auto executor = co_await asio::this_coro::executor;
    asio::steady_timer forever(executor, std::chrono::steady_clock::time_point::max());
    co_await forever.async_wait(use_tuple);
  }
}

// How long a client whose server has ended the stream is read on: as long as the server itself
// reads on after its last words (one request timeout).
constexpr std::chrono::seconds closing_limit{10};

// Reads and drops what the client sends until it closes or the read fails.
asio::awaitable<void> drop_reads(asio::ip::tcp::socket& client) {
  std::vector<std::uint8_t> buffer(buffer_size);
  for (;;) {
    auto [e, n] = co_await client.async_read_some(asio::buffer(buffer), use_tuple);
    if (e) co_return;
  }
}

// Drops what the client still sends until it closes or `closing_limit` passes. A socket closed
// with unread input is reset, and the reset throws away what the client has not read yet: a
// client that never read its answers would lose the server's ERR with them.
asio::awaitable<void> drop_until_client_closes(asio::ip::tcp::socket& client) {
  using namespace asio::experimental::awaitable_operators;
  auto executor = co_await asio::this_coro::executor;
  asio::steady_timer deadline(executor, closing_limit);
  auto reading = drop_reads(client);
  auto waiting = deadline.async_wait(use_tuple);
  co_await (std::move(reading) || std::move(waiting));
}

asio::awaitable<void> relay_connection(asio::ip::tcp::socket client, std::optional<Endpoint> address,
                                       std::shared_ptr<FrontState> front, std::shared_ptr<FaultState> faults,
                                       std::shared_ptr<ClientCountGuard> guard) {
  using namespace asio::experimental::awaitable_operators;
  if (!address) {
    auto waiting = server_address_within(front, std::chrono::seconds(30));
    address = co_await std::move(waiting);
  }
  if (!address) co_return;
  auto executor = co_await asio::this_coro::executor;
  asio::ip::tcp::socket server(executor);
  auto [ce] = co_await server.async_connect(*address, use_tuple);
  if (ce) co_return;
  asio::error_code ignored;
  client.set_option(asio::ip::tcp::no_delay(true), ignored);
  server.set_option(asio::ip::tcp::no_delay(true), ignored);
  auto inward = server_to_client(server, client, faults);
  auto outward = watch_client_side(client, server);
  auto ended = co_await (std::move(inward) || std::move(outward));
  if (ended.index() == 0 && !std::get<0>(ended).failed) {
    // The server ended its stream and the client's sending side is shut: the client counts as
    // gone, and its socket closes once it has closed too (or the time is up).
    guard.reset();
    co_await drop_until_client_closes(client);
  }
}

}  // namespace

asio::awaitable<void> wait_for_client(std::shared_ptr<FrontState> front) {
  auto executor = co_await asio::this_coro::executor;
  auto wake = std::make_shared<Wakeup>(executor);
  WatchWake<std::uint64_t> on_change(front->client_count, wake);
  for (;;) {
    if (front->client_count.get() > 0 || front->client_count.closed()) co_return;
    co_await wake->wait_until(std::chrono::steady_clock::time_point::max());
  }
}

asio::awaitable<void> run_front(asio::ip::tcp::acceptor listener, std::shared_ptr<FrontState> front,
                                std::shared_ptr<FaultState> faults) {
  auto executor = co_await asio::this_coro::executor;
  std::vector<TaskRef> relays;
  // Aborting the front aborts every relay still running.
  struct AbortRelays {
    std::vector<TaskRef>& relays;
    ~AbortRelays() {
      for (auto& r : relays) abort_task(r);
    }
  } abort_relays{relays};
  asio::steady_timer pause(executor);
  constexpr std::chrono::milliseconds first_pause{100}, longest_pause{1000};
  std::chrono::milliseconds wait = first_pause;
  for (;;) {
    std::erase_if(relays, [](const TaskRef& t) { return t->done; });
    auto [e, client] = co_await listener.async_accept(use_tuple);
    if (e) {
      auto state = co_await asio::this_coro::cancellation_state;
      if (state.cancelled() != asio::cancellation_type::none) co_return;
      // Out of descriptors, say: the relays there are keep working, and the front tries again
      // after a pause that grows; the supervisor shows why.
      if (!front->accept_problem.get()) {
        korv::log_warn(log_target, "simulator front: accepting a connection failed; trying again", {{"error", e.message()}});
        front->accept_problem.publish("accepting a connection failed: " + e.message());
      }
      pause.expires_after(wait);
      co_await pause.async_wait(use_tuple);
      wait = std::min(wait * 2, longest_pause);
      continue;
    }
    if (front->accept_problem.get()) {
      korv::log_info(log_target, "simulator front: accepting connections again");
      front->accept_problem.publish(std::nullopt);
      wait = first_pause;
    }
    asio::error_code pe;
    const auto peer = client.remote_endpoint(pe);
    korv::log_debug(log_target, "simulator front: a client connected",
                    {{"peer", pe ? std::string("?") : fmt::format("{}:{}", peer.address().to_string(), peer.port())}});
    std::optional<Endpoint> address = front->server_address.get();
    const bool pending = front->start_pending.load();
    if (!address && !pending) continue;  // the client is closed as it goes out of scope
    if (pending) front->arrival.notify();
    front->client_count.modify([](std::uint64_t& n) { ++n; });
    auto guard = std::make_shared<ClientCountGuard>(front);
    relays.push_back(spawn_sim_task(executor, relay_connection(std::move(client), address, front, faults, std::move(guard))));
  }
}

}  // namespace opc::sim
