// Starting and stopping recordings through the engine against mosquitto, the recorder's
// failures and limits, and the bounded join of recorder threads at shutdown.
#include <gtest/gtest.h>

#include <utility>

#include <fstream>
#include <thread>

#include "engine/recording_control.hpp"
#include "harness/fake_broker.hpp"
#include "korv_test/mosquitto.hpp"
#include "korv_test/mqtt_engine_probe.hpp"
#include "korv_test/process.hpp"
#include "korv_test/temp_dir.hpp"
#include "mqtt/encode.hpp"
#include "mqtt/engine/recording/library.hpp"
#include "mqtt/engine/recording/manifest.hpp"
#include "recording/recorder.hpp"

using namespace mqtt;
using namespace mqtt::engine;
using namespace mqtt::engine::probe;
using namespace std::chrono_literals;

namespace {

// Looks the entry up under the lock and hands out a shared reference, so the caller can go on
// reading the status after a new recording has replaced the entry. Gives null when the connection
// has no entry.
std::shared_ptr<MqttRecordingStatus> status_of(MqttSharedState& shared, const std::string& conn) {
  std::lock_guard lock(shared.recorders.mutex);
  auto it = shared.recorders.entries.find(conn);
  return it == shared.recorders.entries.end() ? nullptr : it->second.status;
}

// Looks the status up again on every round, so it follows an entry that is replaced meanwhile, and
// no entry counts as not there yet. It cannot tell two recordings of one connection apart: a phase
// left by the earlier one satisfies it at once.
bool wait_phase(MqttSharedState& shared, const std::string& conn, RecorderPhase phase) {
  return korv_test::wait_until(
      [&] {
        auto s = status_of(shared, conn);
        return s && s->phase.load() == phase;
      },
      10s);
}

// An unreadable manifest fails the test but still gives a default value, so the caller's
// comparisons run on instead of crashing.
MqttRecordingMeta manifest(const std::filesystem::path& folder) {
  auto m = read_recording_manifest(korv_test::read_file(folder / "recording.json"));
  EXPECT_TRUE(m.has_value()) << (m ? "" : m.error());
  return m.value_or(MqttRecordingMeta{});
}

// The probe is declared after the broker and so is destroyed before it. `root` is only a path
// here: creating the folder is left to the recorder.
struct Recorded {
  korv_test::TempDir dir{"mqtt-recording-control"};
  korv_test::Mosquitto broker{dir.path()};
  EngineProbe probe;
  std::filesystem::path root = dir.path() / "recordings";

  explicit Recorded(MqttEngineLimits limits = {}) : probe(limits) {
    auto config = broker_config(broker.port(), "rec", true);
    config.subscriptions.push_back(SubRequest{"a/#", SubOptions{}, std::nullopt});
    probe.send(cmd::Connect{"c", config});
    EXPECT_TRUE(probe.wait_record("c", [](auto& r) {
      return !r.subscription_rows.empty() && r.subscription_rows[0].state == SubscriptionState::Granted;
    }));
  }

  // No `-q` is given, so a message is one QoS 0 PUBLISH without a PUBACK, and the packets in a
  // recording equal the messages published.
  void publish(const std::string& topic, const std::string& message) {
    auto r = korv_test::run_capture(
        {"mosquitto_pub", "-h", "127.0.0.1", "-p", std::to_string(broker.port()), "-t", topic, "-m", message}, {}, 30s);
    EXPECT_EQ(r.status.code, 0) << r.err;
  }
};

}  // namespace

TEST(MqttRecordingControl, StartStopAndTheLogLines) {
  Recorded t;
  // This message is sent before the recording starts, so it can only get into the recording
  // through the topic table, as the "initial" row checked below.
  t.publish("a/before", "1");
  ASSERT_TRUE(t.probe.wait_record("c", [](auto& r) { return r.topics.count("a/before") == 1; }));
  t.probe.send(cmd::StartRecording{"c", t.root, "rec"});
  // Commands are carried out on the engine's side after `send` returns, so each step is waited for
  // before the next depends on it.
  ASSERT_TRUE(wait_phase(t.probe.shared(), "c", RecorderPhase::Recording));
  EXPECT_EQ(t.probe.shared().active_recordings.load(), 1u);
  t.probe.send(cmd::StartRecording{"c", t.root, "rec"});
  EXPECT_TRUE(korv_test::wait_until([&] { return t.probe.log_has("c is already being recorded"); }, 5s));
  t.probe.send(cmd::StartRecording{"nope", t.root, "rec"});
  EXPECT_TRUE(korv_test::wait_until([&] { return t.probe.log_has("no connection nope: nothing is recorded"); }, 5s));
  for (int i = 0; i < 3; ++i) t.publish("a/x", std::to_string(i));
  // All three messages must have reached the engine before the stop is sent, or the counts in the
  // manifest would depend on timing.
  ASSERT_TRUE(t.probe.wait_record("c", [](auto& r) { return r.topics.count("a/x") && r.topics.at("a/x").messages == 3; }));
  t.probe.send(cmd::StopRecording{"c"});
  ASSERT_TRUE(wait_phase(t.probe.shared(), "c", RecorderPhase::Complete));
  EXPECT_EQ(t.probe.shared().active_recordings.load(), 0u);
  t.probe.send(cmd::StopRecording{"c"});
  EXPECT_TRUE(korv_test::wait_until([&] { return t.probe.log_has("c is not being recorded"); }, 5s));

  const MqttRecordingMeta m = manifest(t.root / "rec");
  EXPECT_EQ(m.state, RecordingState::Complete);
  EXPECT_EQ(m.version, 1u);
  EXPECT_EQ(m.conn, "c");
  EXPECT_EQ(m.mqtt_version, "5.0");
  EXPECT_TRUE(m.ended_ms.has_value());
  // Only packets captured during the recording count: the one on `a/before` adds a value but no
  // packet.
  EXPECT_EQ(m.packets, 3u);  // the three PUBLISH packets, QoS 0
  // "initial" row of a/before, then one "in" row per message.
  EXPECT_EQ(m.values, 4u);
  const std::string values = korv_test::read_file(t.root / "rec" / "values.csv");
  // The searched text starts at a comma, so what stands before it in the row is not compared, and
  // it ends with the line break, so nothing may follow.
  EXPECT_NE(values.find(",initial,a/before,,1,1,text,\n"), std::string::npos) << values;
  EXPECT_NE(values.find(",in,a/x,,2,2,text,\n"), std::string::npos) << values;

  // The same name again: a new entry, folder rec-2.
  t.probe.send(cmd::StartRecording{"c", t.root, "rec"});
  // Waiting for a phase would not do here, because the first recording's status is still Complete.
  // The name tells the new entry from the old one.
  ASSERT_TRUE(korv_test::wait_until([&] {
    auto s = status_of(t.probe.shared(), "c");
    return s && s->name() == "rec-2";
  }, 10s));
  EXPECT_EQ(t.probe.shared().active_recordings.load(), 1u);
  // Removing the connection ends its recording too. The entry stays in the table after that, which
  // is what lets the phase be read on the next line.
  t.probe.send(cmd::Remove{"c"});
  ASSERT_TRUE(wait_phase(t.probe.shared(), "c", RecorderPhase::Complete));
  EXPECT_FALSE(t.probe.log_has("c is not being recorded") && t.probe.log().size() > 100);
  // The manifest carries the name of the folder really used, not the `rec` that was asked for.
  EXPECT_EQ(manifest(t.root / "rec-2").name, "rec-2");
}

TEST(MqttRecordingControl, TheKeepAliveIsTheConnectsUntilACONNACKAndZeroBeforeAnyCONNECT) {
  korv_test::TempDir dir{"mqtt-recording-keep-alive"};
  // A broker that takes the CONNECT and never answers.
  FakeBroker silent(script({}, false));
  EngineProbe probe;
  auto waiting = broker_config(silent.port, "waiting", true);
  waiting.keep_alive_s = 45;
  probe.send(cmd::Connect{"w", waiting});
  // The request is on record although no CONNACK will come, and it is what the recording takes its
  // keep alive from.
  ASSERT_TRUE(probe.wait_record("w", [](auto& r) { return r.connect_request.has_value(); }));
  // Nothing listens here: the connection is refused before any CONNECT.
  auto refused = broker_config(korv_test::free_port(), "refused", true);
  refused.keep_alive_s = 45;
  probe.send(cmd::Connect{"x", refused});
  ASSERT_TRUE(probe.wait_record("x", [](auto& r) { return phase_is(r, PhaseTag::Failed); }));

  const auto root = dir.path() / "recordings";
  probe.send(cmd::StartRecording{"w", root, "pending"});
  probe.send(cmd::StartRecording{"x", root, "never"});
  // Neither connection is up, one still waiting and the other failed, and both can be recorded all
  // the same.
  ASSERT_TRUE(wait_phase(probe.shared(), "w", RecorderPhase::Recording));
  ASSERT_TRUE(wait_phase(probe.shared(), "x", RecorderPhase::Recording));
  // In MQTT 5 a CONNACK may replace the client's keep alive with the server's. None has come here,
  // so the 45 of the CONNECT stands.
  EXPECT_EQ(manifest(root / "pending").keep_alive_s, 45);
  EXPECT_EQ(manifest(root / "never").keep_alive_s, 0);
}

TEST(MqttRecordingControl, SizeLimitCompletesTheRecording) {
  MqttEngineLimits limits;
  // Small enough for two messages to cross it, large enough for the first one to stay below it.
  limits.max_recording_bytes = 1000;
  Recorded t(limits);
  t.probe.send(cmd::StartRecording{"c", t.root, "big"});
  ASSERT_TRUE(wait_phase(t.probe.shared(), "c", RecorderPhase::Recording));
  t.publish("a/x", std::string(300, 'y'));
  t.publish("a/x", std::string(300, 'z'));
  ASSERT_TRUE(wait_phase(t.probe.shared(), "c", RecorderPhase::Complete));
  t.publish("a/x", "after");
  // The connection itself goes on: the engine receives the third message while the recording,
  // already complete, leaves it out.
  ASSERT_TRUE(t.probe.wait_record("c", [](auto& r) { return r.topics.count("a/x") && r.topics.at("a/x").messages == 3; }));
  const MqttRecordingMeta m = manifest(t.root / "big");
  EXPECT_EQ(m.state, RecordingState::Complete);
  EXPECT_TRUE(m.limit_reached);
  EXPECT_EQ(m.max_bytes, 1000u);
  EXPECT_EQ(m.packets, 2u);
  // The item that crosses the limit is still written whole, so the total ends at or above 1,000
  // and never in the middle of a packet.
  EXPECT_GE(m.bytes, 1000u);
  auto s = status_of(t.probe.shared(), "c");
  EXPECT_TRUE(s->limit_reached.load());
  EXPECT_EQ(s->packets.load(), 2u);  // nothing after the limit
  // The recording that ended on its own still counts until it is stopped.
  EXPECT_EQ(t.probe.shared().active_recordings.load(), 1u);
  t.probe.send(cmd::StopRecording{"c"});
  EXPECT_TRUE(korv_test::wait_until([&] { return t.probe.shared().active_recordings.load() == 0; }, 5s));
}

TEST(MqttRecordingControl, StartFailuresTouchNothing) {
  Recorded t;
  // A plain file stands where the root folder should be, so no folder can be made below it and the
  // start has to fail.
  const auto file_root = t.dir.path() / "plain-file";
  korv_test::write_file(file_root, "x");
  t.probe.send(cmd::StartRecording{"c", file_root, "rec"});
  ASSERT_TRUE(wait_phase(t.probe.shared(), "c", RecorderPhase::Failed));
  auto error = status_of(t.probe.shared(), "c")->error();
  ASSERT_TRUE(error);
  EXPECT_TRUE(error->starts_with(file_root.string() + ": ")) << *error;
  // Two more than the path's length is the ": " checked above, so a reason must follow it.
  EXPECT_GT(error->size(), file_root.string().size() + 2);
  // A failed recording keeps its place in the count until it is stopped, just as one that reached
  // its limit does.
  EXPECT_EQ(t.probe.shared().active_recordings.load(), 1u);
  t.probe.send(cmd::StopRecording{"c"});

  // Each of these would lead out of the root, name the root itself or make nested folders. `../x`
  // under `never` would end up as `x` in the test's directory, which is looked for below.
  for (const std::string name : {"../x", "", ".", "..", "a/b"}) {
    const auto root = t.dir.path() / "never";
    t.probe.send(cmd::StartRecording{"c", root, name});
    ASSERT_TRUE(korv_test::wait_until([&] {
      // The whole text with the name in it is compared, because the Failed status of the round
      // before may still be in place when the wait begins.
      auto s = status_of(t.probe.shared(), "c");
      return s && s->phase.load() == RecorderPhase::Failed && s->error() == root.string() + ": \"" + name + "\" is not a folder name";
    }, 10s)) << name;
    t.probe.send(cmd::StopRecording{"c"});
    // The name is refused before anything is created, so not even the root folder appears.
    EXPECT_FALSE(std::filesystem::exists(root)) << name;
    EXPECT_FALSE(std::filesystem::exists(t.dir.path() / "x"));
  }
}

namespace {

// A file whose flushes fail from the `fail_from`-th on; what a flush took is written whole.
class FailingFile final : public RecordingFile {
 public:
  // Flushes are counted from 1: with 2 the first one succeeds and all later ones fail, with 1 none
  // succeeds.
  explicit FailingFile(int fail_from) : fail_from_(fail_from) {}
  // Writing itself does not fail and only adds to what is pending. Bytes written with no items are
  // left out of the count.
  std::expected<void, std::error_code> write(std::string_view bytes, std::uint64_t items) override {
    pending_ += items;
    if (items != 0) pending_bytes_ += bytes.size();
    return {};
  }
  std::expected<void, std::error_code> flush() override {
    // A failed flush leaves the pending amounts where they are, so items that never got to the
    // disk do not show up as written.
    if (++flushes_ >= fail_from_) return std::unexpected(std::make_error_code(std::errc::no_space_on_device));
    items_ += std::exchange(pending_, 0);
    bytes_ += std::exchange(pending_bytes_, 0);
    return {};
  }
  std::uint64_t items_written() const override { return items_; }
  std::uint64_t item_bytes_written() const override { return bytes_; }

 private:
  int fail_from_;
  int flushes_ = 0;
  std::uint64_t pending_ = 0, pending_bytes_ = 0, items_ = 0, bytes_ = 0;
};

// The queue and the status are new for each start. A test that wants to look at them after the
// recorder has run must copy the pointers first, since the start itself is moved into the
// recorder.
RecorderStart start_for(const std::filesystem::path& root, RecordingFileOpener opener) {
  RecorderStart s;
  s.meta.version = 1;
  s.meta.name = "r";
  s.meta.conn = "c";
  s.meta.mqtt_version = "5.0";
  s.queue = std::make_shared<RecorderQueue>();
  s.root = root;
  s.status = std::make_shared<MqttRecordingStatus>();
  s.open_file = std::move(opener);
  return s;
}

// Runs a recorder in `root` over `packets` (after the snapshot, when there is one) to its
// end, and reads the recording back.
std::expected<LoadedMqttRecording, std::string> record_and_read(const std::filesystem::path& root,
                                                                std::vector<RecordedPacket> packets,
                                                                std::unique_ptr<RecorderSnapshot> snapshot = nullptr) {
  RecorderStart s = start_for(root, open_buffered_file);
  auto status = s.status;
  if (snapshot) {
    // The snapshot goes in ahead of the packets, so the recorder knows its time base before it
    // stamps the first of them.
    EXPECT_TRUE(s.queue->try_send(std::move(snapshot)));
  }
  for (auto& p : packets) {
    // Nothing empties the queue yet, so all packets have to fit in it at once. A refused one fails
    // the test here instead of going missing later.
    EXPECT_TRUE(s.queue->try_send(std::make_unique<RecordedPacket>(std::move(p))));
  }
  // The last sending side goes: the recorder writes what is queued and finishes.
  { RecorderLink last(s.queue, status); }
  // The recorder runs on the test's own thread. That works only because the last link is already
  // gone: otherwise it would go on waiting for more packets.
  run_mqtt_recorder(std::move(s));
  EXPECT_EQ(status->phase.load(), RecorderPhase::Complete);
  return read_mqtt_recording(root / "r");
}

}  // namespace

TEST(MqttRecordingControl, AFailedFinalFlushStillWritesAFailedManifest) {
  korv_test::TempDir dir{"mqtt-recording-flush"};
  // Each file the recorder opens gets a counter of its own, so each one takes its first flush and
  // fails at the second.
  RecorderStart s = start_for(dir.path(), [](const std::filesystem::path&) -> std::expected<std::unique_ptr<RecordingFile>, std::error_code> {
    return std::make_unique<FailingFile>(2);
  });
  auto status = s.status;
  auto queue = s.queue;
  auto link = std::make_shared<RecorderLink>(queue, status);
  RecordedPacket p;
  p.packet_type = 12;
  p.bytes = {0xC0, 0x00};
  p.number = 1;
  ASSERT_TRUE(queue->try_send(std::make_unique<RecordedPacket>(p)));
  // Dropping the only link before the recorder starts ends the input, so it writes the one queued
  // packet and goes straight to its final flush.
  link.reset();
  run_mqtt_recorder(std::move(s));
  EXPECT_EQ(status->phase.load(), RecorderPhase::Failed);
  const std::string disk_full = std::make_error_code(std::errc::no_space_on_device).message();
  EXPECT_EQ(status->error(), disk_full);
  // The manifest does not pass through the failing files, which keep nothing on disk, so it can
  // still be written when they cannot.
  const MqttRecordingMeta m = manifest(dir.path() / "r");
  EXPECT_EQ(m.state, RecordingState::Failed);
  EXPECT_EQ(m.error, disk_full);
  // The packet never reached the disk: the counts are those of what the files hold whole.
  EXPECT_EQ(m.packets, 0u);
  EXPECT_EQ(m.bytes, 0u);
  EXPECT_TRUE(m.ended_ms.has_value());
}

TEST(MqttRecordingControl, CaptureTimesCountFromTheSnapshotAndADroppedPacketKeepsItsPlace) {
  korv_test::TempDir dir{"mqtt-recording-times"};
  auto snapshot = std::make_unique<RecorderSnapshot>();
  const std::uint64_t wall = 1'700'000'000'000'000;
  snapshot->wall_base_us = wall;
  // Session times count against this origin: 12,500 is 2,500 us into the recording and 15,000 is
  // 5,000 us, while 4,000 lies before it.
  snapshot->origin_base_us = 10'000;
  struct Sent {
    std::uint64_t number, session_us;
    Bytes bytes;
  };
  // Captured before the recording started, after it, and a PUBLISH dropped unread.
  const std::vector<Sent> sent = {{1, 4'000, {0xC0, 0x00}}, {2, 12'500, {0xD0, 0x00}}, {3, 15'000, {}}};
  std::vector<RecordedPacket> packets;
  for (const auto& x : sent) {
    RecordedPacket& p = packets.emplace_back();
    p.number = x.number;
    p.session_us = x.session_us;
    p.bytes = x.bytes;
    // The packet type is the upper half of the first byte, so 0xC0 gives 12. An empty packet has
    // no first byte, and its type has to be set by hand.
    p.packet_type = x.bytes.empty() ? 3 : static_cast<std::uint8_t>(x.bytes[0] >> 4);
  }
  auto loaded = record_and_read(dir.path(), std::move(packets), std::move(snapshot));
  ASSERT_TRUE(loaded) << loaded.error();
  ASSERT_EQ(loaded->packets.size(), 3u);
  // The empty packet is no fault of the recording, so reading it back reports no problem.
  EXPECT_EQ(loaded->problem_count, 0u);
  // A packet from before the origin of the snapshot is stamped with the wall base exactly.
  EXPECT_EQ(loaded->packets[0].time_ms, wall / 1000);
  // The times are unsigned, and 4,000 - 10,000 would wrap to a huge number, so a packet from
  // before the origin has to be held at 0.
  EXPECT_EQ(loaded->packets[0].since_first_us, 0u);
  EXPECT_EQ(loaded->packets[1].since_first_us, 2'500u);
  EXPECT_EQ(loaded->packets[2].since_first_us, 5'000u);
  // The dropped PUBLISH is an empty packet in its place: listed, flagged, nothing decoded.
  const auto& dropped = loaded->packets[2];
  EXPECT_TRUE(dropped.bytes.empty());
  EXPECT_TRUE(dropped.summary.starts_with("does not decode: ")) << dropped.summary;
  EXPECT_EQ(dropped.kind, 3);
  EXPECT_EQ(dropped.flagged, 1);
}

TEST(MqttRecordingControl, ATextValueTooSmallForADoubleIsRecordedAsZero) {
  korv_test::TempDir dir{"mqtt-recording-tiny"};
  std::vector<RecordedPacket> packets;
  // The first is below the smallest double and becomes 0, the second is above the largest, and the
  // third is an ordinary value that shows the series goes on after them.
  for (const std::string text : {"1e-999", "1e999", "21.5"}) {
    Publish publish;
    publish.topic = "t";
    publish.payload.assign(text.begin(), text.end());
    RecordedPacket& p = packets.emplace_back();
    p.number = packets.size();
    p.packet_type = 3;
    p.topic = "t";
    p.bytes = *encode_packet_bytes(MqttPacket(publish), MqttVersion::V5);
  }
  auto loaded = record_and_read(dir.path(), std::move(packets));
  ASSERT_TRUE(loaded) << loaded.error();
  ASSERT_EQ(loaded->series.size(), 1u);
  const auto& series = loaded->series[0];
  // Every message counts as a row, with or without a point, so the row count can be larger than
  // the number of points.
  EXPECT_EQ(series.rows, 3u);
  // 1e999 is no finite number and gives no point.
  ASSERT_EQ(series.points.size(), 2u);
  EXPECT_EQ(series.points[0].value, 0.0);
  EXPECT_EQ(series.points[1].value, 21.5);
}

TEST(MqttRecordingControl, StoppingWritesWhatIsQueuedAndLaterOffersAreDropped) {
  korv_test::TempDir dir{"mqtt-recording-queue"};
  RecorderStart s = start_for(dir.path(), open_buffered_file);
  auto status = s.status;
  auto link = std::make_shared<RecorderLink>(s.queue, status);
  RecordedPacket p;
  p.packet_type = 13;
  p.bytes = {0xD0, 0x00};
  p.direction = korv::PacketDirection::received;
  for (int i = 1; i <= 100; ++i) {
    p.number = static_cast<std::uint64_t>(i);
    // No recorder is running yet, so all 100 offers wait in the queue.
    offer_to_recorder(*link, p);
  }
  std::thread recorder([s = std::move(s)]() mutable { run_mqtt_recorder(std::move(s)); });
  auto keep = link;  // a capture still holding its reference
  link.reset();
  // The input ends when the last reference goes, not the first: with `keep` still held after
  // `link` was dropped, the recorder could not finish.
  keep.reset();
  recorder.join();
  EXPECT_EQ(status->phase.load(), RecorderPhase::Complete);
  EXPECT_EQ(manifest(dir.path() / "r").packets, 100u);
  EXPECT_EQ(status->dropped_packets.load(), 0u);

  // A full queue counts drops; a completed recorder takes nothing and counts nothing.
  auto small = std::make_shared<RecorderQueue>(2);
  auto fresh = std::make_shared<MqttRecordingStatus>();
  RecorderLink full(small, fresh);
  // Two packets fill the queue and the other three find no room. An offer does not wait for space,
  // so capturing is not held up by a slow recorder.
  for (int i = 0; i < 5; ++i) offer_to_recorder(full, p);
  EXPECT_EQ(fresh->dropped_packets.load(), 3u);
  // The phase is set by hand, as no recorder serves this queue. It is still full, so an unchanged
  // count shows that the phase is looked at before the packet is counted as dropped.
  fresh->phase = RecorderPhase::Complete;
  offer_to_recorder(full, p);
  EXPECT_EQ(fresh->dropped_packets.load(), 3u);
  fresh->phase = RecorderPhase::Failed;
  offer_to_recorder(full, p);
  EXPECT_EQ(fresh->dropped_packets.load(), 3u);

  // While finishing: taken when the queue has room, counted when it has none or is closed.
  auto one = std::make_shared<RecorderQueue>(1);
  auto finishing = std::make_shared<MqttRecordingStatus>();
  finishing->phase = RecorderPhase::Finishing;
  RecorderLink closing(one, finishing);
  offer_to_recorder(closing, p);
  EXPECT_EQ(finishing->dropped_packets.load(), 0u);
  offer_to_recorder(closing, p);
  EXPECT_EQ(finishing->dropped_packets.load(), 1u);
  // A closed queue takes nothing more, and the packet is counted as dropped because the recording
  // had not yet finished.
  one->close_receiving();
  offer_to_recorder(closing, p);
  EXPECT_EQ(finishing->dropped_packets.load(), 2u);
}

// Removing a recorded connection, or shutting the engine down, ends the session first, so
// the recording still running keeps the DISCONNECT the session sends; only then does the
// recording finish.
TEST(MqttRecordingControl, TheRecordingKeepsTheDisconnectOfARemoveOrTheShutdown) {
  for (const bool shutdown : {false, true}) {
    SCOPED_TRACE(shutdown ? "shutdown" : "remove");
    Recorded t;
    t.probe.send(cmd::StartRecording{"c", t.root, "rec"});
    ASSERT_TRUE(wait_phase(t.probe.shared(), "c", RecorderPhase::Recording));
    t.publish("a/x", "1");
    ASSERT_TRUE(t.probe.wait_record("c", [](auto& r) { return r.topics.count("a/x") == 1; }));
    if (shutdown) {
      // The manifest is read below without any wait, so `stop` must not return before the recorder
      // has finished.
      t.probe.stop();
    } else {
      t.probe.send(cmd::Remove{"c"});
      ASSERT_TRUE(wait_phase(t.probe.shared(), "c", RecorderPhase::Complete));
    }
    EXPECT_TRUE(t.broker.wait_log("Received DISCONNECT from rec"));
    EXPECT_EQ(manifest(t.root / "rec").state, RecordingState::Complete);
    auto loaded = read_mqtt_recording(t.root / "rec");
    ASSERT_TRUE(loaded.has_value()) << loaded.error();
    ASSERT_FALSE(loaded->packets.empty());
    const MqttPacketEntry& last = loaded->packets.back();
    ASSERT_FALSE(last.bytes.empty());
    // The upper half of the first byte is 14, a DISCONNECT. It must be the very last packet and
    // come from the client: a recording ended before the session would lack it.
    EXPECT_EQ(last.bytes[0] >> 4, 14) << last.summary;
    EXPECT_EQ(last.from_client, 1);
  }
}

TEST(MqttRecordingControl, ShutdownWaitsThreeSecondsForAStuckRecorder) {
  MqttSharedState shared;
  // The flag is shared and captured by value because the thread can outlive the join that gives up
  // on it, and possibly this function too.
  auto release = std::make_shared<std::atomic<bool>>(false);
  auto stuck = start_recorder_thread([release] {
    while (!release->load()) std::this_thread::sleep_for(5ms);
  });
  ASSERT_TRUE(stuck.has_value()) << stuck.error();
  auto quick = start_recorder_thread([] {});
  ASSERT_TRUE(quick.has_value());
  auto status = std::make_shared<MqttRecordingStatus>();
  {
    std::lock_guard lock(shared.recorders.mutex);
    // This entry still holds its link, as a running recording does. The second one has none, like
    // a recording already stopped whose thread is yet to be joined.
    shared.recorders.entries["a"] = RecorderEntry{status, std::make_shared<RecorderLink>(std::make_shared<RecorderQueue>(), status),
                                                  std::move(*stuck)};
    shared.recorders.entries["b"] = RecorderEntry{status, nullptr, std::move(*quick)};
  }
  // The entries were put in by hand, so the count the engine would normally keep is set by hand as
  // well.
  shared.active_recordings = 1;
  const auto t0 = std::chrono::steady_clock::now();
  join_recorders(shared);
  const auto took = std::chrono::steady_clock::now() - t0;
  // The lower bound leaves a little room for timer accuracy. The upper one shows that the finished
  // thread adds no real wait of its own.
  EXPECT_GE(took, 2900ms);
  EXPECT_LT(took, 3500ms);
  EXPECT_EQ(shared.active_recordings.load(), 0u);
  // The stuck thread never touches the status, so this phase can only have come from the shutdown.
  EXPECT_EQ(status->phase.load(), RecorderPhase::Finishing);
  // The abandoned thread is still looping on the flag, and this lets it end.
  release->store(true);
}
