// Stands in for the bench broker until it is built: accepts a connection (TLS first when
// configured), reads one CONNECT, answers "Server unavailable" and closes. Routing only
// counts, and the $SYS task and simulated clients wait for their end.
#include <asio/experimental/as_tuple.hpp>
#include <fmt/format.h>

#include "mqtt/encode.hpp"
#include "sim/sim_core.hpp"

namespace mqtt::engine {

using asio::experimental::as_tuple;
using namespace std::chrono_literals;

// Every accepted connection gets a coroutine of its own, spawned on the broker's io_context and
// kept in its task list so that it can be aborted later. That coroutine does the TLS handshake
// when there is one, collects the first packet, takes the protocol level from it and sends a
// refusal in the form that level understands. The task list is shared between the accept loop and
// whoever takes the tasks over, so both sides go through its mutex. The endpoints are filled in by
// make_sim_broker before anything can read them.
struct SimBroker {
  SimBroker(asio::io_context& io_, MqttSimOptions o) : io(io_), options(std::move(o)) {}
  // Held by reference: the io_context must outlive the broker, as new connection tasks are spawned
  // on it.
  asio::io_context& io;
  const MqttSimOptions options;
  asio::ip::tcp::endpoint main;
  std::optional<asio::ip::tcp::endpoint> plain;
  std::mutex tasks_mutex;
  std::vector<SimTask> tasks;
  std::uint64_t routed = 0;
};

namespace {

// The TLS handshake and the reading of the CONNECT each count this from their own start.
constexpr auto connect_wait = 10s;

// Reads one whole packet's bytes (fixed header included) within the deadline.
template <class Stream>
asio::awaitable<std::optional<Bytes>> read_first_packet(Stream& stream, asio::steady_timer& deadline) {
  // Grows across reads, because TCP may split the packet anywhere, even inside its length field.
  Bytes data;
  std::array<std::uint8_t, 512> chunk{};
  for (;;) {
    if (data.size() >= 2) {
      // Decodes the remaining length: seven bits a byte, lowest first, the high bit meaning that
      // more follow. C1 02 gives 0x41 + (2 << 7) = 321; i stops on the last length byte, here 2,
      // so the whole packet is 2 + 1 + 321 = 324 bytes.
      std::size_t len = 0, shift = 0, i = 1;
      for (; i < data.size() && i < 5; ++i) {
        len |= static_cast<std::size_t>(data[i] & 0x7F) << shift;
        shift += 7;
        if (!(data[i] & 0x80)) break;
      }
      // Reached when all four permitted length bytes ask for another one, which is malformed.
      if (i >= 5) co_return std::nullopt;
      // When i equals the size, the length field itself is still incomplete and more must be read.
      // Bytes after the packet are dropped.
      if (i < data.size() && data.size() >= i + 1 + len) co_return Bytes(data.begin(), data.begin() + static_cast<std::ptrdiff_t>(i + 1 + len));
      // Gives up before buffering a large body. A partly read length can only grow, so testing it
      // early rejects nothing that would later fit.
      if (len > 65536 + 1024) co_return std::nullopt;
    }
    if (deadline.expiry() <= std::chrono::steady_clock::now()) co_return std::nullopt;
    // as_tuple hands an error, end of stream included, back as ec instead of throwing it.
    auto [ec, n] = co_await stream.async_read_some(asio::buffer(chunk), as_tuple(asio::use_awaitable));
    if (ec) co_return std::nullopt;
    data.insert(data.end(), chunk.begin(), chunk.begin() + static_cast<std::ptrdiff_t>(n));
  }
}

// The protocol level of a CONNECT (5 for MQTT 5.0), or nothing for another packet.
std::optional<std::uint8_t> connect_level(const Bytes& packet) {
  // 0x10 is packet type 1, CONNECT, with its flag bits zero.
  if (packet.empty() || packet[0] != 0x10) return std::nullopt;
  // Steps over the length bytes that have the high bit set, then over the last one, leaving i at
  // the protocol name's length.
  std::size_t i = 1;
  while (i < packet.size() && (packet[i] & 0x80)) ++i;
  ++i;
  if (i + 2 > packet.size()) return std::nullopt;
  // Big-endian. With a one-byte remaining length i is 2, and 00 04 "MQTT" puts the level at 2 + 2
  // + 4 = 8.
  const std::size_t name_len = static_cast<std::size_t>(packet[i]) << 8 | packet[i + 1];
  const std::size_t level_at = i + 2 + name_len;
  if (level_at >= packet.size()) return std::nullopt;
  return packet[level_at];
}

// Works on a plain socket and on a TLS stream alike. Without a complete CONNECT it returns without
// an answer; closing is left to serve_connection.
template <class Stream>
asio::awaitable<void> refuse(Stream& stream) {
  asio::steady_timer deadline(co_await asio::this_coro::executor);
  deadline.expires_after(connect_wait);
  auto packet = co_await read_first_packet(stream, deadline);
  if (!packet) co_return;
  auto level = connect_level(*packet);
  if (!level) co_return;
  ConnAck a;
  const bool v5 = *level == 5;
  // "Server unavailable" is 0x88 in MQTT 5.0 and 3 in 3.1.1. Levels other than 5 get the 3.1.1
  // form, and the encoder must be given the matching version because only a 5.0 CONNACK carries
  // properties.
  a.code = v5 ? 0x88 : 3;
  auto bytes = encode_packet_bytes(MqttPacket(a), v5 ? MqttVersion::V5 : MqttVersion::V311);
  if (!bytes) co_return;
  (void)co_await asio::async_write(stream, asio::buffer(*bytes), as_tuple(asio::use_awaitable));
}

// Owns the socket, so the connection closes at the latest when this frame ends. A null tls means a
// plain connection.
asio::awaitable<void> serve_connection(asio::ip::tcp::socket socket, std::shared_ptr<asio::ssl::context> tls) {
  if (!tls) {
    co_await refuse(socket);
    std::error_code ignored;
    // The error overload keeps a peer that has already gone from raising an exception here.
    socket.shutdown(asio::ip::tcp::socket::shutdown_both, ignored);
    co_return;
  }
  asio::ssl::stream<asio::ip::tcp::socket> stream(std::move(socket), *tls);
  asio::steady_timer limit(co_await asio::this_coro::executor);
  limit.expires_after(connect_wait);
  // A cancelled wait arrives with ec set and does nothing; a real expiry closes the socket, which
  // makes the pending handshake fail.
  limit.async_wait([&stream](std::error_code ec) {
    if (!ec) stream.lowest_layer().close();
  });
  auto [ec] = co_await stream.async_handshake(asio::ssl::stream_base::server, as_tuple(asio::use_awaitable));
  // Left running, the timer would close the socket in the middle of the refusal.
  limit.cancel();
  if (ec) co_return;
  co_await refuse(stream);
  (void)co_await stream.async_shutdown(as_tuple(asio::use_awaitable));
}

// Waits until the task is aborted.
asio::awaitable<void> idle() {
  asio::steady_timer t(co_await asio::this_coro::executor);
  for (;;) {
    t.expires_after(std::chrono::hours(24));
    auto [ec] = co_await t.async_wait(as_tuple(asio::use_awaitable));
    // An abort ends the pending wait with this error, while an ordinary expiry starts another day.
    if (ec == asio::error::operation_aborted) co_return;
  }
}

// Waits until the task is aborted or the stop signal closes.
asio::awaitable<void> wait_for_stop(std::shared_ptr<SimCore> core) {
  for (;;) {
    if (core->stop_signal.closed()) break;
    const bool more = co_await core->stop_signal.changed();
    if (!more) break;
  }
  co_return;
}

}  // namespace

// The constructor takes only what a reference and a const member need at once; the endpoints
// follow here.
std::shared_ptr<SimBroker> make_sim_broker(asio::io_context& io, MqttSimOptions options, asio::ip::tcp::endpoint main,
                                           std::optional<asio::ip::tcp::endpoint> plain) {
  auto b = std::make_shared<SimBroker>(io, std::move(options));
  b->main = main;
  b->plain = plain;
  return b;
}

void register_sim_task(SimBroker& broker, SimTask task) {
  std::lock_guard lock(broker.tasks_mutex);
  // Pruning at each registration keeps the list from growing with every connection ever made.
  std::erase_if(broker.tasks, [](const SimTask& t) { return t.ended(); });
  broker.tasks.push_back(std::move(task));
}

// Empties the list under the lock, so the caller can abort the tasks without holding it. A second
// call returns only tasks registered since.
std::vector<SimTask> take_sim_tasks(SimBroker& broker) {
  std::lock_guard lock(broker.tasks_mutex);
  return std::exchange(broker.tasks, {});
}

void close_sim_sessions(SimBroker&) {}  // no session outlives its CONNACK

// Runs until its accept is aborted; another accept error does not end the listener. Each
// connection shares ownership of the TLS context.
asio::awaitable<void> broker_accept_loop(std::shared_ptr<SimBroker> broker, asio::ip::tcp::acceptor listener,
                                         std::shared_ptr<asio::ssl::context> tls) {
  for (;;) {
    auto [ec, socket] = co_await listener.async_accept(as_tuple(asio::use_awaitable));
    if (ec == asio::error::operation_aborted) co_return;
    if (ec) continue;
    register_sim_task(*broker, spawn_sim_task(broker->io, serve_connection(std::move(socket), tls)));
  }
}

void broker_sim_publish(SimBroker& broker, Publish) { ++broker.routed; }

asio::awaitable<void> sys_stats_task(std::shared_ptr<SimBroker>) { co_await idle(); }

asio::awaitable<void> sim_edge_node_task(std::shared_ptr<SimCore> core) { co_await wait_for_stop(core); }

asio::awaitable<void> sim_json_publisher_task(std::shared_ptr<SimCore> core, int) { co_await wait_for_stop(core); }

MqttSimStatus sim_status_snapshot(SimCore& core) {
  MqttSimStatus s;
  const asio::ip::tcp::endpoint& e = core.broker->main;
  // An IPv6 address needs brackets to keep its colons apart from the port's, as in [::1]:1883.
  const std::string host = e.address().is_v6() ? fmt::format("[{}]", e.address().to_string()) : e.address().to_string();
  s.url = fmt::format("{}://{}:{}", core.broker->options.tls ? "mqtts" : "mqtt", host, e.port());
  s.routed = core.broker->routed;
  // The hosting may switch faults meanwhile, so the set is copied under its own mutex.
  std::lock_guard lock(core.faults_mutex);
  s.faults.assign(core.faults.begin(), core.faults.end());
  return s;
}

// Does nothing, as this broker has no sessions or retained messages for a fault to act on.
void broker_sim_fault(SimCore&, std::uint8_t, bool) {}

asio::ip::tcp::endpoint sim_main_endpoint(const SimBroker& broker) { return broker.main; }
// The reference is valid only as long as the broker; the options are const, so reading them needs
// no lock.
const MqttSimOptions& sim_options(const SimBroker& broker) { return broker.options; }

}  // namespace mqtt::engine
