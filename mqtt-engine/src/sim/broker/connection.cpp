// A broker connection: TLS accept, CONNECT, the packet loop, the writer and the end.
#include "sim/broker/connection.hpp"

#include <asio/experimental/as_tuple.hpp>
#include <cstring>

#include "mqtt/decode.hpp"
#include "mqtt/encode.hpp"
#include "sim/broker/connect_rules.hpp"
#include "sim/broker/inbound.hpp"

namespace mqtt::engine::sim {

using asio::experimental::as_tuple;
using std::chrono::milliseconds;

namespace {

constexpr std::size_t max_frame = 16'777'216;
constexpr std::size_t initial_buffer = 512;
constexpr auto connect_timeout = std::chrono::seconds(10);

// What one connection's tasks share.
struct Conn : std::enable_shared_from_this<Conn> {
  Conn(asio::any_io_executor ex, std::unique_ptr<BrokerStream> s)
      : stream(std::move(s)), watchdog(ex), writer_wake(ex), writer_finished(ex) {}

  std::unique_ptr<BrokerStream> stream;
  asio::steady_timer watchdog;
  asio::steady_timer writer_wake;
  asio::steady_timer writer_finished;
  BrokerInstant last_frame = BrokerClock::now();
  std::optional<milliseconds> limit = milliseconds(connect_timeout);
  bool kicked = false;
  bool done = false;
  bool writer_done = false;
  std::shared_ptr<OutChannel> out = std::make_shared<OutChannel>();
  std::shared_ptr<Kick> kick = std::make_shared<Kick>();
  Bytes buf = Bytes(initial_buffer);
  std::size_t lo = 0;
  std::size_t hi = 0;

  void arm(BrokerInstant at) {
    watchdog.expires_at(at);
    watchdog.async_wait([self = shared_from_this()](std::error_code ec) { self->on_watchdog(ec); });
  }
  void on_watchdog(std::error_code ec) {
    if (ec == asio::error::operation_aborted || done) return;
    if (kicked) {
      stream->close();
      return;
    }
    if (!limit) return;
    const auto due = last_frame + *limit;
    if (BrokerClock::now() >= due) {
      stream->close();
      return;
    }
    arm(due);
  }
  void on_kick() {
    kicked = true;
    // The writer closes once it has sent what it holds; a writer stuck on a client that
    // does not read is cut off after a second.
    arm(BrokerClock::now() + std::chrono::seconds(1));
  }
};

asio::awaitable<void> connection_writer(std::shared_ptr<Conn> c) {
  for (;;) {
    auto batch = c->out->take();
    if (batch.frames.empty()) {
      if (batch.closing) break;
      c->writer_wake.expires_at(asio::steady_timer::time_point::max());
      co_await c->writer_wake.async_wait(as_tuple(asio::use_awaitable));
      continue;
    }
    std::vector<asio::const_buffer> bufs;
    bufs.reserve(batch.frames.size());
    std::size_t total = 0;
    for (const auto& f : batch.frames) {
      bufs.emplace_back(asio::buffer(f));
      total += f.size();
    }
    const auto ec = co_await c->stream->write(bufs);
    c->out->written(total);
    if (ec) break;
  }
  c->out->writer_gone();
  co_await c->stream->shutdown_write();
  if (c->kicked) c->stream->close();
  c->writer_done = true;
  c->writer_finished.cancel();
}

enum class FrameResult : std::uint8_t { Frame, Closed };

// The next whole frame, left in c.buf[c.lo - size, c.lo); `size` set.
asio::awaitable<FrameResult> read_frame(Conn& c, ByteView& frame) {
  for (;;) {
    const std::size_t have = c.hi - c.lo;
    std::optional<std::size_t> need;
    if (have >= 2) {
      std::size_t len = 0;
      int shift = 0;
      std::size_t i = 1;
      bool complete = false;
      for (; i <= 4 && i < have; ++i) {
        const std::uint8_t b = c.buf[c.lo + i];
        len |= static_cast<std::size_t>(b & 0x7F) << shift;
        shift += 7;
        if (!(b & 0x80)) {
          complete = true;
          break;
        }
      }
      if (!complete && i > 4) co_return FrameResult::Closed;  // a fifth length byte
      if (complete) {
        const std::size_t total = 1 + i + len;
        if (total > max_frame) co_return FrameResult::Closed;
        if (have >= total) {
          frame = ByteView(c.buf.data() + c.lo, total);
          c.lo += total;
          co_return FrameResult::Frame;
        }
        need = total;
      }
    }
    if (c.lo == c.hi) {
      c.lo = c.hi = 0;
      if (c.buf.size() > 65536) Bytes(initial_buffer).swap(c.buf);
    }
    const std::size_t want = need.value_or(have + 64);
    if (c.lo + want > c.buf.size()) {
      if (c.lo > 0) {
        std::memmove(c.buf.data(), c.buf.data() + c.lo, have);
        c.hi = have;
        c.lo = 0;
      }
      if (want > c.buf.size()) c.buf.resize(std::max(want, c.buf.size() * 2));
    }
    if (c.hi == c.buf.size()) c.buf.resize(c.buf.size() * 2);
    auto [ec, n] = co_await c.stream->read_some(asio::buffer(c.buf.data() + c.hi, c.buf.size() - c.hi));
    if (ec || n == 0) co_return FrameResult::Closed;
    c.hi += n;
  }
}

void schedule_deadline(const std::shared_ptr<BrokerState>& broker, asio::any_io_executor ex, BrokerInstant at,
                       const std::string& client_id, std::uint64_t serial) {
  auto timer = std::make_shared<asio::steady_timer>(ex, at);
  std::weak_ptr<BrokerState> weak = broker;
  timer->async_wait([timer, weak, client_id, serial](std::error_code ec) {
    if (ec) return;
    auto state = weak.lock();
    if (!state) return;
    if (auto will = session_deadline_due(*state, client_id, serial)) broker_sim_publish(*state, std::move(*will));
  });
}

asio::awaitable<void> finish(std::shared_ptr<Conn> c) {
  c->out->close();
  while (!c->writer_done) {
    c->writer_finished.expires_at(asio::steady_timer::time_point::max());
    co_await c->writer_finished.async_wait(as_tuple(asio::use_awaitable));
  }
  c->done = true;
  c->watchdog.cancel();
  c->stream->close();
}

}  // namespace

asio::awaitable<void> broker_client_session(std::unique_ptr<BrokerStream> stream, std::shared_ptr<BrokerState> broker) {
  auto ex = co_await asio::this_coro::executor;
  auto c = std::make_shared<Conn>(ex, std::move(stream));
  c->out->set_wake([w = std::weak_ptr<Conn>(c)] {
    if (auto c = w.lock()) c->writer_wake.cancel();
  });
  c->kick->wake = [w = std::weak_ptr<Conn>(c)] {
    if (auto c = w.lock()) c->on_kick();
  };
  asio::co_spawn(ex, connection_writer(c), asio::detached);
  c->arm(c->last_frame + *c->limit);

  ByteView frame;
  if (co_await read_frame(*c, frame) != FrameResult::Frame) {
    co_await finish(c);
    co_return;
  }
  auto decoded = decode_packet(frame, DecodeOptions{});
  if (!decoded) {
    const auto& m = decoded.error().message;
    if (m.find("Unsupported Protocol Version") != std::string::npos || m.find("MQTT 3.1") != std::string::npos) {
      ConnAck ack;
      ack.code = 0x01;
      if (auto bytes = encode_packet_bytes(MqttPacket(ack), MqttVersion::V311)) c->out->push(std::move(*bytes));
    }
    co_await finish(c);
    co_return;
  }
  auto* connect = std::get_if<Connect>(&decoded->packet);
  if (!connect) {
    co_await finish(c);
    co_return;
  }
  const auto accepted = accept_connect(*broker, *connect, c->out, c->kick);
  if (!accepted.accepted) {
    co_await finish(c);
    co_return;
  }
  if (accepted.discarded_will) broker_sim_publish(*broker, clone_routed_message(*accepted.discarded_will));
  const MqttVersion version = connect->version;
  const bool v5 = version == MqttVersion::V5;
  bool with_will = true;
  c->limit = accepted.keep_alive_limit;
  c->last_frame = BrokerClock::now();
  if (c->limit && !c->kicked) c->arm(c->last_frame + *c->limit);
  DecodeOptions options;
  options.version = version;
  for (;;) {
    const auto got = co_await read_frame(*c, frame);
    if (c->kicked) {
      with_will = false;
      break;
    }
    if (got != FrameResult::Frame) break;
    c->last_frame = BrokerClock::now();
    auto packet = decode_packet(frame, options);
    if (!packet) {
      if (v5) send_packet(c->out, true, MqttPacket(Disconnect{0x81, {}}));
      break;
    }
    const auto outcome = handle_client_packet(*broker, accepted.client_id, accepted.serial, std::move(packet->packet));
    if (c->kicked) {
      with_will = false;
      break;
    }
    if (outcome == PacketOutcome::Continue) continue;
    with_will = outcome == PacketOutcome::EndWithWill;
    break;
  }
  auto end = end_connection(*broker, accepted.client_id, accepted.serial, with_will);
  for (const auto at : end.deadlines) schedule_deadline(broker, ex, at, accepted.client_id, accepted.serial);
  if (end.will_now) broker_sim_publish(*broker, std::move(*end.will_now));
  co_await finish(c);
}

asio::awaitable<void> broker_connection_task(asio::ip::tcp::socket socket, std::shared_ptr<BrokerState> broker,
                                             std::shared_ptr<asio::ssl::context> tls) {
  if (!tls) {
    co_await broker_client_session(std::make_unique<BrokerStream>(std::move(socket)), std::move(broker));
    co_return;
  }
  auto ex = co_await asio::this_coro::executor;
  auto t = std::make_unique<BrokerStream::Tls>(std::move(socket), *tls);
  asio::steady_timer limit(ex, connect_timeout);
  bool timed_out = false;
  limit.async_wait([&](std::error_code ec) {
    if (ec) return;
    timed_out = true;
    std::error_code ignored;
    t->next_layer().close(ignored);
  });
  auto [ec] = co_await t->async_handshake(asio::ssl::stream_base::server, as_tuple(asio::use_awaitable));
  limit.cancel();
  if (ec || timed_out) {
    std::error_code ignored;
    t->next_layer().close(ignored);
    // Let the cancelled timer's handler run before its captures go.
    asio::steady_timer settle(ex, std::chrono::steady_clock::now());
    co_await settle.async_wait(as_tuple(asio::use_awaitable));
    co_return;
  }
  asio::steady_timer settle(ex, std::chrono::steady_clock::now());
  co_await settle.async_wait(as_tuple(asio::use_awaitable));
  co_await broker_client_session(std::make_unique<BrokerStream>(std::move(t)), std::move(broker));
}

}  // namespace mqtt::engine::sim
