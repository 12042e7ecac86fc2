// The connection form in the program under Xvfb: the shell's New connection with MQTT chosen
// opens "New connection" on General; a click on "Broker" shows its fields; Escape closes it
// and nothing is saved; Test's answer against mosquitto leaves the footer where it was, its
// CONNACK scrolling inside the form column; once it has scrolled, a click on the field beside the
// Clean start switch edits that field, and Shift+Tab into a field above the column's view
// scrolls the column until the field is in it.
#include <gtest/gtest.h>

#include "gui_mqtt.hpp"
#include "korv_test/mosquitto.hpp"

namespace {

using namespace std::chrono_literals;
using korv_test::read_file;
namespace fs = std::filesystem;

// Clicks the field that shows `shown` and types `text` into it, as a user does.
void type_into(const korv_test::GuiSession& gui, const std::string& window, std::string_view shown, const std::string& text) {
  auto field = gui.wait_for_text(shown, 60s);
  ASSERT_TRUE(field) << read_file(gui.ui_trace_file());
  ASSERT_TRUE(gui.click_on(window, *field));
  ASSERT_TRUE(gui.wait_for_frame_after(gui.frame_mark()));
  gui.run({"xdotool", "type", "--delay", "30", text});
}

// From the welcome page, a new MQTT connection named "Local broker" whose form shows the Broker
// section with `url` typed; `window` is the program's window.
void open_broker_section(korv_test::GuiSession& gui, const std::string& url, std::string& window) {
  auto opened = korv_test::open_korvel(gui, {}, "New connection", 60s);
  ASSERT_TRUE(opened) << opened.error();
  window = *opened;
  ASSERT_TRUE(gui.click_text(window, "New connection", 60s, "button")) << read_file(gui.ui_trace_file());
  ASSERT_TRUE(gui.wait_for_text("What does it speak? You can switch later in the dialog.", 60s))
      << read_file(gui.ui_trace_file());
  ASSERT_TRUE(korv_test::click_until_shown(gui, window, "MQTT", {}, "Line B broker")) << read_file(gui.ui_trace_file());
  ASSERT_NO_FATAL_FAILURE(type_into(gui, window, "Line B broker", "Local broker"));
  ASSERT_TRUE(korv_test::click_until_shown(gui, window, "Broker", {}, "Broker URL")) << read_file(gui.ui_trace_file());
  ASSERT_NO_FATAL_FAILURE(type_into(gui, window, "mqtts://broker.example.com:8883", url));
  ASSERT_TRUE(gui.wait_for_settled_text(url, 60s)) << read_file(gui.ui_trace_file());
}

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
  const std::string url = "mqtt://127.0.0.1:" + std::to_string(broker.port());
  std::string window;
  ASSERT_NO_FATAL_FAILURE(open_broker_section(gui, url, window));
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
  ASSERT_TRUE(gui.click_text(window, "Test", 60s, "button")) << read_file(gui.ui_trace_file());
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
    gui.run({"xdotool", "mousemove", "--window", window, std::to_string(field->centre_x()),
             std::to_string(field->centre_y()), "click", "5"});
    gui.wait_for_frame_after(mark);
  }
  EXPECT_TRUE(row_in_view()) << read_file(gui.ui_trace_file());
  EXPECT_EQ(footer_at(), before->y) << "the footer moved\n" << read_file(gui.ui_trace_file());
  gui.screenshot(window, "gui_mqtt_connection_form_connack_scrolled");
  gui_mqtt::close_by_window_manager(gui);
}

TEST(GuiMqttConnectionForm, ScrolledColumnTakesClicksAndTabsIntoView) {
  korv_test::GuiSession gui({.window_manager = true, .ui_trace = true});
  korv_test::Mosquitto broker(gui.root() / "broker");
  ASSERT_TRUE(broker.ready()) << broker.log();
  const std::string url = "mqtt://127.0.0.1:" + std::to_string(broker.port());
  std::string window;
  ASSERT_NO_FATAL_FAILURE(open_broker_section(gui, url, window));
  const auto field_of = [&](std::string_view shown) {
    auto field = gui.wait_for_text(shown, 60s);
    EXPECT_TRUE(field) << read_file(gui.ui_trace_file());
    return field.value_or(korv_test::TraceText{});
  };
  // The column's top: its first text, the protocol chooser's caption, before it scrolls.
  const auto first = [&](std::string_view text, std::string_view role = {}) -> std::optional<korv_test::TraceText> {
    std::optional<korv_test::TraceText> found;
    for (const auto& t : gui.trace())
      if (t.text == text && (role.empty() || t.role == role) && (!found || t.y < found->y)) found = t;
    return found;
  };
  const auto caption = first("Protocol");
  ASSERT_TRUE(caption) << read_file(gui.ui_trace_file());
  const double top = caption->y - 4;
  ASSERT_TRUE(gui.click_text(window, "Test", 60s, "button")) << read_file(gui.ui_trace_file());
  ASSERT_TRUE(gui_mqtt::wait_for_text_holding(gui, " bytes \u00b7 from the test connection", 60s))
      << read_file(gui.ui_trace_file());
  ASSERT_TRUE(gui.wait_for_frame_after(gui.frame_mark()));
  const auto test = first("Test", "button");
  ASSERT_TRUE(test) << read_file(gui.ui_trace_file());
  const double bottom = test->y;
  // The wheel over the fields scrolls the column until the Broker URL field is above its view.
  const auto url_hidden = [&] {
    const auto field = first(url, "field");
    return field && field->y + field->h <= top;
  };
  const auto over = field_of(url);
  for (int i = 0; i < 40 && !url_hidden(); ++i) {
    const auto mark = gui.frame_mark();
    gui.run({"xdotool", "mousemove", "--window", window, std::to_string(over.centre_x()), std::to_string(over.centre_y()),
             "click", "5"});
    gui.wait_for_frame_after(mark);
  }
  ASSERT_TRUE(url_hidden()) << read_file(gui.ui_trace_file());
  const auto in_view = [&](const korv_test::TraceText& t) { return t.y >= top - 0.5 && t.y + t.h <= bottom + 0.5; };
  // The Session Expiry field beside the Clean start switch takes the click, not the switch.
  const auto expiry = first("3600", "field");
  ASSERT_TRUE(expiry && in_view(*expiry)) << read_file(gui.ui_trace_file());
  ASSERT_TRUE(gui.click_on(window, *expiry));
  ASSERT_TRUE(gui.wait_for_frame_after(gui.frame_mark()));
  gui.run({"xdotool", "type", "--delay", "30", "7"});
  EXPECT_TRUE(gui.wait_for_text("36007", 60s, "field")) << read_file(gui.ui_trace_file());
  EXPECT_TRUE(first("New session")) << "the click flipped Clean start\n" << read_file(gui.ui_trace_file());
  // From the client identifier, the first field in view, Shift+Tab goes back past the protocol
  // choice into the Broker URL field, which the column brings into its view. Tab selects a
  // field's text, so the letter typed replaces it once the field has the keyboard.
  const auto client_id = first("empty: the broker assigns one");
  ASSERT_TRUE(client_id && in_view(*client_id)) << read_file(gui.ui_trace_file());
  ASSERT_TRUE(gui.click_on(window, *client_id));
  ASSERT_TRUE(gui.wait_for_frame_after(gui.frame_mark()));
  std::optional<korv_test::TraceText> typed;
  for (int i = 0; i < 4 && !typed; ++i) {
    ASSERT_TRUE(korv_test::window_keys(gui, window, {"key", "shift+Tab"}));
    ASSERT_TRUE(gui.wait_for_frame_after(gui.frame_mark()));
    gui.run({"xdotool", "type", "--delay", "30", "x"});
    typed = gui.wait_for_text("x", 2s, "field");
  }
  ASSERT_TRUE(typed) << "Shift+Tab never reached the Broker URL field\n" << read_file(gui.ui_trace_file());
  EXPECT_TRUE(in_view(*typed)) << "the field that took the keyboard is out of the column's view\n"
                               << read_file(gui.ui_trace_file());
  gui.screenshot(window, "gui_mqtt_connection_form_tab_into_view");
  gui_mqtt::close_by_window_manager(gui);
}

}  // namespace
