// Headless frames of the topic-map page over a module with a fake engine: the missing map,
// the chips and rows, Import from births, Ctrl+S only while dirty, the YAML tab, an empty map
// and the segment measure of the compact toolbar.
#include <gtest/gtest.h>

#include <GLFW/glfw3.h>

#include <fstream>

#include "harness/module_fixture.hpp"
#include "headless_clicks.hpp"
#include "sparkplug_fixture.hpp"
#include "topicmap/maps_folder.hpp"
#include "vantry/events.hpp"
#include "vantry/headless.hpp"
#include "vantry/record.hpp"
#include "views/map/map_view.hpp"

namespace mqtt::ui {
namespace {

using mqtt::sparkplug::MetricValue;
using mqtt_ui_test::metric;
using mqtt_ui_test::payload;

// Each test writes a map file, starts the module over it, paints frames and then checks three
// things: the painted text, the notices gathered in shell, and the module's own topic maps. The
// page is painted through body(), which reads item at paint time, so assigning item and painting
// again switches the page. start() has to come first because it creates the module; connect()
// publishes a session later, so a test can look at the page before and after. Births carry the
// time t0 in milliseconds, and the module's clock is set 5000 ms past it.
constexpr std::uint64_t t0 = 1'700'000'000'000;

// The page appends its requests to shell and list and no test clears them, so toasts() covers the
// whole test so far. That is why some checks compare the full list and others only back().
struct MapFrames : ::testing::Test {
  mqtt_ui_test::ModuleFixture fx;
  vantry::HeadlessUi ui{{1440, 900}};
  std::vector<korv::WorkbenchRequest> shell;
  std::vector<MqttUiRequest> list;
  std::string item = "line.mqmap.yaml";

  std::filesystem::path map_file() const { return fx.config() / "maps" / "line.mqmap.yaml"; }
  // The file has to be on disk before fx.make(), since the maps are expected to be loaded right
  // after it. The ASSERT ends only this helper when it fails, not the test that called it.
  void start(std::string_view text) {
    std::filesystem::create_directories(fx.config() / "maps");
    // The temporary stream is closed at the end of the statement, so the text is flushed before
    // the module reads the folder.
    std::ofstream(map_file()) << text;
    fx.make();
    fx.module->now_ms() = static_cast<std::int64_t>(t0) + 5000;
    ASSERT_EQ(fx.module->topic_maps().size(), 1u);
  }
  // Feeds both entries of line_map and one metric more: "Inputs/Run Hours" is in the DBIRTH but
  // not in the map, which leaves exactly one entry to import.
  void connect() {
    mqtt_ui_test::SparkplugFeed f;
    f.feed("spBv1.0/Bench/NBIRTH/edge1", payload(0, {metric("bdSeq", std::nullopt, 4, MetricValue::of_long(3))}), t0);
    f.feed("spBv1.0/Bench/DBIRTH/edge1/pump-1",
           payload(1, {metric("temp_room", 1, 9, MetricValue::of_float(21.5)), metric("Inputs/Run Hours", 2, 7, MetricValue::of_int(1))}),
           t0);
    // The last argument marks the message as retained, which the page reports beside the value's
    // kind.
    f.feed_text("site/line1/temp", R"({"ts": 1, "temp": 21.5})", t0, true);
    fx.engine.shared->publish([&](mqtt::engine::MqttSharedModel& m) { m.sessions.push_back(f.session); });
  }
  std::function<void()> body() {
    return [this] {
      // The page state is fetched under the fixed key "line" whatever item holds, so the chosen
      // tab and the selection carry over when a test switches to another item.
      fx.module->map_page(shell, item, std::get<MapPageState>(fx.module->page_state("line", PageKind::map)), list);
    };
  }
  void frames(int n = 2) {
    for (int i = 0; i < n; ++i) ui.frame(body());
  }
  // Paints with body() itself, so a click's notice can be checked without another call to
  // frames(). True means the label was found and clicked, not that anything happened: a disabled
  // button gives true as well.
  bool click(std::string_view label) { return mqtt_ui_test::click_painted(ui, label, body()); }
  std::vector<std::string> toasts() const {
    std::vector<std::string> out;
    for (const auto& r : shell)
      if (const auto* n = std::get_if<korv::request::Notice>(&r)) out.push_back(n->title);
    return out;
  }
  static bool shown(std::string_view text) { return vantry::kit_find_text(text) != nullptr; }
};

// The order matters: the JSON entry is first and the metric entry last, and the Revert test relies
// on the last one being a metric. Tests count from these two, so one import makes three.
constexpr const char* line_map =
    "version: 1\nbroker: e2e\nentries:\n"
    "  - topic: site/line1/temp\n    path: \"$.temp\"\n    tag: line1.temp\n"
    "  - topic: spBv1.0/Bench/DDATA/edge1/pump-1\n    metric: temp_room\n    tag: pump.temp\n";

TEST_F(MapFrames, AMissingMapAndAnEmptyOne) {
  start("version: 1\nbroker: e2e\nentries:\n");
  // No file of this name was written, so the page has to name the missing map instead of painting
  // another one.
  item = "gone.mqmap.yaml";
  frames();
  EXPECT_TRUE(shown("No such topic map"));
  EXPECT_TRUE(shown("gone"));
  item = "line.mqmap.yaml";
  frames();
  EXPECT_TRUE(shown("No entries"));
  EXPECT_TRUE(shown("0 of 0 entries resolve on e2e"));
  ASSERT_TRUE(click("YAML"));
  frames();
  bool entries_line = false;
  // Looks for a part of the text in text draws only; the |= keeps an earlier hit when later
  // records do not match.
  for (const auto& r : vantry::kit_recorded()) entries_line |= r.kind == vantry::DrawKind::text && r.text.find("entries:") != std::string::npos;
  EXPECT_TRUE(entries_line) << "the YAML tab still shows the file's lines";
}

TEST_F(MapFrames, RowsImportAndCtrlSOnlyWhileDirty) {
  start(line_map);
  ::chmod(map_file().c_str(), 0600);
  frames();
  EXPECT_TRUE(shown("the broker is not connected")) << "no session yet";
  EXPECT_TRUE(shown("0 of 2 entries resolve on e2e")) << "the count agrees with the entries";
  EXPECT_FALSE(shown("2 of 2 entries resolve on e2e"));
  connect();
  frames();
  EXPECT_TRUE(shown("2 of 2 entries resolve on e2e"));
  // "$.temp" reads 21.5 from the retained JSON message; the second entry finds temp_room by name
  // in the DBIRTH and shows its alias and type.
  EXPECT_TRUE(shown("number \u00b7 from the retained status"));
  EXPECT_TRUE(shown("alias 1 \u00b7 Float"));
  EXPECT_TRUE(shown("21.5"));
  EXPECT_FALSE(shown("Unsaved edits"));

  // The key takes effect in the next painted frame, so the notices are checked only after
  // frames(1).
  ui.key(GLFW_KEY_S, vantry::kModCtrl);
  frames(1);
  EXPECT_TRUE(toasts().empty()) << "nothing to save";

  ASSERT_TRUE(click("Import from births"));
  // One entry, because temp_room is already in the map and bdSeq belongs to the node, not to a
  // device.
  EXPECT_EQ(toasts(), (std::vector<std::string>{"1 entries imported"}));
  EXPECT_TRUE(fx.module->topic_maps()[0].dirty);
  const auto title = fx.front->tab_title(korv::TabRef{"map", std::nullopt, item, std::nullopt, korv::kind_mqtt});
  ASSERT_TRUE(title);
  EXPECT_TRUE(title->unsaved) << "the tab reports the unsaved edits";
  frames();
  // The tag is built from device and metric with the characters "-", "/" and space turned into
  // "_": pump-1 and "Inputs/Run Hours" give pump_1.Inputs_Run_Hours.
  EXPECT_TRUE(shown("pump_1.Inputs_Run_Hours"));

  ui.key(GLFW_KEY_S, vantry::kModCtrl);
  frames(1);
  EXPECT_EQ(toasts().back(), "line.mqmap.yaml saved");
  EXPECT_FALSE(fx.module->topic_maps()[0].dirty);
  struct stat st {};
  ASSERT_EQ(::stat(map_file().c_str(), &st), 0);
  // The mask drops the file type bits and keeps the permissions, so the result can be compared
  // with the 0600 set before the save.
  EXPECT_EQ(st.st_mode & 07777, 0600u) << "the file keeps its mode";
  // Read again from disk, not from the module's memory, to prove that the two old entries and the
  // imported one were written.
  const auto reloaded = load_topic_maps(fx.config() / "maps");
  ASSERT_EQ(reloaded.size(), 1u);
  EXPECT_EQ(reloaded[0].current.entries.size(), 3u);
}

// Names come from the edge nodes: one with a line break in it must not write lines of its own
// into the map file (here a broker line that would point the map at another connection).
TEST_F(MapFrames, ABirthNameWithALineBreakIsNotImportedAndWritesNoLines) {
  start(line_map);
  mqtt_ui_test::SparkplugFeed f;
  f.feed("spBv1.0/Bench/NBIRTH/edge1", payload(0, {metric("bdSeq", std::nullopt, 4, MetricValue::of_long(3))}), t0);
  // Of three metrics, the first holds line feeds and the second ends in a carriage return; only
  // "level" may be imported.
  f.feed("spBv1.0/Bench/DBIRTH/edge1/pump-1",
         payload(1, {metric("temp\nbroker: rogue\nentries:\n  - topic: x\n    metric: y\n    tag: z", 1, 9,
                            MetricValue::of_float(1)),
                     metric("flow\r", 2, 9, MetricValue::of_float(2)), metric("level", 3, 9, MetricValue::of_float(3))}),
         t0);
  fx.engine.shared->publish([&](mqtt::engine::MqttSharedModel& m) { m.sessions.push_back(f.session); });
  frames();
  ASSERT_TRUE(click("Import from births"));
  EXPECT_EQ(toasts(), (std::vector<std::string>{"1 entries imported"})) << "only the name the file can hold";
  ui.key(GLFW_KEY_S, vantry::kModCtrl);
  frames(1);
  EXPECT_EQ(toasts().back(), "line.mqmap.yaml saved");
  const auto reloaded = load_topic_maps(fx.config() / "maps");
  ASSERT_EQ(reloaded.size(), 1u);
  // If the first name had been written as it came, its second line would be read as a broker key
  // with the value rogue.
  EXPECT_EQ(reloaded[0].current.broker, "e2e");
  ASSERT_EQ(reloaded[0].current.entries.size(), 3u);
  EXPECT_EQ(reloaded[0].current.entries[2].metric, "level");
}

TEST_F(MapFrames, SaveAndRevertOnlyWhileDirtyAFailedWriteKeepsTheEditsAndTheTabStays) {
  start(line_map);
  connect();
  frames();
  // Both clicks hit their buttons while the map is unchanged; the empty notice list below shows
  // that neither acted.
  ASSERT_TRUE(click("Save"));
  ASSERT_TRUE(click("Revert"));
  EXPECT_TRUE(toasts().empty()) << "Save and Revert are disabled without changes";

  ASSERT_TRUE(click("Import from births"));
  frames();
  EXPECT_TRUE(fx.module->topic_maps()[0].dirty);
  // The imported row selected, then a Revert that takes it away: the selection falls back to
  // the last entry that is left, and no toast is shown.
  ASSERT_TRUE(click("pump_1.Inputs_Run_Hours"));
  frames();
  ASSERT_TRUE(click("Revert"));
  frames();
  EXPECT_EQ(toasts(), (std::vector<std::string>{"1 entries imported"}));
  EXPECT_FALSE(fx.module->topic_maps()[0].dirty);
  // Revert brings back the two saved entries, so the selected index 2 no longer exists and moves
  // to 1.
  EXPECT_EQ(fx.module->topic_maps()[0].current.entries.size(), 2u);
  EXPECT_FALSE(shown("pump_1.Inputs_Run_Hours"));
  EXPECT_TRUE(shown("Sparkplug metric")) << "the last entry, a metric, is the selected one";

  // A write that cannot happen: a file stands where the maps folder was.
  ASSERT_TRUE(click("Import from births"));
  const auto folder = fx.config() / "maps";
  std::filesystem::remove_all(folder);
  { std::ofstream(folder) << "not a folder"; }
  // The import just above made the map dirty again, so Ctrl+S does try to write, and the plain
  // file at the folder's path makes that fail.
  ui.key(GLFW_KEY_S, vantry::kModCtrl);
  frames();
  EXPECT_EQ(toasts().back(), "Not saved");
  EXPECT_TRUE(fx.module->topic_maps()[0].dirty);
  EXPECT_EQ(fx.module->topic_maps()[0].saved.entries.size(), 2u) << "the saved content is unchanged";
  EXPECT_TRUE(fx.module->topic_maps()[0].dirty);
  std::filesystem::remove(folder);
  std::filesystem::create_directories(folder);
  // No new import is needed: the edits survived the failed write, and Save works once the folder
  // is back.
  ASSERT_TRUE(click("Save"));
  frames();
  EXPECT_EQ(toasts().back(), "line.mqmap.yaml saved");
  EXPECT_FALSE(fx.module->topic_maps()[0].dirty);

  // The YAML tab lasts while another page is shown and this one comes back.
  ASSERT_TRUE(click("YAML"));
  frames();
  // This text is painted for the selected metric in the table, so its absence shows that the YAML
  // tab is open.
  EXPECT_FALSE(shown("Sparkplug metric"));
  item = "gone.mqmap.yaml";
  frames();
  item = "line.mqmap.yaml";
  frames();
  EXPECT_FALSE(shown("Sparkplug metric")) << "still the YAML tab";
}

TEST_F(MapFrames, DoubleClickOpensTheEntrysTopic) {
  start(line_map);
  connect();
  frames();
  ASSERT_TRUE(mqtt_ui_test::double_click_leftmost(ui, "line1.temp", body()));
  bool opened = false;
  // Each OpenPage request overwrites opened, so the last one decides. The preset is tested before
  // it is read, and it must hold the entry's topic, not the tag that was clicked.
  for (const auto& a : list)
    if (const auto* p = std::get_if<ui_request::OpenPage>(&a))
      opened = p->page == PageKind::topics && p->connection == "e2e" && p->preset && p->preset->text == "site/line1/temp";
  EXPECT_TRUE(opened);
}

TEST_F(MapFrames, SegmentMeasures) {
  start(line_map);
  const vantry::Palette pal = vantry::palette_dark();
  MapSegmentMeasure compact, wide;
  ui.frame([&] {
    const MapSegment table{std::string(vantry::icon_glyph("table").view()), std::nullopt, std::nullopt, "Table"};
    compact = map_segment_measure(table, true, pal);
    wide = map_segment_measure(table, false, pal);
  });
  EXPECT_EQ(compact.width, 26) << "the icon alone in the compact toolbar";
  EXPECT_FALSE(compact.label);
  ASSERT_TRUE(wide.label);
  // The full segment is as wide as its measured text plus 40, so the check holds for whatever
  // width the font gives.
  EXPECT_FLOAT_EQ(wide.width, 40 + wide.label->size.x);
}

}  // namespace
}  // namespace mqtt::ui
