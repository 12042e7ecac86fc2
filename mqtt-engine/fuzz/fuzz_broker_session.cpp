// Fuzz harness: one bench broker session fed a fixed CONNECT (5.0 or 3.1.1, with a will, as
// the first input byte chooses), then the input's bytes, over a local socket pair; a second
// session subscribed to everything takes what gets routed. Answers are read and dropped.
#include <asio.hpp>
#include <asio/experimental/as_tuple.hpp>
#include <asio/local/connect_pair.hpp>
#include <cstddef>
#include <cstdint>

#include "mqtt/encode.hpp"
#include "sim/broker/connect_rules.hpp"
#include "sim/broker/connection.hpp"
#include "sim/broker/inbound.hpp"

namespace {

using namespace mqtt;
using namespace mqtt::engine::sim;
using asio::experimental::as_tuple;
using asio::local::stream_protocol;

Bytes connect_bytes(MqttVersion v) {
  Connect c;
  c.version = v;
  c.clean_start = true;
  c.client_id = "fuzz";
  Will w;
  w.topic = "will/fuzz";
  w.payload = {'x'};
  w.qos = QoS::AtLeastOnce;
  c.will = w;
  return *encode_packet_bytes(MqttPacket(c), v);
}

asio::awaitable<void> drain(stream_protocol::socket& s) {
  std::uint8_t buf[4096];
  for (;;) {
    auto [ec, n] = co_await s.async_read_some(asio::buffer(buf), as_tuple(asio::use_awaitable));
    if (ec || n == 0) co_return;
  }
}

asio::awaitable<void> feed(stream_protocol::socket& s, Bytes bytes) {
  (void)co_await asio::async_write(s, asio::buffer(bytes), as_tuple(asio::use_awaitable));
  std::error_code ignored;
  s.shutdown(asio::socket_base::shutdown_send, ignored);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const MqttVersion v = data[0] & 1 ? MqttVersion::V5 : MqttVersion::V311;
  asio::io_context io;
  MqttSimOptions o;
  o.sys_interval_ms = 0;
  o.clients = false;
  o.server_topic_alias_maximum = 4;
  auto state = std::make_shared<BrokerState>(o);

  // A watcher subscribed to everything, so routing and delivery run too.
  auto watcher = std::make_shared<OutChannel>();
  Connect wc;
  wc.client_id = "watcher";
  wc.clean_start = true;
  wc.props.push_back(MqttProperty::integer(PropertyKind::ReceiveMaximum, 3));
  wc.props.push_back(MqttProperty::integer(PropertyKind::TopicAliasMaximum, 2));
  auto accepted = accept_connect(*state, wc, watcher, std::make_shared<Kick>());
  Subscribe sub;
  sub.pid = 1;
  SubOptions all;
  all.qos = QoS::ExactlyOnce;
  sub.filters = {{"#", all}};
  handle_subscribe(*state, accepted.client_id, sub);

  stream_protocol::socket broker_end(io), client_end(io);
  asio::local::connect_pair(broker_end, client_end);
  Bytes bytes = connect_bytes(v);
  bytes.insert(bytes.end(), data + 1, data + size);
  asio::co_spawn(io, broker_client_session(std::make_unique<BrokerStream>(std::move(broker_end)), state),
                 asio::detached);
  asio::co_spawn(io, feed(client_end, std::move(bytes)), asio::detached);
  asio::co_spawn(io, drain(client_end), asio::detached);
  io.run();
  return 0;
}
