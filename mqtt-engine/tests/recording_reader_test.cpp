// Reading recordings back: a recording made by the recorder, the same files damaged, files
// written by Wireshark's tools, the CSV splitter, the orderings and the manifest reader.
#include <gtest/gtest.h>

#include <fstream>

#include "korv_test/process.hpp"
#include "korv_test/temp_dir.hpp"
#include "mqtt/encode.hpp"
#include "mqtt/pcapng.hpp"
#include <fmt/format.h>
#include "mqtt/engine/recording/library.hpp"
#include "mqtt/engine/recording/manifest.hpp"
#include "recording/recorder.hpp"

using namespace mqtt;
using namespace mqtt::engine;
using namespace std::chrono_literals;

namespace {

// Encodes as MQTT 5, which matches the "5.0" that `record` puts in the manifest. The two must
// agree, because the version decides whether properties are read.
Bytes wire(const MqttPacket& p) { return encode_packet_bytes(p, MqttVersion::V5).value(); }

// The payload is the text `42`. A packet id has meaning from QoS 1 up, so callers pass 0 with QoS
// 0. An alias with an empty topic makes a publish that names its topic through the alias alone.
Publish publish(std::string topic, std::uint8_t qos, std::uint16_t pid, std::optional<std::uint16_t> alias = std::nullopt) {
  Publish p;
  p.topic = std::move(topic);
  p.qos = static_cast<QoS>(qos);
  p.pid = pid;
  p.payload = {'4', '2'};
  if (alias) p.props.push_back(MqttProperty::integer(PropertyKind::TopicAlias, *alias));
  return p;
}

template <class A>
A ack(std::uint16_t pid) {
  // Works for any acknowledgement with a `pid`; its other fields keep their defaults.
  A a;
  a.pid = pid;
  return a;
}

// Writes a recording of `packets` (direction, packet, topic of the record, alias only) under
// root/name through the recorder itself.
std::filesystem::path record(const std::filesystem::path& root, const std::string& name,
                             const std::vector<std::tuple<korv::PacketDirection, MqttPacket, std::optional<std::string>, bool>>& packets) {
  // Everything the recorder needs is set up by hand, with no engine and no connection, so the
  // content of the files depends on the arguments alone.
  RecorderStart s;
  s.meta.version = 1;
  s.meta.name = name;
  s.meta.conn = "c";
  s.meta.mqtt_version = "5.0";
  s.meta.started_ms = 1000;
  s.queue = std::make_shared<RecorderQueue>();
  s.root = root;
  s.status = std::make_shared<MqttRecordingStatus>();
  {
    // The inner block ends the link's life before the recorder runs. By then all the packets are
    // in the queue and no more can be offered through it.
    RecorderLink link(s.queue, s.status);
    std::uint64_t n = 0;
    for (const auto& [dir, packet, topic, alias_only] : packets) {
      RecordedPacket p;
      p.bytes = wire(packet);
      p.packet_type = packet_type(packet);
      p.direction = dir;
      // Numbers start at 1. Packet n gets a session clock of n ms, so neighbours lie 1000
      // microseconds apart, which the tests rely on.
      p.number = ++n;
      p.time_ms = 1700000000000 + n;
      p.session_us = n * 1000;
      p.topic = topic;
      // Set when the packet carried an alias instead of a topic and the record should name the
      // topic itself. Packets 8 and 10 of the sample session differ in this flag: 10 gets its
      // topic into the comment, 8 does not.
      p.topic_empty = alias_only;
      offer_to_recorder(link, p);
    }
  }
  // Runs on the calling thread, so the files are finished when it returns and the phase can be
  // checked at once.
  run_mqtt_recorder(s);
  EXPECT_EQ(s.status->phase.load(), RecorderPhase::Complete) << s.status->error().value_or("");
  return root / name;
}

// Twelve packets, each there for a rule of the reader: a QoS 1 exchange (1 and 2), a QoS 2
// exchange (3 to 6), an alias set and then used in one direction (7 and 8), the same alias number
// in the other direction (9), a topic known from the comment alone (10), and acknowledgements that
// answer nothing (11 and 12). Tests refer to these positions by index, so a packet inserted in the
// middle shifts their expectations.
std::vector<std::tuple<korv::PacketDirection, MqttPacket, std::optional<std::string>, bool>> sample_session() {
  using enum korv::PacketDirection;
  return {
      {sent, publish("a/q1", 1, 1), "a/q1", false},         // 1
      {received, ack<PubAck>(1), std::nullopt, false},           // 2
      {sent, publish("a/q2", 2, 2), "a/q2", false},         // 3
      {received, ack<PubRec>(2), std::nullopt, false},           // 4
      {sent, ack<PubRel>(2), std::nullopt, false},           // 5
      {received, ack<PubComp>(2), std::nullopt, false},          // 6
      {received, publish("T", 0, 0, 3), "T", false},             // 7
      {received, publish("", 0, 0, 3), "T", false},              // 8: no topic in its comment
      {sent, publish("", 0, 0, 3), std::nullopt, false},     // 9: the other direction
      {sent, publish("", 0, 0, 3), "from/comment", true},    // 10
      {received, ack<PubAck>(9), std::nullopt, false},           // 11: id only seen in its own direction
      {received, ack<PubAck>(9), std::nullopt, false},           // 12
  };
}

Bytes file_bytes(const std::filesystem::path& p) {
  const std::string s = korv_test::read_file(p);
  return Bytes(s.begin(), s.end());
}
void put_bytes(const std::filesystem::path& p, const Bytes& b) {
  korv_test::write_file(p, std::string_view(reinterpret_cast<const char*>(b.data()), b.size()));
}
// Little-endian: the bytes 1C 00 00 00 give 28. The top byte is widened to unsigned before the
// shift, as a value of 0x80 or more would otherwise be shifted into the sign bit of an int.
std::uint32_t u32(const Bytes& b, std::size_t at) { return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<std::uint32_t>(b[at + 3]) << 24; }
void set_u32(Bytes& b, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// The offsets of the blocks of a capture.
std::vector<std::size_t> blocks(const Bytes& b) {
  std::vector<std::size_t> out;
  // A pcapng block holds its total length four bytes in, and that length leads to the next block.
  // The walk trusts it, so it is meant for an intact capture and is run before any damage is done.
  for (std::size_t at = 0; at + 8 <= b.size(); at += u32(b, at + 4)) out.push_back(at);
  return out;
}

// Gives each kind of damage a folder of its own, so one case cannot affect the next and the good
// recording stays as it was.
std::filesystem::path copy_recording(const std::filesystem::path& from, const std::filesystem::path& to) {
  std::filesystem::copy(from, to, std::filesystem::copy_options::recursive);
  return to;
}

}  // namespace

TEST(MqttRecordingReader, PairsAliasesAndNumbersOfARecordedSession) {
  korv_test::TempDir dir{"mqtt-recording-reader"};
  const auto folder = record(dir.path(), "r", sample_session());
  auto loaded = read_mqtt_recording(folder);
  ASSERT_TRUE(loaded) << loaded.error();
  EXPECT_EQ(loaded->problems, std::vector<std::string>{});
  const auto& p = loaded->packets;
  ASSERT_EQ(p.size(), 12u);
  // Takes and returns packet numbers counted from 1, while the vector counts from 0. A result of 0
  // means the packet has no partner.
  const auto pair = [&](std::size_t i) { return p[i - 1].pair.value_or(0); };
  EXPECT_EQ(pair(1), 2u);
  EXPECT_EQ(pair(2), 1u);
  // In a QoS 2 exchange each packet points to the step after it: publish 3 to PUBREC 4, 4 to
  // PUBREL 5, 5 to PUBCOMP 6. The last has no next step and points back to 5.
  EXPECT_EQ(pair(3), 4u);
  EXPECT_EQ(pair(4), 5u);
  EXPECT_EQ(pair(5), 6u);
  EXPECT_EQ(pair(6), 5u);
  // No publish with id 9 was sent, so neither acknowledgement finds a partner, and the two are not
  // paired with each other.
  EXPECT_EQ(pair(11), 0u);
  EXPECT_EQ(pair(12), 0u);
  EXPECT_EQ(p[0].from_client, 1);
  EXPECT_EQ(p[1].from_client, 0);
  EXPECT_EQ(p[0].qos, 1);
  EXPECT_EQ(p[0].has_packet_id, 1);
  // Packet 8 has an empty topic and alias 3, which packet 7 set to `T` in the same direction.
  EXPECT_EQ(p[7].topic, "T");
  EXPECT_EQ(p[7].alias_only, 1);
  // Each direction has its own aliases. Alias 3 was set by the broker, so it says nothing about a
  // packet the client sent, and the topic stays unknown.
  EXPECT_EQ(p[8].topic, std::nullopt);
  EXPECT_EQ(p[9].topic, "from/comment");
  EXPECT_EQ(p[0].position, 1u);
  EXPECT_EQ(p[0].since_first_us, 0u);
  EXPECT_EQ(p[1].since_first_us, 1000u);
  // The first packet's session clock stands at 1000 microseconds, which is 1 ms. The wall-clock
  // time handed to the recorder does not show here.
  EXPECT_EQ(p[0].time_ms, 1u);  // no snapshot: the session clock alone
  for (const auto& e : p) EXPECT_FALSE(e.summary.starts_with("does not decode")) << e.summary;
  EXPECT_EQ(loaded->summary.meta.packets, 12u);
  EXPECT_GT(loaded->summary.bytes_on_disk, 0u);
}

TEST(MqttRecordingReader, DamagedCapturesKeepWhatCameBefore) {
  korv_test::TempDir dir{"mqtt-recording-damage"};
  const auto good = record(dir.path(), "good", sample_session());
  const Bytes original = file_bytes(good / "packets.pcapng");
  const auto offsets = blocks(original);
  // A section header and two interface descriptions come first, then one block a packet. So
  // `offsets[3]` is the first packet and `offsets[5]` the third, which the cases below build on.
  ASSERT_EQ(offsets.size(), 3u + 12u);
  const std::size_t last = offsets.back();
  const std::uint32_t last_total = u32(original, last + 4);

  // One way to damage the capture, with the number of packets that must survive and the message
  // expected. `damage` changes the bytes in place and may use the offsets of the intact file.
  struct Case {
    std::string name;
    std::function<void(Bytes&)> damage;
    std::size_t packets;
    std::string problem;  // empty: none
  };
  // A block ends with a second copy of its length, four bytes long. Cutting 3 bytes touches just
  // that copy, so all 12 packets survive without a problem; cutting 5 reaches into the block's
  // content and costs the last packet. Elsewhere the count follows from the place of the damage: a
  // bad length in the third packet's block leaves 2, and a missing second interface leaves 1,
  // because packet 2 is the first to use it.
  const std::vector<Case> cases = {
      {"cut3", [](Bytes& b) { b.resize(b.size() - 3); }, 12, ""},
      {"cut5", [](Bytes& b) { b.resize(b.size() - 5); }, 11,
       fmt::format("packets.pcapng: the file ends inside a block of {} bytes ({} left); the trace ends there", last_total,
                   last_total - 5)},
      {"cut_header", [&](Bytes& b) { b.resize(last + 5); }, 11, "packets.pcapng: the file ends inside a block header; the trace ends there"},
      {"block13", [&](Bytes& b) { set_u32(b, offsets[5] + 4, 13); }, 2, "packets.pcapng: a block of 13 bytes; the trace ends there"},
      {"big_endian",
       [](Bytes& b) {
         // The byte-order mark lies eight bytes into the section header. Written as 1A 2B 3C 4D it
         // announces a big-endian section, while a little-endian one has these bytes reversed.
         b[8] = 0x1A, b[9] = 0x2B, b[10] = 0x3C, b[11] = 0x4D;
       },
       0, "packets.pcapng: not a little-endian pcapng section; the trace ends there"},
      {"link_type_1", [&](Bytes& b) { b[offsets[1] + 8] = 1, b[offsets[1] + 9] = 0; }, 0,
       "packets.pcapng: the interface has link type 1, not 252; the trace ends there"},
      {"one_interface",
       [&](Bytes& b) {
         // The second interface's block becomes an unknown type, which is skipped.
         set_u32(b, offsets[2], 0x0BAD);
       },
       1, "packets.pcapng: a packet on interface 1, which is not described; the trace ends there"},
      {"short_packet", [&](Bytes& b) { set_u32(b, offsets[3] + 20, 100000); }, 0,
       "packets.pcapng: a packet longer than its block; the trace ends there"},
      // A packet block of 28 bytes holds its header up to the captured length, not the data.
      {"block28", [&](Bytes& b) { set_u32(b, offsets[3] + 4, 28); }, 0,
       "packets.pcapng: a packet longer than its block; the trace ends there"},
      {"block24", [&](Bytes& b) { set_u32(b, offsets[3] + 4, 24); }, 0,
       "packets.pcapng: a packet block too short for its header; the trace ends there"},
  };
  for (const auto& c : cases) {
    const auto folder = copy_recording(good, dir.path() / c.name);
    // Each case starts from the intact bytes, so the damage does not add up.
    Bytes b = original;
    c.damage(b);
    put_bytes(folder / "packets.pcapng", b);
    auto loaded = read_mqtt_recording(folder);
    // Damage does not make the read fail: the recording still loads, with fewer packets and a note
    // of the problem.
    ASSERT_TRUE(loaded) << c.name;
    EXPECT_EQ(loaded->packets.size(), c.packets) << c.name;
    if (c.problem.empty()) {
      EXPECT_EQ(loaded->problem_count, 0u) << c.name;
    } else {
      EXPECT_EQ(loaded->problems, std::vector<std::string>{c.problem}) << c.name;
    }
  }

  // An undecodable packet is kept and flagged.
  const auto folder = copy_recording(good, dir.path() / "undecodable");
  Bytes b = original;
  const std::size_t first_packet = offsets[3];
  // The packet block's header takes 28 bytes, with the captured length at offset 20, so the data
  // begins right after it.
  const std::size_t data = first_packet + 28;
  // In the file an MQTT packet follows the tags of an exported PDU. The returned view points into
  // `b`, which lets the subtraction below turn it into an offset to overwrite.
  const auto payload = exported_pdu_payload(ByteView(b).subspan(data, u32(b, first_packet + 20)));
  ASSERT_TRUE(payload);
  const std::size_t mqtt_at = static_cast<std::size_t>(payload->data() - b.data());
  // Type 0 is reserved in MQTT, so decoding must fail while the block around the packet stays
  // intact.
  b[mqtt_at] = 0x00;  // packet type 0
  put_bytes(folder / "packets.pcapng", b);
  auto loaded = read_mqtt_recording(folder);
  ASSERT_TRUE(loaded);
  ASSERT_EQ(loaded->packets.size(), 12u);
  EXPECT_TRUE(loaded->packets[0].summary.starts_with("does not decode: ")) << loaded->packets[0].summary;
  EXPECT_EQ(loaded->packets[0].flagged, 1);
  // The packet is still listed as a PUBLISH, though its first byte no longer says so. It is
  // flagged itself and does not count as a problem of the file.
  EXPECT_EQ(loaded->packets[0].kind, 3);
  EXPECT_EQ(loaded->problem_count, 0u);
}

TEST(MqttRecordingReader, CsvProblemsGapsAndSeries) {
  korv_test::TempDir dir{"mqtt-recording-csv"};
  const auto folder = record(dir.path(), "r", sample_session());
  // Rows are numbered from the header as row 1, so `bad,row` is row 6 and `too,few` row 7. The gap
  // details come with and without commas, and one has 999 before the 5, which must be passed over
  // to give an expected number of 5.
  korv_test::write_file(folder / "events.csv",
                        "time,event,topic,detail,packet\n"
                        "2024-05-01T12:00:00.000Z,seq gap,spBv1.0/G/NDATA/E,\"expected 5, got 7, lost 1\",3\n"
                        "2024-05-01T12:00:00.000Z,seq gap,spBv1.0/G/DDATA/E/pump,expected 999 5 got 6 lost 1,4\n"
                        "2024-05-01T12:00:00.000Z,seq gap,x,expected 1 got 2,5\n"
                        "2024-05-01T12:00:00.000Z,NBIRTH,x,d,999999\n"
                        "bad,row,x,d,1\n"
                        "too,few\n");
  // Rows 2 to 8 are good, with times out of order, a repeated time, values that are not finite and
  // a time before 1970. Rows 9 to 12 do not parse, among them the empty line, which counts as a
  // row with one empty field. The last row breaks off inside its quotes.
  korv_test::write_file(folder / "values.csv",
                        "time,dir,topic,metric,value,number,type,source_time\n"
                        "1970-01-01T00:00:00.030Z,in,t,m,a,30,text,\n"
                        "1970-01-01T00:00:00.010Z,in,t,m,b,10,text,\n"
                        "1970-01-01T00:00:00.020Z,in,t,m,c,20,text,\n"
                        "1970-01-01T00:00:00.010Z,in,t,m,d,10,text,\n"
                        "1970-01-01T00:00:00.040Z,in,t,m,nan,nan,text,\n"
                        "1970-01-01T00:00:00.050Z,in,t,m,inf,inf,text,\n"
                        "1969-12-31T23:59:59.000Z,in,u,,-1,-1,text,\n"
                        "x,in,t,m,1,1,text,\n"
                        "1,2\n"
                        "\n"
                        "x\n"
                        "1970-01-01T00:00:00.010Z,in,t,m,\"cut");
  auto loaded = read_mqtt_recording(folder);
  ASSERT_TRUE(loaded);
  // The event's packet column counts from 1, so packet 3 is `packets[2]`.
  const auto& g = loaded->packets[2];
  // The subject joins the message type and the last part of the topic: the node for NDATA, the
  // device for DDATA. The third gap row has the topic `x`, which is no Sparkplug topic, and yields
  // no subject.
  EXPECT_EQ(g.gap_subject, "NDATA E");
  EXPECT_EQ(g.gap_expected, 5);
  EXPECT_EQ(g.gap_got, 7);
  EXPECT_EQ(g.gap_lost, 1);
  EXPECT_EQ(g.flagged, 1);
  EXPECT_EQ(loaded->packets[3].gap_subject, "DDATA pump");
  EXPECT_EQ(loaded->packets[3].gap_expected, 5);
  EXPECT_EQ(loaded->packets[4].gap_subject, std::nullopt);
  ASSERT_EQ(loaded->events.size(), 4u);
  EXPECT_EQ(loaded->events[0].packet, 3u);
  // No packet 999999 exists, so the event is not linked to one, but it is kept along with the
  // number it gave.
  EXPECT_EQ(loaded->events[3].packet, std::nullopt);
  EXPECT_EQ(loaded->events[3].number, 999999u) << "the file's number stays for the window, linked or not";
  // Two bad event rows and four bad value rows, then the cut quote: seven, five kept.
  EXPECT_EQ(loaded->problem_count, 7u);
  EXPECT_EQ(loaded->problems,
            (std::vector<std::string>{"events.csv: row 6 does not parse", "events.csv: row 7 does not parse", "values.csv: row 9 does not parse",
                                      "values.csv: row 10 does not parse", "values.csv: row 11 does not parse"}));
  ASSERT_EQ(loaded->series.size(), 2u);
  const auto& s = loaded->series[0];
  // All six good rows of the series count, and the last value is `inf` as written. The points,
  // minimum and maximum leave out `nan` and `inf`, so four points remain, ordered by time.
  EXPECT_EQ(s.rows, 6u);
  EXPECT_EQ(s.last_value, "inf");
  EXPECT_EQ(s.min, 10);
  EXPECT_EQ(s.max, 30);
  EXPECT_EQ(s.points, (std::vector<SeriesPoint>{{10, 10}, {10, 10}, {20, 20}, {30, 30}}));
  EXPECT_EQ(loaded->series[1].points, (std::vector<SeriesPoint>{{-1000, -1}}));
  // Six rows of the first series and one of the second; the rows that do not parse are not
  // counted.
  EXPECT_EQ(loaded->value_rows, 7u);
}

// A node or device topic gives the packet its Sparkplug type; a death and a retained command
// with a payload are flagged, and so is nothing else here.
TEST(MqttRecordingReader, SparkplugTypesAndTheMessagesFlagged) {
  korv_test::TempDir dir{"mqtt-recording-sparkplug"};
  using enum sparkplug::SparkplugMessageType;
  // One publish, with the type and flag the reader should give it. The pairs that matter differ in
  // one field: a retained NCMD is flagged with a payload and not flagged when empty, and a DCMD is
  // flagged when retained and not otherwise. Retained data and births are not flagged.
  struct Case {
    const char* topic;
    bool retain;
    bool empty;
    std::optional<sparkplug::SparkplugMessageType> type;
    bool flagged;
  } cases[] = {
      {"spBv1.0/G/NBIRTH/E", false, false, NBIRTH, false}, {"spBv1.0/G/NDEATH/E", false, false, NDEATH, true},
      {"spBv1.0/G/DDEATH/E/d", false, false, DDEATH, true}, {"spBv1.0/G/NDATA/E", true, false, NDATA, false},
      {"spBv1.0/G/DBIRTH/E/d", true, false, DBIRTH, false}, {"spBv1.0/G/DDATA/E/d", false, false, DDATA, false},
      {"spBv1.0/G/NCMD/E", true, false, NCMD, true},       {"spBv1.0/G/DCMD/E/d", true, false, DCMD, true},
      {"spBv1.0/G/DCMD/E/d", false, false, DCMD, false},   {"spBv1.0/G/NCMD/E", true, true, NCMD, false},
      {"spBv1.0/STATE/host", true, false, std::nullopt, false}, {"plant/line", true, false, std::nullopt, false},
  };
  std::vector<std::tuple<korv::PacketDirection, MqttPacket, std::optional<std::string>, bool>> packets;
  for (const Case& c : cases) {
    Publish p = publish(c.topic, 0, 0);
    p.retain = c.retain;
    // A retained message with no payload clears what the broker holds, so it leaves no command
    // behind.
    if (c.empty) p.payload.clear();
    packets.emplace_back(korv::PacketDirection::received, p, c.topic, false);
  }
  auto loaded = read_mqtt_recording(record(dir.path(), "r", packets));
  ASSERT_TRUE(loaded);
  ASSERT_EQ(loaded->packets.size(), std::size(cases));
  // Packets come back in the order they were recorded, so the index ties each one to its case.
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const std::string what = fmt::format("{} retain {} empty {}", cases[i].topic, cases[i].retain, cases[i].empty);
    EXPECT_EQ(loaded->packets[i].sparkplug_type, cases[i].type) << what;
    EXPECT_EQ(loaded->packets[i].flagged != 0, cases[i].flagged) << what;
  }
}

TEST(MqttRecordingReader, RowTimesMustBeFullDateTimes) {
  korv_test::TempDir dir{"mqtt-recording-times"};
  const auto folder = record(dir.path(), "r", sample_session());
  // The first two rows name the same instant, once in UTC and once at +02:00, and both must read
  // as 1714564800000. The others fail for a reason each: a space instead of the T and no zone, the
  // 30th of February, and a leading space.
  korv_test::write_file(folder / "events.csv",
                        "time,event,topic,detail,packet\n"
                        "2024-05-01T12:00:00.000Z,NBIRTH,x,d,1\n"
                        "2024-05-01T14:00:00+02:00,NBIRTH,x,d,1\n"
                        "2024-05-01 12:00:00,NBIRTH,x,d,1\n"
                        "2024-02-30T00:00:00Z,NBIRTH,x,d,1\n"
                        " 2024-05-01T12:00:00Z,NBIRTH,x,d,1\n");
  // Row 3 has a date, a time and a fraction but no zone, so its instant is not known and the row
  // is refused.
  korv_test::write_file(folder / "values.csv",
                        "time,dir,topic,metric,value,number,type,source_time\n"
                        "2024-05-01T12:00:00.000Z,in,t,m,1,1,text,\n"
                        "2024-05-01T12:00:00.5,in,t,m,2,2,text,\n");
  auto loaded = read_mqtt_recording(folder);
  ASSERT_TRUE(loaded);
  ASSERT_EQ(loaded->events.size(), 2u);
  EXPECT_EQ(loaded->events[0].time_ms, 1714564800000);
  EXPECT_EQ(loaded->events[1].time_ms, 1714564800000);
  EXPECT_EQ(loaded->value_rows, 1u);
  EXPECT_EQ(loaded->problems,
            (std::vector<std::string>{"events.csv: row 4 does not parse", "events.csv: row 5 does not parse",
                                      "events.csv: row 6 does not parse", "values.csv: row 3 does not parse"}));
}

TEST(MqttRecordingReader, CsvSplitting) {
  // One text for several rules: a doubled quote in a quoted field gives one quote, a comma in
  // quotes does not split, CR LF ends a row as LF does, an empty line is a row with one empty
  // field, quotes in the middle of a field are dropped (`x"y"z` reads `xyz`), and a comma at the
  // end adds an empty field.
  auto r = split_csv_rows("a,\"b,\"\"c\"\"\"\r\n\nx\"y\"z,\n");
  EXPECT_EQ(r.rows, (std::vector<std::vector<std::string>>{{"a", "b,\"c\""}, {""}, {"xyz", ""}}));
  EXPECT_FALSE(r.ended_in_quotes);
  // A last row without its line feed is kept, but the next input shows that one broken off inside
  // quotes is dropped whole, even its finished field `b`, and reported through `ended_in_quotes`.
  r = split_csv_rows("a,b");
  EXPECT_EQ(r.rows, (std::vector<std::vector<std::string>>{{"a", "b"}}));
  r = split_csv_rows("a\nb,\"open");
  EXPECT_EQ(r.rows, (std::vector<std::vector<std::string>>{{"a"}}));
  EXPECT_TRUE(r.ended_in_quotes);
  EXPECT_TRUE(split_csv_rows("").rows.empty());
  // The cursor carries the position from call to call. The first call passes over 300 as too large
  // and returns 12, the second goes on from there to 7, and the third finds nothing left.
  std::size_t cursor = 0;
  EXPECT_EQ(next_small_number("a300b12,7", cursor), 12);
  EXPECT_EQ(next_small_number("a300b12,7", cursor), 7);
  EXPECT_EQ(next_small_number("a300b12,7", cursor), std::nullopt);
}

TEST(MqttRecordingReader, SummariesAndSeriesKeepTheirOrders) {
  korv_test::TempDir dir{"mqtt-recording-scan"};
  const auto root = dir.path();
  // Writes a folder that holds a manifest and nothing else, which is enough for a scan. The ASSERT
  // inside leaves the lambda, not the test.
  const auto make = [&](const std::string& name, std::uint64_t started, std::uint32_t version = 1) {
    std::filesystem::create_directories(root / name);
    MqttRecordingMeta m;
    m.version = version;
    m.name = name;
    m.started_ms = started;
    ASSERT_TRUE(write_recording_manifest(root / name, m));
  };
  make("old", 1000);
  make("new", 2000);
  make("same", 1500);
  make("same-2", 1500);
  // Its start is the latest of all, so it would head the list if its version were accepted.
  make("v2", 3000, 2);
  std::filesystem::create_directories(root / "broken");
  korv_test::write_file(root / "broken" / "recording.json", "{");
  // The link leads to a good recording. Following it would list `new` twice.
  std::filesystem::create_directory_symlink(root / "new", root / "link");
  korv_test::write_file(root / "file", "x");
  std::vector<std::string> names;
  for (const auto& s : scan_recordings(root)) names.push_back(s.folder.filename().string());
  // Newest start first; `same` and `same-2` start together and are ordered by name. The
  // unsupported version, the broken manifest, the link and the plain file are passed over without
  // failing the scan.
  EXPECT_EQ(names, (std::vector<std::string>{"new", "same", "same-2", "old"}));

  auto v2 = read_recording_summary(root / "v2");
  ASSERT_FALSE(v2);
  EXPECT_EQ(v2.error(), (root / "v2" / "recording.json").string() +
                            ": recording format version 2 is not supported (this reads version 1)");
  auto broken = read_recording_summary(root / "broken");
  ASSERT_FALSE(broken);
  EXPECT_TRUE(broken.error().starts_with((root / "broken" / "recording.json").string() + ": ")) << broken.error();
  EXPECT_TRUE(broken.error().ends_with(" at line 1 column 1")) << broken.error();
  auto missing = read_recording_summary(root / "nothing");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), (root / "nothing" / "recording.json").string() + ": No such file or directory");

  // Ordered by time, negative times included. The two points at 10 come out as 2 then 4 and
  // neither is merged away.
  std::vector<SeriesPoint> points = {{30, 1}, {10, 2}, {20, 3}, {10, 4}, {-5, 5}};
  sort_series_points(points);
  EXPECT_EQ(points, (std::vector<SeriesPoint>{{-5, 5}, {10, 2}, {10, 4}, {20, 3}, {30, 1}}));
}

TEST(MqttRecordingReader, ManifestReaderFaults) {
  MqttRecordingMeta m;
  m.version = 1;
  // The quotes and the line feed must be escaped on writing and restored on reading, which the
  // round trip below checks.
  m.name = "x \"quoted\"\n";
  m.state = RecordingState::Failed;
  m.error = "disk full";
  m.ended_ms = 5;
  const std::string text = recording_manifest_text(m);
  EXPECT_TRUE(text.starts_with("{\n  \"version\": 1,\n  \"name\": \"x \\\"quoted\\\"\\n\",\n"));
  EXPECT_TRUE(text.ends_with("  \"dropped_packets\": 0\n}"));
  EXPECT_EQ(read_recording_manifest(text), m);
  // Unset optional fields are written as null, not left out, so each manifest has the same keys.
  EXPECT_NE(recording_manifest_text(MqttRecordingMeta{}).find("\"ended_ms\": null,\n  \"state\": \"recording\",\n  \"error\": null,"),
            std::string::npos);

  // Missing fields keep their defaults, and an unknown field is skipped whole, nested values
  // included.
  auto only_name = read_recording_manifest(R"({"name": "x", "note": [1, {"a": 2}]})");
  ASSERT_TRUE(only_name);
  MqttRecordingMeta want;
  want.name = "x";
  EXPECT_EQ(*only_name, want);

  // The column is that of the last character read: in `{"packets": -1}` the number ends at column
  // 14. 4294967296 and 65536 are the first values past 32 and 16 bits. The array has 20 entries,
  // one more than the manifest has fields.
  const std::vector<std::pair<std::string, std::string>> faults = {
      {"{\"name\": \"a\",\n \"name\": \"a\"}", "duplicate field `name` at line 2 column 7"},
      {"{\"state\": \"stopped\"}", "unknown variant `stopped`, expected one of `recording`, `complete`, `failed` at line 1 column 19"},
      {"{\"packets\": -1}", "invalid value: integer `-1`, expected u64 at line 1 column 14"},
      {"{\"packets\": 1.5}", "invalid type: floating point `1.5`, expected u64 at line 1 column 15"},
      {"{\"version\": 4294967296}", "invalid value: integer `4294967296`, expected u32 at line 1 column 22"},
      {"{\"keep_alive_s\": 65536}", "invalid value: integer `65536`, expected u16 at line 1 column 22"},
      {"[1,\"n\",\"c\",\"cn\",\"u\",\"5.0\",false,0,0,null,\"recording\",null,false,0,0,0,0,0,0,0]",
       "invalid length 20, expected struct MqttRecordingMeta with 19 elements at line 1 column 78"},
      {"\"text\"", "invalid type: string \"text\", expected struct MqttRecordingMeta at line 1 column 6"},
      {"{} x", "trailing characters at line 1 column 4"},
  };
  for (const auto& [input, message] : faults) {
    auto r = read_recording_manifest(input);
    ASSERT_FALSE(r) << input;
    EXPECT_EQ(r.error(), message) << input;
  }
  // An array is read by position, so the second entry is the name. Unlike one that is too long, a
  // short array is accepted.
  auto array = read_recording_manifest(R"([1, "n"])");
  ASSERT_TRUE(array);
  EXPECT_EQ(array->name, "n");

  // The writer replaces a manifest whole and never makes a removed folder again.
  korv_test::TempDir dir{"mqtt-recording-manifest"};
  ASSERT_TRUE(write_recording_manifest(dir.path(), m));
  MqttRecordingMeta later = m;
  later.packets = 7;
  // The second write goes over an existing manifest. Reading back exactly `later`, with no .tmp
  // file left, shows that nothing of the first remains.
  ASSERT_TRUE(write_recording_manifest(dir.path(), later));
  EXPECT_EQ(read_recording_manifest(korv_test::read_file(dir / "recording.json")), later);
  EXPECT_FALSE(std::filesystem::exists(dir / "recording.json.tmp"));
  const auto gone = dir / "gone";
  EXPECT_FALSE(write_recording_manifest(gone, m));
  EXPECT_FALSE(std::filesystem::exists(gone));
}

TEST(MqttRecordingReader, FilesOfWiresharksTools) {
  korv_test::TempDir dir{"mqtt-recording-foreign"};
  // Two MQTT packets as text2pcap's hex dump, exported as PDUs for the "mqtt" dissector.
  korv_test::write_file(dir.path() / "dump.txt",
                        "0000  30 07 00 03 61 2f 62 68 69\n"
                        "0000  c0 00\n");
  const auto folder = dir.path() / "foreign";
  std::filesystem::create_directories(folder);
  MqttRecordingMeta m;
  m.version = 1;
  // The version has to come from the manifest, as the dump has no CONNECT. The first packet is a
  // publish of `hi` to `a/b` without properties; read as MQTT 5, the `h` (0x68) would be taken for
  // a property length of 104.
  m.mqtt_version = "3.1.1";
  ASSERT_TRUE(write_recording_manifest(folder, m));
  auto made = korv_test::run_capture({"text2pcap", "-q", "-n", "-P", "mqtt", (dir.path() / "dump.txt").string(),
                                      (dir.path() / "plain.pcapng").string()},
                                     {}, 30s);
  ASSERT_EQ(made.status.code, 0) << made.err;
  // editcap adds a comment to each frame, `#7` to the first and `#8` to the second, in the form
  // the recorder uses for packet numbers.
  auto commented = korv_test::run_capture({"editcap", "-a", "1:#7", "-a", "2:#8", (dir.path() / "plain.pcapng").string(),
                                           (folder / "packets.pcapng").string()},
                                          {}, 30s);
  ASSERT_EQ(commented.status.code, 0) << commented.err;
  auto count = korv_test::run_capture({"capinfos", "-c", "-M", (folder / "packets.pcapng").string()}, {}, 30s);
  ASSERT_EQ(count.status.code, 0) << count.err;
  ASSERT_NE(count.out.find("Number of packets:"), std::string::npos) << count.out;
  // The label is 18 characters long, and `std::stoul` skips the spaces after it. `-M` makes
  // capinfos print the plain number.
  const std::size_t expected = std::stoul(count.out.substr(count.out.find("Number of packets:") + 18));
  auto loaded = read_mqtt_recording(folder);
  ASSERT_TRUE(loaded) << loaded.error();
  EXPECT_EQ(loaded->packets.size(), expected);
  // Missing CSV files are listed as problems, events first, and the packets still load.
  EXPECT_EQ(loaded->problems, (std::vector<std::string>{"events.csv: No such file or directory", "values.csv: No such file or directory"}));
  ASSERT_EQ(loaded->packets.size(), 2u);
  EXPECT_EQ(loaded->packets[0].topic, "a/b");
  EXPECT_EQ(loaded->packets[0].is_v5, 0);
  // Type 12 is PINGREQ, the two bytes C0 00 of the dump.
  EXPECT_EQ(loaded->packets[1].kind, 12);
}
