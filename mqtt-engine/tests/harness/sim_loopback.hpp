#pragma once
// The bench broker on its own event loop on loopback for one test, and a raw MQTT 5 client
// on a blocking socket with the steps it takes against a broker.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <asio.hpp>
#include <future>
#include <thread>

#include "mqtt/decode.hpp"
#include "mqtt/encode.hpp"
#include "sim/broker/lifecycle.hpp"

namespace mqtt::engine::sim::test {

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

inline Bytes text(std::string_view s) { return Bytes(s.begin(), s.end()); }
inline std::string text_of(const Bytes& b) { return std::string(b.begin(), b.end()); }

// The steps of a raw client against a broker: CONNECT, SUBSCRIBE, PUBLISH and a receipt.
struct RawSteps {
  // CONNECT "id" and the CONNACK that answers it, if one came.
  std::optional<ConnAck> connect_answer(RawClient& c, const std::string& id, bool clean, std::uint32_t expiry_s = 0) {
    Connect con;
    con.client_id = id;
    con.clean_start = clean;
    con.keep_alive = 60;
    if (expiry_s) con.props.push_back(MqttProperty::integer(PropertyKind::SessionExpiryInterval, expiry_s));
    if (!c.send(MqttPacket(con))) return std::nullopt;
    return c.next_of<ConnAck>();
  }
  // CONNECT "id" and its CONNACK; session_present as answered, or none when refused.
  std::optional<bool> connect(RawClient& c, const std::string& id, bool clean, std::uint32_t expiry_s = 0) {
    auto ack = connect_answer(c, id, clean, expiry_s);
    if (!ack || ack->code != 0) return std::nullopt;
    return ack->session_present;
  }
  bool subscribe(RawClient& c, const std::string& filter, std::uint8_t qos = 1) {
    Subscribe s;
    s.pid = 1;
    SubOptions o;
    o.qos = static_cast<QoS>(qos);
    s.filters = {{filter, o}};
    if (!c.send(MqttPacket(s))) return false;
    auto ack = c.next_of<SubAck>();
    return ack && ack->codes == std::vector<std::uint8_t>{qos};
  }
  // A QoS 1 PUBLISH from `c`, acknowledged by the broker; at QoS 2 through its PUBREC, PUBREL
  // and PUBCOMP.
  bool publish(RawClient& c, const std::string& topic, const std::string& payload, std::uint16_t pid, std::uint8_t qos = 1) {
    Publish p;
    p.topic = topic;
    p.payload = text(payload);
    p.qos = static_cast<QoS>(qos);
    p.pid = pid;
    if (!c.send(MqttPacket(p))) return false;
    if (qos == 1) return c.next_of<PubAck>().has_value();
    if (!c.next_of<PubRec>()) return false;
    PubRel rel;
    rel.pid = pid;
    return c.send(MqttPacket(rel)) && c.next_of<PubComp>().has_value();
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
};

// The bench broker started on its own event loop on loopback, with `options` as a fixture
// derived from this one sets them, and the steps of a raw client against it.
struct LoopbackBroker : ::testing::Test, RawSteps {
  MqttSimOptions options = [] {
    MqttSimOptions o;
    o.clients = false;
    o.sys_interval_ms = 0;
    return o;
  }();
  std::unique_ptr<asio::io_context> io = std::make_unique<asio::io_context>();
  std::thread loop;
  std::shared_ptr<SimShared> sim;
  int port = 0;

  void SetUp() override {
    const MqttSimOptions o = options;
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

  std::size_t connected_clients() { return sim_status_snapshot(*sim).clients.size(); }
};

}  // namespace mqtt::engine::sim::test
