// The topic-map page in the headless shell over mosquitto: a map file of three entries
// judged without a session and then against retained JSON and Sparkplug births written by
// node's sparkplug-payload, Import from births, and a Save that fails and leaves the file whole.
#include <fstream>

#include "mqtt_sparkplug_page.hpp"

namespace {

using namespace mqtt_sparkplug_test;

// The first entry resolves by a JSON path and the second by a metric name. The third uses the
// topic of the first with a path its payload does not have, so a good and a bad entry rest on one
// and the same message.
constexpr const char* line_map =
    "# line.mqmap.yaml\nversion: 1\nbroker: e2e\nentries:\n"
    "  - topic: site/line1/temp\n    path: \"$.temp\"\n    tag: line1.temp\n"
    "  - topic: spBv1.0/Bench/DDATA/edge1/pump-1\n    metric: temp_room\n    tag: pump.temp\n"
    "  - topic: site/line1/temp\n    path: \"$.missing\"\n    tag: x\n";

TEST(MqttTopicMapPage, ChecksImportAndAFailedSave) {
  MqttApp app;
  korv_test::Mosquitto broker{app.dir / "broker", "allow_anonymous true\n"};
  ASSERT_TRUE(broker.ready()) << broker.log();
  const auto files = app.dir / "payloads";
  const auto made = korv_test::run_capture(
      {korv_test::node_program(), std::string(KORVEL_SOURCE_DIR) + "/tests/peers/sparkplug_payloads.js", files.string(), "bench"});
  ASSERT_EQ(made.status.code, 0) << made.err;
  const auto maps = app.config() / "mqtt" / "maps";
  std::filesystem::create_directories(maps);
  const auto file = maps / "line.mqmap.yaml";
  // The map is written before the app starts. The temporary stream closes the file at the end of
  // the statement.
  std::ofstream(file) << line_map;
  auto profile = broker_profile("e2e", "e2e", broker.port(), "korvel-e2e");
  // The session is already connected when the message is published, and an MQTT 5 broker clears
  // RETAIN on such live copies unless Retain As Published is set. The "from the retained status"
  // text below needs the flag.
  profile.subs[0].rap = true;
  app.save({profile});
  app.start();
  korv::TabRef tab = korv::TabRef::make("map");
  tab.item = "line.mqmap.yaml";
  tab.kind = korv::kind_mqtt;
  app.h.app->queue(korv_test::action::OpenTab{tab});
  app.h.ui.key(GLFW_KEY_B, vantry::kModCtrl);  // the side panel hidden: the grid's columns fit
  // Nothing in the model marks the end of this step, so frames are drawn for a fixed time.
  app.frames_for(std::chrono::milliseconds(200));
  EXPECT_EQ(mqtt_session_test::painted_holding("the broker is not connected").size(), 3u + 3u + 1u)
      << "each row, its chip and the selected entry's Check row, without a session";

  // Opening a map's tab does not connect the broker it names, as the check above shows; here the
  // session is started by hand.
  ASSERT_TRUE(app.mqtt->connect_profile("e2e"));
  ASSERT_TRUE(app.frames_until([&] { return app.status("e2e") == korv::ConnStatus::connected; })) << broker.log();
  const auto pub = [&](std::vector<std::string> args) {
    std::vector<std::string> cmd{"mosquitto_pub", "-h", "127.0.0.1", "-p", std::to_string(broker.port()), "-q", "1"};
    cmd.insert(cmd.end(), args.begin(), args.end());
    const auto r = korv_test::run_capture(cmd, {}, std::chrono::seconds(60));
    EXPECT_TRUE(r.status.exited && r.status.code == 0) << r.err;
  };
  // The order matters: the births must come before the DDATA, which refers to its metric by alias.
  // The device's birth ties alias 1 to temp_room, and only then can 22.25 be shown for pump.temp.
  // It is published last, so waiting for it covers the messages before it.
  pub({"-t", "site/line1/temp", "-r", "-m", R"({"ts": 1700000000000, "temp": 21.5})"});
  pub({"-t", "spBv1.0/Bench/NBIRTH/edge1", "-f", (files / "bench_nbirth.bin").string()});
  pub({"-t", "spBv1.0/Bench/DBIRTH/edge1/pump-1", "-f", (files / "bench_dbirth.bin").string()});
  pub({"-t", "spBv1.0/Bench/DDATA/edge1/pump-1", "-f", (files / "bench_ddata_4.bin").string()});
  ASSERT_TRUE(app.frames_until([&] { return app.shown("22.25"); })) << "the DDATA by alias";

  EXPECT_TRUE(app.shown("YAML valid"));
  // The third entry is the one that fails: the payload holds ts and temp, but no "missing".
  EXPECT_TRUE(app.shown("2 of 3 entries resolve on e2e"));
  EXPECT_TRUE(app.shown("x: $.missing is not in the payload (ts, temp)"));
  EXPECT_TRUE(app.shown("aliases are resolved from the births, never stored"));
  EXPECT_TRUE(row_has("line1.temp", "21.5"));
  EXPECT_TRUE(row_has("line1.temp", "number \u00b7 from the retained status"));
  EXPECT_TRUE(row_has("pump.temp", "22.25"));
  EXPECT_TRUE(row_has("pump.temp", "alias 1 \u00b7 Float"));

  // The import adds entries for metrics of the births that the map does not name yet. Their tags
  // begin with the device's name, where pump-1 becomes pump_1.
  ASSERT_TRUE(app.click("Import from births"));
  EXPECT_EQ(app.toast_title(), "2 entries imported");
  app.frames_for(std::chrono::milliseconds(100));
  // Index 0 is the only map in the folder. The import changes it in memory alone, which the dirty
  // flag and the tab's unsaved mark both report.
  EXPECT_TRUE(app.mqtt->topic_maps()[0].dirty);
  EXPECT_TRUE(app.shown("pump_1.Inputs_Run_Hours"));
  EXPECT_TRUE(app.shown("pump_1.table"));
  const auto dot = app.front->tab_title(tab);
  ASSERT_TRUE(dot);
  EXPECT_TRUE(dot->unsaved);
  // A second import adds no duplicates, since the map now covers those metrics.
  ASSERT_TRUE(app.click("Import from births"));
  EXPECT_EQ(app.toast_title(), "Nothing to import");

  const std::string before = app.sha256(file);
  // A folder now occupies the name with .tmp at its end, so the save cannot write there and fails.
  // The hash taken just before shows that the map file itself was not touched.
  std::filesystem::create_directory(maps / "line.mqmap.yaml.tmp");
  ASSERT_TRUE(app.click("Save"));
  EXPECT_EQ(app.toast_title(), "Not saved");
  EXPECT_EQ(app.sha256(file), before) << "the file is whole";
  EXPECT_TRUE(app.mqtt->topic_maps()[0].dirty) << "the edits stay";
  app.exit();
}

// The edge node's births went out before the session connected: the map's entry on its
// device is unknown until a birth comes, never a metric the node does not publish.
TEST(MqttTopicMapPage, AnEntryOnADeviceWhoseBirthWasMissedIsUnknown) {
  MqttApp app;
  korv_test::Mosquitto broker{app.dir / "broker", "allow_anonymous true\n"};
  ASSERT_TRUE(broker.ready()) << broker.log();
  const auto files = app.dir / "payloads";
  write_sparkplug_payloads(files, "bench");
  // A fatal assertion inside a helper leaves only that helper, so the test has to stop itself
  // here.
  if (HasFatalFailure()) return;
  const auto pub = [&](const std::string& topic, const std::string& file) { publish_file(broker.port(), topic, files / file); };
  // Both births are sent before the app is even started, so its session never sees them.
  pub("spBv1.0/Bench/NBIRTH/edge1", "bench_nbirth.bin");
  pub("spBv1.0/Bench/DBIRTH/edge1/pump-1", "bench_dbirth.bin");
  const auto maps = app.config() / "mqtt" / "maps";
  std::filesystem::create_directories(maps);
  // The entry names temp_room, a metric the device does publish. Without the birth the app cannot
  // know that, which is the case under test.
  std::ofstream(maps / "late.mqmap.yaml") << "version: 1\nbroker: e2e\nentries:\n"
                                             "  - topic: spBv1.0/Bench/DDATA/edge1/pump-1\n    metric: temp_room\n"
                                             "    tag: line1.d1temp\n";
  app.save({broker_profile("e2e", "e2e", broker.port(), "korvel-e2e")});
  app.start();
  korv::TabRef tab = korv::TabRef::make("map");
  tab.item = "late.mqmap.yaml";
  tab.kind = korv::kind_mqtt;
  app.h.app->queue(korv_test::action::OpenTab{tab});
  app.h.ui.key(GLFW_KEY_B, vantry::kModCtrl);
  ASSERT_TRUE(app.mqtt->connect_profile("e2e"));
  ASSERT_TRUE(app.frames_until([&] { return app.status("e2e") == korv::ConnStatus::connected; })) << broker.log();
  pub("spBv1.0/Bench/DDATA/edge1/pump-1", "bench_ddata_4.bin");
  // Two waits in turn: first the engine must hold the topic, then the page must have judged the
  // entry. A failure thus tells whether the message or the check is at fault.
  ASSERT_TRUE(app.frames_until([&] {
    return app.mqtt->read([](const mqtt::engine::MqttSharedModel& m) {
      const auto* s = mqtt::engine::find_session_by_id(m.sessions, "e2e");
      return s && s->topics.contains("spBv1.0/Bench/DDATA/edge1/pump-1");
    });
  })) << broker.log();
  ASSERT_TRUE(app.frames_until([&] { return row_has("line1.d1temp", "unknown: no birth seen yet"); }))
      << "the check of an entry whose birth was missed";
  // The wording for a metric that a known birth lacks must not appear, because no birth has been
  // seen to judge by.
  EXPECT_FALSE(mqtt_session_test::painted_with("the edge node does not publish it"));
  EXPECT_TRUE(app.shown("line1.d1temp: unknown: no birth seen yet")) << "its chip";
  app.exit();
}

}  // namespace
