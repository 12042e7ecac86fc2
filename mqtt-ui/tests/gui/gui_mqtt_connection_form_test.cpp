// The connection form in the program under Xvfb: the shell's New connection with MQTT chosen
// opens "New connection" on General; a click on "Broker" shows its fields; Escape closes it
// and nothing is saved; Test's answer against mosquitto leaves the footer where it was, its
// CONNACK scrolling inside the form column.
#include <gtest/gtest.h>

#include "gui_mqtt.hpp"
#include "korv_test/mosquitto.hpp"

namespace {

using namespace std::chrono_literals;
using korv_test::read_file;
namespace fs = std::filesystem;

TEST(GuiMqttConnectionForm, OpensOnGeneralShowsBrokerAndEscapeSavesNothing) {
  korv_test::GuiSession gui({.window_manager = true, .ui_trace = true});
  auto window = korv_test::open_korvel(gui, {}, "New connection", 60s);
  ASSERT_TRUE(window) << window.error();
  ASSERT_TRUE(gui.click_text(*window, "New connection", 60s, "button")) << read_file(gui.ui_trace_file());
  // The chooser settles (it fades in) before its row is clicked.
  ASSERT_TRUE(gui.wait_for_text("What does it speak? You can switch later in the dialog.", 60s))
      << read_file(gui.ui_trace_file());
  ASSERT_TRUE(korv_test::click_until_shown(gui, *window, "MQTT", {}, "Line B broker")) << read_file(gui.ui_trace_file());

  // General: the Name field with its placeholder, the colour swatches' hint, the section list.
  ASSERT_TRUE(gui.wait_for_text("Line B broker", 60s)) << read_file(gui.ui_trace_file());
  const auto trace = gui.trace();
  EXPECT_TRUE(std::any_of(trace.begin(), trace.end(), [](const korv_test::TraceText& t) {
    return t.text == "New connection" && t.role != "button";
  })) << "the dialog's title\n" << read_file(gui.ui_trace_file());
  for (const char* shown : {"General", "Broker", "Identity", "Advanced", "Name", "Color", "MQTT 5"})
    EXPECT_TRUE(gui.wait_for_text(shown, 60s)) << shown << "\n" << read_file(gui.ui_trace_file());
  EXPECT_FALSE(gui_mqtt::wait_for_text_holding(gui, "Broker URL", 500ms));
  // The dialog fades in too.
  ASSERT_TRUE(korv_test::click_until_shown(gui, *window, "Broker", {}, "Broker URL")) << read_file(gui.ui_trace_file());
  EXPECT_TRUE(gui.wait_for_text("Broker URL", 60s)) << read_file(gui.ui_trace_file());
  EXPECT_TRUE(gui.wait_for_text("mqtts://broker.example.com:8883", 60s)) << read_file(gui.ui_trace_file());
  EXPECT_TRUE(gui.wait_for_text_gone("Line B broker", 60s)) << "General is no longer shown";

  gui.run({"xdotool", "windowactivate", "--sync", *window});
  gui.run({"xdotool", "key", "Escape"});
  EXPECT_TRUE(gui.wait_for_text_gone("Broker URL", 60s)) << read_file(gui.ui_trace_file());
  EXPECT_FALSE(korv_test::wait_until([&] { return fs::exists(gui.config_dir() / "mqtt" / "connections.json"); }, 2s))
      << "nothing is saved";
  gui_mqtt::close_by_window_manager(gui);
}

TEST(GuiMqttConnectionForm, TheFooterStaysPutWhenTestAnswers) {
  korv_test::GuiSession gui({.window_manager = true, .ui_trace = true});
  korv_test::Mosquitto broker(gui.root() / "broker");
  ASSERT_TRUE(broker.ready()) << broker.log();
  auto window = korv_test::open_korvel(gui, {}, "New connection", 60s);
  ASSERT_TRUE(window) << window.error();
  ASSERT_TRUE(gui.click_text(*window, "New connection", 60s, "button")) << read_file(gui.ui_trace_file());
  ASSERT_TRUE(gui.wait_for_text("What does it speak? You can switch later in the dialog.", 60s))
      << read_file(gui.ui_trace_file());
  ASSERT_TRUE(korv_test::click_until_shown(gui, *window, "MQTT", {}, "Line B broker"))
      << read_file(gui.ui_trace_file());
  const auto type_into = [&](std::string_view shown, const std::string& text) {
    auto field = gui.wait_for_text(shown, 60s);
    ASSERT_TRUE(field) << read_file(gui.ui_trace_file());
    ASSERT_TRUE(gui.click_on(*window, *field));
    ASSERT_TRUE(gui.wait_for_frame_after(gui.frame_mark()));
    gui.run({"xdotool", "type", "--delay", "30", text});
  };
  type_into("Line B broker", "Local broker");
  ASSERT_TRUE(korv_test::click_until_shown(gui, *window, "Broker", {}, "Broker URL")) << read_file(gui.ui_trace_file());
  const std::string url = "mqtt://127.0.0.1:" + std::to_string(broker.port());
  type_into("mqtts://broker.example.com:8883", url);
  ASSERT_TRUE(gui.wait_for_settled_text(url, 60s)) << read_file(gui.ui_trace_file());
  // The Save button's place once the form is valid, and again once Test has answered.
  const auto shown = [&](std::string_view text, std::string_view role = {}) -> std::optional<korv_test::TraceText> {
    for (const auto& t : gui.trace())
      if (t.text.find(text) != std::string::npos && (role.empty() || t.role == role)) return t;
    return std::nullopt;
  };
  ASSERT_TRUE(gui.wait_for_frame_after(gui.frame_mark()));
  const auto before = shown("Save", "button");
  ASSERT_TRUE(before) << read_file(gui.ui_trace_file());
  EXPECT_FALSE(shown("from the test connection")) << "no CONNACK before a test";
  ASSERT_TRUE(gui.click_text(*window, "Test", 60s, "button")) << read_file(gui.ui_trace_file());
  ASSERT_TRUE(gui_mqtt::wait_for_text_holding(gui, "CONNACK 0x00", 60s)) << read_file(gui.ui_trace_file());
  ASSERT_TRUE(gui_mqtt::wait_for_text_holding(gui, " bytes \u00b7 from the test connection", 60s))
      << read_file(gui.ui_trace_file());
  ASSERT_TRUE(gui.wait_for_frame_after(gui.frame_mark()));
  const auto footer_at = [&] {
    const auto save = shown("Save", "button");
    return save ? std::optional<double>(save->y) : std::nullopt;
  };
  EXPECT_EQ(footer_at(), before->y) << "the footer moved\n" << read_file(gui.ui_trace_file());
  // The CONNACK scrolls inside the form column: the wheel over the fields brings the row of the
  // client identifier the broker assigned (the form's is empty) up above Test, while the
  // footer stays.
  const auto test = shown("Test", "button");
  const auto field = shown(url);
  ASSERT_TRUE(test && field) << read_file(gui.ui_trace_file());
  const auto row_in_view = [&] {
    const auto row = shown("Assigned Client Identifier");
    return row && row->y + row->h <= test->y;
  };
  EXPECT_FALSE(row_in_view()) << "the CONNACK's rows start below the column\n" << read_file(gui.ui_trace_file());
  for (int i = 0; i < 40 && !row_in_view(); ++i) {
    const auto mark = gui.frame_mark();
    gui.run({"xdotool", "mousemove", "--window", *window, std::to_string(field->centre_x()),
             std::to_string(field->centre_y()), "click", "5"});
    gui.wait_for_frame_after(mark);
  }
  EXPECT_TRUE(row_in_view()) << read_file(gui.ui_trace_file());
  EXPECT_EQ(footer_at(), before->y) << "the footer moved\n" << read_file(gui.ui_trace_file());
  gui.screenshot(*window, "gui_mqtt_connection_form_connack_scrolled");
  gui_mqtt::close_by_window_manager(gui);
}

}  // namespace
