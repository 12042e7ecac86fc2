// The simulator's publisher while a TCP client is served on a serving thread: each request
// reaches the shared state, and the serving thread wakes the engine thread for the first
// request after a quiet spell only, not for each pass the publisher makes.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <thread>

#include "korv_test/process.hpp"
#include "korv_test/temp_dir.hpp"
#include "sim/server.hpp"
#include "test_registers.hpp"

using namespace mb;
using namespace mb::engine;
using namespace std::chrono_literals;

namespace {

// A simulator of ten holding registers on unit 1 with its publisher, on an engine thread of
// the test's own; the serving threads' wake-ups of that thread are counted.
struct Published {
  korv_test::TempDir dir{"mb-sim-publisher"};
  asio::io_context io{1};
  std::optional<asio::executor_work_guard<asio::io_context::executor_type>> work{asio::make_work_guard(io)};
  std::shared_ptr<ModbusSharedState> shared = std::make_shared<ModbusSharedState>();
  std::shared_ptr<PublisherControl> control = std::make_shared<PublisherControl>(io);
  std::shared_ptr<SimulatorHandle> handle;
  std::shared_ptr<std::atomic<int>> wakes = std::make_shared<std::atomic<int>>(0);
  std::thread engine;
  int port = 0;

  Published() {
    auto map = std::make_shared<DeviceMap>();
    map->title = "publisher";
    for (std::uint16_t a = 0; a < 10; ++a) map->registers.push_back(holding(a, "r" + std::to_string(a)));
    SimulatorStart start;
    start.connection_id = "sim";
    start.map = map;
    start.tcp_bind = "127.0.0.1:0";
    start.link_folder = dir.path();
    std::weak_ptr<PublisherControl> weak = control;
    auto started = start_simulator(io, start, [weak] {
      if (auto c = weak.lock()) c->signal();
    });
    if (!started) return;
    handle = *started;
    // Before the engine thread runs, so before any client is served.
    auto& st = *handle->state;
    st.notifier_from_elsewhere = [inner = st.notifier_from_elsewhere, wakes = wakes] {
      wakes->fetch_add(1);
      inner();
    };
    port = std::stoi(st.tcp_endpoint->substr(st.tcp_endpoint->rfind(':') + 1));
    spawn_simulator_publisher(io, handle, shared, std::make_shared<RecordingSlot>(), control);
    engine = std::thread([this] { io.run(); });
  }
  ~Published() {
    if (engine.joinable()) {
      asio::post(io, [this] {
        stop_simulator_handle(*handle);
        control->stopped = true;
        control->wake.cancel();
        work.reset();
      });
      engine.join();
    }
  }
  // The requests the shared state shows served.
  std::uint64_t received() {
    return shared->read([](const SharedModel& m) { return m.simulators.empty() ? 0 : m.simulators[0].received; });
  }
};

// A connected client that reads one holding register at a time.
class Client {
 public:
  explicit Client(int port) {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<std::uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    timeval limit{10, 0};
    ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    if (::connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
      ::close(fd_);
      fd_ = -1;
    }
  }
  ~Client() {
    if (fd_ >= 0) ::close(fd_);
  }
  Client(const Client&) = delete;
  Client& operator=(const Client&) = delete;
  bool ok() const { return fd_ >= 0; }
  // One request and its whole reply.
  bool ask() {
    const std::uint8_t request[12] = {0, 1, 0, 0, 0, 6, 1, 3, 0, 0, 0, 1};
    if (::send(fd_, request, sizeof request, MSG_NOSIGNAL) != static_cast<ssize_t>(sizeof request)) return false;
    std::uint8_t reply[11];
    for (std::size_t got = 0; got < sizeof reply;) {
      const ssize_t n = ::recv(fd_, reply + got, sizeof reply - got, 0);
      if (n <= 0) return false;
      got += static_cast<std::size_t>(n);
    }
    return reply[7] == 3;
  }

 private:
  int fd_ = -1;
};

}  // namespace

// A client asking back to back for a dozen passes wakes the engine thread for few of them; the
// passes go on by the publisher's own spacing and show every request. After a quiet spell the
// next request wakes the publisher again and is shown.
TEST(SimulatorPublisher, AClientAskingBackToBackWakesTheEngineThreadOnlyAfterAQuietSpell) {
  Published p;
  ASSERT_TRUE(p.handle && p.port != 0);
  Client c(p.port);
  ASSERT_TRUE(c.ok());
  ASSERT_TRUE(c.ask());
  ASSERT_TRUE(korv_test::wait_until([&] { return p.received() == 1; }, 10s));

  const int wakes_before = p.wakes->load();
  const std::uint64_t passes_before = p.shared->version();
  std::uint64_t asked = 1;
  const auto give_up = std::chrono::steady_clock::now() + 20s;
  while (p.shared->version() - passes_before < 12 && std::chrono::steady_clock::now() < give_up) {
    ASSERT_TRUE(c.ask());
    ++asked;
  }
  ASSERT_TRUE(korv_test::wait_until([&] { return p.received() == asked; }, 10s)) << "every request is shown";
  const auto passes = p.shared->version() - passes_before;
  const int wakes = p.wakes->load() - wakes_before;
  ASSERT_GE(passes, 12u);
  EXPECT_LE(wakes * 3, static_cast<int>(passes)) << wakes << " wake-ups for " << passes << " passes";

  // A quiet spell far longer than the spacing: the publisher no longer looks by itself.
  std::this_thread::sleep_for(200ms);
  const int quiet_wakes = p.wakes->load();
  ASSERT_TRUE(c.ask());
  EXPECT_TRUE(korv_test::wait_until([&] { return p.received() == asked + 1; }, 10s)) << "the request is shown";
  EXPECT_EQ(p.wakes->load(), quiet_wakes + 1);
}
