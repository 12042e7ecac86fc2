// Topics and payloads in the scripts of the world's plants, published through mosquitto, drawn
// as themselves in the program under Xvfb: the Topics grid and the inspector are read back off
// the window's picture, where each text's glyphs must have as many distinct
// shapes as its characters need (a "?" or a missing-glyph box for every character of a script
// has one shape only), and two topics that differ in one ideograph must look different.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <set>

#include <fmt/format.h>

#include "gui_mqtt.hpp"
#include "korv_test/glyph_shapes.hpp"
#include "korv_test/mosquitto.hpp"

namespace {

using namespace std::chrono_literals;
using namespace gui_mqtt;
using korv_test::read_file;

using korv_test::alike;
using korv_test::distinct;
using korv_test::shapes_in;

// The distinct shapes `text` must show at least: its distinct ASCII characters, and `cap` of the
// others (or all, when fewer), which "?" or a box would draw as one.
std::size_t shapes_needed(std::string_view text, std::size_t cap) {
  std::set<std::string> ascii, other;
  for (std::size_t i = 0; i < text.size();) {
    std::size_t n = 1;
    const auto c = static_cast<unsigned char>(text[i]);
    if (c >= 0xF0) n = 4;
    else if (c >= 0xE0) n = 3;
    else if (c >= 0xC0) n = 2;
    const std::string ch(text.substr(i, n));
    if (ch != " ") (n == 1 ? ascii : other).insert(ch);
    i += n;
  }
  return ascii.size() + std::min(other.size(), cap);
}

// Waits, bounded, until the picture shows the first trace text that holds `part` (of `role`,
// unless empty) with the shapes its characters need (`cap` of those not ASCII); what was seen
// last, as a failure.
testing::AssertionResult drawn_as_itself(const korv_test::GuiSession& gui, const std::string& window,
                                         std::string_view part, std::string_view role, std::string_view name,
                                         std::size_t cap = 3) {
  std::string seen = "never in the trace";
  const bool ok = korv_test::wait_until(
      [&] {
        std::optional<korv_test::TraceText> text;
        for (const auto& t : gui.trace())
          if (t.text.find(part) != std::string::npos && (role.empty() || t.role == role)) {
            text = t;
            break;
          }
        if (!text) return false;
        const auto png = gui.screenshot(window, name);
        const auto shapes = shapes_in(gui, png, *text);
        seen = fmt::format("\"{}\" ({}) at {},{} {}x{}: {} shapes, {} distinct, {} needed", text->text, text->role, text->x,
                           text->y, text->w, text->h, shapes.size(), distinct(shapes), shapes_needed(text->text, cap));
        return distinct(shapes) >= shapes_needed(text->text, cap);
      },
      60s);
  if (ok) return testing::AssertionSuccess();
  return testing::AssertionFailure() << seen << "\n" << read_file(gui.ui_trace_file());
}

struct Script {
  const char* name;
  const char* topic;
  const char* payload;
  std::size_t cap = 3;  // Arabic letters touch: their isolated forms part into fewer shapes
};
const Script kScripts[] = {
    {"chinese", "\xE6\xB8\xA9\xE5\xBA\xA6/\xE2\x84\x83", "\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D"},  // 温度/℃, שלום
    {"hebrew", "\xD7\x97\xD7\x99\xD7\xA9\xD7\x9F", "1"},                                          // חישן
    {"arabic", "\xD9\x85\xD8\xB6\xD8\xAE\xD8\xA9", "2", 2},                                       // مضخة
    {"thai", "\xE0\xB8\xAD\xE0\xB8\xB8\xE0\xB8\x93\xE0\xB8\xAB\xE0\xB8\xA0\xE0\xB8\xB9\xE0\xB8\xA1\xE0\xB8\xB4",
     "3"},                                                                                          // อุณหภูมิ
    {"korean", "\xEC\x98\xA8\xEB\x8F\x84\xEA\xB3\x84", "4"},                                      // 온도계
};

TEST(GuiMqttScripts, TopicsAndPayloadsInOtherScriptsAreDrawnAsThemselves) {
  korv_test::GuiSession gui({.window_manager = true, .ui_trace = true});
  korv_test::Mosquitto broker(gui.root() / "broker");
  ASSERT_TRUE(broker.ready()) << broker.log();
  auto window = open_subscribed_session(gui, broker);
  ASSERT_TRUE(window) << window.error();
  for (const auto& s : kScripts) ASSERT_TRUE(publish(broker, {"-t", s.topic, "-m", s.payload}));
  // 湿度/℃: one ideograph apart from 温度/℃.
  const std::string humidity = "\xE6\xB9\xBF\xE5\xBA\xA6/\xE2\x84\x83";
  ASSERT_TRUE(publish(broker, {"-t", humidity, "-m", "5"}));
  ASSERT_TRUE(expand_connection_row(gui, *window, "E2E broker")) << read_file(gui.ui_trace_file());
  ASSERT_TRUE(gui.click_text(*window, "Topics", 60s, "tree-row")) << read_file(gui.ui_trace_file());
  ASSERT_TRUE(wait_for_text_holding(gui, "6 topics", 60s)) << read_file(gui.ui_trace_file());

  // The Topics grid.
  for (const auto& s : kScripts)
    EXPECT_TRUE(drawn_as_itself(gui, *window, s.topic, {}, std::string("gui_mqtt_scripts_grid_") + s.name, s.cap));
  {
    const auto trace = gui.trace();
    const auto* warm = korv_test::find_trace_text(trace, kScripts[0].topic);
    const auto* damp = korv_test::find_trace_text(trace, humidity);
    ASSERT_TRUE(warm && damp) << read_file(gui.ui_trace_file());
    const auto png = gui.screenshot(*window, "gui_mqtt_scripts_grid");
    const auto a = shapes_in(gui, png, *warm), b = shapes_in(gui, png, *damp);
    bool same = a.size() == b.size();
    for (std::size_t i = 0; same && i < a.size(); ++i) same = alike(a[i], b[i]);
    EXPECT_FALSE(same) << "温度/℃ and 湿度/℃ look the same";
  }

  // The inspector of 温度/℃ with its payload שלום.
  ASSERT_TRUE(gui.click_text(*window, kScripts[0].topic)) << read_file(gui.ui_trace_file());
  ASSERT_TRUE(gui.wait_for_text("Payload", 60s)) << read_file(gui.ui_trace_file());
  EXPECT_TRUE(drawn_as_itself(gui, *window, kScripts[0].payload, {}, "gui_mqtt_scripts_inspector"));

  close_by_window_manager(gui);
}

}  // namespace
