// The topic-map page in the program under Xvfb: the map opened from the explorer's Project
// list, filled by Import from births, and saved with Ctrl+S on its tab; PyYAML reads the file,
// its mode is kept, and a restart lists the five entries. The file edited by another program
// while the page is open: taken at once when the page holds no edits; under edits, Ctrl+S writes
// nothing and asks, and Reload from disk and Overwrite each do what they say.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <optional>

#include "gui_mqtt.hpp"
#include "korv_test/mosquitto.hpp"

namespace {

using namespace std::chrono_literals;
using namespace gui_mqtt;
using korv_test::read_file;
namespace fs = std::filesystem;

constexpr const char* line_map =
    "version: 1\nbroker: e2e\nentries:\n"
    "  - topic: site/line1/temp\n    path: \"$.temp\"\n    tag: line1.temp\n"
    "  - topic: spBv1.0/Bench/DDATA/edge1/pump-1\n    metric: temp_room\n    tag: pump.temp\n"
    "  - topic: site/line1/temp\n    path: \"$.missing\"\n    tag: x\n";

void save_connection(const korv_test::GuiSession& gui, int port) {
  const fs::path mqtt = gui.config_dir() / "mqtt";
  fs::create_directories(mqtt / "maps");
  std::ofstream(mqtt / "maps" / "line.mqmap.yaml") << line_map;
  ::chmod((mqtt / "maps" / "line.mqmap.yaml").c_str(), 0640);
  std::ofstream out(mqtt / "connections.json");
  out << "{\"version\": 1, \"connections\": [{\"id\": \"e2e\", \"name\": \"E2E broker\", \"color\": \"#C9912C\", "
         "\"site\": \"bench\", \"url\": \"mqtt://127.0.0.1:"
      << port << "\", \"client_id\": \"korvel-e2e\", \"subs\": [{\"id\": 1, \"filter\": \"#\", \"qos\": 1}]}]}";
}

// Shows the explorer's Project list: unless it shows (its "Project" heading), clicks the third
// button of the activity bar, the glyphs down the window's left edge (a click on the shown
// list's button would hide it).
bool open_project_list(korv_test::GuiSession& gui, const std::string& window) {
  if (gui.wait_for_text("Project", 3s)) return true;
  std::vector<korv_test::TraceText> bar;
  korv_test::wait_until(
      [&] {
        bar.clear();
        for (const auto& t : gui.trace())
          if (t.x + t.w < 40 && t.y > 30) bar.push_back(t);
        return bar.size() >= 3;
      },
      60s);
  if (bar.size() < 3) return false;
  std::sort(bar.begin(), bar.end(), [](const auto& a, const auto& b) { return a.y < b.y; });
  return gui.click_at(window, bar[2].centre_x(), bar[2].centre_y());
}

// The program started on the saved connection, connected, with the bench node's and device's
// births published to it; gives the window.
std::optional<std::string> start_with_births(korv_test::GuiSession& gui, korv_test::Mosquitto& broker) {
  const fs::path files = gui.root() / "payloads";
  const auto made = korv_test::run_capture(
      {korv_test::node_program(), std::string(KORVEL_SOURCE_DIR) + "/tests/peers/sparkplug_payloads.js", files.string(), "bench"});
  EXPECT_EQ(made.status.code, 0) << made.err;
  save_connection(gui, broker.port());
  auto window = korv_test::open_korvel(gui, {}, "E2E broker", 60s);
  if (!window) {
    ADD_FAILURE() << window.error();
    return std::nullopt;
  }
  open_through_palette(gui, *window, "E2E broker");
  EXPECT_TRUE(broker.wait_log("korvel-e2e 1 #", 60s)) << broker.log();
  for (const auto& [topic, file] : std::vector<std::pair<std::string, std::string>>{
           {"spBv1.0/Bench/NBIRTH/edge1", "bench_nbirth"}, {"spBv1.0/Bench/DBIRTH/edge1/pump-1", "bench_dbirth"}}) {
    const auto r = korv_test::run_capture({"mosquitto_pub", "-h", "127.0.0.1", "-p", std::to_string(broker.port()), "-t", topic,
                                           "-f", (files / (file + ".bin")).string()});
    EXPECT_EQ(r.status.code, 0) << r.err;
  }
  return *window;
}

TEST(GuiMqttTopicMap, ImportThenCtrlSSavesTheMap) {
  korv_test::GuiSession gui({.window_manager = true, .ui_trace = true});
  korv_test::Mosquitto broker(gui.root() / "broker");
  ASSERT_TRUE(broker.ready()) << broker.log();
  const fs::path map_file = gui.config_dir() / "mqtt" / "maps" / "line.mqmap.yaml";
  auto window = start_with_births(gui, broker);
  ASSERT_TRUE(window);

  ASSERT_TRUE(open_project_list(gui, *window)) << read_file(gui.ui_trace_file());
  ASSERT_TRUE(gui.click_text(*window, "line", 60s)) << read_file(gui.ui_trace_file());
  ASSERT_TRUE(wait_for_text_holding(gui, "entries resolve on E2E broker", 60s)) << read_file(gui.ui_trace_file());
  ASSERT_TRUE(gui.click_text(*window, "Import from births", 60s)) << read_file(gui.ui_trace_file());
  ASSERT_TRUE(gui.wait_for_text("2 entries imported", 60s)) << read_file(gui.ui_trace_file());
  ASSERT_TRUE(gui.wait_for_text("pump_1.Inputs_Run_Hours", 60s)) << read_file(gui.ui_trace_file());

  const auto tab = gui.wait_for_text("line", 60s, "tab");
  ASSERT_TRUE(tab) << read_file(gui.ui_trace_file());
  ASSERT_TRUE(gui.click_at(*window, tab->centre_x(), tab->centre_y()));
  gui.run({"xdotool", "key", "ctrl+s"});
  EXPECT_TRUE(gui.wait_for_text("line.mqmap.yaml saved", 60s)) << read_file(gui.ui_trace_file());

  const auto yaml = korv_test::run_capture(
      {"/usr/bin/python3", "-c",
       "import sys, yaml; d = yaml.safe_load(open(sys.argv[1])); print(d['version'], d['broker'], len(d['entries']))",
       map_file.string()});
  EXPECT_EQ(yaml.status.code, 0) << yaml.err;
  EXPECT_EQ(yaml.out, "1 e2e 5\n");
  struct stat st {};
  ASSERT_EQ(::stat(map_file.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u) << "the file keeps its mode";
  gui.screenshot(*window, "gui_mqtt_topicmap_saved");
  close_by_window_manager(gui);

  fs::remove(gui.ui_trace_file());  // the next run's texts only
  auto again = korv_test::open_korvel(gui, {}, "E2E broker", 60s);
  ASSERT_TRUE(again) << again.error();
  ASSERT_TRUE(open_project_list(gui, *again)) << read_file(gui.ui_trace_file());
  ASSERT_TRUE(gui.click_text(*again, "line", 60s)) << read_file(gui.ui_trace_file());
  EXPECT_TRUE(wait_for_text_holding(gui, "of 5 entries resolve on E2E broker", 60s)) << read_file(gui.ui_trace_file());
  close_by_window_manager(gui);
}

// Another program's edit: a new file renamed over the map's, as editors and checkouts do.
void edit_outside(const fs::path& map_file, const std::string& text) {
  const fs::path next = map_file.parent_path() / "outside.tmp";
  std::ofstream(next) << text;
  fs::rename(next, map_file);
}

TEST(GuiMqttTopicMap, AnOutsideEditIsTakenOrAskedAbout) {
  korv_test::GuiSession gui({.window_manager = true, .ui_trace = true});
  korv_test::Mosquitto broker(gui.root() / "broker");
  ASSERT_TRUE(broker.ready()) << broker.log();
  const fs::path map_file = gui.config_dir() / "mqtt" / "maps" / "line.mqmap.yaml";
  auto window = start_with_births(gui, broker);
  ASSERT_TRUE(window);
  ASSERT_TRUE(open_project_list(gui, *window)) << read_file(gui.ui_trace_file());
  ASSERT_TRUE(gui.click_text(*window, "line", 60s)) << read_file(gui.ui_trace_file());
  ASSERT_TRUE(wait_for_text_holding(gui, "of 3 entries resolve on E2E broker", 60s)) << read_file(gui.ui_trace_file());

  // Nothing edited: the page shows the outside edit by itself.
  const std::string four = std::string(line_map) + "  - topic: site/line2/temp\n    path: \"$.temp\"\n    tag: line2.temp\n";
  edit_outside(map_file, four);
  EXPECT_TRUE(wait_for_text_holding(gui, "of 4 entries resolve on E2E broker", 60s)) << read_file(gui.ui_trace_file());

  // Edited in the page, then outside: Ctrl+S writes nothing and asks.
  // The banner's title, drawn with its body in one text.
  const std::string question = "line.mqmap.yaml changed on disk.";
  const auto asks = [&] {
    for (const auto& t : gui.trace())
      if (t.text.find(question) != std::string::npos) return true;
    return false;
  };
  const auto import_and_edit_outside = [&](const std::string& outside) {
    ASSERT_TRUE(gui.click_text(*window, "Import from births", 60s)) << read_file(gui.ui_trace_file());
    ASSERT_TRUE(gui.wait_for_text("2 entries imported", 60s)) << read_file(gui.ui_trace_file());
    edit_outside(map_file, outside);
    const auto tab = gui.wait_for_text("line", 60s, "tab");
    ASSERT_TRUE(tab) << read_file(gui.ui_trace_file());
    ASSERT_TRUE(gui.click_at(*window, tab->centre_x(), tab->centre_y()));
    gui.run({"xdotool", "key", "ctrl+s"});
    ASSERT_TRUE(korv_test::wait_until(asks, 60s)) << read_file(gui.ui_trace_file());
    EXPECT_EQ(read_file(map_file), outside) << "nothing is written over the outside edit";
  };
  import_and_edit_outside(line_map);
  ASSERT_TRUE(gui.click_text(*window, "Reload from disk", 60s, "button")) << read_file(gui.ui_trace_file());
  EXPECT_TRUE(gui.wait_for_text("line.mqmap.yaml reloaded from disk", 60s)) << read_file(gui.ui_trace_file());
  EXPECT_TRUE(wait_for_text_holding(gui, "of 3 entries resolve on E2E broker", 60s)) << read_file(gui.ui_trace_file());
  EXPECT_TRUE(korv_test::wait_until([&] { return !asks(); }, 60s)) << read_file(gui.ui_trace_file());
  EXPECT_EQ(read_file(map_file), line_map);

  import_and_edit_outside(four);
  ASSERT_TRUE(gui.click_text(*window, "Overwrite", 60s, "button")) << read_file(gui.ui_trace_file());
  EXPECT_TRUE(gui.wait_for_text("line.mqmap.yaml saved", 60s)) << read_file(gui.ui_trace_file());
  EXPECT_TRUE(korv_test::wait_until([&] { return !asks(); }, 60s)) << read_file(gui.ui_trace_file());
  const auto yaml = korv_test::run_capture(
      {"/usr/bin/python3", "-c", "import sys, yaml; d = yaml.safe_load(open(sys.argv[1])); print(len(d['entries']))",
       map_file.string()});
  EXPECT_EQ(yaml.out, "5\n") << "the page's map: its three entries and the two imported";
  close_by_window_manager(gui);
}

}  // namespace
