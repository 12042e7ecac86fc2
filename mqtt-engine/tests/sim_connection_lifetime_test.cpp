// The bench broker's connections over loopback sockets: a connection's channel and kick live in
// its own allocation, which its session may hold past the connection's end, and connection,
// session and subscription blocks come back from their pools for the next clients. Taken-over
// and reconnecting sessions go on delivering, freed blocks serve new clients without stale
// routes, and a broker whose event loop is dropped with clients connected lets all of it go.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <asio.hpp>
#include <fmt/format.h>
#include <future>
#include <thread>

#include "korv_test/process.hpp"
#include "mqtt/decode.hpp"
#include "mqtt/encode.hpp"
#include "sim/broker/lifecycle.hpp"

namespace mqtt::engine::sim {
namespace {

using namespace std::chrono_literals;

// One MQTT 5 client on a blocking socket that gives up reading after ten seconds.
class RawClient {
 public:
  explicit RawClient(int port) {
    fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<std::uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) close_now();
    timeval tv{10, 0};
    if (fd_ >= 0) setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  }
  ~RawClient() { close_now(); }
  RawClient(const RawClient&) = delete;
  RawClient& operator=(const RawClient&) = delete;

  bool open() const { return fd_ >= 0; }
  // Closed without a DISCONNECT, as a client that vanished.
  void close_now() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }
  bool send(const MqttPacket& p) {
    auto bytes = encode_packet_bytes(p, MqttVersion::V5);
    if (!bytes || fd_ < 0) return false;
    std::size_t at = 0;
    while (at < bytes->size()) {
      const ssize_t n = ::write(fd_, bytes->data() + at, bytes->size() - at);
      if (n <= 0) return false;
      at += static_cast<std::size_t>(n);
    }
    return true;
  }
  // The next packet; none at the end of the stream or after ten seconds of silence.
  std::optional<MqttPacket> next() {
    for (;;) {
      if (auto total = whole_frame()) {
        auto d = decode_packet(ByteView(buf_.data(), *total), DecodeOptions{});
        buf_.erase(buf_.begin(), buf_.begin() + static_cast<std::ptrdiff_t>(*total));
        if (!d) return std::nullopt;
        return std::move(d->packet);
      }
      std::uint8_t tmp[4096];
      const ssize_t n = fd_ < 0 ? -1 : ::read(fd_, tmp, sizeof tmp);
      if (n <= 0) return std::nullopt;
      buf_.insert(buf_.end(), tmp, tmp + n);
    }
  }
  template <class T>
  std::optional<T> next_of() {
    auto p = next();
    if (!p || !std::holds_alternative<T>(*p)) return std::nullopt;
    return std::get<T>(std::move(*p));
  }

 private:
  std::optional<std::size_t> whole_frame() const {
    std::size_t len = 0, i = 1;
    for (int shift = 0; i < buf_.size() && i < 5; ++i, shift += 7) {
      len |= static_cast<std::size_t>(buf_[i] & 0x7F) << shift;
      if (!(buf_[i] & 0x80)) break;
    }
    if (i >= buf_.size() || i >= 5) return std::nullopt;
    const std::size_t total = 1 + i + len;
    if (buf_.size() < total) return std::nullopt;
    return total;
  }
  int fd_ = -1;
  Bytes buf_;
};

Bytes text(std::string_view s) { return Bytes(s.begin(), s.end()); }
std::string text_of(const Bytes& b) { return std::string(b.begin(), b.end()); }

struct ConnectionLifetime : ::testing::Test {
  std::unique_ptr<asio::io_context> io = std::make_unique<asio::io_context>();
  std::thread loop;
  std::shared_ptr<SimShared> sim;
  int port = 0;

  void SetUp() override {
    MqttSimOptions o;
    o.clients = false;
    o.sys_interval_ms = 0;
    std::promise<std::expected<std::shared_ptr<SimShared>, std::string>> started;
    asio::post(*io, [&] { started.set_value(start_broker(*io, o)); });
    loop = std::thread([this] { io->run(); });
    auto s = started.get_future().get();
    ASSERT_TRUE(s.has_value()) << s.error();
    sim = *s;
    port = sim->broker->address_port;
  }
  void TearDown() override {
    if (sim && io) asio::post(*io, [s = sim] { stop_broker(*s); });
    if (io) io->stop();
    if (loop.joinable()) loop.join();
  }

  // CONNECT "id" and its CONNACK; session_present as answered, or none when refused.
  std::optional<bool> connect(RawClient& c, const std::string& id, bool clean, std::uint32_t expiry_s = 0) {
    Connect con;
    con.client_id = id;
    con.clean_start = clean;
    con.keep_alive = 60;
    if (expiry_s) con.props.push_back(MqttProperty::integer(PropertyKind::SessionExpiryInterval, expiry_s));
    if (!c.send(MqttPacket(con))) return std::nullopt;
    auto ack = c.next_of<ConnAck>();
    if (!ack || ack->code != 0) return std::nullopt;
    return ack->session_present;
  }
  bool subscribe(RawClient& c, const std::string& filter) {
    Subscribe s;
    s.pid = 1;
    SubOptions o;
    o.qos = QoS::AtLeastOnce;
    s.filters = {{filter, o}};
    if (!c.send(MqttPacket(s))) return false;
    auto ack = c.next_of<SubAck>();
    return ack && ack->codes == std::vector<std::uint8_t>{1};
  }
  // A QoS 1 PUBLISH from `c`, acknowledged by the broker.
  bool publish(RawClient& c, const std::string& topic, const std::string& payload, std::uint16_t pid) {
    Publish p;
    p.topic = topic;
    p.payload = text(payload);
    p.qos = QoS::AtLeastOnce;
    p.pid = pid;
    if (!c.send(MqttPacket(p))) return false;
    return c.next_of<PubAck>().has_value();
  }
  // The next PUBLISH's payload, acknowledged.
  std::optional<std::string> receive(RawClient& c) {
    auto p = c.next_of<Publish>();
    if (!p) return std::nullopt;
    PubAck a;
    a.pid = p->pid;
    c.send(MqttPacket(a));
    return text_of(p->payload);
  }
  std::size_t connected_clients() { return sim_status_snapshot(*sim).clients.size(); }
};

TEST_F(ConnectionLifetime, ATakenOverSessionDeliversThroughEachNewConnection) {
  RawClient publisher(port);
  ASSERT_TRUE(connect(publisher, "life-pub", true));
  auto current = std::make_unique<RawClient>(port);
  ASSERT_EQ(connect(*current, "twin", true, 300), false);
  ASSERT_TRUE(subscribe(*current, "life/twin"));
  for (int round = 1; round <= 5; ++round) {
    auto next = std::make_unique<RawClient>(port);
    ASSERT_EQ(connect(*next, "twin", false, 300), true) << "round " << round;
    // The connection taken over is told so and closed; its session goes on for the new one.
    auto told = current->next_of<Disconnect>();
    ASSERT_TRUE(told) << "round " << round;
    EXPECT_EQ(told->reason, 0x8E);
    EXPECT_FALSE(current->next()) << "round " << round;
    const std::string payload = "round-" + std::to_string(round);
    ASSERT_TRUE(publish(publisher, "life/twin", payload, static_cast<std::uint16_t>(round)));
    EXPECT_EQ(receive(*next), payload);
    current = std::move(next);
  }
  const auto rows = sim_status_snapshot(*sim).clients;
  auto twin = std::find_if(rows.begin(), rows.end(), [](const SimClientRow& r) { return r.client_id == "twin"; });
  ASSERT_NE(twin, rows.end());
  EXPECT_EQ(twin->subscriptions, 1u);
}

TEST_F(ConnectionLifetime, FreedBlocksServeNewClientsWithoutStaleRoutes) {
  RawClient publisher(port);
  ASSERT_TRUE(connect(publisher, "life-pub", true));
  auto keeper = std::make_unique<RawClient>(port);
  ASSERT_EQ(connect(*keeper, "keeper", true, 300), false);
  ASSERT_TRUE(subscribe(*keeper, "life/keep"));
  std::uint16_t pid = 0;
  for (int round = 1; round <= 10; ++round) {
    // The keeper vanishes; its session waits with its subscription.
    keeper->close_now();
    ASSERT_TRUE(korv_test::wait_until([&] { return connected_clients() == 1; }, 60s)) << "round " << round;
    // Short-lived clients take and free connection, session and subscription blocks.
    for (int i = 0; i < 8; ++i) {
      RawClient brief(port);
      ASSERT_TRUE(connect(brief, fmt::format("brief-{}-{}", round, i), true));
      ASSERT_TRUE(subscribe(brief, fmt::format("life/brief/{}", i)));
    }
    const std::string payload = "while-away-" + std::to_string(round);
    ASSERT_TRUE(publish(publisher, "life/keep", payload, ++pid));
    keeper = std::make_unique<RawClient>(port);
    ASSERT_EQ(connect(*keeper, "keeper", false, 300), true) << "round " << round;
    EXPECT_EQ(receive(*keeper), payload) << "round " << round;
  }
  // Every brief client has gone: their subscriptions route nothing, a new one's routes it all.
  ASSERT_TRUE(korv_test::wait_until([&] { return connected_clients() == 2; }, 60s));
  RawClient watcher(port);
  ASSERT_TRUE(connect(watcher, "watcher", true));
  ASSERT_TRUE(subscribe(watcher, "life/brief/+"));
  ASSERT_TRUE(publish(publisher, "life/brief/3", "to-the-watcher", ++pid));
  EXPECT_EQ(receive(watcher), "to-the-watcher");
  ASSERT_TRUE(publish(publisher, "life/keep", "to-the-keeper", ++pid));
  EXPECT_EQ(receive(*keeper), "to-the-keeper");
}

TEST_F(ConnectionLifetime, DroppingTheEventLoopWithClientsConnectedLetsEverythingGo) {
  RawClient a(port), b(port);
  ASSERT_TRUE(connect(a, "drop-a", true, 300));
  ASSERT_TRUE(subscribe(a, "life/drop"));
  ASSERT_TRUE(connect(b, "drop-b", true));
  ASSERT_TRUE(subscribe(b, "life/drop"));
  ASSERT_TRUE(publish(b, "life/drop", "once", 1));
  EXPECT_EQ(receive(a), "once");
  EXPECT_EQ(receive(b), "once");
  // The loop stops with both connections waiting to read; their sessions hold their channels.
  io->stop();
  loop.join();
  const std::weak_ptr<BrokerState> state = sim->broker;
  sim->tasks.reset();
  sim.reset();
  io.reset();
  EXPECT_TRUE(state.expired());
}

}  // namespace
}  // namespace mqtt::engine::sim
