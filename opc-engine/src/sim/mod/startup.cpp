// start_simulator: host, listener, URL, PKI folder and shared records, then the front, the
// supervisor and the forwarder on the other loopback family; and the release of the record.
#include <netdb.h>
#include <sys/stat.h>

#include <asio/co_spawn.hpp>
#include <asio/post.hpp>
#include <asio/this_coro.hpp>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <thread>

#include "korv/engine/cross_wake.hpp"
#include "korv/log.hpp"
#include "korv/private_folder.hpp"
#include "opc/engine/sim/simulator.hpp"
#include "ua/server/server.hpp"

namespace opc::sim {

namespace {

namespace fs = std::filesystem;
using Endpoint = asio::ip::tcp::endpoint;
// Starts the simulator and owns what the start creates. The start finds an address, binds the
// listener, prepares the PKI folder and the shared config, launches the server unless it waits for
// a client, and then spawns the front, the supervisor and, for a loopback address, a forwarder.
// The resulting Simulator is a move-only style record: exactly one live copy holds the duty to
// release, tracked by released_. Release aborts the tasks, stops the server and deletes a
// temporary PKI folder.
constexpr std::string_view log_target = "opc_engine::sim";

StartError message(std::string text) { return StartSimulatorFailed{std::move(text)}; }

// Filled in by the posted handler on the waiter's executor and not by the resolver thread, so it
// has no lock.
struct Resolved {
  std::vector<asio::ip::address> addresses;
  std::error_code error;
  bool done = false;
};

// The resolver's own codes, so that a failed lookup reads "Name or service not known" and not
// as an unknown system error.
class ResolverCategory final : public std::error_category {
 public:
  const char* name() const noexcept override { return "resolver"; }
  std::string message(int code) const override { return ::gai_strerror(code); }
};

const std::error_category& resolver_category() {
  static const ResolverCategory category;
  return category;
}

std::error_code resolver_error(int code) {
  // EAI_SYSTEM says the cause is in errno, which must be read at once and on the thread that made
  // the lookup.
  if (code == EAI_SYSTEM) return {errno, std::system_category()};
  return {code, resolver_category()};
}

// The system resolver on a short-lived thread of its own; the answer is posted back, and dropped
// when the waiter or its runtime has gone meanwhile.
asio::awaitable<std::shared_ptr<Resolved>> resolve_host(std::string host) {
  auto executor = co_await asio::this_coro::executor;
  auto result = std::make_shared<Resolved>();
  auto wake = std::make_shared<Wakeup>(executor);
  // getaddrinfo blocks and cannot be cancelled, so the thread is detached and may outlive the
  // coroutine. It holds weak pointers so as not to keep the waiter's records alive.
  std::thread([host, weak_result = std::weak_ptr<Resolved>(result), weak_wake = std::weak_ptr<Wakeup>(wake),
               post = korv::CrossPost(executor)] {
    addrinfo hints{};
    // Without a socket type the resolver would list the same address once for each type.
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* list = nullptr;
    const int rc = ::getaddrinfo(host.c_str(), "0", &hints, &list);
    std::vector<asio::ip::address> found;
    std::error_code error;
    if (rc != 0) {
      error = resolver_error(rc);
    } else {
      for (addrinfo* a = list; a; a = a->ai_next) {
        if (a->ai_family == AF_INET) {
          const auto* in = reinterpret_cast<const sockaddr_in*>(a->ai_addr);
          asio::ip::address_v4::bytes_type b;
          // Both sides keep the address in network byte order, so the bytes are copied without a
          // swap.
          std::memcpy(b.data(), &in->sin_addr, 4);
          found.emplace_back(asio::ip::address_v4(b));
        } else if (a->ai_family == AF_INET6) {
          const auto* in = reinterpret_cast<const sockaddr_in6*>(a->ai_addr);
          asio::ip::address_v6::bytes_type b;
          std::memcpy(b.data(), &in->sin6_addr, 16);
          // The scope id names the interface; a link-local address cannot be bound without it.
          found.emplace_back(asio::ip::address_v6(b, in->sin6_scope_id));
        }
      }
      ::freeaddrinfo(list);
    }
    post([weak_result, weak_wake, found = std::move(found), error]() mutable {
      auto result = weak_result.lock();
      auto wake = weak_wake.lock();
      if (!result || !wake) return;
      result->addresses = std::move(found);
      result->error = error;
      // Set before the signal, because the waiter tests done again after each wake and would go
      // back to sleep.
      result->done = true;
      wake->signal();
    });
  }).detach();
  while (!result->done) co_await wake->wait_until(std::chrono::steady_clock::time_point::max());
  co_return result;
}

std::optional<Endpoint> other_loopback(const Endpoint& bound) {
  const auto a = bound.address();
  if (a.is_v6() && a.to_v6() == asio::ip::address_v6::loopback())
    return Endpoint(asio::ip::address_v4::loopback(), bound.port());
  if (a.is_v4() && a.to_v4().to_bytes()[0] == 127) return Endpoint(asio::ip::address_v6::loopback(), bound.port());
  return std::nullopt;
}

void remove_folder(const fs::path& folder) {
  std::error_code ignored;
  fs::remove_all(folder, ignored);
}

}  // namespace

std::expected<fs::path, std::string> default_pki_dir() {
  fs::path parent;
  // An unset or empty variable leaves parent empty, and make_private_folder is called with that.
  if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime) {
    parent = fs::path(runtime) / "korvel";
    std::error_code ec;
    fs::create_directories(parent, ec);
    if (ec) return std::unexpected(ec.message());
    ::chmod(parent.c_str(), 0700);
  }
  return korv::make_private_folder("opc-sim-pki-", parent);
}

Simulator::Simulator(Simulator&& o) noexcept
    : url(std::move(o.url)),
      pki_dir(std::move(o.pki_dir)),
      tasks(std::move(o.tasks)),
      bench(std::move(o.bench)),
      board(std::move(o.board)),
      nodes(o.nodes),
      front_task(std::move(o.front_task)),
      supervisor_task(std::move(o.supervisor_task)),
      port(o.port),
      temporary_pki(o.temporary_pki),
      released_(o.released_) {
  // The source gives up its duty, so its destructor neither aborts the tasks nor deletes the
  // folder that now belong to this record.
  o.released_ = true;
}

Simulator& Simulator::operator=(Simulator&& o) noexcept {
  if (this == &o) return *this;
  // The simulator held so far is released before its fields are overwritten; otherwise its tasks
  // would lose their abort handle and its temporary folder would stay on disk.
  release_simulator(*this);
  url = std::move(o.url);
  pki_dir = std::move(o.pki_dir);
  tasks = std::move(o.tasks);
  bench = std::move(o.bench);
  board = std::move(o.board);
  nodes = o.nodes;
  front_task = std::move(o.front_task);
  supervisor_task = std::move(o.supervisor_task);
  port = o.port;
  temporary_pki = o.temporary_pki;
  released_ = o.released_;
  o.released_ = true;
  return *this;
}

Simulator::~Simulator() { release_simulator(*this); }

// Works without waiting, since destructors call it: tasks are told to abort, not awaited.
// stop_simulator is the way to an orderly end. The flag is set first, so a second call does
// nothing.
void release_simulator(Simulator& s) {
  if (s.released_) return;
  s.released_ = true;
  if (auto front = std::move(s.front_task)) abort_task(front);
  if (s.bench) stop_server(*s.bench);
  if (auto supervisor = std::move(s.supervisor_task)) abort_task(supervisor);
  for (auto& t : s.tasks) abort_task(t);
  s.tasks.clear();
  // Only a folder made by default_pki_dir is deleted; one named by the caller stays with its
  // contents.
  if (s.temporary_pki && !s.pki_dir.empty()) remove_folder(s.pki_dir);
  s.bench.reset();
  s.board.reset();
}

// The order matters: the socket is bound before the URL is made, because with port 0 the system
// picks the port. The PKI folder comes after the steps that fail most readily, so their error
// returns have no folder to remove.
asio::awaitable<std::expected<Simulator, StartError>> start_simulator(SimOptions options, LaunchFn launch) {
  auto executor = co_await asio::this_coro::executor;
  if (!launch) launch = launch_server;
  // 1 to 3: the host and its address.
  const std::string host(trim_space(options.host));
  if (host.empty()) co_return std::unexpected(message("host is empty"));
  // Brackets come off for parsing, so [::1] is read as ::1; host keeps its own form for the URL.
  std::string_view bare = host;
  while (bare.starts_with('[')) bare.remove_prefix(1);
  while (bare.ends_with(']')) bare.remove_suffix(1);
  asio::ip::address address;
  asio::error_code parse_error;
  const auto v4 = asio::ip::make_address_v4(std::string(bare), parse_error);
  if (!parse_error) {
    address = v4;
  } else {
    const auto v6 = asio::ip::make_address_v6(std::string(bare), parse_error);
    if (!parse_error) {
      address = v6;
    } else {
      auto resolving = resolve_host(std::string(bare));
      auto resolved = co_await std::move(resolving);
      if (resolved->error) co_return std::unexpected(simulator_io_error("resolving the host name", resolved->error));
      auto& list = resolved->addresses;
      std::stable_sort(list.begin(), list.end(),
                       [](const asio::ip::address& a, const asio::ip::address& b) { return a.is_v4() && !b.is_v4(); });
      if (list.empty()) co_return std::unexpected(message("host " + host + " does not resolve to an address"));
      address = list.front();
    }
  }
  // 4 to 6: the listener and the URL.
  asio::ip::tcp::acceptor listener(executor);
  if (auto ec = ua::server::listen_on(listener, Endpoint(address, options.port)))
    co_return std::unexpected(simulator_io_error("binding the listening socket", ec));
  asio::error_code ec;
  const Endpoint bound = listener.local_endpoint(ec);
  if (ec) {
    listener.close(ec);
    co_return std::unexpected(simulator_io_error("reading the bound address", ec));
  }
  const std::string url_host = url_host_text(host);
  const std::string url = "opc.tcp://" + url_host + ":" + std::to_string(bound.port()) + "/korvel";
  // 7: the PKI folder.
  fs::path pki;
  bool temporary = false;
  if (options.pki_dir) {
    pki = *options.pki_dir;
    std::error_code made;
    fs::create_directories(pki, made);
    if (made) co_return std::unexpected(simulator_io_error("creating the PKI directory", made));
  } else {
    auto fresh = default_pki_dir();
    if (!fresh) co_return std::unexpected(StartSimulatorIo{"creating the PKI directory", fresh.error()});
    pki = *fresh;
    temporary = true;
  }
  // 8 to 10: the shared records.
  auto faults = sim_faults_from_mask(options.faults);
  auto config = std::make_shared<SimConfig>();
  config->board = new_alarm_board(options.level_alarm_mode, config->clock);
  config->front = new_front_state();
  config->url_host = url_host;
  config->url = url;
  config->pki_dir = pki;
  config->faults_at_start = options.faults;
  config->bound_port = bound.port();
  config->ipv6 = bound.address().is_v6();
  if (config->ipv6) {
    const auto b = bound.address().to_v6().to_bytes();
    std::copy(b.begin(), b.end(), config->address.begin());
  } else {
    const auto b = bound.address().to_v4().to_bytes();
    std::copy(b.begin(), b.end(), config->address.begin());
  }
  // Copied out before options is moved into config on the next line, as the steps below still need
  // it.
  const bool on_demand = options.on_demand;
  config->options = std::move(options);
  // 11: the server now, unless it waits for the first client.
  std::optional<ServerParts> launched;
  if (on_demand) {
    // No server yet: launched stays empty, the node count is reported as 0 and the supervisor is
    // handed an empty slot.
    config->front->start_pending.store(true);
  } else {
    auto launching = launch(config, faults, server_switches(config->faults_at_start));
    auto result = co_await std::move(launching);
    if (!result) {
      // No Simulator owns the folder yet, so this path has to delete it itself.
      if (temporary) remove_folder(pki);
      co_return std::unexpected(result.error());
    }
    launched = std::move(*result);
  }
  // 12, 13: the bench handle and the server slot.
  auto bench = std::make_shared<SimControl>();
  bench->url = url;
  bench->faults = faults;
  bench->front = config->front;
  if (launched) {
    {
      std::lock_guard lock(bench->server_mutex);
      // From here stop_server can reach the server through the bench handle.
      bench->server = launched->handles;
    }
    config->front->start_pending.store(false);
    // Published before the front is spawned, so its first client already finds an address.
    config->front->server_address.publish(launched->address);
  }
  // From this point an early exit cleans up through the destructor of s.
  Simulator s;
  s.url = url;
  s.pki_dir = pki;
  s.temporary_pki = temporary;
  s.bench = bench;
  s.board = config->board;
  // Read before launched is moved into the supervisor below.
  s.nodes = launched ? launched->nodes : 0;
  s.port = bound.port();
  // 14 to 16: front, supervisor, forwarder.
  s.front_task = spawn_sim_task(executor, run_front(std::move(listener), config->front, faults));
  s.supervisor_task = spawn_sim_task(executor, supervise_server(config, bench, std::move(launched), launch));
  // A name such as localhost may lead a client to either family. The forwarder is an extra: if its
  // port is taken, that is logged and the start still succeeds.
  if (const auto other = other_loopback(bound)) {
    asio::ip::tcp::acceptor second(executor);
    if (auto failed = ua::server::listen_on(second, *other)) {
      korv::log_debug(log_target, "simulator: no listener on the other loopback family", {{"error", failed.message()}});
    } else {
      s.tasks.push_back(spawn_sim_task(executor, run_forwarder(std::move(second), bound)));
    }
  }
  korv::log_info(log_target, "simulator started",
                 {{"url", url}, {"nodes", std::to_string(s.nodes)}, {"pki", pki.string()},
                  {"on_demand", on_demand ? "true" : "false"}});
  co_return std::move(s);
}

}  // namespace opc::sim
