// Real MQTT exchanges with mosquitto and its clients, recorded by tests/peers/tcp_tap.py:
// every packet decodes, re-encodes to the same bytes, and goes into pcapng files that
// capinfos and tshark read.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "korv/version.hpp"
#include "korv_test/mosquitto.hpp"
#include "korv_test/process.hpp"
#include "korv_test/temp_dir.hpp"
#include "mqtt/decode.hpp"
#include "mqtt/encode.hpp"
#include "mqtt/pcapng.hpp"

using namespace mqtt;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

Bytes read_bytes(const fs::path& p) {
  std::string s = korv_test::read_file(p);
  return Bytes(s.begin(), s.end());
}

// One control packet with its exact wire bytes. The topic is set for a PUBLISH and stays nullopt
// for other types, which is how capture knows whether to name one.
struct Packet {
  Bytes bytes;
  std::uint32_t direction;  // 0 client → broker, 1 broker → client
  std::optional<std::string> topic;
};

// Splits a recorded stream into packets, checking each on the way.
void split(const Bytes& stream, MqttVersion v, std::uint32_t direction, std::vector<Packet>& out) {
  std::size_t pos = 0;
  while (pos < stream.size()) {
    // The decoder gets the whole remainder, not a single packet, and d->size tells where this one
    // ends. The packets after it are just trailing bytes at this point.
    ByteView rest = ByteView(stream).subspan(pos);
    DecodeOptions o;
    o.version = v;
    o.record_fields = true;
    auto d = decode_packet(rest, o);
    // ASSERT_TRUE returns from split only. The packets gathered so far stay in out and record
    // carries on, so the test has to look at HasFailure itself.
    ASSERT_TRUE(d) << d.error().text() << " at stream byte " << pos;
    const ByteView one = rest.first(d->size);
    // Decoded again from its own bytes with no version given; the result must equal the packet
    // read at the known version.
    auto any = decode_packet_any_level(one);
    ASSERT_TRUE(any) << any.error().text();
    EXPECT_TRUE(any->packet == d->packet) << "type " << int(packet_type(d->packet));
    // Encodes at d->version rather than v, because a CONNECT states its own protocol level and the
    // decoder reports that one.
    auto again = encode_packet(d->packet, d->version, true);
    ASSERT_TRUE(again) << again.error().text();
    EXPECT_EQ(again->bytes, Bytes(one.begin(), one.end())) << "type " << int(packet_type(d->packet));
    // A password must show up as a row, but with its text masked. The found flag matters: without
    // it a missing row would pass unnoticed.
    if (auto* c = std::get_if<Connect>(&d->packet); c && c->password) {
      bool found = false;
      for (const auto& f : d->fields)
        if (f.name == "Password") {
          EXPECT_EQ(f.value, "(hidden)");
          found = true;
        }
      EXPECT_TRUE(found);
    }
    std::optional<std::string> topic;
    if (auto* p = std::get_if<Publish>(&d->packet)) topic = p->topic;
    out.push_back(Packet{Bytes(one.begin(), one.end()), direction, topic});
    pos += d->size;
  }
}

// The shared mosquitto of the tests, anonymous clients allowed.
struct Broker {
  // Member order counts: mosquitto is built from dir, and port is read from mosquitto. Destruction
  // runs backwards, so the broker goes before its directory.
  korv_test::TempDir dir{"korvel-mosq"};
  korv_test::Mosquitto mosquitto{dir.path()};
  int port = mosquitto.port();
};

struct Tap {
  korv_test::Process process;
  int port = 0;
  fs::path out;
  Tap(const fs::path& dir, int target) : out(dir) {
    // Sits beside the output directory, not in it: for out ".../tap5" the file is ".../tap5.port".
    const fs::path port_file = dir.string() + ".port";
    process = korv_test::Process({"/usr/bin/python3", std::string(KORVEL_SOURCE_DIR) + "/tests/peers/tcp_tap.py", "--target",
                                  std::to_string(target), "--out", dir.string(), "--port-file", port_file.string()});
    // The tap picks its port and reports it through this file, so the number can be read only
    // after the file has appeared.
    EXPECT_TRUE(korv_test::wait_for_file(port_file, 5s));
    port = std::stoi(korv_test::read_file(port_file));
  }
};

korv_test::RunResult run(std::vector<std::string> argv) { return korv_test::run_capture(std::move(argv), {}, 30s); }

// Runs the exchange for one version through a tap and returns every packet in recorded order.
std::vector<Packet> record(Broker& broker, MqttVersion v) {
  // Serves as the clients' -V argument and as a suffix that keeps the files, client ids and will
  // topics of the two rounds apart.
  const std::string ver = v == MqttVersion::V5 ? "5" : "311";
  const fs::path out = broker.dir / ("tap" + ver);
  Tap tap(out, broker.port);
  const std::string port = std::to_string(tap.port);
  const std::vector<std::string> common = {"-h", "127.0.0.1", "-p", port, "-V", ver};
  // Builds a command line as program, then the shared connection options, then the options of this
  // call. The port is the tap's, so the clients never talk to the broker directly.
  auto with = [&](std::vector<std::string> head, std::vector<std::string> more) {
    head.insert(head.end(), common.begin(), common.end());
    head.insert(head.end(), more.begin(), more.end());
    return head;
  };
  const bool v5 = v == MqttVersion::V5;
  // A retained message before the subscriber comes.
  std::vector<std::string> retained = {"-t", "k/retained", "-m", "kept", "-r", "-q", "1", "-i", "pub-r" + ver};
  EXPECT_EQ(run(with({"mosquitto_pub"}, retained)).status.code, 0);
  // -C 4 ends the subscriber after four messages: the retained one and one for each QoS below. -U
  // adds the UNSUBSCRIBE and UNSUBACK that the type check wants, and -W 20 bounds the wait if a
  // message never comes.
  std::vector<std::string> sub = {"-t", "k/#", "-q", "2", "-C", "4", "-W", "20", "-k", "5", "-i", "sub-" + ver, "-u", "user", "-P",
                                  "s3cret", "--will-topic", "w/" + ver, "--will-payload", "gone", "--will-qos", "1", "--will-retain",
                                  "-U", "k/none", "-v"};
  if (v5)
    sub.insert(sub.end(), {"-D", "connect", "session-expiry-interval", "60", "-D", "subscribe", "subscription-identifier", "7", "-D",
                           "connect", "user-property", "who", "sub"});
  korv_test::SpawnOptions sub_options;
  sub_options.stdout_file = broker.dir / ("sub" + ver + ".out");
  korv_test::Process subscriber(with({"mosquitto_sub"}, sub), sub_options);
  // With -k 5 the client must send something within 5 seconds, so 6.5 idle seconds bring a PINGREQ
  // and PINGRESP. A shorter pause would leave types 12 and 13 out of the recording.
  std::this_thread::sleep_for(6500ms);  // a keep-alive ping and its answer
  // Each QoS brings its own handshake: 0 has none, 1 adds PUBACK, 2 adds PUBREC, PUBREL and
  // PUBCOMP.
  for (const char* q : {"0", "1", "2"}) {
    std::vector<std::string> pub = {"-t", std::string("k/q") + q, "-m", std::string("hello ") + q, "-q", q, "-i", std::string("pub-") + q + ver};
    if (v5)
      pub.insert(pub.end(), {"-D", "publish", "user-property", "a", "b", "-D", "publish", "message-expiry-interval", "60", "-D", "publish",
                             "content-type", "text/plain", "-D", "publish", "response-topic", "r/t", "-D", "publish", "correlation-data", "c0ffee"});
    auto r = run(with({"mosquitto_pub"}, pub));
    EXPECT_EQ(r.status.code, 0) << r.err;
  }
  auto ended = subscriber.wait_for(15s);
  EXPECT_TRUE(ended && ended->exited && ended->code == 0);
  // Leaves the tap a moment to write the last bytes of the closing connections before it is
  // stopped.
  std::this_thread::sleep_for(300ms);
  tap.process.stop();
  std::vector<Packet> packets;
  // The recordings are numbered from 0 and the first missing number ends the loop. Within one
  // number the client's whole stream comes before the broker's, so the packets are not interleaved
  // by time.
  for (int n = 0;; ++n) {
    const fs::path c2b = out / (std::to_string(n) + ".c2b");
    if (!fs::exists(c2b)) break;
    split(read_bytes(c2b), v, 0, packets);
    split(read_bytes(out / (std::to_string(n) + ".b2c")), v, 1, packets);
  }
  return packets;
}

Bytes capture(const std::vector<Packet>& packets) {
  Bytes file = pcapng_header_blocks(std::string("Korvel ") + korv::version);
  // A fixed start and a step of 1000 per packet make the output depend on the packets alone: two
  // calls with the same list give the same bytes.
  std::uint64_t t = 1'700'000'000'000'000;
  for (std::size_t i = 0; i < packets.size(); ++i) {
    // Comments count from 1, so packet 0 is "#1". The string_view points into packets[i], which
    // outlives the call.
    const Bytes b = pcapng_packet_block(t + i * 1000, packets[i].direction, packets[i].bytes,
                                        capture_comment(i + 1, packets[i].topic ? std::optional<std::string_view>(*packets[i].topic) : std::nullopt));
    file.insert(file.end(), b.begin(), b.end());
  }
  return file;
}

Packet big_publish(std::size_t payload) {
  Publish p;
  p.topic = "big/one";
  p.qos = QoS::AtMostOnce;
  p.payload = Bytes(payload, 'z');
  return Packet{encode_packet_bytes(p, MqttVersion::V311).value(), 0, p.topic};
}

// The Enhanced Packet Blocks' packet data, in file order.
std::vector<Bytes> packet_data(const Bytes& file) {
  std::vector<Bytes> out;
  std::size_t pos = 0;
  // Reads four bytes, lowest first. The top byte is widened to unsigned before the shift, since
  // shifting an int by 24 could run into its sign bit.
  auto u32 = [&](std::size_t at) { return file[at] | (file[at + 1] << 8) | (file[at + 2] << 16) | (std::uint32_t(file[at + 3]) << 24); };
  // 12 bytes is the smallest pcapng block: type, total length, and the total length repeated at
  // the end.
  while (pos + 12 <= file.size()) {
    const std::uint32_t type = u32(pos), total = u32(pos + 4);
    if (type == 6) {
      // In an Enhanced Packet Block the captured length is at offset 20 and the data starts at 28.
      // The padding and options after the data are skipped by stepping over the block's total
      // length.
      const std::uint32_t cap = u32(pos + 20);
      out.emplace_back(file.begin() + pos + 28, file.begin() + pos + 28 + cap);
    }
    pos += total;
  }
  return out;
}

}  // namespace

TEST(MqttMosquitto, RecordedExchangesDecodeReencodeAndCapture) {
  Broker broker;
  ASSERT_TRUE(broker.mosquitto.ready());
  for (auto v : {MqttVersion::V5, MqttVersion::V311}) {
    const std::string ver = v == MqttVersion::V5 ? "5" : "311";
    SCOPED_TRACE("MQTT " + ver);
    std::vector<Packet> packets = record(broker, v);
    std::set<int> types;
    // The high four bits of byte 0 are the packet type: 0x30 >> 4 is 3, PUBLISH.
    for (const auto& p : packets) types.insert(p.bytes[0] >> 4);
    for (int t : {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14}) EXPECT_TRUE(types.count(t)) << "no packet of type " << t;
    // Stops here after any failure in record or split, whose own assertions cannot end this test.
    if (HasFailure()) return;

    // A payload longer than 65,535 bytes, followed by a two-byte PINGREQ: a reader that loses its
    // place in the large packet gets the last one or the count wrong.
    packets.push_back(big_publish(200'000));
    packets.push_back(Packet{{0xC0, 0x00}, 0, std::nullopt});
    const fs::path file = broker.dir / ("mqtt" + ver + ".pcapng");
    // Both temporaries live until the end of the full expression, and both calls give identical
    // bytes, so the pointer of one and the size of the other fit together.
    korv_test::write_file(file, std::string_view(reinterpret_cast<const char*>(capture(packets).data()), capture(packets).size()));

    auto info = korv_test::run_capture({"capinfos", file.string()});
    EXPECT_EQ(info.status.code, 0) << info.err;
    EXPECT_NE(info.out.find("Wireshark Upper PDU export"), std::string::npos) << info.out;
    EXPECT_NE(info.out.find("Number of packets:   " + std::to_string(packets.size())), std::string::npos) << info.out;

    auto shark = korv_test::run_capture(
        {"tshark", "-r", file.string(), "-T", "fields", "-e", "frame.interface_name", "-e", "frame.comment", "-e", "mqtt.msgtype"});
    EXPECT_EQ(shark.status.code, 0) << shark.err;
    std::istringstream lines(shark.out);
    std::string line;
    std::size_t n = 0;
    while (std::getline(lines, line)) {
      // Guards the index below: more lines than packets would read past the end of the vector.
      ASSERT_LT(n, packets.size());
      const std::string iface = packets[n].direction == 0 ? "client \u2192 broker" : "broker \u2192 client";
      // rfind with position 0 is a starts-with test. The topic may follow the number, so only the
      // start is compared.
      EXPECT_EQ(line.rfind(iface + "\t#" + std::to_string(n + 1), 0), 0u) << line;
      const std::string type = std::to_string(packets[n].bytes[0] >> 4);
      // The leading tab keeps type 3 from matching a line that ends in 13, and a frame dissected
      // as two messages would not end this way.
      EXPECT_TRUE(line.ends_with("\t" + type)) << line << " expected type " << type;
      ++n;
    }
    EXPECT_EQ(n, packets.size());
  }
}

TEST(MqttMosquitto, ALargePublishReadsBackWhole) {
  korv_test::TempDir dir;
  const std::vector<Packet> packets = {big_publish(300'000)};
  const Bytes file = capture(packets);
  korv_test::write_file(dir / "big.pcapng", std::string_view(reinterpret_cast<const char*>(file.data()), file.size()));
  const Bytes back = read_bytes(dir / "big.pcapng");
  const auto data = packet_data(back);
  ASSERT_EQ(data.size(), 1u);
  // The block's data is an exported PDU, so its leading tags have to come off before the MQTT
  // bytes can be decoded.
  auto mqtt_bytes = exported_pdu_payload(data[0]);
  ASSERT_TRUE(mqtt_bytes);
  DecodeOptions o;
  o.version = MqttVersion::V311;
  auto d = decode_packet(*mqtt_bytes, o);
  ASSERT_TRUE(d) << d.error().text();
  EXPECT_EQ(d->trailing, 0u);
  EXPECT_EQ(std::get<Publish>(d->packet).payload.size(), 300'000u);
}
