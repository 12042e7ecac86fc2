// The subscribe dialog in the program under Xvfb: "Subscribe…" on the subscriptions page
// opens it; a filter with "#" inside shows the check's text; a good filter and "Subscribe"
// close it and save the subscription; Escape closes a second one with nothing saved.
#include <gtest/gtest.h>

#include "gui_mqtt.hpp"
#include "korv_test/mosquitto.hpp"

namespace {

using namespace std::chrono_literals;
using namespace gui_mqtt;
using korv_test::read_file;
namespace fs = std::filesystem;

// The lowest trace text that reads `text` (a footer button under a title of the same words).
std::optional<korv_test::TraceText> lowest(const korv_test::GuiSession& gui, std::string_view text) {
  std::optional<korv_test::TraceText> found;
  for (const auto& t : gui.trace())
    if (t.text == text && (!found || t.y > found->y)) found = t;
  return found;
}

std::string saved_filters(const korv_test::GuiSession& gui) {
  return korv_test::jq(gui.config_dir() / "mqtt" / "connections.json", "[.connections[0].subs[].filter]");
}

TEST(GuiMqttSubscribe, TheDialogChecksSavesAndCloses) {
  korv_test::GuiSession gui({.window_manager = true, .ui_trace = true});
  korv_test::Mosquitto broker(gui.root() / "broker");
  ASSERT_TRUE(broker.ready()) << broker.log();
  auto window = open_e2e_session(gui, broker);
  ASSERT_TRUE(window) << window.error();
  open_explorer_page(gui, *window, "E2E broker", "Subscriptions");
  ASSERT_TRUE(gui.click_text(*window, "Subscribe\u2026", 60s)) << read_file(gui.ui_trace_file());
  ASSERT_TRUE(gui.wait_for_text("+ one level, # the rest; $share/<group>/<filter> shares it", 60s))
      << read_file(gui.ui_trace_file());

  // The filter field holds its hint while empty; a click there puts the cursor in it.
  ASSERT_TRUE(gui.click_text(*window, "cold/+/compressor/#", 60s)) << read_file(gui.ui_trace_file());
  auto mark = gui.frame_mark();
  ASSERT_TRUE(gui.wait_for_frame_after(mark));
  gui.run({"xdotool", "type", "--delay", "40", "a/#/b"});
  EXPECT_TRUE(gui.wait_for_text("# must be the whole last level", 60s)) << read_file(gui.ui_trace_file());
  mark = gui.frame_mark();
  gui.run({"xdotool", "key", "ctrl+a"});
  ASSERT_TRUE(gui.wait_for_frame_after(mark));
  gui.run({"xdotool", "type", "--delay", "40", "bench/#"});
  ASSERT_TRUE(gui.wait_for_text("bench/#", 60s)) << read_file(gui.ui_trace_file());
  ASSERT_TRUE(gui.wait_for_text("+ one level, # the rest; $share/<group>/<filter> shares it", 60s));
  const auto button = lowest(gui, "Subscribe");
  ASSERT_TRUE(button) << read_file(gui.ui_trace_file());
  ASSERT_TRUE(gui.click_on(*window, *button));
  EXPECT_TRUE(gui.wait_for_text_gone("+ one level, # the rest; $share/<group>/<filter> shares it", 60s)) << "the dialog closed";
  ASSERT_TRUE(korv_test::wait_until([&] { return saved_filters(gui) == "[\"bench/#\"]"; }, 60s)) << saved_filters(gui);
  EXPECT_TRUE(broker.wait_log("bench/# (QoS 1)", 60s)) << broker.log();
  const std::string before = sha256(gui.config_dir() / "mqtt" / "connections.json");

  // A second one, closed by Escape: nothing saved.
  ASSERT_TRUE(gui.click_text(*window, "Subscribe\u2026", 60s)) << read_file(gui.ui_trace_file());
  ASSERT_TRUE(gui.wait_for_text("+ one level, # the rest; $share/<group>/<filter> shares it", 60s));
  ASSERT_TRUE(gui.click_text(*window, "cold/+/compressor/#", 60s));
  mark = gui.frame_mark();
  ASSERT_TRUE(gui.wait_for_frame_after(mark));
  gui.run({"xdotool", "type", "--delay", "40", "other/#"});
  ASSERT_TRUE(gui.wait_for_text("other/#", 60s)) << read_file(gui.ui_trace_file());
  gui.run({"xdotool", "key", "Escape"});
  EXPECT_TRUE(gui.wait_for_text_gone("+ one level, # the rest; $share/<group>/<filter> shares it", 60s))
      << read_file(gui.ui_trace_file());
  // A save would follow the close within moments; none comes.
  EXPECT_FALSE(korv_test::wait_until(
      [&] { return sha256(gui.config_dir() / "mqtt" / "connections.json") != before; }, 2s));
  EXPECT_EQ(saved_filters(gui), "[\"bench/#\"]");
  close_by_window_manager(gui);
}

}  // namespace
