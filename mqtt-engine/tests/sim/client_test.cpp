// The simulated clients' connection against a scripted broker: what each first answer makes
// of the connect, the keep-alive, packet ids, properties by version, the QoS 2 answers and
// the frame limit of a live connection.
#include <gtest/gtest.h>

#include <asio.hpp>
#include <nlohmann/json.hpp>
#include <sstream>

#include "korv_test/process.hpp"
#include "korv_test/temp_dir.hpp"
#include "mqtt/decode.hpp"
#include "mqtt/encode.hpp"
#include "sim/client.hpp"

using namespace mqtt;
using namespace mqtt::engine::sim;
using namespace std::chrono_literals;

namespace {

// Hex of whole frames, in the form the scripts' send step takes. They can be joined with +, so
// several packets go out in one send. The version 5 answer is one byte longer because an MQTT 5
// CONNACK ends with a property length, here 0.
const std::string connack0 = "20020000";  // 3.1.1
const std::string connack5 = "2003000000";

// The answer has to match the version the client connects with: a 3.1.1 CONNACK has no property
// length, so the two are not interchangeable.
const std::string& connack(MqttVersion v) { return v == MqttVersion::V5 ? connack5 : connack0; }

// One frame as the broker logged it. The order of the fields matters, because frames() fills them
// by position from the log's t, type and len. The type is the MQTT packet type number, for example
// 1 for CONNECT and 12 for PINGREQ, and t is in seconds.
struct Received {
  double t = 0;
  int type = 0;
  std::size_t len = 0;
  Bytes bytes;
};

// A peer in a process of its own that plays a JSON script: wait for a packet of the given type,
// send hex bytes, or close. The two sides share only files in dir_: the ready file carries the
// port, the log the received frames. dir_ is declared before process_, so the directory exists
// when the process starts and is destroyed after it.
class ScriptedBroker {
 public:
  explicit ScriptedBroker(const nlohmann::json& script) {
    process_ = korv_test::Process({"/usr/bin/python3", std::string(KORVEL_SOURCE_DIR) + "/tests/peers/sim_scripted_broker.py",
                                   "--script", script.dump(), "--ready", (dir_ / "ready").string(), "--log", (dir_ / "log").string()});
    // The broker chooses its port and writes it into the ready file, so the constructor blocks
    // until the file is there. After 10 s without it port_ stays 0, and the test then fails at its
    // connect.
    if (korv_test::wait_for_file(dir_ / "ready", 10s)) port_ = std::stoi(korv_test::read_file(dir_ / "ready"));
  }
  asio::ip::tcp::endpoint at() const { return {asio::ip::make_address_v4("127.0.0.1"), static_cast<std::uint16_t>(port_)}; }
  // The frames received so far, in order.
  std::vector<Received> frames() const {
    // The log is read afresh on every call, so the result is a snapshot. A test has to let the
    // exchange finish before it counts frames.
    std::vector<Received> out;
    std::istringstream in(korv_test::read_file(dir_ / "log"));
    for (std::string line; std::getline(in, line);) {
      const auto j = nlohmann::json::parse(line);
      // Log lines without a type are not received frames and are passed over.
      if (!j.contains("type")) continue;
      Received r{j["t"], j["type"], j["len"], {}};
      const std::string hex = j["hex"];
      // Two hex digits make one byte: "5002" becomes 0x50, 0x02.
      for (std::size_t i = 0; i + 1 < hex.size(); i += 2) r.bytes.push_back(static_cast<std::uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
      out.push_back(std::move(r));
    }
    return out;
  }
  std::vector<Received> of_type(int type) const {
    auto all = frames();
    std::erase_if(all, [type](const Received& r) { return r.type != type; });
    return all;
  }

 private:
  korv_test::TempDir dir_{"korvel-sim-client"};
  korv_test::Process process_;
  int port_ = 0;
};

// With the default keep-alive of 0 the client sends no pings, so the broker's log holds only what
// the test itself caused.
Connect request(MqttVersion v, std::uint16_t keep_alive = 0) {
  Connect c;
  c.version = v;
  c.client_id = "sim-test";
  c.clean_start = true;
  c.keep_alive = keep_alive;
  return c;
}

// Runs `body` on a fresh io_context until it ends.
template <class Body>
void run(Body body) {
  asio::io_context io;
  // Set only when the body returns normally. If the body throws, the detached spawn drops the
  // exception, the context runs out of work and stops, and the loop ends with `done` still false,
  // which the last assertion reports. The loop runs in slices of 50 ms, so run() can return a
  // little after the body has finished.
  bool done = false;
  asio::co_spawn(io, [&]() -> asio::awaitable<void> {
    co_await body();
    done = true;
  }, asio::detached);
  while (!done && !io.stopped()) io.run_for(50ms);
  io.run_for(50ms);  // the released client's tasks end
  ASSERT_TRUE(done);
}

// Suspends only the calling coroutine. The client's own tasks go on running on the same
// io_context, which a blocking sleep would prevent.
asio::awaitable<void> pause(std::chrono::milliseconds d) {
  asio::steady_timer t(co_await asio::this_coro::executor, d);
  co_await t.async_wait(asio::use_awaitable);
}

// Returns the error text of a connect, or "connected" if it succeeded, so that a comparison with
// the expected text fails with a readable message.
std::string connect_error(const ScriptedBroker& b, MqttVersion v = MqttVersion::V5) {
  std::string error;
  run([&]() -> asio::awaitable<void> {
    auto c = co_await sim_client_connect(request(v), b.at());
    error = c ? "connected" : c.error();
  });
  return error;
}

// The first PUBLISH a client receives (none at the end of its queue); the client stays
// connected for `linger` after it.
std::optional<Publish> first_publish(const ScriptedBroker& b, MqttVersion v, std::chrono::milliseconds linger = 0ms) {
  std::optional<Publish> got;
  run([&]() -> asio::awaitable<void> {
    auto c = co_await sim_client_connect(request(v), b.at());
    // An EXPECT followed by co_return, because the ASSERT macros expand to a plain return, which a
    // coroutine may not contain.
    EXPECT_TRUE(c) << (c ? "" : c.error());
    if (!c) co_return;
    got = co_await sim_client_recv(**c);
    // The client is released when this body ends. Lingering keeps it connected long enough to
    // answer packets that follow the first PUBLISH.
    co_await pause(linger);
  });
  return got;
}

// The version must be the one the frame was encoded with, since only version 5 has a property
// section before the payload. A frame that does not decode to a PUBLISH gives a default one, so
// the caller's comparisons still run.
Publish decoded_publish(const Received& r, MqttVersion v) {
  DecodeOptions o;
  o.version = v;
  auto d = decode_packet(r.bytes, o);
  EXPECT_TRUE(d) << (d ? "" : d.error().text());
  if (!d || !std::holds_alternative<Publish>(d->packet)) return {};
  return std::get<Publish>(d->packet);
}

}  // namespace

TEST(MqttSimClient, AnswersToTheConnect) {
  struct Case {
    std::string what;
    nlohmann::json script;
    MqttVersion version;
    std::string starts;
  };
  // Each script waits for the CONNECT before it answers. `starts` is the beginning of the expected
  // error; an empty one leaves the text open and has only its form checked below.
  const std::vector<Case> cases = {
      {"a PUBLISH first", {{{"wait", 1}}, {{"send", "30070003612f626869"}}}, MqttVersion::V311, "refused: Publish(Publish { dup: false, qos: AtMostOnce"},
      {"a PINGRESP first", {{{"wait", 1}}, {{"send", "d000"}}}, MqttVersion::V5, "refused: PingResp(PingResp)"},
      {"a refused CONNACK", {{{"wait", 1}}, {{"send", "2003008700"}}}, MqttVersion::V5,
       "refused: ConnAck(ConnAck { session_present: false, code: 135, props: [] })"},
      {"a 3.1.1 return code", {{{"wait", 1}}, {{"send", "20020005"}}}, MqttVersion::V311,
       "refused: ConnAck(ConnAck { session_present: false, code: 5"},
      {"a close after the CONNECT", {{{"wait", 1}}, {{"close", true}}}, MqttVersion::V5, "closed before CONNACK"},
      {"an undecodable CONNACK", {{{"wait", 1}}, {{"send", "2002ff00"}}}, MqttVersion::V311, ""},
  };
  for (const auto& c : cases) {
    ScriptedBroker b(c.script);
    const std::string error = connect_error(b, c.version);
    EXPECT_TRUE(error.starts_with(c.starts)) << c.what << ": " << error;
    // Any text starts with the empty string, so this case needs checks of its own: a decoding
    // error names the byte position in brackets at its end.
    if (c.starts.empty()) {
      EXPECT_NE(error.find(" (at byte "), std::string::npos) << c.what << ": " << error;
      EXPECT_TRUE(error.ends_with(")")) << error;
    }
  }
  // Nobody listening: the system's text.
  asio::io_context probe;
  // Binding to port 0 lets the system pick a free port. Closing the acceptor then leaves an
  // address where nothing listens.
  asio::ip::tcp::acceptor free_port(probe, {asio::ip::make_address_v4("127.0.0.1"), 0});
  const auto nobody = free_port.local_endpoint();
  free_port.close();
  std::string error;
  run([&]() -> asio::awaitable<void> {
    auto c = co_await sim_client_connect(request(MqttVersion::V5), nobody);
    error = c ? "connected" : c.error();
  });
  EXPECT_EQ(error, "Connection refused");

  // A CONNECT the encoder refuses: its text.
  ScriptedBroker b(nlohmann::json::array());
  // An MQTT string has a two-byte length, so 65535 bytes is the most it can hold and 70000 cannot
  // be encoded.
  Connect too_long = request(MqttVersion::V5);
  too_long.client_id.assign(70000, 'x');
  // The expected text comes from the encoder itself, so the check is that the client passes the
  // error on unchanged, whatever its wording.
  const std::string encoder_text = encode_packet_bytes(MqttPacket(too_long), MqttVersion::V5).error().text();
  run([&]() -> asio::awaitable<void> {
    auto c = co_await sim_client_connect(too_long, b.at());
    error = c ? "connected" : c.error();
  });
  EXPECT_EQ(error, encoder_text);
}

TEST(MqttSimClient, ABrokersDisconnectEndsTheQueue) {
  // CONNACK, PUBLISH and DISCONNECT leave in one send, so the end of the connection may be read
  // before the test takes the first message from the queue.
  ScriptedBroker b({{{"wait", 1}}, {{"send", connack0 + "30070003612f626869" + "e000"}}});
  std::optional<Publish> first, second;
  run([&]() -> asio::awaitable<void> {
    auto c = co_await sim_client_connect(request(MqttVersion::V311), b.at());
    EXPECT_TRUE(c);
    if (!c) co_return;
    first = co_await sim_client_recv(**c);  // what came before the DISCONNECT is still there
    second = co_await sim_client_recv(**c);
  });
  EXPECT_TRUE(first);
  EXPECT_FALSE(second);
}

TEST(MqttSimClient, SilenceEndsAtTheDeadline) {
  // An empty script: the broker never answers the CONNECT.
  ScriptedBroker b(nlohmann::json::array());
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(connect_error(b), "deadline has elapsed");
  const auto took = std::chrono::steady_clock::now() - start;
  // The client gives up after about 5 s. The upper bound leaves room for run(), which adds its 50
  // ms slices, and for a busy machine.
  EXPECT_GE(took, 4900ms);
  EXPECT_LE(took, 6500ms);
}

// The bytes behind the CONNACK can arrive in the same read. They belong to the next frame and must
// not be lost when the connect returns.
TEST(MqttSimClient, APublishInTheConnacksSegmentIsReceived) {
  ScriptedBroker b({{{"wait", 1}}, {{"send", connack0 + "30070003612f626869"}}});
  const auto got = first_publish(b, MqttVersion::V311);
  ASSERT_TRUE(got);
  EXPECT_EQ(got->topic, "a/b");
  EXPECT_EQ(as_text(got->payload), "hi");
}

TEST(MqttSimClient, KeepAliveSendsPingsAtHalfItsPeriod) {
  // A keep-alive of 2 s gives a ping each second: at 1, 2 and 3 s within the pause of 3.3 s, with
  // the fourth not yet due. A keep-alive of 0 turns pings off.
  for (std::uint16_t k : {std::uint16_t{2}, std::uint16_t{0}}) {
    ScriptedBroker b({{{"wait", 1}}, {{"send", connack5}}});
    run([&]() -> asio::awaitable<void> {
      auto c = co_await sim_client_connect(request(MqttVersion::V5, k), b.at());
      EXPECT_TRUE(c) << (c ? "" : c.error());
      co_await pause(3300ms);
    });
    const auto connect = b.of_type(1);
    const auto pings = b.of_type(12);
    ASSERT_EQ(connect.size(), 1u);
    if (k == 0) {
      EXPECT_TRUE(pings.empty());
      continue;
    }
    ASSERT_EQ(pings.size(), 3u);
    for (std::size_t i = 0; i < pings.size(); ++i) {
      // Times are taken from the broker's log, relative to the CONNECT: the ping at index 0 is due
      // at 1.0 s, the one at index 2 at 3.0 s.
      EXPECT_NEAR(pings[i].t - connect[0].t, 1.0 * static_cast<double>(i + 1), 0.25) << i;
      EXPECT_EQ(pings[i].bytes, (Bytes{0xc0, 0x00}));
    }
  }
}

TEST(MqttSimClient, PacketIdsAndPropertiesByVersion) {
  for (MqttVersion v : {MqttVersion::V311, MqttVersion::V5}) {
    ScriptedBroker b({{{"wait", 1}}, {{"send", connack(v)}}});
    Properties props;
    props.push_back(MqttProperty::integer(PropertyKind::PayloadFormatIndicator, 1));
    props.push_back(MqttProperty::text(PropertyKind::ContentType, "application/json"));
    run([&]() -> asio::awaitable<void> {
      auto connected = co_await sim_client_connect(request(v), b.at());
      EXPECT_TRUE(connected) << (connected ? "" : connected.error());
      if (!connected) co_return;
      SimClient& c = **connected;
      EXPECT_TRUE(sim_client_publish(c, "t/1", {'a'}, 1, props));  // id 1
      EXPECT_TRUE(sim_client_publish(c, "t/0", {'b'}, 0, props));  // no id
      sim_client_subscribe(c, "s/#");                               // id 2
      // Moves the counter close to its end. The next id is 65535, and the one after it is 1,
      // because 0 is not a valid packet id.
      c.last_packet_id = 65534;
      EXPECT_TRUE(sim_client_publish(c, "t/1", {'c'}, 1, {}));  // 65535
      EXPECT_TRUE(sim_client_publish(c, "t/1", {'d'}, 1, {}));  // 1 again
      // Gives the broker time to receive and log the frames before the client is released.
      co_await pause(500ms);
    });
    const auto publishes = b.of_type(3);
    ASSERT_EQ(publishes.size(), 4u);
    std::vector<std::uint16_t> ids;
    for (const auto& r : publishes) ids.push_back(decoded_publish(r, v).pid);
    EXPECT_EQ(ids, (std::vector<std::uint16_t>{1, 0, 65535, 1}));
    const Publish at0 = decoded_publish(publishes[1], v);
    EXPECT_EQ(at0.qos, QoS::AtMostOnce);
    // MQTT 3.1.1 has no properties, so the client leaves out those it was given.
    EXPECT_EQ(at0.props, v == MqttVersion::V5 ? props : Properties{});
    // The property bytes themselves, in the order given: 01 01, then 03 and the text.
    if (v == MqttVersion::V5) {
      const Bytes& bytes = publishes[1].bytes;
      // 0x15 is the property length, 21: two bytes for the indicator, then one for the kind, two
      // for the text's length and 16 for "application/json".
      const Bytes want{0x15, 0x01, 0x01, 0x03, 0x00, 0x10};
      EXPECT_NE(std::search(bytes.begin(), bytes.end(), want.begin(), want.end()), bytes.end());
    } else {
      // The remaining length is 6: two bytes of topic length, three of topic and one of payload,
      // with no property length in between.
      EXPECT_EQ(publishes[1].bytes, (Bytes{0x30, 0x06, 0x00, 0x03, 't', '/', '0', 'b'}));
    }
    const auto subscribes = b.of_type(8);
    ASSERT_EQ(subscribes.size(), 1u);
    // The remaining length fits in one byte, so the packet id is at bytes 2 and 3. It is 2 because
    // the QoS 0 publish before it took no id.
    EXPECT_EQ(subscribes[0].bytes[2], 0x00);
    EXPECT_EQ(subscribes[0].bytes[3], 0x02);
  }
}

TEST(MqttSimClient, AnInboundQos2PublishIsAnsweredAndForwarded) {
  // CONNACK with a QoS 2 PUBLISH (id 7) behind it; the PUBREL once the PUBREC has come.
  ScriptedBroker b({{{"wait", 1}}, {{"send", connack0 + "340900036132620007" "6869"}}, {{"wait", 5}}, {{"send", "62020007"}},
                    {{"wait", 7}}});
  // The PUBREL and the PUBCOMP follow after the message has been handed over, so the client stays
  // for another 500 ms.
  const auto got = first_publish(b, MqttVersion::V311, 500ms);
  ASSERT_TRUE(got);
  EXPECT_EQ(got->qos, QoS::ExactlyOnce);
  EXPECT_EQ(got->pid, 7);
  const auto frames = b.frames();
  // The CONNECT and the two answers, nothing else: the message is acknowledged once.
  ASSERT_EQ(frames.size(), 3u);
  EXPECT_EQ(frames[1].bytes, (Bytes{0x50, 0x02, 0x00, 0x07}));  // PUBREC
  EXPECT_EQ(frames[2].bytes, (Bytes{0x70, 0x02, 0x00, 0x07}));  // PUBCOMP
}

TEST(MqttSimClient, TheFrameLimitOfALiveConnection) {
  // The size is that of the whole frame: one exactly at the limit still passes, one byte more ends
  // the connection.
  for (std::size_t size : {client_frame_limit, client_frame_limit + 1}) {
    ScriptedBroker b({{{"wait", 1}}, {{"send", connack0}}, {{"send_publish", size}}});
    const auto got = first_publish(b, MqttVersion::V311);
    if (size == client_frame_limit) {
      ASSERT_TRUE(got);
      EXPECT_EQ(got->topic, "big");
      // The rest of the frame is one byte of packet type, four of remaining length, and five for
      // the topic "big" with its two-byte length.
      EXPECT_EQ(got->payload.size(), size - 1 - 4 - 5);
    } else {
      EXPECT_FALSE(got);  // the reader ended: the end of the queue
    }
  }
}

// The result is the length of the first frame including its header, or nothing while bytes are
// missing. In the third case 4 is returned and the fifth byte is left for the next frame. The
// bytes 0x80 0x01 mean 128, so that frame has 131 bytes: incomplete under a limit of 200, but
// oversized under 100 before its body has arrived. A length that continues past its fourth byte is
// oversized under whatever limit.
TEST(MqttSimClient, FrameLengths) {
  struct Case {
    Bytes bytes;
    std::size_t limit;
    std::optional<std::size_t> len;
    bool oversized;
  };
  const std::vector<Case> cases = {
      {{0x20}, 100, std::nullopt, false},
      {{0x20, 0x02, 0x00}, 100, std::nullopt, false},
      {{0x20, 0x02, 0x00, 0x00, 0x30}, 100, 4, false},
      {{0x30, 0x80, 0x01}, 200, std::nullopt, false},
      {{0x30, 0x80, 0x01}, 100, std::nullopt, true},
      {{0x30, 0xff, 0xff, 0xff, 0x7f}, 1u << 30, std::nullopt, false},
      {{0x30, 0xff, 0xff, 0xff, 0xff, 0x01}, 1u << 30, std::nullopt, true},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    bool oversized = false;
    EXPECT_EQ(frame_length(cases[i].bytes, cases[i].limit, &oversized), cases[i].len) << i;
    EXPECT_EQ(oversized, cases[i].oversized) << i;
  }
}
