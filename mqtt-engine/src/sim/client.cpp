// The simulated clients' connection to the bench broker: connect with its two deadlines, the
// writer, reader and keep-alive tasks, and the operations the simulated clients use.
#include "sim/client.hpp"

#include <asio/experimental/as_tuple.hpp>
#include <chrono>

#include "mqtt/decode.hpp"
#include "mqtt/encode.hpp"
#include "sim/wait.hpp"

namespace mqtt::engine::sim {

using asio::experimental::as_tuple;
using asio::ip::tcp;
using namespace std::chrono_literals;

namespace {

// Opens a TCP connection, performs the CONNECT and CONNACK exchange inline, then hands the socket
// to three tasks that work through two channels. Whatever is to be sent, be it a publish, a
// subscribe, an acknowledgement or a ping, is encoded first and queued on the outgoing channel,
// which the writer alone drains onto the socket, so packets never interleave. The reader cuts the
// incoming bytes into frames, answers the QoS steps and passes each PUBLISH to the incoming
// channel, where sim_client_recv picks it up. This limit applies afresh to the TCP connect and to
// the wait for CONNACK.
constexpr auto connect_deadline = 5s;

// Cancels the socket's operation once 5 s have passed; `expired` tells why it ended.
class Deadline {
 public:
  Deadline(const asio::any_io_executor& ex, const std::shared_ptr<tcp::socket>& socket) : timer_(ex, connect_deadline) {
    // The handler may still run after this object is gone, so it shares ownership of the flag and
    // holds the socket weakly.
    timer_.async_wait([expired = expired_, weak = std::weak_ptr<tcp::socket>(socket)](std::error_code ec) {
      if (ec) return;
      *expired = true;
      if (auto s = weak.lock()) {
        std::error_code ignored;
        s->cancel(ignored);
      }
    });
  }
  ~Deadline() { timer_.cancel(); }
  bool expired() const { return *expired_; }

 private:
  asio::steady_timer timer_;
  std::shared_ptr<bool> expired_ = std::make_shared<bool>(false);
};

// Room for the next read: the buffer grows by at least 64 bytes when full.
asio::mutable_buffer room(Bytes& buf, std::size_t used) {
  // An empty buffer becomes 64 bytes, a full one of 64 becomes 128. Resizing moves the bytes, so
  // views taken earlier no longer hold.
  if (used == buf.size()) buf.resize(std::max<std::size_t>(buf.size() * 2, used + 64));
  return asio::buffer(buf.data() + used, buf.size() - used);
}

std::optional<Bytes> encoded(const MqttPacket& packet, MqttVersion version) {
  auto b = encode_packet_bytes(packet, version);
  if (!b) return std::nullopt;
  return std::move(*b);
}

void queue_packet(const korv::Channel<Bytes>::Sender& out, const MqttPacket& packet, MqttVersion version) {
  // A packet that cannot be encoded is dropped here without a word to the caller.
  if (auto b = encoded(packet, version)) out.send(std::move(*b));
}

template <class AckType>
MqttPacket ack_of(std::uint16_t pid) {
  AckType a;
  a.pid = pid;
  return MqttPacket(std::move(a));
}

std::uint16_t next_packet_id(SimClient& c) {
  // Packet identifier 0 is not allowed in MQTT, so 65535 is followed by 1.
  c.last_packet_id = c.last_packet_id == 65535 ? 1 : static_cast<std::uint16_t>(c.last_packet_id + 1);
  return c.last_packet_id;
}

asio::awaitable<void> writer_task(std::shared_ptr<tcp::socket> socket, korv::Channel<Bytes>::Receiver packets) {
  // Ending, or being aborted, shuts the sending direction down: the broker sees the end.
  struct ShutDown {
    tcp::socket& s;
    ~ShutDown() {
      std::error_code ignored;
      s.shutdown(tcp::socket::shutdown_send, ignored);
    }
  } shut_down{*socket};
  asio::steady_timer timer(co_await asio::this_coro::executor);
  for (;;) {
    // Popping comes before the check for the end, so packets still queued are tried first.
    if (auto bytes = packets.try_pop()) {
      auto [ec, n] = co_await asio::async_write(*socket, asio::buffer(*bytes), as_tuple(asio::use_awaitable));
      if (ec || n != bytes->size()) co_return;
      continue;
    }
    if (packets.ended()) co_return;
    WakeOn wake(timer);
    wake.watch<Bytes>(packets);
    // This time point never arrives by itself; the watch on the channel is what resumes the loop,
    // which then tries the queue again.
    if (!co_await sleep_until(timer, SimClock::time_point::max())) co_return;
  }
}

// Answers the broker's QoS flows; false on a DISCONNECT.
bool act_on(MqttPacket& packet, const korv::Channel<Bytes>::Sender& out, const korv::Channel<Publish>::Sender& in,
            MqttVersion version) {
  if (auto* p = std::get_if<Publish>(&packet)) {
    // The acknowledgement is queued before the send below, which moves the packet away together
    // with its identifier.
    if (p->qos == QoS::AtLeastOnce) queue_packet(out, ack_of<PubAck>(p->pid), version);
    if (p->qos == QoS::ExactlyOnce) queue_packet(out, ack_of<PubRec>(p->pid), version);
    in.send(std::move(*p));
  } else if (auto* rec = std::get_if<PubRec>(&packet)) {
    // PUBREC answers a QoS 2 message this client sent; PUBREL, below, belongs to one it received.
    // Other packets, such as PUBACK, need no reply and count as success.
    queue_packet(out, ack_of<PubRel>(rec->pid), version);
  } else if (auto* rel = std::get_if<PubRel>(&packet)) {
    queue_packet(out, ack_of<PubComp>(rel->pid), version);
  } else if (std::holds_alternative<Disconnect>(packet)) {
    return false;
  }
  return true;
}

asio::awaitable<void> reader_task(std::shared_ptr<tcp::socket> socket, Bytes buf, korv::Channel<Bytes>::Sender out,
                                  korv::Channel<Publish>::Sender in, MqttVersion version) {
  // The buffer may arrive holding bytes that followed the CONNACK, so whole frames are taken out
  // before the first read; waiting first could leave a complete message lying there.
  std::size_t used = buf.size();
  for (;;) {
    for (;;) {
      bool oversized = false;
      const auto len = frame_length(ByteView(buf.data(), used), client_frame_limit, &oversized);
      if (oversized) co_return;
      if (!len) break;
      DecodeOptions options;
      options.version = version;
      auto decoded = decode_packet(ByteView(buf.data(), *len), options);
      if (!decoded) co_return;
      // Both the buffer and the count shrink by the frame, which keeps any spare room at the end.
      // The decoded packet is used after this, so it must not refer to these bytes.
      buf.erase(buf.begin(), buf.begin() + static_cast<std::ptrdiff_t>(*len));
      used -= *len;
      if (!act_on(decoded->packet, out, in, version)) co_return;
    }
    auto [ec, n] = co_await socket->async_read_some(room(buf, used), as_tuple(asio::use_awaitable));
    if (ec || n == 0) co_return;
    used += n;
  }
}

asio::awaitable<void> keep_alive_task(korv::Channel<Bytes>::Sender out, std::uint16_t keep_alive, MqttVersion version) {
  if (keep_alive == 0) co_return;
  asio::steady_timer timer(co_await asio::this_coro::executor);
  // Pings at half the interval, whatever else is sent: a keep-alive of 60 gives 60 * 500 = 30,000
  // ms.
  const auto half = std::chrono::milliseconds(std::uint64_t{keep_alive} * 500);
  for (;;) {
    if (!co_await sleep_for(timer, half)) co_return;
    auto ping = encoded(MqttPacket(PingReq{}), version);
    if (!ping || !out.send(std::move(*ping))) co_return;
  }
}

}  // namespace

SimClient::~SimClient() {
  // The tasks share ownership of the socket, so dropping the client's pointer would not be enough:
  // they are aborted, then the socket is closed explicitly.
  for (auto& t : tasks) t.abort();
  if (socket) {
    std::error_code ignored;
    socket->close(ignored);
  }
}

std::optional<std::size_t> frame_length(ByteView b, std::size_t limit, bool* oversized) {
  // Both outcomes return nullopt; the flag tells a frame that can never be accepted from one that
  // needs more bytes.
  auto too_long = [&] {
    if (oversized) *oversized = true;
    return std::nullopt;
  };
  if (b.size() < 2) return std::nullopt;
  std::size_t remaining = 0;
  std::size_t count = 0;
  for (std::size_t shift = 0;; shift += 7) {
    if (count == 4) return too_long();
    if (1 + count >= b.size()) return std::nullopt;
    const std::uint8_t byte = b[1 + count];
    ++count;
    // Seven bits a byte, lowest first: 0x80 0x02 gives 0 + (2 << 7) = 256, so the frame is 1 + 2 +
    // 256 = 259 bytes long.
    remaining |= static_cast<std::size_t>(byte & 0x7f) << shift;
    if (!(byte & 0x80)) break;
  }
  const std::size_t len = 1 + count + remaining;
  // Tested before completeness, so a frame over the limit is refused from its header alone,
  // without buffering its body.
  if (len > limit) return too_long();
  if (b.size() < len) return std::nullopt;
  return len;
}

asio::awaitable<std::expected<std::unique_ptr<SimClient>, std::string>> sim_client_connect(Connect request,
                                                                                          tcp::endpoint broker) {
  using Failed = std::unexpected<std::string>;
  const auto ex = co_await asio::this_coro::executor;
  auto socket = std::make_shared<tcp::socket>(ex);
  {
    Deadline deadline(ex, socket);
    auto [ec] = co_await socket->async_connect(broker, as_tuple(asio::use_awaitable));
    // Checked before the error code: a cancelled connect would otherwise report the cancellation
    // instead of the timeout.
    if (deadline.expired()) co_return Failed("deadline has elapsed");
    if (ec) co_return Failed(ec.message());
  }
  std::error_code ignored;
  socket->set_option(tcp::no_delay(true), ignored);
  auto connect = encode_packet_bytes(MqttPacket(request), request.version);
  if (!connect) co_return Failed(connect.error().text());
  {
    auto [ec, n] = co_await asio::async_write(*socket, asio::buffer(*connect), as_tuple(asio::use_awaitable));
    if (ec) co_return Failed(ec.message());
    if (n != connect->size()) co_return Failed("failed to write whole buffer");
  }
  Bytes buf;
  std::size_t used = 0;
  std::size_t frame = 0;
  {
    Deadline deadline(ex, socket);
    for (;;) {
      if (auto len = frame_length(ByteView(buf.data(), used), connack_frame_limit)) {
        frame = *len;
        break;
      }
      auto [ec, n] = co_await socket->async_read_some(room(buf, used), as_tuple(asio::use_awaitable));
      if (deadline.expired()) co_return Failed("deadline has elapsed");
      if (ec == asio::error::eof || (!ec && n == 0)) co_return Failed("closed before CONNACK");
      if (ec) co_return Failed(ec.message());
      used += n;
    }
  }
  DecodeOptions options;
  options.version = request.version;
  auto decoded = decode_packet(ByteView(buf.data(), frame), options);
  if (!decoded) co_return Failed(decoded.error().text());
  const auto* connack = std::get_if<ConnAck>(&decoded->packet);
  // Another packet type in place of the CONNACK counts as a refusal too.
  if (!connack || connack->code != 0) co_return Failed("refused: " + packet_debug_text(decoded->packet));

  auto client = std::make_unique<SimClient>();
  client->version = request.version;
  client->socket = socket;
  auto [out_tx, out_rx] = korv::Channel<Bytes>::make();
  auto [in_tx, in_rx] = korv::Channel<Publish>::make();
  // What was read past the CONNACK belongs to the reader: with a frame of 4 and 10 bytes used, 6
  // go on. Losing them would put the reader out of step with the frame boundaries. The end is
  // `used`, since the buffer's tail is spare room.
  Bytes rest(buf.begin() + static_cast<std::ptrdiff_t>(frame), buf.begin() + static_cast<std::ptrdiff_t>(used));
  client->tasks.push_back(spawn_sim_task(ex, writer_task(socket, std::move(out_rx))));
  client->tasks.push_back(spawn_sim_task(ex, reader_task(socket, std::move(rest), out_tx, std::move(in_tx), request.version)));
  client->tasks.push_back(spawn_sim_task(ex, keep_alive_task(out_tx, request.keep_alive, request.version)));
  // The reader and keep-alive tasks got copies of this sender, so the move has to come after them.
  client->outgoing = std::move(out_tx);
  client->incoming = std::move(in_rx);
  co_return client;
}

bool sim_client_publish(SimClient& client, std::string topic, Bytes payload, std::uint8_t qos, Properties props) {
  Publish p;
  p.qos = static_cast<QoS>(std::min<std::uint8_t>(qos, 2));
  // QoS 0 carries no packet identifier, so none is used up. A QoS above 2 was lowered to 2 above.
  if (qos > 0) p.pid = next_packet_id(client);
  p.topic = std::move(topic);
  if (client.version == MqttVersion::V5) p.props = std::move(props);
  p.payload = std::move(payload);
  auto bytes = encoded(MqttPacket(std::move(p)), client.version);
  // True means the packet was queued, not that it was written or acknowledged.
  return bytes && client.outgoing.send(std::move(*bytes));
}

void sim_client_subscribe(SimClient& client, std::string filter) {
  Subscribe s;
  // Returns without waiting for the SUBACK, and a refused filter is not reported here.
  s.pid = next_packet_id(client);
  s.filters.push_back(SubscribeFilter{std::move(filter), {}});
  queue_packet(client.outgoing, MqttPacket(std::move(s)), client.version);
}

asio::awaitable<std::optional<Publish>> sim_client_recv(SimClient& client) {
  asio::steady_timer timer(co_await asio::this_coro::executor);
  for (;;) {
    // Messages already received are handed out before the end is reported as nullopt.
    if (auto p = client.incoming.try_pop()) co_return p;
    if (client.incoming.ended()) co_return std::nullopt;
    WakeOn wake(timer);
    wake.watch<Publish>(client.incoming);
    if (!co_await sleep_until(timer, SimClock::time_point::max())) co_return std::nullopt;
  }
}

void set_client_role(BrokerState& state, const std::string& client_id, std::string role) {
  std::lock_guard lock(state.lock);
  // Replaces any earlier role. No session needs to exist yet: broker_status_rows looks the role up
  // by client id.
  state.client_roles[client_id] = std::move(role);
}

tcp::endpoint plain_address(const BrokerState& state) {
  std::error_code ec;
  // Only a literal address parses; a host name sets the error and falls back to loopback below.
  auto host = asio::ip::make_address(state.address_host, ec);
  // The plain listener beside a TLS one, and a wildcard bind, are reached on loopback.
  if (ec || state.options.tls || host.is_unspecified()) host = asio::ip::make_address_v4("127.0.0.1");
  return {host, state.plain_port};
}

}  // namespace mqtt::engine::sim
