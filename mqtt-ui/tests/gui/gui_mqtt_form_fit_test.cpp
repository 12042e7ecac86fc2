// The connection form in the program under Xvfb at 1440×900 and 1024×768: in every section
// each label, field text and hint lies inside the dialog, no label is cut, and the dialog's
// top edge stays where it opened while the sections change its height.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include "gui_mqtt.hpp"

namespace {

using namespace std::chrono_literals;
using korv_test::read_file;

struct Section {
  const char* name;
  const char* shown;  // a text only this section draws
};

std::string dump(const std::vector<korv_test::TraceText>& trace) {
  std::string out;
  for (const auto& t : trace) out += fmt::format("{:.0f},{:.0f} {:.0f}x{:.0f} [{}] {}\n", t.x, t.y, t.w, t.h, t.role, t.text);
  return out;
}

void check_fit(int width, int height) {
  SCOPED_TRACE(fmt::format("{}x{}", width, height));
  // No window manager, so the window takes exactly the size asked for.
  korv_test::GuiSession gui({.window_manager = false, .ui_trace = true});
  auto window = korv_test::open_korvel(gui, {}, "New connection", 60s);
  ASSERT_TRUE(window) << window.error();
  gui.run({"xdotool", "windowsize", "--sync", *window, std::to_string(width), std::to_string(height)});
  ASSERT_TRUE(korv_test::wait_until(
      [&] { return gui.window_size(*window) == korv_test::GuiSession::Size{width, height}; }, 60s));
  ASSERT_TRUE(gui.wait_for_text("New connection", 60s, "button")) << read_file(gui.ui_trace_file());
  ASSERT_TRUE(korv_test::window_keys(gui, *window, {"key", "ctrl+n"}));
  // The chooser's line wraps in a narrow window.
  ASSERT_TRUE(gui_mqtt::wait_for_text_holding(gui, "You can switch later", 60s)) << read_file(gui.ui_trace_file());
  ASSERT_TRUE(korv_test::click_until_shown(gui, *window, "MQTT", {}, "Line B broker")) << read_file(gui.ui_trace_file());
  // A mqtts:// URL and a user name, so the TLS section and the password field show.
  ASSERT_TRUE(korv_test::click_until_shown(gui, *window, "Broker", {}, "Broker URL")) << read_file(gui.ui_trace_file());
  auto url = gui.wait_for_text("mqtts://broker.example.com:8883", 60s);
  ASSERT_TRUE(url) << read_file(gui.ui_trace_file());
  ASSERT_TRUE(gui.click_on(*window, *url));
  ASSERT_TRUE(gui.wait_for_frame_after(gui.frame_mark()));
  gui.run({"xdotool", "type", "--delay", "30", "mqtts://broker.example.com:8883"});
  ASSERT_TRUE(korv_test::wait_until([&] { return gui.wait_for_text("verified", 1s).has_value(); }, 60s))
      << "the TLS row's summary follows the URL\n" << read_file(gui.ui_trace_file());
  ASSERT_TRUE(korv_test::click_until_shown(gui, *window, "Identity", {}, "User name and password"));
  ASSERT_TRUE(korv_test::click_until_shown(gui, *window, "User name and password", {}, "Password"));

  const Section sections[] = {
      {"General", "Color"},
      {"Broker", "Session Expiry Interval"},
      {"Identity", "Password"},
      {"TLS", "Server name (SNI)"},
      {"Last will", "Register a last will"},
      {"Sparkplug", "Decode Sparkplug B"},
      {"Safety", "Live plant"},
      {"Advanced", "Maximum Packet Size"},
  };
  std::optional<double> first_top;
  for (const Section& s : sections) {
    SCOPED_TRACE(s.name);
    ASSERT_TRUE(korv_test::click_until_shown(gui, *window, s.name, {}, s.shown)) << read_file(gui.ui_trace_file());
    // The dialog's frame: its title at the left, its Close button at the right edge.
    // What the dialog drew: the texts from its title to its Cancel button, in drawing order.
    std::vector<korv_test::TraceText> trace;
    std::optional<korv_test::TraceText> title, cancel;
    ASSERT_TRUE(korv_test::wait_until(
        [&] {
          const auto mark = gui.frame_mark();
          if (!gui.wait_for_frame_after(mark, 5s)) return false;
          const auto all = gui.trace();
          trace.clear(), title.reset(), cancel.reset();
          for (const auto& t : all) {
            if (!title && t.text == "New connection" && t.role != "button") title = t;
            if (!title || cancel) continue;
            trace.push_back(t);
            if (t.text == "Cancel" && t.role == "button") cancel = t;
          }
          return title && cancel && korv_test::find_trace_text(trace, s.shown);
        },
        60s))
        << dump(gui.trace());
    const double left = title->x - 18, right = cancel->x + cancel->w + 14;
    if (!first_top) first_top = title->y;
    EXPECT_NEAR(title->y, *first_top, 1.0) << "the dialog keeps its top edge";
    for (const auto& t : trace) {
      EXPECT_GE(t.x, left - 0.5) << t.text << "\n" << dump(trace);
      EXPECT_LE(t.x + t.w, right + 0.5) << t.text << "\n" << dump(trace);
      if (t.text != "1, 2, 4 \xE2\x80\xA6 30 s") {  // the reconnect back-off, an ellipsis of its own
        EXPECT_EQ(t.text.find("\xE2\x80\xA6"), std::string::npos) << "a cut text: " << t.text;
      }
    }
    // Hints have the column's width: none wraps to more than two lines.
    for (const auto& t : trace) {
      if (t.x > left + 178) {
        EXPECT_LE(std::count(t.text.begin(), t.text.end(), '\n'), 1) << t.text << "\n" << dump(trace);
      }
    }
  }
  gui.screenshot(*window, fmt::format("gui_mqtt_form_fit_{}x{}", width, height));
}

TEST(GuiMqttFormFit, EveryFieldInsideTheDialogAt1440By900) { check_fit(1440, 900); }
TEST(GuiMqttFormFit, EveryFieldInsideTheDialogAt1024By768) { check_fit(1024, 768); }

}  // namespace
