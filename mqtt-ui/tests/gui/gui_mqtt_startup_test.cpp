// The real MQTT front end in the program under Xvfb: an unreadable connections file is kept
// aside with a toast and a problem naming the kept file, the explorer lists no MQTT
// connection, and the window manager's close still ends the program cleanly.
#include <gtest/gtest.h>

#include <fstream>

#include "gui_mqtt.hpp"
#include "korv_test/mosquitto.hpp"

namespace {

using namespace std::chrono_literals;
using namespace gui_mqtt;
using korv_test::read_file;
namespace fs = std::filesystem;

// Whether the text ends " at line L column C".
bool ends_with_position(std::string_view text) {
  // Gives the index where the run of digits ending just before `end` starts, or npos when no digit
  // stands there; a run that reaches the start of the text gives 0.
  auto digits_before = [&](std::size_t end) {
    std::size_t start = end;
    while (start > 0 && text[start - 1] >= '0' && text[start - 1] <= '9') --start;
    return start < end ? start : std::string_view::npos;
  };
  const std::size_t column = digits_before(text.size());
  if (column == std::string_view::npos || !text.substr(0, column).ends_with(" column ")) return false;
  const std::size_t line = digits_before(column - 8);
  return line != std::string_view::npos && text.substr(0, line).ends_with(" at line ");
}

TEST(GuiMqttStartup, AnUnreadableConnectionsFileIsKeptAsideAndShown) {
  korv_test::GuiSession gui({.window_manager = true, .ui_trace = true});
  gui.write_settings("{\"side\": \"problems\"}");
  const fs::path mqtt = gui.config_dir() / "mqtt";
  fs::create_directories(mqtt);
  {
    std::ofstream out(mqtt / "connections.json");
    // The comma after the only connection makes this invalid JSON, while its name stays readable,
    // so the test can look for "Broken broker" in the window.
    out << "{\n  \"version\": 1,\n  \"connections\": [\n    {\"id\": \"gone\", \"name\": \"Broken broker\"},\n  ]\n}\n";
  }
  // Hashed before the program starts, since the file is gone from this path afterwards; the kept
  // copy must match it byte for byte.
  const std::string original = sha256(mqtt / "connections.json");
  auto window = korv_test::open_korvel(gui);
  ASSERT_TRUE(window) << window.error();
  ASSERT_TRUE(gui.wait_for_text("Saved MQTT connections could not be read", 60s, "toast")) << read_file(gui.ui_trace_file());

  bool detail = false;
  for (const auto& t : gui.trace()) {
    const std::string text = unwrapped(t.text);
    if (t.role == "toast" && text.find("connections.json: ") != std::string::npos &&
        ends_with_position(text))
      detail = true;
  }
  EXPECT_TRUE(detail) << read_file(gui.ui_trace_file());
  // Looked for only after the toast, when the failed read has already been reported; a pass uses
  // up the whole second.
  EXPECT_FALSE(gui.wait_for_text("Broken broker", 1s)) << "the explorer lists no MQTT connection";

  fs::path kept;
  // Only the prefix is matched, so whatever follows "broken-" in the name does not matter.
  for (const auto& e : fs::directory_iterator(mqtt))
    if (e.path().filename().string().starts_with("connections.json.broken-")) kept = e.path();
  ASSERT_FALSE(kept.empty()) << "the file was kept aside";
  EXPECT_FALSE(fs::exists(mqtt / "connections.json"));
  EXPECT_EQ(sha256(kept), original);
  const bool named = korv_test::wait_until(
      [&] {
        for (const auto& t : gui.trace())
          if (unwrapped(t.text).find("connections.json.broken-") != std::string::npos) return true;
        return false;
      },
      60s);
  EXPECT_TRUE(named) << "the Problems tab names the kept file\n" << read_file(gui.ui_trace_file());
  gui.screenshot(*window, "gui_mqtt_startup_problem");
  close_by_window_manager(gui);
}

TEST(GuiMqttStartup, TheWindowManagersCloseEndsTheProgramWithASessionConnected) {
  korv_test::GuiSession gui({.window_manager = true, .ui_trace = true});
  korv_test::Mosquitto broker(gui.root() / "broker");
  ASSERT_TRUE(broker.ready()) << broker.log();
  auto window = open_e2e_session(gui, broker);
  ASSERT_TRUE(window) << window.error();
  close_by_window_manager(gui);
  // The broker is still running after the close, so its own log shows that the session ended.
  EXPECT_TRUE(broker.wait_log("Client korvel-e2e disconnected", 60s)) << broker.log();
}

}  // namespace
