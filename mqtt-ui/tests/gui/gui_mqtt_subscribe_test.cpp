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
  ASSERT_TRUE(gui.click_text(*window, "Subscribe\u2026", 20s)) << read_file(gui.ui_trace_file());
  ASSERT_TRUE(gui.wait_for_text("+ one level, # the rest; $share/<group>/<filter> shares it", 20s))
      << read_file(gui.ui_trace_file());

  // The filter field holds its hint while empty; a click there puts the cursor in it.
  ASSERT_TRUE(gui.click_text(*window, "cold/+/compressor/#", 10s)) << read_file(gui.ui_trace_file());
  std::this_thread::sleep_for(300ms);
  gui.run({"xdotool", "type", "--delay", "40", "a/#/b"});
  EXPECT_TRUE(gui.wait_for_text("# must be the whole last level", 10s)) << read_file(gui.ui_trace_file());
  gui.run({"xdotool", "key", "ctrl+a"});
  std::this_thread::sleep_for(200ms);
  gui.run({"xdotool", "type", "--delay", "40", "bench/#"});
  ASSERT_TRUE(gui.wait_for_text("+ one level, # the rest; $share/<group>/<filter> shares it", 10s));
  const auto button = lowest(gui, "Subscribe");
  ASSERT_TRUE(button) << read_file(gui.ui_trace_file());
  ASSERT_TRUE(gui.click_at(*window, button->centre_x(), button->centre_y()));
  EXPECT_TRUE(gui.wait_for_text_gone("+ one level, # the rest; $share/<group>/<filter> shares it", 10s)) << "the dialog closed";
  ASSERT_TRUE(korv_test::wait_until([&] { return saved_filters(gui) == "[\"bench/#\"]"; }, 10s)) << saved_filters(gui);
  EXPECT_TRUE(broker.wait_log("bench/# (QoS 1)", 10s)) << broker.log();
  const std::string before = sha256(gui.config_dir() / "mqtt" / "connections.json");

  // A second one, closed by Escape: nothing saved.
  ASSERT_TRUE(gui.click_text(*window, "Subscribe\u2026", 20s)) << read_file(gui.ui_trace_file());
  ASSERT_TRUE(gui.wait_for_text("+ one level, # the rest; $share/<group>/<filter> shares it", 20s));
  ASSERT_TRUE(gui.click_text(*window, "cold/+/compressor/#", 10s));
  gui.run({"xdotool", "type", "--delay", "40", "other/#"});
  std::this_thread::sleep_for(300ms);
  gui.run({"xdotool", "key", "Escape"});
  EXPECT_TRUE(gui.wait_for_text_gone("+ one level, # the rest; $share/<group>/<filter> shares it", 10s))
      << read_file(gui.ui_trace_file());
  std::this_thread::sleep_for(500ms);
  EXPECT_EQ(sha256(gui.config_dir() / "mqtt" / "connections.json"), before);
  EXPECT_EQ(saved_filters(gui), "[\"bench/#\"]");
  close_by_window_manager(gui);
}

}  // namespace
