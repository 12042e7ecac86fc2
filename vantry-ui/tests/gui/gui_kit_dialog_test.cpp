// The kit's dialogs in the program under Xvfb: while one is open, Tab and Shift+Tab move the
// keyboard focus round its own controls only, and what is typed then reaches nothing behind it.
#include <gtest/gtest.h>

#include <algorithm>
#include <expected>
#include <optional>

#include "korv_test/gui_app.hpp"

namespace {

using namespace std::chrono_literals;
using korv_test::read_file;
using korv_test::TraceText;

// Where what the open dialog titled `title` drew begins in the trace: the trace keeps the order
// of drawing and a dialog is drawn after the window behind it, so from its title on every text,
// the focus ring included, is the dialog's. Nothing while the dialog is not open.
std::optional<std::size_t> dialog_start(const std::vector<TraceText>& texts, std::string_view title) {
  for (std::size_t i = texts.size(); i-- > 0;)
    if (texts[i].text == title && texts[i].role != "button") return i;
  return std::nullopt;
}

// The focus ring, and whether the dialog drew it.
struct Ring {
  std::uint64_t id = 0;
  bool in_dialog = false;
};
std::optional<Ring> focus_ring(const std::vector<TraceText>& texts, std::string_view title) {
  const auto start = dialog_start(texts, title);
  for (std::size_t i = 0; i < texts.size(); ++i)
    if (texts[i].role == "focus" && texts[i].id) return Ring{*texts[i].id, start && i > *start};
  return std::nullopt;
}

struct Step {
  bool moved = false;
  // The control the ring moved to; nothing when a text field took the keyboard (it shows its
  // caret, not the ring).
  std::optional<std::uint64_t> focused;
  bool inside = false;  // that control is the dialog's (a field: the dialog is still open)
};

// Presses `key` and waits for the focus ring to leave `from` for another control or a field;
// `from_field`: a text field had the keyboard, else with no `from` the ring is waited for.
Step press_and_follow(const korv_test::GuiSession& gui, const std::string& window, const std::string& key,
                      std::optional<std::uint64_t> from, std::string_view title, bool from_field) {
  const auto mark = gui.frame_mark();
  EXPECT_TRUE(korv_test::window_keys(gui, window, {"key", key}));
  Step step;
  const auto look = [&](bool field_again) {
    const auto texts = gui.trace();
    const auto ring = focus_ring(texts, title);
    if (ring && ring->id != from) {
      step = {true, ring->id, ring->in_dialog};
      return true;
    }
    if (!ring && (from || field_again)) {
      step = {true, std::nullopt, dialog_start(texts, title).has_value()};
      return true;
    }
    return false;
  };
  // From one field to the next the trace shows no change: the frames after the press tell.
  if (!korv_test::wait_until([&] { return look(false); }, from_field ? 5s : 30s) && from_field &&
      gui.wait_for_frame_after(mark))
    look(true);
  return step;
}

// Walks the open dialog with Tab until the focus is back on the control it started from, then
// as many again and one more, then back with Shift+Tab; every control reached is the dialog's.
// Then types "xx": nothing behind the dialog shows it. The number of controls walked round.
std::size_t walk_the_dialog(const korv_test::GuiSession& gui, const std::string& window, std::string_view title) {
  const Step first = press_and_follow(gui, window, "Tab", std::nullopt, title, false);
  EXPECT_TRUE(first.moved && first.focused) << "Tab put the focus nowhere\n" << read_file(gui.ui_trace_file());
  if (!first.focused) return 0;
  EXPECT_TRUE(first.inside) << read_file(gui.ui_trace_file());
  std::size_t round = 1;
  std::optional<std::uint64_t> at = first.focused;
  for (; round < 40; ++round) {
    const Step s = press_and_follow(gui, window, "Tab", at, title, !at);
    EXPECT_TRUE(s.moved) << "the focus stopped moving\n" << read_file(gui.ui_trace_file());
    if (!s.moved) return 0;
    EXPECT_TRUE(s.inside) << "Tab left the dialog\n" << read_file(gui.ui_trace_file());
    if (!s.inside) return 0;
    at = s.focused;
    if (at == first.focused) break;
  }
  EXPECT_EQ(at, first.focused) << "Tab came back to the first control";
  for (const std::string key : {"Tab", "shift+Tab"}) {
    for (std::size_t i = 0; i < round + 1; ++i) {
      const Step s = press_and_follow(gui, window, key, at, title, !at);
      EXPECT_TRUE(s.moved && s.inside) << key << " left the dialog\n" << read_file(gui.ui_trace_file());
      if (!s.moved || !s.inside) return round;
      at = s.focused;
    }
  }
  const auto mark = gui.frame_mark();
  EXPECT_TRUE(korv_test::window_keys(gui, window, {"type", "xx"}));
  EXPECT_TRUE(gui.wait_for_frame_after(mark));
  const auto texts = gui.trace();
  const auto start = dialog_start(texts, title);
  EXPECT_TRUE(start) << "the dialog is still open\n" << read_file(gui.ui_trace_file());
  for (std::size_t i = 0; i < texts.size(); ++i) {
    EXPECT_EQ(texts[i].text.find("Nothing matches"), std::string::npos) << texts[i].text;
    if (texts[i].text.find("xx") != std::string::npos) {
      EXPECT_TRUE(start && i > *start) << "typed behind the dialog: " << texts[i].text;
    }
  }
  return round;
}

// Starts the program and opens the new-connection chooser with Ctrl+N: the window's id, or
// what went wrong.
std::expected<std::string, std::string> open_the_chooser(korv_test::GuiSession& gui) {
  auto window = korv_test::open_korvel(gui, {}, "Search everything", 60s);
  if (!window) return window;
  if (!korv_test::window_keys(gui, *window, {"key", "ctrl+n"})) return std::unexpected("Ctrl+N was not sent");
  if (!gui.wait_for_settled_text("What does it speak? You can switch later in the dialog.", 60s))
    return std::unexpected("no chooser\n" + read_file(gui.ui_trace_file()));
  return window;
}

TEST(GuiKitDialog, TabCyclesInsideTheNewConnectionChooserAndTypingReachesNothingBehind) {
  korv_test::GuiSession gui({.window_manager = true, .ui_trace = true});
  auto window = open_the_chooser(gui);
  ASSERT_TRUE(window) << window.error();
  // Close, the protocol cards, Discover and Cancel.
  EXPECT_GE(walk_the_dialog(gui, *window, "New connection"), 5u);
  EXPECT_TRUE(gui.program().running());
}

#ifdef KIT_GUI_MQTT_FORM
// The MQTT front end's connection form, opened from the chooser: its fields take the typing.
TEST(GuiKitDialog, TabCyclesInsideTheMqttConnectionForm) {
  korv_test::GuiSession gui({.window_manager = true, .ui_trace = true});
  auto window = open_the_chooser(gui);
  ASSERT_TRUE(window) << window.error();
  ASSERT_TRUE(korv_test::click_until_shown(gui, *window, "MQTT", {}, "Line B broker")) << read_file(gui.ui_trace_file());
  ASSERT_TRUE(gui.wait_for_settled_text("Line B broker", 60s)) << read_file(gui.ui_trace_file());
  EXPECT_GE(walk_the_dialog(gui, *window, "New connection"), 3u);
  EXPECT_TRUE(gui.program().running());
}
#endif

}  // namespace
