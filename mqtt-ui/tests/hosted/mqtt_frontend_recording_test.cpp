// The shell's record button records an MQTT connection into its own folder, which Wireshark's
// tools and Python read; the recordings list shows it once written, its tab reads it once,
// a user-name connection that is not connected records too, a failed recording leaves its
// notice on screen, and a run with nowhere to record says so when a recording is asked for.
// The Events tab numbers the packets as events.csv and the capture's comments do.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <cstdio>
#include <map>
#include <sstream>

#include "korv_test/mosquitto.hpp"
#include "mqtt/engine/queries.hpp"
#include "mqtt_app.hpp"

namespace {

using namespace mqtt_app_test;
namespace action = korv_test::action;
namespace fs = std::filesystem;

std::optional<mqtt::engine::RecordingStatusCopy> status_of(MqttApp& app, const std::string& conn) {
  if (!app.mqtt->engine()) return std::nullopt;
  return mqtt::engine::session_status(*app.mqtt->engine()->state(), conn);
}

// Frames until the recorder of `conn` is in `phase`.
bool recorder_in(MqttApp& app, const std::string& conn, mqtt::engine::RecorderPhase phase) {
  return app.frames_until([&] {
    auto s = status_of(app, conn);
    return s && s->phase == phase;
  });
}

// The app started with the one connection "e2e" to `broker`, opened and connected.
void connect_e2e(MqttApp& app, korv_test::Mosquitto& broker) {
  app.save({broker_profile("e2e", "E2E broker", broker.port(), "korvel-e2e")});
  app.start();
  app.h.app->queue(action::OpenConnection{"e2e"});
  ASSERT_TRUE(app.frames_until([&] { return app.status("e2e") == korv::ConnStatus::connected; })) << broker.log();
}

// The counts of a "{} packets · {} values" summary; -1 for a count that is not there.
std::pair<long, long> counts(std::string summary) {
  std::erase(summary, ',');
  long packets = -1, values = -1;
  if (std::sscanf(summary.c_str(), "%ld packets \xC2\xB7 %ld values", &packets, &values) != 2) return {-1, -1};
  return {packets, values};
}

// "<id>-YYYYMMDD-HHMMSS".
bool recording_folder_of(std::string_view name, std::string_view id) {
  if (name.size() != id.size() + 16 || !name.starts_with(id) || name[id.size()] != '-' || name[id.size() + 9] != '-')
    return false;
  for (std::size_t i = id.size() + 1; i < name.size(); ++i)
    if (i != id.size() + 9 && (name[i] < '0' || name[i] > '9')) return false;
  return true;
}

TEST(MqttFrontendRecording, TheRecordButtonRecordsAFolderThatOutsideToolsRead) {
  MqttApp app;
  korv_test::Mosquitto broker(app.dir / "broker");
  ASSERT_TRUE(broker.ready()) << broker.log();
  auto user = broker_profile("user", "User broker", broker.port(), "korvel-user");
  user.identity = mqtt::ui::Username{"korv-ops"};
  app.save({broker_profile("e2e", "E2E broker", broker.port(), "korvel-e2e"), user});
  ASSERT_TRUE(app.h.secrets.write("mqtt/user/password", "anything"));
  app.start();
  app.h.app->queue(action::OpenConnection{"e2e"});
  ASSERT_TRUE(app.frames_until([&] { return app.status("e2e") == korv::ConnStatus::connected; })) << broker.log();
  ASSERT_TRUE(broker.wait_log("Sending SUBACK to korvel-e2e")) << broker.log();

  app.h.app->queue(action::ToggleRecording{"e2e"});
  ASSERT_TRUE(recorder_in(app, "e2e", mqtt::engine::RecorderPhase::Recording)) << "the engine records";
  for (int i = 0; i < 10; ++i) {
    auto pub = korv_test::run_capture({"mosquitto_pub", "-h", "127.0.0.1", "-p", std::to_string(broker.port()), "-t",
                                       "e2e/t" + std::to_string(i), "-m", std::to_string(20 + i)});
    ASSERT_EQ(pub.status.code, 0) << pub.err;
  }
  ASSERT_TRUE(app.frames_until([&] {
    auto s = status_of(app, "e2e");
    return s && s->values >= 10;
  })) << "ten values recorded";
  app.h.app->queue(action::ToggleRecording{"e2e"});
  ASSERT_TRUE(recorder_in(app, "e2e", mqtt::engine::RecorderPhase::Complete)) << "the recording completes";
  const std::string folder_name = status_of(app, "e2e")->folder;
  EXPECT_TRUE(recording_folder_of(folder_name, "e2e")) << folder_name;
  const fs::path folder = app.recordings() / folder_name;
  for (const char* f : {"recording.json", "packets.pcapng", "events.csv", "values.csv"})
    EXPECT_TRUE(fs::exists(folder / f)) << f;

  auto info = korv_test::run_capture({"capinfos", "-I", (folder / "packets.pcapng").string()});
  EXPECT_NE(info.out.find("Number of interfaces in file: 2"), std::string::npos) << info.out << info.err;
  auto topics = korv_test::run_capture({"tshark", "-r", (folder / "packets.pcapng").string(), "-o",
                                        "mqtt.default_version:MQTT v5.0", "-Y", "mqtt.msgtype==3", "-T", "fields", "-e",
                                        "mqtt.topic"});
  for (int i = 0; i < 10; ++i) EXPECT_NE(topics.out.find("e2e/t" + std::to_string(i) + "\n"), std::string::npos) << i << topics.out << topics.err;
  auto manifest = korv_test::run_capture(
      {"/usr/bin/python3", "-c",
       "import json,sys; m=json.load(open(sys.argv[1])); print(m['conn'], m['version'], m['packets'] >= 10, 'ended_ms' in m)",
       (folder / "recording.json").string()});
  EXPECT_EQ(manifest.out, "e2e 1 True True\n") << manifest.err;

  // The list shows it once written, newest first; its tab reads it once.
  std::vector<korv::RecordingEntry> list;
  ASSERT_TRUE(app.frames_until([&] {
    list = app.front->recordings();
    return !list.empty();
  }, 15s));
  EXPECT_EQ(list[0].id, folder_name);
  EXPECT_EQ(list[0].connection, "e2e");
  const auto [packets, values] = counts(list[0].summary);
  EXPECT_GE(packets, 10) << list[0].summary;
  EXPECT_GE(values, 10) << list[0].summary;
  app.h.app->queue(action::RunProtocolAction{app.front_end_index(), "recording:" + folder_name});
  bool reading = false;
  ASSERT_TRUE(app.frames_until([&] {
    reading = reading || app.shown("Reading " + folder_name);
    return app.shown("Copy folder path");
  })) << "the recording loads";
  EXPECT_TRUE(reading) << "the tab said it was reading";
  const auto& tab = app.h.app->tabs.at(*app.h.app->active_tab).tab;
  EXPECT_EQ(tab.view, "recording");
  EXPECT_EQ(tab.item, folder_name);
  EXPECT_EQ(tab.kind, korv::kind_mqtt);
  const auto* line = [&]() -> const vantry::DrawRecord* {
    for (const auto& r : vantry::kit_recorded())
      if (r.text.find(" packets \xC2\xB7 ") != std::string::npos && r.text.ends_with(" \xC2\xB7 read-only")) return &r;
    return nullptr;
  }();
  EXPECT_NE(line, nullptr) << "the summary line with the loaded counts";

  // A user-name connection that is not connected is connected first and then recorded.
  app.h.app->queue(action::ToggleRecording{"user"});
  ASSERT_TRUE(recorder_in(app, "user", mqtt::engine::RecorderPhase::Recording)) << broker.log();
  EXPECT_TRUE(broker.wait_log("u'korv-ops'")) << broker.log();
  app.h.app->queue(action::ToggleRecording{"user"});
  ASSERT_TRUE(recorder_in(app, "user", mqtt::engine::RecorderPhase::Complete));

  // A recording that cannot make its folder fails, and its notice is the one left on screen.
  fs::rename(app.recordings(), app.dir / "kept-recordings");
  std::ofstream(app.recordings()) << "not a folder";
  app.h.app->queue(action::ToggleRecording{"e2e"});
  ASSERT_TRUE(app.frames_until([&] { return app.toast_title() == "Recording failed"; }, 8s))
      << app.toast_title().value_or("no toast");
  app.frames_for(200ms);
  EXPECT_EQ(app.toast_title(), "Recording failed");
  EXPECT_FALSE(app.h.app->recording) << "the shell's button was released";
  app.exit();
}

// The packet cell of each painted events row whose event cell reads `event`, top to bottom.
std::vector<std::string> painted_event_packets(std::string_view event) {
  std::vector<const vantry::DrawRecord*> rows;
  for (const auto& r : vantry::kit_recorded())
    if (r.kind == vantry::DrawKind::text && r.text == event) rows.push_back(&r);
  std::sort(rows.begin(), rows.end(), [](auto* a, auto* b) { return a->min.y < b->min.y; });
  std::vector<std::string> out;
  for (const auto* row : rows) {
    const float mid = (row->min.y + row->max.y) / 2;
    const vantry::DrawRecord* cell = nullptr;
    for (const auto& r : vantry::kit_recorded()) {
      if (r.kind != vantry::DrawKind::text || r.min.x <= row->max.x || r.min.y > mid || r.max.y < mid || r.text.empty()) continue;
      if (!std::all_of(r.text.begin(), r.text.end(), [](char c) { return c >= '0' && c <= '9'; })) continue;
      if (!cell || r.min.x > cell->min.x) cell = &r;
    }
    out.push_back(cell ? cell->text : "");
  }
  return out;
}

TEST(MqttFrontendRecording, TheEventsTabNumbersPacketsAsTheFilesDo) {
  MqttApp app;
  korv_test::Mosquitto broker(app.dir / "broker");
  ASSERT_TRUE(broker.ready()) << broker.log();
  ASSERT_NO_FATAL_FAILURE(connect_e2e(app, broker));
  ASSERT_TRUE(broker.wait_log("Sending SUBACK to korvel-e2e")) << broker.log();
  // The session's CONNECT, CONNACK and subscriptions come before the recording, so its
  // numbers and the packets' places in the capture differ.
  app.h.app->queue(action::ToggleRecording{"e2e"});
  ASSERT_TRUE(recorder_in(app, "e2e", mqtt::engine::RecorderPhase::Recording));
  for (const char* topic : {"e2e/plain", "spBv1.0/STATE/host-a", "e2e/between", "spBv1.0/STATE/host-b"}) {
    auto pub = korv_test::run_capture({"mosquitto_pub", "-h", "127.0.0.1", "-p", std::to_string(broker.port()), "-t", topic,
                                       "-m", R"({"online":true,"timestamp":1})"});
    ASSERT_EQ(pub.status.code, 0) << pub.err;
  }
  ASSERT_TRUE(app.frames_until([&] {
    auto s = status_of(app, "e2e");
    return s && s->events >= 2 && s->values >= 2;
  })) << "two STATE events recorded";
  app.h.app->queue(action::ToggleRecording{"e2e"});
  ASSERT_TRUE(recorder_in(app, "e2e", mqtt::engine::RecorderPhase::Complete));
  const std::string folder_name = status_of(app, "e2e")->folder;
  const fs::path folder = app.recordings() / folder_name;

  // events.csv read by Python: the STATE rows' packet column.
  auto csv = korv_test::run_capture(
      {"/usr/bin/python3", "-c",
       "import csv,sys\nfor r in csv.DictReader(open(sys.argv[1], newline='')):\n  print(r['event'], r['packet'], r['topic'])",
       (folder / "events.csv").string()});
  ASSERT_EQ(csv.status.code, 0) << csv.err;
  std::vector<std::string> file_numbers;
  std::vector<std::string> file_topics;
  {
    std::istringstream in(csv.out);
    std::string event, packet, topic;
    while (in >> event >> packet >> topic)
      if (event == "STATE") {
        file_numbers.push_back(packet);
        file_topics.push_back(topic);
      }
  }
  ASSERT_EQ(file_numbers.size(), 2u) << csv.out;
  // The capture read by tshark: each frame's "#n" comment and its topic.
  auto frames = korv_test::run_capture({"tshark", "-r", (folder / "packets.pcapng").string(), "-o",
                                        "mqtt.default_version:MQTT v5.0", "-T", "fields", "-e", "frame.number", "-e",
                                        "frame.comment", "-e", "mqtt.topic"});
  ASSERT_EQ(frames.status.code, 0) << frames.err;
  std::map<std::string, std::string> topic_of_comment;
  std::map<std::string, std::string> frame_of_comment;
  {
    std::istringstream in(frames.out);
    for (std::string line; std::getline(in, line);) {
      std::vector<std::string> f;
      std::istringstream fields(line);
      for (std::string x; std::getline(fields, x, '\t');) f.push_back(x);
      if (f.size() < 2 || !f[1].starts_with('#')) continue;
      const std::string number = f[1].substr(1, f[1].find(' ') == std::string::npos ? std::string::npos : f[1].find(' ') - 1);
      topic_of_comment[number] = f.size() > 2 ? f[2] : "";
      frame_of_comment[number] = f[0];
    }
  }
  for (std::size_t i = 0; i < file_numbers.size(); ++i) {
    EXPECT_EQ(topic_of_comment[file_numbers[i]], file_topics[i]) << "events.csv's packet " << file_numbers[i] << frames.out;
    EXPECT_NE(frame_of_comment[file_numbers[i]], file_numbers[i]) << "the session's numbers are not the frames' places";
  }

  // The Events tab shows the same numbers for the same packets.
  std::vector<korv::RecordingEntry> list;
  ASSERT_TRUE(app.frames_until([&] {
    list = app.front->recordings();
    return !list.empty();
  }, 15s));
  app.h.app->queue(action::RunProtocolAction{app.front_end_index(), "recording:" + folder_name});
  ASSERT_TRUE(app.frames_until([&] { return app.shown("Copy folder path"); })) << "the recording loads";
  ASSERT_TRUE(app.click("Events"));
  ASSERT_TRUE(app.frames_until([&] { return app.shown("oldest first"); })) << "the Events tab";
  EXPECT_EQ(painted_event_packets("STATE"), file_numbers);
  app.exit();
}

TEST(MqttFrontendRecording, WithNowhereToRecordTheStartSaysWhyAtOnce) {
  MqttApp app;
  // No data folder, and a temporary folder no one may make a folder in, root included.
  ScopedEnv tmp{"TMPDIR", "/proc"};
  app.with_data_folder = false;
  korv_test::Mosquitto broker(app.dir / "broker");
  ASSERT_TRUE(broker.ready()) << broker.log();
  ASSERT_NO_FATAL_FAILURE(connect_e2e(app, broker));
  app.h.app->queue(action::ToggleRecording{"e2e"});
  ASSERT_TRUE(app.frames_until([&] { return app.toast_title() == "Recording did not start"; }))
      << app.toast_title().value_or("no toast");
  EXPECT_TRUE(app.h.app->toast_slot->detail.starts_with("No folder for recordings could be made: ")) << app.h.app->toast_slot->detail;
  EXPECT_FALSE(app.h.app->recording) << "the shell's button was released";
  app.exit();
}

}  // namespace
