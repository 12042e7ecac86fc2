// The broker's listeners, accept loops, $SYS task, faults and stop.
#include "sim/broker/lifecycle.hpp"

#include <asio.hpp>
#include <asio/experimental/as_tuple.hpp>
#include <fmt/format.h>
#include <sys/resource.h>

#include "korv/version.hpp"

#include "sim/broker/connection.hpp"
#include "sim/edge_node.hpp"
#include "sim/json_publishers.hpp"
#include "sim/sim_core.hpp"

namespace mqtt::engine::sim {

using asio::experimental::as_tuple;
using asio::ip::tcp;

// Starts, runs and stops the bench broker on an asio io_context. `start_broker` binds the
// listeners, builds the shared state through `make_broker`, then launches the accept loops, the
// $SYS timer and the simulated clients. The loops and the timer hold the `BrokerState` weakly, so
// they end once it is gone, while `BrokerTasks` keeps the handles that `stop_broker` needs to
// close, cancel and abort them. `broker_set_fault` records a fault in `sim.faults` under
// `fault_lock` and releases that lock before acting on the broker, whose own lock guards the
// sessions.
struct BrokerTasks {
  std::vector<std::shared_ptr<tcp::acceptor>> acceptors;
  std::shared_ptr<asio::steady_timer> sys_timer;
  std::vector<SimTask> clients;  // the edge node, then the two JSON publishers
};

namespace {

// Accepts into `make_socket()` until the listener closes; `serve(socket, state)` takes each
// connection that a restart does not refuse.
template <class MakeSocket, class Serve>
asio::awaitable<void> accept_connections(tcp::acceptor& listener, std::weak_ptr<BrokerState> weak, MakeSocket make_socket,
                                         Serve serve) {
  auto ex = co_await asio::this_coro::executor;
  for (;;) {
    auto socket = make_socket();
    // `as_tuple` hands the error back as a value, so a failed accept does not throw out of the
    // loop.
    auto [ec] = co_await listener.async_accept(socket, as_tuple(asio::use_awaitable));
    if (!listener.is_open()) co_return;
    // The state is locked anew for each accept, so a loop that waits for a connection does not
    // keep the broker alive.
    auto state = weak.lock();
    if (!state) co_return;
    if (ec) {
      if (ec == asio::error::operation_aborted) co_return;
      // An error such as running out of file descriptors can persist; without the pause the loop
      // would spin on it.
      asio::steady_timer pause(ex, std::chrono::milliseconds(50));
      co_await pause.async_wait(as_tuple(asio::use_awaitable));
      continue;
    }
    {
      // During a restart's pause the listener stays open, so a client connects and is closed at
      // once. The first connection after the deadline clears it and is served.
      std::lock_guard lock(state->lock);
      if (state->restart_until) {
        if (BrokerClock::now() < *state->restart_until) {
          std::error_code ignored;
          socket.close(ignored);
          continue;
        }
        state->restart_until.reset();
      }
    }
    std::error_code ignored;
    // Sends small packets without waiting to fill a segment. A failure is ignored, since the
    // connection works without the option.
    socket.set_option(tcp::no_delay(true), ignored);
    serve(std::move(socket), std::move(state));
  }
}

}  // namespace

// The coroutine's own `listener` pointer keeps the acceptor alive for the reference that
// `accept_connections` holds. The lambdas capture `ex` and `tls` by reference, which works because
// this frame waits for that call to finish.
asio::awaitable<void> broker_accept_loop(std::shared_ptr<tcp::acceptor> listener, std::weak_ptr<BrokerState> weak,
                                         std::shared_ptr<asio::ssl::context> tls) {
  auto ex = co_await asio::this_coro::executor;
  if (tls) {
    co_await accept_connections(
        *listener, std::move(weak), [&] { return tcp::socket(ex); },
        [&](tcp::socket s, std::shared_ptr<BrokerState> state) {
          asio::co_spawn(ex, broker_connection_task(std::move(s), std::move(state), tls), asio::detached);
        });
    co_return;
  }
  // Plain connections land straight on the io_context's own executor.
  auto& io = io_context_of(listener->get_executor());
  co_await accept_connections(
      *listener, std::move(weak), [&] { return BrokerStream::Plain(io); },
      [&](BrokerStream::Plain s, std::shared_ptr<BrokerState> state) {
        asio::co_spawn(ex, broker_client_session(std::make_unique<BrokerStream>(std::move(s)), std::move(state)),
                       asio::detached);
      });
}

namespace {

// Arms the timer for one more period, and the handler publishes and calls this again. The
// handler's copy of `timer` keeps it alive between ticks; a cancelled wait arrives as an error and
// ends the chain.
void sys_tick(std::shared_ptr<asio::steady_timer> timer, std::weak_ptr<BrokerState> weak,
              std::chrono::milliseconds period) {
  // Counts from the last expiry, not from now, so the time spent publishing adds no drift: with a
  // period of 1000 ms the ticks are due at 1000, 2000 and 3000 ms after the start.
  timer->expires_at(timer->expiry() + period);
  timer->async_wait([timer, weak, period](std::error_code ec) {
    if (ec) return;
    auto state = weak.lock();
    if (!state) return;
    publish_sys_stats(*state);
    sys_tick(timer, weak, period);
  });
}

std::string storm_value(std::size_t i) {
  // ((37 i) mod 1000) / 10 in its shortest form: 0, 3.7, ... 99.9.
  const auto tenths = (37 * i) % 1000;
  // For i = 10 `tenths` is 370 and the text is "37"; for i = 27 it is 999 and the text is "99.9".
  if (tenths % 10 == 0) return std::to_string(tenths / 10);
  return fmt::format("{}.{}", tenths / 10, tenths % 10);
}

}  // namespace

void raise_open_file_limit() {
  rlimit rl{};
  if (getrlimit(RLIMIT_NOFILE, &rl) != 0) return;
  // A hard limit of 4096 gives 4096, one of 1,048,576 gives 65,536. A soft limit already that high
  // is left as it is, and a failed call changes nothing.
  const rlim_t want = std::min<rlim_t>(rl.rlim_max, 65536);
  if (rl.rlim_cur >= want) return;
  rl.rlim_cur = want;
  setrlimit(RLIMIT_NOFILE, &rl);
}

std::shared_ptr<SimShared> make_broker(MqttSimOptions options, std::string host, std::uint16_t port,
                                       std::uint16_t plain_port) {
  auto state = std::make_shared<BrokerState>(std::move(options));
  state->address_host = std::move(host);
  state->address_port = port;
  state->plain_port = plain_port;
  auto sim = std::make_shared<SimShared>();
  sim->broker = std::move(state);
  sim->tasks = std::make_shared<BrokerTasks>();
  return sim;
}

std::string broker_version_text() { return fmt::format("korvel-sim {}", korv::version); }

namespace {

std::expected<std::shared_ptr<tcp::acceptor>, std::string> bind_listener(asio::io_context& io, const tcp::endpoint& at) {
  auto a = std::make_shared<tcp::acceptor>(io);
  std::error_code ec;
  if (a->open(at.protocol(), ec); ec) return std::unexpected(ec.message());
  // Has to come before the bind to have an effect; it lets a restarted broker take a port whose
  // old connections are still in TIME_WAIT.
  if (a->set_option(tcp::acceptor::reuse_address(true), ec); ec) return std::unexpected(ec.message());
  if (a->bind(at, ec); ec) return std::unexpected(ec.message());
  if (a->listen(asio::socket_base::max_listen_connections, ec); ec) return std::unexpected(ec.message());
  return a;
}

// A numeric address is bound as it is; a name ("localhost") is resolved and each of its
// addresses tried until one binds.
std::expected<std::shared_ptr<tcp::acceptor>, std::string> bind_host(asio::io_context& io, const std::string& host,
                                                                      std::uint16_t port) {
  std::error_code ec;
  const auto address = asio::ip::make_address(host, ec);
  if (!ec) return bind_listener(io, tcp::endpoint(address, port));
  tcp::resolver resolver(io);
  // This resolve blocks the calling thread until the name is answered.
  auto results = resolver.resolve(host, std::to_string(port), asio::ip::resolver_base::passive, ec);
  if (ec || results.empty()) return std::unexpected(std::string("could not resolve to any address"));
  // When no address binds, the caller gets the error of the last one tried.
  std::string last;
  for (const auto& r : results) {
    auto a = bind_listener(io, r.endpoint());
    if (a) return a;
    last = a.error();
  }
  return std::unexpected(last);
}

}  // namespace

std::expected<std::shared_ptr<SimShared>, std::string> start_broker(asio::io_context& io, MqttSimOptions options) {
  // The limit belongs to the whole process, so starting several brokers raises it once.
  static std::once_flag raised;
  std::call_once(raised, raise_open_file_limit);
  auto main = bind_host(io, options.bind.host, options.bind.port);
  if (!main) return std::unexpected(main.error());
  std::shared_ptr<tcp::acceptor> plain;
  if (options.tls) {
    // Beside a TLS listener, a plain one opens on loopback; port 0 lets the system choose a free
    // port, which is read back below.
    auto extra = bind_listener(io, tcp::endpoint(asio::ip::make_address_v4("127.0.0.1"), 0));
    if (!extra) return std::unexpected(extra.error());
    plain = std::move(*extra);
  }
  std::error_code ec;
  // Asked of the socket and not taken from the options, since a requested port of 0 becomes a real
  // one at the bind.
  const auto local = (*main)->local_endpoint(ec);
  if (ec) return std::unexpected(ec.message());
  const std::uint16_t plain_port = plain ? plain->local_endpoint(ec).port() : local.port();
  if (ec) return std::unexpected(ec.message());
  // `options` is moved away here, so everything below reads `state->options`.
  auto sim = make_broker(std::move(options), local.address().to_string(), local.port(), plain_port);
  auto& state = sim->broker;
  auto& tasks = sim->tasks;
  tasks->acceptors.push_back(*main);
  if (plain) tasks->acceptors.push_back(plain);
  asio::co_spawn(io, broker_accept_loop(*main, state, state->options.tls), asio::detached);
  if (plain) asio::co_spawn(io, broker_accept_loop(plain, state, nullptr), asio::detached);
  // An interval of 0 leaves out both the version message and the timer.
  if (state->options.sys_interval_ms > 0) {
    RoutedMessage version;
    version.topic = "$SYS/broker/version";
    const std::string text = broker_version_text();
    version.payload.assign(text.begin(), text.end());
    version.retain = true;
    broker_sim_publish(*state, std::move(version));
    // Starting the expiry at now puts the first statistics one full period after the start.
    tasks->sys_timer = std::make_shared<asio::steady_timer>(io, asio::steady_timer::clock_type::now());
    sys_tick(tasks->sys_timer, state, std::chrono::milliseconds(state->options.sys_interval_ms));
  }
  if (state->options.clients) {
    tasks->clients.push_back(spawn_sim_task(io, edge_node_task(sim)));
    tasks->clients.push_back(spawn_sim_task(io, json_publisher_task(sim, 1)));
    tasks->clients.push_back(spawn_sim_task(io, json_publisher_task(sim, 2)));
  }
  return sim;
}

void stop_broker(SimShared& sim) {
  sim.stopped = true;
  if (sim.tasks) {
    // Closing the listeners first makes the accept loops return, even from a pending accept.
    for (auto& a : sim.tasks->acceptors) {
      std::error_code ignored;
      a->close(ignored);
    }
    if (sim.tasks->sys_timer) sim.tasks->sys_timer->cancel();
    // The exchange empties the list, so a second stop finds no task to abort.
    for (auto& t : std::exchange(sim.tasks->clients, {})) t.abort();
  }
  sim.kill_switch.close();
  std::lock_guard lock(sim.broker->lock);
  for (auto& [id, s] : sim.broker->sessions) {
    if (s.sender) s.sender->close();
    if (s.kick) s.kick->fire();
  }
}

void retained_storm(BrokerState& broker, bool on) {
  // Topics run from `bench/storm/sensor-000` to `sensor-199`. When `on` is false the payload stays
  // empty, which makes `broker_sim_publish` erase the retained message. Each publish takes the
  // broker's lock by itself, so other traffic can come between them.
  for (std::size_t i = 0; i < 200; ++i) {
    RoutedMessage m;
    m.topic = fmt::format("bench/storm/sensor-{:03}", i);
    if (on) {
      const std::string payload = fmt::format("{{\"v\":{}}}", storm_value(i));
      m.payload.assign(payload.begin(), payload.end());
    }
    m.retain = true;
    broker_sim_publish(broker, std::move(m));
  }
}

void broker_restart(BrokerState& broker) {
  std::lock_guard lock(broker.lock);
  for (auto& [id, s] : broker.sessions) {
    if (s.sender) {
      // MQTT 3.1.1 has no DISCONNECT from the server, so those clients just see the connection
      // close.
      if (s.is_v5) {
        Disconnect d;
        d.reason = 0x8B;
        d.props.push_back(MqttProperty::text(PropertyKind::ReasonString, "broker restarting"));
        send_packet(s.sender, true, MqttPacket(std::move(d)));
      }
      s.sender->close();
    }
    if (s.kick) s.kick->fire();
  }
  // The index holds raw pointers to sessions and subscriptions, so they are released before the
  // sessions that own them are cleared. Retained messages stay.
  for (auto& [id, s] : broker.sessions)
    for (const auto& sub : s.subscriptions) release_subscription(broker, sub);
  broker.sessions.clear();
  // The queues went with their sessions, so the broker's total starts again from zero.
  broker.queued_bytes = 0;
  broker.share_cursors.clear();
  broker.restart_until = BrokerClock::now() + std::chrono::milliseconds(broker.options.restart_delay_ms);
}

void broker_set_fault(SimShared& sim, asio::io_context& io, std::uint8_t kind, bool on) {
  {
    std::lock_guard lock(sim.fault_lock);
    if (on)
      sim.faults.insert(kind);
    else
      sim.faults.erase(kind);
  }
  // Kinds without a case here change only the set of faults.
  switch (kind) {
    case 1: sim.kill_switch.set(on); break;
    case 2: retained_storm(*sim.broker, on); break;
    case 4:
      // Switching the restart off does not shorten a pause already running.
      if (!on) break;
      broker_restart(*sim.broker);
      {
        auto timer = std::make_shared<asio::steady_timer>(
            io, std::chrono::milliseconds(sim.broker->options.restart_delay_ms));
        // The handler owns its timer and takes fault 4 out of the set after the same delay as the
        // pause. `sim_ptr` is a raw pointer, so the weak `tasks` pointer is checked before it is
        // used.
        timer->async_wait([timer, sim_ptr = &sim, tasks = std::weak_ptr<BrokerTasks>(sim.tasks)](std::error_code ec) {
          if (ec || !tasks.lock()) return;
          std::lock_guard lock(sim_ptr->fault_lock);
          sim_ptr->faults.erase(4);
        });
      }
      break;
    default: break;
  }
}

SimStatus sim_status_snapshot(SimShared& sim) {
  SimStatus st;
  // The broker's rows, the faults and the edge node's values are read one after another, so a
  // snapshot can mix slightly different moments.
  auto rows = broker_status_rows(*sim.broker);
  st.url = broker_url(*sim.broker);
  st.clients = std::move(rows.clients);
  st.retained_topics = std::move(rows.retained_topics);
  st.waiting = std::move(rows.waiting);
  st.routed = rows.routed;
  st.queued_bytes = rows.queued_bytes;
  st.queue_drops = rows.queue_drops;
  st.session_drops = rows.session_drops;
  st.restarting = rows.restarting;
  st.address_host = sim.broker->address_host;
  st.address_port = sim.broker->address_port;
  st.plain_port = sim.broker->plain_port;
  {
    std::lock_guard lock(sim.fault_lock);
    st.faults.assign(sim.faults.begin(), sim.faults.end());
  }
  st.edge_bdseq = sim.will_bdseq;
  st.edge_online = sim.online;
  return st;
}

}  // namespace mqtt::engine::sim
