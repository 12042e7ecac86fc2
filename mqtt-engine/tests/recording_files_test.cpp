// A mosquitto session recorded through tcp_tap.py and read by outside readers: capinfos and
// tshark for the capture, Python's csv and json for the other files, and the tap's bytes as
// the wire's truth.
#include <gtest/gtest.h>

#include <fmt/format.h>
#include <sys/mount.h>
#include <unistd.h>

#include <algorithm>
#include <sstream>

#include "korv_test/log_capture.hpp"
#include "korv_test/mosquitto.hpp"
#include "korv_test/mqtt_engine_probe.hpp"
#include "korv_test/process.hpp"
#include "korv_test/temp_dir.hpp"
#include "mqtt/engine/recording/library.hpp"
#include "mqtt/engine/recording/status.hpp"
#include "mqtt/sparkplug/encode.hpp"

using namespace mqtt;
using namespace mqtt::engine;
using namespace mqtt::engine::probe;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

// Starts tcp_tap.py between the client and the broker listening on `target`, and reads back the
// bytes it writes. A client must connect to `port`, not to the broker's own port, for its traffic
// to pass through here. The port is the one the script reports in its port file, so the
// constructor cannot return before that file is there.
struct Tap {
  korv_test::Process process;
  int port = 0;
  fs::path out;
  Tap(const fs::path& dir, int target) : out(dir) {
    // The port file stands beside the output directory, not inside it: for a directory `x/tap` it
    // is `x/tap.port`.
    const fs::path port_file = dir.string() + ".port";
    process = korv_test::Process({"/usr/bin/python3", std::string(KORVEL_SOURCE_DIR) + "/tests/peers/tcp_tap.py", "--target",
                                  std::to_string(target), "--out", dir.string(), "--port-file", port_file.string()});
    // An EXPECT does not stop the constructor. If the file has not come within 5 s the failure is
    // noted first, and `std::stoi` then throws if the text it gets holds no number.
    EXPECT_TRUE(korv_test::wait_for_file(port_file, 5s));
    port = std::stoi(korv_test::read_file(port_file));
  }
  // The direction is the file's extension: `bytes("c2b")` reads `0.c2b`, what the client sent, and
  // `bytes("b2c")` reads `0.b2c`, what it received. The file is read anew on each call, so a size
  // taken earlier marks a point in the stream.
  std::string bytes(const char* direction) const { return korv_test::read_file(out / (std::string("0.") + direction)); }
};

// The MQTT packets of a byte stream, whole.
std::vector<Bytes> split_packets(std::string_view s) {
  std::vector<Bytes> out;
  std::size_t at = 0;
  // The smallest MQTT packet has two bytes, a type byte and a length byte, so a single leftover
  // byte cannot start one.
  while (at + 2 <= s.size()) {
    std::size_t length = 0, shift = 0, i = at + 1;
    while (i < s.size()) {
      const auto b = static_cast<std::uint8_t>(s[i++]);
      // The remaining length comes seven bits a byte, lowest first, and a set top bit says another
      // byte follows. The bytes C1 02 give 65 + (2 << 7) = 321.
      length |= static_cast<std::size_t>(b & 0x7F) << shift;
      shift += 7;
      if (!(b & 0x80)) break;
    }
    // The length counts what follows the length bytes, so the packet ends at `i + length`. A
    // packet the stream has not finished is left out, as a tap read in the middle of a write may
    // end in one.
    if (i + length > s.size()) break;
    out.emplace_back(s.begin() + static_cast<std::ptrdiff_t>(at), s.begin() + static_cast<std::ptrdiff_t>(i + length));
    at = i + length;
  }
  return out;
}

// Returns null while the connection has no recorder entry. The shared pointer is copied under the
// mutex, so the caller can go on reading the status after the lock is released, even if the entry
// is removed.
std::shared_ptr<MqttRecordingStatus> status_of(MqttSharedState& shared, const std::string& conn) {
  std::lock_guard lock(shared.recorders.mutex);
  auto it = shared.recorders.entries.find(conn);
  return it == shared.recorders.entries.end() ? nullptr : it->second.status;
}

// Waits for exactly this phase, not for this phase or a later one. A recorder that went to Failed
// while the test waits for Complete does not match, and the wait runs to its 20 s limit.
bool wait_phase(MqttSharedState& shared, const std::string& conn, RecorderPhase phase) {
  return korv_test::wait_until(
      [&] {
        auto s = status_of(shared, conn);
        return s && s->phase.load() == phase;
      },
      20s);
}

korv_test::RunResult run(std::vector<std::string> argv) { return korv_test::run_capture(std::move(argv), {}, 60s); }

// The metric, value, number and type of each row of the folder's values.csv as Python's csv
// reads them, one "|"-joined line each; empty when Python fails.
std::string value_columns(const fs::path& folder) {
  // The slice `[1:]` drops the header and `r[3:7]` takes the fourth to seventh columns of time,
  // dir, topic, metric, value, number, type, source_time. Opening with `newline=''` leaves line
  // breaks to the csv module, which it needs to read quoted ones unchanged.
  const std::string script =
      "import csv, sys\n"
      "for r in list(csv.reader(open(sys.argv[1] + '/values.csv', newline='')))[1:]:\n"
      "    print('|'.join(r[3:7]))\n";
  const auto py = run({"/usr/bin/python3", "-c", script, folder.string()});
  // EXPECT and not ASSERT, since gtest's ASSERT macros return without a value and so do not
  // compile in a function that returns a string.
  EXPECT_EQ(py.status.code, 0) << py.err;
  return py.out;
}

// Builds one encoded payload with a metric under alias 1. A birth carries the metric's name and
// datatype. A data message carries neither, so a reader can name its value `Speed` and type it
// Double just by remembering the birth that went before.
Bytes sparkplug_file(std::uint64_t seq, bool birth, const std::string& name, double value) {
  sparkplug::Payload p;
  p.timestamp = 1714564800000;
  p.seq = seq;
  sparkplug::Metric m;
  m.name = name;
  m.alias = 1;
  if (birth) m.datatype = 10;
  m.value = sparkplug::MetricValue::of_double(value);
  // The `name` argument has no effect on a data message, which is why the caller passes an empty
  // one.
  if (!birth) m.name.reset();
  p.metrics.push_back(m);
  // A birth with seq 0 stands for the node's own birth and gets a bdSeq metric as well. The device
  // birth in the session below has seq 1 and goes without.
  if (birth && seq == 0) {
    sparkplug::Metric bd;
    bd.name = "bdSeq";
    bd.datatype = 8;
    bd.value = sparkplug::MetricValue::of_long(0);
    p.metrics.push_back(bd);
  }
  return sparkplug::encode_sparkplug_payload(p);
}

// The members build on one another in this order: the broker lives in the temporary directory, the
// tap needs the broker's port, and the constructor body connects the probe to the tap's port.
// Destruction runs in reverse, so the probe goes before the tap and broker it talks through, and
// the directory goes last. Reordering the members breaks both.
struct Session {
  korv_test::TempDir dir{"mqtt-recording-files"};
  korv_test::Mosquitto broker{dir.path()};
  Tap tap{dir.path() / "tap", broker.port()};
  EngineProbe probe;
  fs::path root = dir.path() / "recordings";

  Session() {
    auto config = broker_config(tap.port, "rec", true);
    config.subscriptions.push_back(SubRequest{"a/#", SubOptions{}, std::nullopt});
    config.subscriptions.push_back(SubRequest{"spBv1.0/#", SubOptions{}, std::nullopt});
    probe.send(cmd::Connect{"c", config});
    // The second subscription must be granted before a test publishes. The broker would not pass
    // on a message sent earlier, and the counts the tests wait for would never be reached.
    EXPECT_TRUE(probe.wait_record("c", [](auto& r) {
      return r.subscription_rows.size() == 2 && r.subscription_rows[1].state == SubscriptionState::Granted;
    }));
  }

  // Publishes through a separate mosquitto_pub process straight to the broker's port. Its traffic
  // therefore stays out of the tap, which sees the message just once, on its way to the recorded
  // client.
  void pub(std::vector<std::string> args) {
    std::vector<std::string> argv = {"mosquitto_pub", "-h", "127.0.0.1", "-p", std::to_string(broker.port())};
    argv.insert(argv.end(), args.begin(), args.end());
    auto r = run(argv);
    EXPECT_EQ(r.status.code, 0) << r.err;
  }
  // The payload goes through a file because it may hold zero bytes or be far too long for an
  // argument. `-f` sends the whole file as one message, and the counter gives each call a file of
  // its own: 0.bin, 1.bin and so on.
  void pub_file(const std::string& topic, const Bytes& bytes) {
    const auto file = dir.path() / (std::to_string(files++) + ".bin");
    korv_test::write_file(file, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    pub({"-t", topic, "-f", file.string()});
  }
  // Publishes received since the session began, not since a recording started; 0 while the probe
  // has no record of the connection. Tests wait for an exact count before they stop a recording,
  // or its last messages could be missing.
  std::uint64_t received() {
    auto r = probe.record("c");
    return r ? r->received_publishes : 0;
  }
  int files = 0;
};

}  // namespace

TEST(MqttRecordingFiles, ASessionReadByOutsideReaders) {
  Session s;
  // The tap has been running since the connection was opened, so its files already hold the
  // handshake and the subscriptions. These sizes mark where the recording's share of each
  // direction begins.
  const std::size_t c2b_before = s.tap.bytes("c2b").size();
  const std::size_t b2c_before = s.tap.bytes("b2c").size();
  s.probe.send(cmd::StartRecording{"c", s.root, "session"});
  // Publishing before the recorder reports Recording could lose the first messages from the files,
  // and the count of 15 would fail.
  ASSERT_TRUE(wait_phase(s.probe.shared(), "c", RecorderPhase::Recording));
  // The doubled braces are fmt's escape for literal ones. The counter stays below 10 because it
  // also fills the last digit of the seconds: message 9 reads
  // `{"n":9,"ts":"2024-05-01T12:00:09Z"}`.
  for (int i = 0; i < 10; ++i) s.pub({"-t", "a/n", "-m", fmt::format("{{\"n\":{},\"ts\":\"2024-05-01T12:00:0{}Z\"}}", i, i)});
  s.pub_file("a/big", Bytes(200000, 'b'));
  // An empty retained message, which still reaches the subscriber as a publish and must give a row
  // without a value.
  s.pub({"-t", "a/retained", "-r", "-n"});
  s.pub_file("spBv1.0/G/NBIRTH/E", sparkplug_file(0, true, "Temp", 20.5));
  s.pub_file("spBv1.0/G/DBIRTH/E/pump", sparkplug_file(1, true, "Speed", 3));
  s.pub_file("spBv1.0/G/DDATA/E/pump", sparkplug_file(2, false, "", 4.5));
  // Ten JSON messages, the big one, the empty one and three Sparkplug messages make 15.
  ASSERT_TRUE(korv_test::wait_until([&] { return s.received() == 15; }, 20s)) << s.received();
  s.probe.send(cmd::StopRecording{"c"});
  // The files are read from here on, so the recorder must have finished them.
  ASSERT_TRUE(wait_phase(s.probe.shared(), "c", RecorderPhase::Complete));
  const fs::path folder = s.root / "session";

  auto loaded = read_mqtt_recording(folder);
  ASSERT_TRUE(loaded) << loaded.error();
  // Comparing with an empty list rather than testing for emptiness makes a failure print the
  // problems themselves.
  EXPECT_EQ(loaded->problems, std::vector<std::string>{});
  const MqttRecordingMeta& meta = loaded->summary.meta;
  EXPECT_EQ(meta.packets, 15u);
  EXPECT_EQ(meta.state, RecordingState::Complete);

  const auto info = run({"capinfos", (folder / "packets.pcapng").string()});
  ASSERT_EQ(info.status.code, 0) << info.err;
  EXPECT_NE(info.out.find("Wireshark Upper PDU export"), std::string::npos) << info.out;
  EXPECT_NE(info.out.find("Number of interfaces in file: 2"), std::string::npos) << info.out;
  EXPECT_NE(info.out.find(fmt::format("Number of packets:   {}", meta.packets)), std::string::npos) << info.out;
  // The recording started on a live session holds no CONNECT: the file says its level and how
  // tshark reads it, in the section's comment and in each interface's description.
  const std::string note =
      "MQTT 5.0 session. A recording started on a live session holds no CONNECT: read it with tshark -o "
      "'mqtt.default_version:MQTT v5.0'";
  EXPECT_NE(info.out.find("Capture comment:     " + note), std::string::npos) << info.out;
  // Two, because each direction is an interface of its own and each carries the note.
  EXPECT_EQ(korv_test::count_of(info.out, "Description = " + note), 2u) << info.out;
  const auto described = run({"tshark", "-r", (folder / "packets.pcapng").string(), "-c", "1", "-T", "fields", "-e",
                              "frame.interface_description"});
  EXPECT_EQ(described.out, note + "\n") << described.err;
  // Read as the note says, no packet is malformed.
  const auto malformed = run({"tshark", "-o", "mqtt.default_version:MQTT v5.0", "-r", (folder / "packets.pcapng").string(),
                              "-Y", "_ws.malformed"});
  ASSERT_EQ(malformed.status.code, 0) << malformed.err;
  EXPECT_EQ(malformed.out, "") << "malformed packets";

  const auto fields = run({"tshark", "-o", "mqtt.default_version:MQTT v5.0", "-r", (folder / "packets.pcapng").string(), "-T", "fields",
                           "-e", "frame.interface_name", "-e", "frame.comment", "-e", "mqtt.msgtype", "-e", "mqtt.topic"});
  ASSERT_EQ(fields.status.code, 0) << fields.err;
  std::istringstream lines(fields.out);
  std::string line;
  std::vector<std::string> topics;
  std::optional<std::uint64_t> previous;
  std::size_t count = 0;
  while (std::getline(lines, line)) {
    ++count;
    std::vector<std::string> f;
    std::stringstream cells(line);
    for (std::string cell; std::getline(cells, cell, '\t');) f.push_back(cell);
    // `std::getline` yields no cell after a trailing tab, so a line with an empty topic splits
    // into three cells, not four. That is why three are required here and the topic is read after
    // a further check.
    ASSERT_GE(f.size(), 3u) << line;
    EXPECT_EQ(f[0], "broker \u2192 client") << line;  // a subscriber's recording receives only
    ASSERT_TRUE(f[1].starts_with("#")) << line;
    // The comment starts with the packet's number, as in `#7`. `std::stoull` stops at the first
    // character that is not a digit, so text after the number does no harm.
    const std::uint64_t n = std::stoull(f[1].substr(1));
    // The first number is free, since the recording joins a session already under way. From then
    // on each must be one more than the last, which shows a lost or reordered packet.
    if (previous) {
      EXPECT_EQ(n, *previous + 1) << line;
    }
    previous = n;
    EXPECT_EQ(f[2], "3") << line;
    if (f.size() > 3) topics.push_back(f[3]);
  }
  EXPECT_EQ(count, meta.packets);
  EXPECT_NE(std::find(topics.begin(), topics.end(), "a/big"), topics.end());

  // The tap's packets from the start of the recording on, per direction.
  const auto wire_in = split_packets(std::string_view(s.tap.bytes("b2c")).substr(b2c_before));
  // The temporary string lives to the end of the full expression and split_packets copies the
  // bytes out, so the view does not outlast its text.
  const auto wire_out = split_packets(std::string_view(s.tap.bytes("c2b")).substr(c2b_before));
  std::vector<Bytes> rec_in, rec_out;
  for (const auto& p : loaded->packets) (p.from_client ? rec_out : rec_in).push_back(p.bytes);
  EXPECT_EQ(rec_in.size(), wire_in.size());
  // The shorter of the two sizes bounds the slice. If the recording held more packets than the
  // wire, the comparison fails on its length instead of running past the end of `wire_in`.
  EXPECT_TRUE(rec_in == std::vector<Bytes>(wire_in.begin(), wire_in.begin() + static_cast<std::ptrdiff_t>(std::min(wire_in.size(), rec_in.size()))));
  EXPECT_TRUE(rec_out == std::vector<Bytes>(wire_out.begin(), wire_out.begin() + static_cast<std::ptrdiff_t>(std::min(wire_out.size(), rec_out.size()))));

  // Python keeps a JSON object's keys in file order, so the joined line checks the order of the
  // manifest's fields as well as their names. The last line compares the row counts, less the
  // header, with the counts in the manifest.
  const std::string script =
      "import csv, json, sys\n"
      "d = sys.argv[1]\n"
      "m = json.load(open(d + '/recording.json'))\n"
      "print(','.join(m.keys()))\n"
      "print(m['state'])\n"
      "v = list(csv.reader(open(d + '/values.csv', newline='')))\n"
      "e = list(csv.reader(open(d + '/events.csv', newline='')))\n"
      "print(','.join(v[0])); print(','.join(e[0]))\n"
      "print(len(v) - 1 == m['values'], len(e) - 1 == m['events'])\n";
  const auto py = run({"/usr/bin/python3", "-c", script, folder.string()});
  ASSERT_EQ(py.status.code, 0) << py.err;
  EXPECT_EQ(py.out,
            "version,name,conn,conn_name,url,mqtt_version,tls,keep_alive_s,started_ms,ended_ms,state,error,limit_reached,max_bytes,"
            "packets,values,events,bytes,dropped_packets\n"
            "complete\n"
            "time,dir,topic,metric,value,number,type,source_time\n"
            "time,event,topic,detail,packet\n"
            "True True\n");
  EXPECT_EQ(run({"/usr/bin/python3", "-m", "json.tool", (folder / "recording.json").string()}).status.code, 0);

  // The JSON leaves, the Sparkplug metrics named through the births, and the birth events.
  const std::string values = korv_test::read_file(folder / "values.csv");
  // The time in the payload's `ts` field ends up in the source_time column, with milliseconds
  // added, while `n` gives the row its value and number.
  EXPECT_NE(values.find(",in,a/n,$.n,9,9,json,2024-05-01T12:00:09.000Z\n"), std::string::npos);
  EXPECT_NE(values.find(",in,spBv1.0/G/DDATA/E/pump,Speed,4.5,4.5,Double,2024-05-01T12:00:00.000Z\n"), std::string::npos) << values.substr(0, 3000);
  EXPECT_NE(values.find(",in,a/retained,,,,text,\n"), std::string::npos);
  const std::string events = korv_test::read_file(folder / "events.csv");
  EXPECT_NE(events.find(",NBIRTH,spBv1.0/G/NBIRTH/E,"), std::string::npos) << events;
  EXPECT_NE(events.find(",DBIRTH,spBv1.0/G/DBIRTH/E/pump,"), std::string::npos) << events;
  EXPECT_EQ(meta.events, 2u);
}

TEST(MqttRecordingFiles, ASparkplugBirthsValuesReadBackExact) {
  Session s;
  s.probe.send(cmd::StartRecording{"c", s.root, "exact"});
  ASSERT_TRUE(wait_phase(s.probe.shared(), "c", RecorderPhase::Recording));
  sparkplug::Payload birth;
  birth.timestamp = 1714564800000;
  birth.seq = 0;
  const auto metric = [](std::string name, std::uint32_t datatype, sparkplug::MetricValue value) {
    sparkplug::Metric m;
    m.name = std::move(name);
    m.datatype = datatype;
    m.value = std::move(value);
    return m;
  };
  // Each value is one that a careless conversion would change. The largest UInt64 would turn
  // negative as a signed number, -9007199254740993 is -(2^53 + 1) and has no exact double, 0.1f
  // widened to a double would print extra digits, and 0.1 + 0.2 needs all 17 digits. The negative
  // value travels as its two's complement and regains its sign through datatype 4.
  birth.metrics = {metric("bdSeq", 8, sparkplug::MetricValue::of_long(0)),
                   metric("Properties/Firmware", 12, sparkplug::MetricValue::of_string("v1.2.3")),
                   metric("Line/BigU", 8, sparkplug::MetricValue::of_long(18446744073709551615ull)),
                   metric("Line/BigI", 4, sparkplug::MetricValue::of_long(static_cast<std::uint64_t>(-9007199254740993ll))),
                   metric("Line/Gain", 9, sparkplug::MetricValue::of_float(0.1f)),
                   metric("Line/Sum", 10, sparkplug::MetricValue::of_double(0.1 + 0.2))};
  s.pub_file("spBv1.0/G/NBIRTH/E", sparkplug::encode_sparkplug_payload(birth));
  ASSERT_TRUE(korv_test::wait_until([&] { return s.received() == 1; }, 20s)) << s.received();
  s.probe.send(cmd::StopRecording{"c"});
  ASSERT_TRUE(wait_phase(s.probe.shared(), "c", RecorderPhase::Complete));
  EXPECT_EQ(value_columns(s.root / "exact"),
            "bdSeq|0|0|UInt64\n"
            "Properties/Firmware|v1.2.3||String\n"
            "Line/BigU|18446744073709551615|18446744073709551615|UInt64\n"
            "Line/BigI|-9007199254740993|-9007199254740993|Int64\n"
            "Line/Gain|0.1|0.1|Float\n"
            "Line/Sum|0.30000000000000004|0.30000000000000004|Double\n");
}

TEST(MqttRecordingFiles, APacketAboveTsharksLimitReadsBackWhole) {
  Session s;
  s.probe.send(cmd::StartRecording{"c", s.root, "huge"});
  ASSERT_TRUE(wait_phase(s.probe.shared(), "c", RecorderPhase::Recording));
  s.pub_file("a/huge", Bytes(300000, 'h'));
  ASSERT_TRUE(korv_test::wait_until([&] { return s.received() == 1; }, 20s));
  s.probe.send(cmd::StopRecording{"c"});
  ASSERT_TRUE(wait_phase(s.probe.shared(), "c", RecorderPhase::Complete));
  auto loaded = read_mqtt_recording(s.root / "huge");
  ASSERT_TRUE(loaded) << loaded.error();
  EXPECT_EQ(loaded->problem_count, 0u);
  EXPECT_EQ(loaded->summary.meta.packets, 1u);
  ASSERT_EQ(loaded->packets.size(), 1u);
  // The stored bytes are the whole packet, so the header and topic come on top of the 300000 bytes
  // of payload.
  EXPECT_GT(loaded->packets[0].bytes.size(), 300000u);
  EXPECT_EQ(loaded->packets[0].topic, "a/huge");
  EXPECT_EQ(loaded->packets[0].flagged, 0);
  EXPECT_FALSE(loaded->packets[0].summary.starts_with("does not decode"));
}

TEST(MqttRecordingFiles, APayloadThatReadsLikeADuplicateKeepsItsValue) {
  Session s;
  s.probe.send(cmd::StartRecording{"c", s.root, "texts"});
  ASSERT_TRUE(wait_phase(s.probe.shared(), "c", RecorderPhase::Recording));
  s.pub({"-t", "a/notes", "-m", "duplicate of order 42"});
  ASSERT_TRUE(korv_test::wait_until([&] { return s.received() == 1; }, 20s)) << s.received();
  s.probe.send(cmd::StopRecording{"c"});
  ASSERT_TRUE(wait_phase(s.probe.shared(), "c", RecorderPhase::Complete));
  const std::string values = korv_test::read_file(s.root / "texts" / "values.csv");
  // Plain text fills the value column and leaves metric and number empty. The 42 inside it does
  // not make it a number.
  EXPECT_NE(values.find(",in,a/notes,,duplicate of order 42,,text,"), std::string::npos) << values;
}

TEST(MqttRecordingFiles, AJsonIntegerPast64BitsIsWrittenAsItCame) {
  Session s;
  s.probe.send(cmd::StartRecording{"c", s.root, "wide"});
  ASSERT_TRUE(wait_phase(s.probe.shared(), "c", RecorderPhase::Recording));
  // `v` and `n` lie outside what 64 bits can hold and the number under `deep` is 2^128 - 1. The
  // nesting also shows where the walk ends: `$.deep.a.b.c` is written as one JSON text with no
  // number, not followed down to `d`. The rows come sorted by path, not in the order of the
  // payload.
  s.pub({"-t", "a/serial", "-m", R"({"v":12345678901234567890123,"n":-98765432109876543210,"deep":{"a":{"b":{"c":{"d":[340282366920938463463374607431768211455]}}}},"f":1.5})"});
  ASSERT_TRUE(korv_test::wait_until([&] { return s.received() == 1; }, 20s)) << s.received();
  s.probe.send(cmd::StopRecording{"c"});
  ASSERT_TRUE(wait_phase(s.probe.shared(), "c", RecorderPhase::Complete));
  // Value and number carry the digits as written, never through a double.
  EXPECT_EQ(value_columns(s.root / "wide"),
            "$.deep.a.b.c|{\"d\":[340282366920938463463374607431768211455]}||json\n"
            "$.f|1.5|1.5|json\n"
            "$.n|-98765432109876543210|-98765432109876543210|json\n"
            "$.v|12345678901234567890123|12345678901234567890123|json\n");
}

TEST(MqttRecordingFiles, APublishUnderAnAliasSetBeforeTheRecordingCarriesItsTopic) {
  Session s;
  // The recorded client itself publishes here, so the message is recorded as sent. It is
  // subscribed to `a/#` too, so the broker sends each one back and `received()` can tell when it
  // has made the round trip.
  auto publish = [&](std::uint64_t key) {
    Outgoing m;
    m.topic = "a/aliased";
    m.payload = Bytes{'v'};
    s.probe.send(cmd::Publish{"c", m, key});
  };
  // The first PUBLISH sets the alias with its topic; the second goes under the alias alone.
  publish(1);
  publish(2);
  // Both publishes must be through before the recording starts, so that the packet that set the
  // alias is not in the file.
  ASSERT_TRUE(korv_test::wait_until([&] { return s.received() == 2; }, 20s)) << s.received();
  s.probe.send(cmd::StartRecording{"c", s.root, "aliased"});
  ASSERT_TRUE(wait_phase(s.probe.shared(), "c", RecorderPhase::Recording));
  publish(3);
  ASSERT_TRUE(korv_test::wait_until([&] { return s.received() == 3; }, 20s)) << s.received();
  s.probe.send(cmd::StopRecording{"c"});
  ASSERT_TRUE(wait_phase(s.probe.shared(), "c", RecorderPhase::Complete));
  const fs::path folder = s.root / "aliased";

  const auto fields = run({"tshark", "-o", "mqtt.default_version:MQTT v5.0", "-r", (folder / "packets.pcapng").string(), "-T", "fields",
                           "-E", "separator=|", "-e", "frame.interface_name", "-e", "mqtt.msgtype", "-e", "mqtt.topic", "-e",
                           "mqtt.property.topic_alias", "-e", "frame.comment"});
  ASSERT_EQ(fields.status.code, 0) << fields.err;
  std::vector<std::string> sent;
  std::istringstream lines(fields.out);
  // The broker's copy of the message is in the capture as well. The filter keeps the publishes the
  // client sent, and one is expected, from `publish(3)`.
  for (std::string line; std::getline(lines, line);)
    if (line.starts_with("client \u2192 broker|3|")) sent.push_back(line);
  ASSERT_EQ(sent.size(), 1u) << fields.out;
  // tshark cannot know the topic of an alias set before the file began: the comment gives it.
  EXPECT_TRUE(sent[0].starts_with("client \u2192 broker|3||1|#")) << sent[0];
  EXPECT_TRUE(sent[0].ends_with(" topic=a/aliased")) << sent[0];

  // The recording read back resolves the topic from the comment too.
  auto loaded = read_mqtt_recording(folder);
  ASSERT_TRUE(loaded) << loaded.error();
  std::vector<std::optional<std::string>> topics;
  for (const auto& p : loaded->packets)
    if (p.from_client && p.kind == 3) topics.push_back(p.topic);
  EXPECT_EQ(topics, std::vector<std::optional<std::string>>{"a/aliased"});
  const std::string values = korv_test::read_file(folder / "values.csv");
  // The row is marked `out` and carries the full topic, though the packet itself held an alias
  // alone.
  EXPECT_NE(values.find(",out,a/aliased,"), std::string::npos) << values;
}

namespace {

// The fields of each line of a CSV text (quoted fields taken whole), and whether it ends in a
// line feed.
std::vector<std::size_t> csv_line_fields(std::string_view text) {
  std::vector<std::size_t> out;
  // Counting starts at 1 because a line with no comma still has one field.
  std::size_t fields = 1;
  bool quoted = false, any = false;
  for (const char c : text) {
    any = true;
    // A doubled quote inside a quoted field flips the state twice and leaves it as it was, so
    // `"a""b,c"` still counts as one field.
    if (c == '"') quoted = !quoted;
    else if (c == ',' && !quoted) ++fields;
    else if (c == '\n' && !quoted) {
      out.push_back(fields);
      fields = 1;
      any = false;
    }
  }
  // The 0 can match no complete row, as each of those counts at least one field, so a torn last
  // line fails the comparison with the header.
  if (any) out.push_back(0);  // a last line without its line feed
  return out;
}

}  // namespace

// A recording onto a full disk (a 256 KiB tmpfs, room for a few buffers): it fails at the first refused write, and its
// files say so. The manifest reads failed with the disk's error and an end; its counts are the
// packets and rows the files hold whole; the capture reads to its end in tshark and the CSV
// files end in whole rows.
TEST(MqttRecordingFiles, AFullDiskLeavesFilesThatSayItFailed) {
  if (::geteuid() != 0) GTEST_SKIP() << "mounting the small tmpfs needs root";
  Session s;
  // The mount point has to exist before the mount.
  fs::create_directories(s.root);
  if (::mount("tmpfs", s.root.c_str(), "tmpfs", 0, "size=256k") != 0) GTEST_SKIP() << "no tmpfs";
  // Declared after the session, so it is destroyed first and the mount is gone before the
  // temporary directory is removed. MNT_DETACH lets the unmount succeed even while a file on it is
  // still open.
  struct Unmount {
    fs::path p;
    ~Unmount() { ::umount2(p.c_str(), MNT_DETACH); }
  } unmount{s.root};
  s.probe.send(cmd::StartRecording{"c", s.root, "full"});
  ASSERT_TRUE(wait_phase(s.probe.shared(), "c", RecorderPhase::Recording));
  // Messages of a few hundred bytes each until the recording fails.
  const auto lines = s.dir.path() / "lines.txt";
  {
    std::string text;
    // A line is about 220 bytes, so one round of 2000 carries some 440 KB of payload, more than
    // the whole tmpfs holds. The text file lies outside the mount and takes none of its room.
    for (int i = 0; i < 2000; ++i) text += fmt::format("{{\"n\": {}, \"pad\": \"{}\"}}\n", i, std::string(200, 'p'));
    korv_test::write_file(lines, text);
  }
  auto failed = [&] {
    auto st = status_of(s.probe.shared(), "c");
    return st && st->phase.load() == RecorderPhase::Failed;
  };
  // `-l` sends each line as a message of its own. The bound of 20 rounds ends the loop even if the
  // recorder never fails, and the wait after it then reports that.
  for (int round = 0; round < 20 && !failed(); ++round) {
    auto r = run({"sh", "-c", fmt::format("mosquitto_pub -h 127.0.0.1 -p {} -t a/fill -l < {}", s.broker.port(), lines.string())});
    EXPECT_EQ(r.status.code, 0) << r.err;
  }
  ASSERT_TRUE(korv_test::wait_until(failed, 20s));
  // The expected text is taken from the system's own message for the error code, so the test does
  // not depend on its wording.
  const std::string disk_full = std::make_error_code(std::errc::no_space_on_device).message();
  EXPECT_EQ(status_of(s.probe.shared(), "c")->error(), disk_full);

  const fs::path folder = s.root / "full";
  auto m = read_recording_manifest(korv_test::read_file(folder / "recording.json"));
  ASSERT_TRUE(m) << m.error();
  EXPECT_EQ(m->state, RecordingState::Failed);
  EXPECT_EQ(m->error, disk_full);
  EXPECT_TRUE(m->ended_ms.has_value());

  const auto read = run({"tshark", "-r", (folder / "packets.pcapng").string(), "-T", "fields", "-e", "frame.number"});
  EXPECT_EQ(read.status.code, 0) << read.err;
  EXPECT_EQ(read.err.find("cut short"), std::string::npos) << read.err;
  // tshark prints one line a frame, so the line feeds count the packets it could read.
  EXPECT_EQ(static_cast<std::uint64_t>(std::count(read.out.begin(), read.out.end(), '\n')), m->packets);
  EXPECT_GT(m->packets, 0u);

  const auto values = csv_line_fields(korv_test::read_file(folder / "values.csv"));
  ASSERT_FALSE(values.empty());
  // The header's field count is the measure for each row; a row broken off by the full disk would
  // have fewer fields or count as 0.
  for (std::size_t i = 0; i < values.size(); ++i) EXPECT_EQ(values[i], values[0]) << "row " << i;
  EXPECT_EQ(values.size() - 1, m->values);
  const auto events = csv_line_fields(korv_test::read_file(folder / "events.csv"));
  ASSERT_FALSE(events.empty());
  for (std::size_t i = 0; i < events.size(); ++i) EXPECT_EQ(events[i], events[0]) << "row " << i;
  EXPECT_EQ(events.size() - 1, m->events);
}
